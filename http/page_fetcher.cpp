#include "http/page_fetcher.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "http/cookie_store.h"
#include "http/cookies.h"
#include "http/curl_status.h"
#include "http/request_abandon.h"
#include "http/transport_status.h"
#include "http/url.h"
#include "text/gbk_text.h"

namespace corvane {

namespace {

constexpr long MAX_REDIRECTS = 10;
// The header block is read through a buffer of this many bytes, its terminating zero
// included; a longer block is not read at all.
constexpr std::size_t HEADER_BUFFER_SIZE = 5000;

std::atomic<long> connect_timeout_ms{FetchTimeouts{}.connect_ms};
std::atomic<long> stall_timeout_seconds{FetchTimeouts{}.stall_seconds};
std::atomic<long> deadline_ms{FetchTimeouts{}.deadline_ms};

// What the transfer delivered: the body and the header block of the latest answer.
// libcurl reports the headers of every answer in a redirect chain (and of interim 1xx
// answers); each status line starts a new block, so the block left at the end belongs to
// the final answer.
struct Answer {
  std::string body;
  std::string header_block;
  bool block_complete = false;
  bool answered = false;  // a status line arrived: the server took the request
  bool too_large = false;  // the body grew past MAX_PAGE_BODY_BYTES and was refused
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& answer = *static_cast<Answer*>(user);
  const std::size_t n = size * count;
  // Checked before appending, so the body never holds more than the cap; taking fewer
  // bytes than offered makes libcurl end the transfer with CURLE_WRITE_ERROR.
  if (n > MAX_PAGE_BODY_BYTES - answer.body.size()) {
    answer.too_large = true;
    return 0;
  }
  answer.body.append(data, n);
  return n;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& answer = *static_cast<Answer*>(user);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  const bool new_block = answer.header_block.empty() || answer.block_complete;
  if (new_block && line.starts_with("HTTP/")) {
    answer.header_block.assign(line);
    answer.header_block += "\r\n";
    answer.block_complete = false;
    answer.answered = true;
  } else if (answer.block_complete || answer.header_block.empty()) {
    // Trailers of a chunked body are not part of the answer's header block.
  } else {
    // Lines are re-joined with CR LF whatever the server used, so the block always has
    // the "line CR LF ... CR LF CR LF" form callers split on.
    answer.header_block.append(line);
    answer.header_block += "\r\n";
    if (line.empty()) answer.block_complete = true;
  }
  return size * count;
}

// The agent is the value of a User-Agent line the caller put into headers (letter case
// ignored), up to the end of that line; otherwise the default.
std::string agent_of(const std::string& headers) {
  constexpr std::string_view marker = "User-Agent:";
  std::size_t at = find_text(headers, marker, 1, true);
  if (at == 0) return DEFAULT_USER_AGENT;
  std::size_t from = at - 1 + marker.size();
  std::size_t eol = find_text(headers, "\r\n", static_cast<long>(from + 1));
  std::string_view rest = std::string_view(headers).substr(from);
  if (eol != 0) rest = rest.substr(0, eol - 1 - from);
  return trim(rest);
}

void add_default_lines(std::string& headers, const std::string& url, const std::string& cookies) {
  if (!contains(headers, "Referer:")) {
    if (headers.empty())
      headers = "Referer: " + url;
    else
      headers += "\r\nReferer: " + url;
  }
  if (!contains(headers, "Accept:")) headers += "\r\nAccept: */*";
  if (!contains(headers, "Accept-Language:")) headers += "\r\nAccept-Language: zh-cn";
  if (!contains(headers, "Content-Type:"))
    headers += "\r\nContent-Type: application/x-www-form-urlencoded";
  if (!cookies.empty()) headers += "\r\nCookie: " + cookies;
}

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  bool add(const std::string& line) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (!grown) return false;
    list = grown;
    return true;
  }
};

// The lines handed to libcurl. The agent goes through CURLOPT_USERAGENT, so User-Agent
// lines are left out here and the agent is sent once, right after Host. libcurl would
// add "Expect: 100-continue" to larger posts; a browser never waits for that, and an
// empty "Expect:" line tells libcurl to leave it out.
bool build_header_list(const std::string& headers, HeaderList& out) {
  for (const std::string& line : split(headers, "\r\n")) {
    if (trim(line).empty() || starts_with_ignore_case(line, "User-Agent:")) continue;
    if (!out.add(line)) return false;
  }
  return out.add("Expect:");
}

// A host the connection can be made to: letters, digits, "-", "." and "_". Anything
// else (an address such as "http://host?x=1" yields the host "host?x=1") cannot be
// resolved, so the request fails like a connection that cannot be opened.
bool is_plain_host(std::string_view host) {
  if (host.empty()) return false;
  for (char c : host) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// The address libcurl connects to, rebuilt from the host, port and object the request
// is made of. Blanks in the object are sent as %20, as a browser does.
std::string request_address(const std::string& url) {
  std::string host = host_of_url(url, false);
  int port = port_of_url(url);
  if (!is_plain_host(host) || port <= 0) return {};
  std::string object = replace_all(path_of_url(url), " ", "%20");
  return (is_secure_url(url) ? "https://" : "http://") + host + ":" + std::to_string(port) +
         object;
}

struct FetchHandle {
  CURL* handle = curl_easy_init();
  ~FetchHandle() {
    if (handle) curl_easy_cleanup(handle);
  }
};

// The final header block read for the callers: Location and Set-Cookie lines, the merge
// into the caller's cookies, and the header block standing in for a missing Location.
void read_header_lines(const std::string& raw_headers, const FetchOptions& options) {
  std::string location;
  std::string new_cookies;
  for (const std::string& line : split(raw_headers, "\r\n")) {
    if (contains(line, "Location:")) location = header_value(line);
    if (contains(line, "Set-Cookie")) {
      constexpr std::string_view marker = "Set-Cookie:";
      std::size_t at = find_text(line, marker);
      if (at == 0) continue;
      std::string_view rest = std::string_view(line).substr(at - 1 + marker.size());
      std::size_t semicolon = find_text(rest, ";");
      if (semicolon != 0) rest = rest.substr(0, semicolon - 1);
      std::string entry = trim(rest);
      if (entry.empty()) continue;  // "; " alone would break the "a=1; b=2" form
      new_cookies += entry;
      new_cookies += "; ";
    }
  }
  if (!new_cookies.empty()) new_cookies.resize(new_cookies.size() - 2);

  if (options.cookies) merge_cookies(*options.cookies, new_cookies);
  if (options.new_cookies) *options.new_cookies = new_cookies;
  if (location.empty()) location = raw_headers;
  if (options.redirect_location) *options.redirect_location = std::move(location);
}

}  // namespace

void set_fetch_timeouts(const FetchTimeouts& timeouts) {
  connect_timeout_ms = timeouts.connect_ms;
  stall_timeout_seconds = timeouts.stall_seconds;
  deadline_ms = timeouts.deadline_ms;
}

FetchTimeouts fetch_timeouts() {
  return {connect_timeout_ms.load(), stall_timeout_seconds.load(), deadline_ms.load()};
}

namespace {

// Ends the transfer (CURLE_ABORTED_BY_CALLBACK) once the watched flag is set.
int check_abandon(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

// The result of a request that could not be made, with its record.
std::string not_made(TransportError error, const char* detail) {
  set_last_transport_status({error, 0, detail});
  return {};
}

}  // namespace

std::string fetch_page(const std::string& url, const FetchOptions& options) {
  const bool post = options.method.value_or(0) == 1;
  std::string local_headers;
  std::string& headers = options.headers ? *options.headers : local_headers;
  const std::string agent = agent_of(headers);

  const std::atomic<bool>* abandon = watched_abandon_flag();
  if (abandon && abandon->load()) return not_made(TransportError::cancelled, "abandoned");
  const std::string address = request_address(url);
  if (address.empty()) return not_made(TransportError::bad_address, "no usable host or port");
  if (!ensure_curl_initialized()) return not_made(TransportError::other, "HTTP library unavailable");
  FetchHandle easy;
  if (!easy.handle) return not_made(TransportError::other, "request not made");
  CURL* h = easy.handle;

  const std::string no_cookies;
  add_default_lines(headers, url, options.cookies ? *options.cookies : no_cookies);
  HeaderList header_list;
  if (!build_header_list(headers, header_list))
    return not_made(TransportError::other, "request not made");

  // The body is fixed before the request goes out; the caller's post_bytes sees it.
  std::string body;
  if (post) {
    std::string local_bytes;
    std::string& post_bytes = options.post_bytes ? *options.post_bytes : local_bytes;
    if (post_bytes.empty()) post_bytes = options.post_text.value_or("");
    body = post_bytes;
  }

  // The proxy list "http=" + proxy names a proxy for http addresses only; https goes
  // direct. CURLOPT_PROXY and CURLOPT_NOPROXY are always set, so the environment's
  // proxy variables never decide where a request goes.
  const bool secure = is_secure_url(url);
  const bool via_proxy = options.proxy && !options.proxy->empty() && !secure;
  curl_easy_setopt(h, CURLOPT_PROXY, via_proxy ? options.proxy->c_str() : "");
  curl_easy_setopt(h, CURLOPT_NOPROXY, "");

  curl_easy_setopt(h, CURLOPT_URL, address.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.list);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, options.no_redirect.value_or(false) ? 0L : 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, connect_timeout_ms.load());
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, stall_timeout_seconds.load());
  const long deadline = deadline_ms.load();
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, deadline);
  if (post) {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }
  // Cookies given by the caller replace the store for this request: they travel in the
  // Cookie line above, and what the answer sets is merged into them, not stored.
  if (!options.cookies) attach_cookie_store(h);

  if (abandon) {
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, check_abandon);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(abandon));
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  }

  Answer answer;
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &answer);

  // Errors after the server answered (a stall or reset in the body) are not failures:
  // the result is the body read so far. Without any answer the request was never made.
  const auto started = std::chrono::steady_clock::now();
  CURLcode rc = curl_easy_perform(h);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  // libcurl gives the same code for the stall limit, the connect limit and the overall
  // limit; only the time taken tells the overall limit from the others. libcurl rounds
  // its clock readings to milliseconds and may read a raw clock that the system does not
  // slew, so it can end a request slightly before this clock says the limit passed;
  // hence the margin (1 % and a little more).
  const long margin_ms = deadline / 100 + 20;
  const bool past_deadline =
      rc == CURLE_OPERATION_TIMEDOUT && deadline > 0 && took.count() + margin_ms >= deadline;
  const bool abandoned = rc == CURLE_ABORTED_BY_CALLBACK && abandon && abandon->load();
  if (rc != CURLE_OK && !answer.answered) {
    TransportStatus status = transport_status_of(rc, 0);
    if (past_deadline) status.detail = DEADLINE_DETAIL;
    if (abandoned) status = {TransportError::cancelled, 0, "abandoned"};
    set_last_transport_status(std::move(status));
    return {};
  }

  // A body past the cap is refused whole: nothing of it, nor of its header block,
  // reaches the caller, and the record carries no status, so that callers which tell
  // "answered" from "not reached" by the status treat it as no answer.
  if (answer.too_large) {
    set_last_transport_status({TransportError::too_large, 0,
                               "answer body over " + std::to_string(MAX_PAGE_BODY_BYTES) +
                                   " bytes"});
    return {};
  }

  // The record says what happened to the answer: its status, and an error when its body
  // broke off or its header block was too long to be read (the body still counts).
  TransportStatus status = transport_status_of(rc, status_of_line(answer.header_block));
  if (past_deadline) status.detail = DEADLINE_DETAIL;
  if (abandoned) {
    status.error = TransportError::cancelled;
    status.detail = "abandoned";
  }
  const bool block_fits = answer.header_block.size() + 1 <= HEADER_BUFFER_SIZE;
  if (!block_fits && status.error == TransportError::none) {
    status.error = TransportError::too_large;
    status.detail = "answer header block over " + std::to_string(HEADER_BUFFER_SIZE - 1) + " bytes";
  }
  set_last_transport_status(std::move(status));

  std::string raw_headers =
      block_fits ? answer.header_block : std::string(HEADER_BUFFER_SIZE, ' ');
  if (options.raw_headers) *options.raw_headers = raw_headers;
  read_header_lines(raw_headers, options);
  return std::move(answer.body);
}

}  // namespace corvane
