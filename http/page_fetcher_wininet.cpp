// fetch_page on WinInet. The process-wide session keeps no state of its own; WinInet's
// cookie store, shared by every request of the process, carries the service session.
// Redirects are followed here rather than by WinInet, so that the limit of 10, the
// change of a POST into a GET and the proxy decision are the same on every system.
#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>

#include "http/cookies.h"
#include "http/handle_watch_windows.h"
#include "http/page_fetcher.h"
#include "http/request_abandon.h"
#include "http/system_errors_windows.h"
#include "http/transfer_common.h"
#include "http/transport_status.h"
#include "http/url.h"
#include "http/wininet_session_windows.h"
#include "text/gbk_text.h"

namespace corvane {

namespace {

constexpr int MAX_REDIRECTS = 10;
// The header block is read through a buffer of this many bytes, its terminating zero
// included; a longer block is not read at all.
constexpr DWORD HEADER_BUFFER_SIZE = 5000;
constexpr DWORD READ_PIECE_BYTES = 16384;

std::atomic<long> connect_timeout_ms{FetchTimeouts{}.connect_ms};
std::atomic<long> stall_timeout_seconds{FetchTimeouts{}.stall_seconds};
std::atomic<long> deadline_ms{FetchTimeouts{}.deadline_ms};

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

// The lines handed to HttpSendRequestA: every non-blank line but User-Agent, which goes
// once as the request's own agent line.
std::string request_lines(const std::string& headers) {
  std::string out;
  for (const std::string& line : split(headers, "\r\n")) {
    if (trim(line).empty() || starts_with_ignore_case(line, "User-Agent:")) continue;
    out += line;
    out += "\r\n";
  }
  return out;
}

bool is_plain_host(std::string_view host) {
  if (host.empty()) return false;
  for (char c : host) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// The object of the request line: in the path part blanks, control characters and
// every byte of a double-byte character go percent-encoded; the query goes as it is.
// WinInet would otherwise pass the object through the ANSI code page.
std::string request_object(const std::string& url) {
  const std::string path = path_of_url(url);
  const std::size_t query = std::min(path.find('?'), path.size());
  return transfer_detail::escape_unsafe_bytes(std::string_view(path).substr(0, query)) + path.substr(query);
}

// The address a Location value leads to from the address current.
std::string resolve_location(const std::string& current, const std::string& location) {
  if (starts_with_ignore_case(location, "http://") || starts_with_ignore_case(location, "https://"))
    return location;
  const std::string scheme = is_secure_url(current) ? "https:" : "http:";
  if (location.starts_with("//")) return scheme + location;
  const std::string origin = scheme + "//" + host_of_url(current, true);
  if (location.starts_with("/")) return origin + location;
  std::string path = path_of_url(current);
  path = path.substr(0, path.find('?'));
  path = path.substr(0, path.rfind('/') + 1);
  return origin + path + location;
}

struct Handle {
  HINTERNET h = nullptr;
  Handle() = default;
  explicit Handle(HINTERNET handle) : h(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h) InternetCloseHandle(h);
  }
};

void close_internet_handle(void* handle) { InternetCloseHandle(static_cast<HINTERNET>(handle)); }
using Watch = HandleWatch<void (*)(void*)>;

std::string not_made(TransportError error, std::string detail) {
  set_last_transport_status({error, 0, std::move(detail)});
  return {};
}

TransportStatus failure_record(DWORD code, Watch::Fired fired, long http_status) {
  if (fired == Watch::Fired::flag) return {TransportError::cancelled, http_status, "abandoned"};
  if (fired == Watch::Fired::deadline) return {TransportError::timeout, http_status, DEADLINE_DETAIL};
  return {transport_error_of_system(code), http_status, system_error_detail(code)};
}

// The final header block read for the callers, as on every system.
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
      if (entry.empty()) continue;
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

// One answer's header block through the fixed buffer: false when it does not fit.
bool query_raw_headers(HINTERNET request, std::string& block) {
  std::string buffer(HEADER_BUFFER_SIZE, ' ');
  DWORD size = HEADER_BUFFER_SIZE;
  if (!HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS_CRLF, buffer.data(), &size, nullptr))
    return false;
  buffer.resize(std::min<DWORD>(size, HEADER_BUFFER_SIZE));
  block = std::move(buffer);
  return true;
}

std::string query_text(HINTERNET request, DWORD what) {
  char buffer[4096];
  DWORD size = sizeof buffer;
  if (!HttpQueryInfoA(request, what, buffer, &size, nullptr)) return {};
  return std::string(buffer, std::min<DWORD>(size, sizeof buffer));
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

std::string fetch_page(const std::string& url, const FetchOptions& options) {
  const bool post = options.method.value_or(0) == 1;
  std::string local_headers;
  std::string& headers = options.headers ? *options.headers : local_headers;
  const std::string agent = agent_of(headers);

  const std::atomic<bool>* abandon = watched_abandon_flag();
  if (abandon && abandon->load()) return not_made(TransportError::cancelled, "abandoned");
  if (!is_plain_host(host_of_url(url)) || port_of_url(url) <= 0 || port_of_url(url) > 65535 ||
      url.find_first_of("\r\n") != std::string::npos)
    return not_made(TransportError::bad_address, "no usable host or port");

  const std::string no_cookies;
  add_default_lines(headers, url, options.cookies ? *options.cookies : no_cookies);
  const std::string lines = request_lines(headers);

  std::string body;
  if (post) {
    std::string local_bytes;
    std::string& post_bytes = options.post_bytes ? *options.post_bytes : local_bytes;
    if (post_bytes.empty()) post_bytes = options.post_text.value_or("");
    body = post_bytes;
  }

  // "http=" + proxy sends http addresses through the proxy; https ones go direct. The
  // decision of the first address holds for the whole redirect chain.
  const bool via_proxy = options.proxy && !options.proxy->empty() && !is_secure_url(url);
  Handle proxy_session;
  HINTERNET session = nullptr;
  if (via_proxy) {
    const std::string list = "http=" + *options.proxy + " https=" + *options.proxy;
    proxy_session.h = InternetOpenA(DEFAULT_USER_AGENT, INTERNET_OPEN_TYPE_PROXY, list.c_str(), "", 0);
    session = proxy_session.h;
  } else {
    session = wininet_session();
  }
  if (!session) return not_made(TransportError::other, "HTTP library unavailable");

  Watch watch(close_internet_handle, deadline_ms.load(), abandon, 100);
  const DWORD connect_ms = static_cast<DWORD>(std::max(0L, connect_timeout_ms.load()));
  const DWORD stall_ms = static_cast<DWORD>(std::max(0L, stall_timeout_seconds.load()) * 1000);

  std::string current = url;
  bool as_post = post;
  std::string answer_body;
  std::string raw_headers;
  bool block_fits = true;
  long http_status = 0;
  TransportStatus status;
  for (int redirects = 0;; ++redirects) {
    const bool secure = is_secure_url(current);
    const std::string host = host_of_url(current);
    const int port = port_of_url(current);
    if (!is_plain_host(host) || port <= 0 || port > 65535) {
      // A redirect to an address that cannot be requested ends the chain.
      status = {TransportError::bad_address, http_status, "redirect to an unusable address"};
      break;
    }
    note_cookie_address((secure ? "https://" : "http://") + host + "/");
    Handle connection(InternetConnectA(session, host.c_str(), static_cast<INTERNET_PORT>(port), "", "",
                                       INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection.h) {
      if (http_status == 0) return not_made(transport_error_of_system(GetLastError()), "connection not made");
      status = failure_record(GetLastError(), Watch::Fired::no, http_status);
      break;
    }
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI |
                  INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_NO_AUTH;
    if (options.cookies) flags |= INTERNET_FLAG_NO_COOKIES;
    flags |= secure ? INTERNET_FLAG_SECURE : INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS;
    const std::string object = request_object(current);
    HINTERNET request = HttpOpenRequestA(connection.h, as_post ? "POST" : "GET", object.c_str(),
                                         "HTTP/1.1", nullptr, nullptr, flags, 0);
    if (!request) {
      if (http_status == 0) return not_made(TransportError::other, "request not made");
      status = failure_record(GetLastError(), Watch::Fired::no, http_status);
      break;
    }
    InternetSetOptionA(request, INTERNET_OPTION_CONNECT_TIMEOUT, const_cast<DWORD*>(&connect_ms), sizeof(DWORD));
    InternetSetOptionA(request, INTERNET_OPTION_RECEIVE_TIMEOUT, const_cast<DWORD*>(&stall_ms), sizeof(DWORD));
    InternetSetOptionA(request, INTERNET_OPTION_SEND_TIMEOUT, const_cast<DWORD*>(&stall_ms), sizeof(DWORD));
    const std::string agent_line = "User-Agent: " + agent;
    HttpAddRequestHeadersA(request, agent_line.c_str(), static_cast<DWORD>(agent_line.size()),
                           HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE);
    if (!watch.hand_over(request)) {
      if (http_status == 0) return not_made(TransportError::cancelled, "abandoned");
      status = failure_record(0, watch.fired(), http_status);
      break;
    }

    const BOOL sent = HttpSendRequestA(request, lines.c_str(), static_cast<DWORD>(lines.size()),
                                       as_post ? body.data() : nullptr,
                                       as_post ? static_cast<DWORD>(body.size()) : 0);
    const DWORD send_error = sent ? 0 : GetLastError();
    if (!sent || watch.fired() != Watch::Fired::no) {
      const Watch::Fired fired = watch.fired();
      watch.close_handle();
      // No answer to this request: when it was the first, the request was not made;
      // after a redirect, the chain ends with the answers read so far.
      if (http_status == 0) {
        set_last_transport_status(failure_record(send_error, fired, 0));
        return {};
      }
      status = failure_record(send_error, fired, http_status);
      break;
    }

    DWORD code = 0;
    DWORD code_size = sizeof code;
    HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &code, &code_size, nullptr);
    http_status = static_cast<long>(code);
    block_fits = query_raw_headers(request, raw_headers);
    if (block_fits) http_status = std::max(http_status, status_code_of_line(raw_headers));

    const std::string location = query_text(request, HTTP_QUERY_LOCATION);
    const std::string length_text = query_text(request, HTTP_QUERY_CONTENT_LENGTH);
    const bool chunked = !query_text(request, HTTP_QUERY_TRANSFER_ENCODING).empty();
    const bool redirect = (code == 301 || code == 302 || code == 303 || code == 307 || code == 308) &&
                          !location.empty() && !options.no_redirect.value_or(false);
    if (redirect && redirects < MAX_REDIRECTS) {
      watch.close_handle();
      current = resolve_location(current, location);
      if (code != 307 && code != 308) as_post = false;
      continue;
    }
    if (redirect) {
      watch.close_handle();
      status = {TransportError::other, http_status, "more than " + std::to_string(MAX_REDIRECTS) + " redirects"};
      break;
    }

    // The body, read to its end; a failure in it keeps what came.
    answer_body.clear();
    std::string piece(READ_PIECE_BYTES, '\0');
    DWORD read_error = 0;
    bool too_large = false;
    for (;;) {
      if (watch.fired() != Watch::Fired::no) break;
      // As much as has arrived: a read for more may wait for the rest and lose what
      // came when the stall limit ends it.
      DWORD available = 0;
      if (!InternetQueryDataAvailable(request, &available, 0, 0)) {
        read_error = GetLastError();
        break;
      }
      DWORD got = 0;
      if (available > 0 &&
          !InternetReadFile(request, piece.data(), std::min(available, READ_PIECE_BYTES), &got)) {
        read_error = GetLastError();
        break;
      }
      if (got == 0) break;
      if (got > MAX_PAGE_BODY_BYTES - answer_body.size()) {
        too_large = true;
        break;
      }
      answer_body.append(piece.data(), got);
    }
    const Watch::Fired fired = watch.fired();
    watch.close_handle();
    if (too_large) {
      set_last_transport_status({TransportError::too_large, 0,
                                 "answer body over " + std::to_string(MAX_PAGE_BODY_BYTES) + " bytes"});
      return {};
    }
    // WinInet ends a body at a closed connection without an error, also short of the
    // announced length; that is a broken answer like any other.
    if (read_error != 0 || fired != Watch::Fired::no)
      status = failure_record(read_error, fired, http_status);
    else if (!length_text.empty() && !chunked &&
             answer_body.size() < static_cast<std::size_t>(to_integer(length_text)))
      status = {TransportError::reset, http_status, "body shorter than Content-Length"};
    else
      status = {TransportError::none, http_status, http_status >= 400 ? "HTTP " + std::to_string(http_status) : ""};
    break;
  }
  watch.stop();

  if (!block_fits && status.error == TransportError::none) {
    status.error = TransportError::too_large;
    status.detail = "answer header block over " + std::to_string(HEADER_BUFFER_SIZE - 1) + " bytes";
  }
  set_last_transport_status(status);
  if (!block_fits) raw_headers.assign(HEADER_BUFFER_SIZE, ' ');
  if (options.raw_headers) *options.raw_headers = raw_headers;
  read_header_lines(raw_headers, options);
  return answer_body;
}

}  // namespace corvane
