#include "http/transfer_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

#include "http/curl_status.h"
#include "http/transfer_common.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "text/gbk_text.h"

namespace corvane {

namespace {

using namespace transfer_detail;

using Clock = std::chrono::steady_clock;

// libcurl's upload buffer for one request (libcurl allows up to 2 MB), its receive
// buffer, and the stream buffer of a download's file.
constexpr long UPLOAD_BUFFER_BYTES = 1L << 20;
constexpr long RECEIVE_BUFFER_BYTES = 256L << 10;
constexpr std::size_t FILE_BUFFER_BYTES = 1 << 20;

// The record of an answer body refused for memory.
TransportStatus memory_too_large_status(long http_status) {
  return {TransportError::too_large, http_status,
          "answer body over " + std::to_string(TransferClient::MAX_MEMORY_ANSWER_BYTES) +
              " bytes"};
}

bool curl_ready() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ok;
}


// Whether a piece starts at offset, and where the piece holding offset ends.
bool upload_piece_starts(std::int64_t body_length, std::int64_t offset) {
  std::int64_t first = body_length % UPLOAD_PIECE_BYTES;
  return offset == 0 || (offset >= first && (offset - first) % UPLOAD_PIECE_BYTES == 0);
}

std::int64_t upload_piece_end(std::int64_t body_length, std::int64_t offset) {
  std::int64_t first = body_length % UPLOAD_PIECE_BYTES;
  if (offset < first) return first;
  return std::min(body_length, first + ((offset - first) / UPLOAD_PIECE_BYTES + 1) * UPLOAD_PIECE_BYTES);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Handles

struct TransferClient::Session {
  CURLM* multi = nullptr;
  CURLSH* share = nullptr;  // the session's own cookies
  std::string proxy;        // fixed when the session is made
  long connect_ms = DEFAULT_CONNECT_TIMEOUT_MS;
  long stall_ms = DEFAULT_STALL_TIMEOUT_MS;

  ~Session() {
    if (multi) curl_multi_cleanup(multi);
    if (share) curl_share_cleanup(share);
  }
};

struct TransferClient::Connection {
  std::string host;
  long port = 0;
  bool secure = false;
};

struct TransferClient::Request {
  enum class Sink { none, file, memory, callback };

  CURL* easy = nullptr;
  CURLM* multi = nullptr;  // the session's, while the easy handle is added to it
  std::string method;
  std::string path;
  std::vector<std::string> header_lines;  // as add_header made them
  curl_slist* header_list = nullptr;

  // Options set through set_option; negative = the session's value.
  long connect_ms = -1;
  long stall_ms = -1;
  long redirect_policy = 1;
  long max_redirects = DEFAULT_MAX_REDIRECTS;
  std::uint32_t disabled = 0;
  long max_header_bytes = DEFAULT_MAX_RESPONSE_HEADER_BYTES;

  // The transfer under way.
  bool sent_before = false;
  bool in_multi = false;
  bool finished = false;
  CURLcode result = CURLE_OK;
  std::string body;
  std::int64_t handed = 0;
  bool follow_redirects = false;
  int redirects_seen = 0;
  bool connected = false;
  Clock::time_point last_activity{};
  curl_off_t last_ul = 0;
  curl_off_t last_dl = 0;
  std::string header_block;
  long block_bytes = 0;
  long block_status = 0;
  bool block_has_location = false;
  bool headers_complete = false;
  bool paused = false;
  Sink sink = Sink::none;
  std::FILE* file = nullptr;
  bool write_failed = false;
  std::int64_t written = 0;
  std::string* memory = nullptr;
  const std::function<bool(std::string_view)>* callback_sink = nullptr;
  std::int64_t progress_base = 0;
  // The caller's abort flag (may be null), what stopped the transfer besides libcurl's
  // own result, and whether a body operation has already taken the body.
  const std::atomic<bool>* abort = nullptr;
  bool cancelled = false;
  bool header_too_large = false;
  bool memory_too_large = false;  // the body for memory passed MAX_MEMORY_ANSWER_BYTES
  bool body_taken = false;
  // Records of the monitors of the upload (send) and of the download (receive_to_file).
  std::shared_ptr<ProgressRecord> upload_progress;
  std::shared_ptr<ProgressRecord> download_progress;

  ~Request() {
    detach();
    if (easy) curl_easy_cleanup(easy);
    if (header_list) curl_slist_free_all(header_list);
  }

  void detach() {
    if (in_multi) curl_multi_remove_handle(multi, easy);
    in_multi = false;
  }

  void finish(CURLcode code) {
    detach();
    finished = true;
    result = code;
  }

  void touch() { last_activity = Clock::now(); }

  bool abort_requested() const { return abort && abort->load(std::memory_order_relaxed); }

  // What the transport learned, given the final answer's status (0 before one came).
  TransportStatus outcome(long http_status) const {
    if (cancelled) return {TransportError::cancelled, http_status, "cancelled"};
    if (header_too_large)
      return {TransportError::too_large, 0,
              "answer header block over " + std::to_string(max_header_bytes) + " bytes"};
    if (memory_too_large) return memory_too_large_status(http_status);
    if (write_failed) return {TransportError::local_io, http_status, "received bytes not stored"};
    return transport_status_of(result, http_status);
  }

  // --- libcurl callbacks -------------------------------------------------------------

  // Fills libcurl's upload buffer with as many whole consecutive pieces as fit (a piece
  // per call would mean a socket write per 2048 bytes). Each piece still counts on its
  // own: done is noted at every piece start, in order, as the bytes handed over before
  // the piece now going out.
  static size_t on_read(char* buffer, size_t size, size_t count, void* user) {
    auto* r = static_cast<Request*>(user);
    const std::int64_t length = static_cast<std::int64_t>(r->body.size());
    const std::int64_t room = static_cast<std::int64_t>(size * count);
    const auto now = Clock::now();  // the pieces of one call go out together
    std::int64_t filled = 0;
    while (filled < room && r->handed < length) {
      const std::int64_t end = upload_piece_end(length, r->handed);
      const bool piece_start = upload_piece_starts(length, r->handed);
      const std::int64_t n = std::min(end - r->handed, room - filled);
      // A piece that does not fit waits for the next call, unless nothing else went in
      // (a buffer smaller than a piece: libcurl's is never that small).
      if (piece_start && n < end - r->handed && filled > 0) break;
      if (piece_start && r->upload_progress) r->upload_progress->note(r->handed, now);
      std::memcpy(buffer + filled, r->body.data() + r->handed, static_cast<size_t>(n));
      r->handed += n;
      filled += n;
    }
    if (filled == 0) return 0;
    r->last_activity = now;
    if (r->handed == length && r->upload_progress)
      r->upload_progress->end(TRANSFER_END_MARKER);
    return static_cast<size_t>(filled);
  }

  static int on_seek(void* user, curl_off_t offset, int origin) {
    // libcurl rewinds to send the body again (a 307/308 redirect, authentication).
    auto* r = static_cast<Request*>(user);
    if (origin != SEEK_SET || offset != 0) return CURL_SEEKFUNC_CANTSEEK;
    r->handed = 0;
    return CURL_SEEKFUNC_OK;
  }

  static int on_prereq(void* user, char*, char*, int, int) {
    auto* r = static_cast<Request*>(user);
    r->connected = true;
    r->touch();
    // Without a body, the request going out is the whole upload.
    if (r->body.empty() && r->upload_progress)
      r->upload_progress->end(TRANSFER_END_MARKER);
    return CURL_PREREQFUNC_OK;
  }

  static int on_progress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* r = static_cast<Request*>(user);
    if (r->abort_requested()) {
      r->cancelled = true;
      return 1;  // libcurl ends the transfer with CURLE_ABORTED_BY_CALLBACK
    }
    if (dlnow != r->last_dl || ulnow != r->last_ul) {
      r->last_dl = dlnow;
      r->last_ul = ulnow;
      r->touch();
    }
    return 0;
  }

  static size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* r = static_cast<Request*>(user);
    size_t n = size * count;
    std::string_view line(data, n);
    r->touch();
    if (line.starts_with("HTTP/")) {
      // Every answer of the chain (100 Continue, redirects) starts a new block; only the
      // final answer's block is kept.
      r->header_block.clear();
      r->block_bytes = 0;
      r->block_has_location = false;
      r->headers_complete = false;
      auto space = line.find(' ');
      r->block_status = space == line.npos ? 0 : static_cast<long>(to_integer(line.substr(space)));
    } else if (r->headers_complete) {
      return n;  // trailers after a chunked body
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    r->block_bytes += static_cast<long>(line.size() + 2);
    if (r->block_bytes > r->max_header_bytes) {
      r->header_too_large = true;
      return 0;  // fails the transfer
    }
    r->header_block.append(line);
    r->header_block += "\r\n";
    if (!line.empty()) {
      if (header_name(line) == "location") r->block_has_location = true;
      return n;
    }
    bool interim = r->block_status >= 100 && r->block_status < 200;
    bool redirect = r->follow_redirects && r->block_has_location && r->block_status >= 300 &&
                    r->block_status < 400 && r->redirects_seen < r->max_redirects;
    if (redirect) {
      ++r->redirects_seen;
      r->connected = false;
    } else if (!interim) {
      r->headers_complete = true;
    }
    return n;
  }

  static size_t on_write(char* data, size_t size, size_t count, void* user) {
    auto* r = static_cast<Request*>(user);
    size_t n = size * count;
    r->touch();
    switch (r->sink) {
      case Sink::none:
        // The body has begun, so the header block is final. Hold the body in the
        // connection until someone asks for it.
        r->headers_complete = true;
        r->paused = true;
        return CURL_WRITEFUNC_PAUSE;
      case Sink::memory:
        // Checked before appending, so memory never holds more than the cap; taking
        // fewer bytes than offered ends the transfer.
        if (n > static_cast<std::size_t>(MAX_MEMORY_ANSWER_BYTES) - r->memory->size()) {
          r->memory_too_large = true;
          return 0;
        }
        r->memory->append(data, n);
        return n;
      case Sink::file:
        for (size_t at = 0; at < n;) {
          size_t piece = std::min<size_t>(n - at, DOWNLOAD_PIECE_BYTES);
          if (std::fwrite(data + at, 1, piece, r->file) != piece) {
            r->write_failed = true;
            return 0;
          }
          at += piece;
          r->written += static_cast<std::int64_t>(piece);
          if (r->download_progress) r->download_progress->note(r->written);
        }
        return n;
      case Sink::callback:
        for (size_t at = 0; at < n;) {
          size_t piece = std::min<size_t>(n - at, DOWNLOAD_PIECE_BYTES);
          if (!(*r->callback_sink)(std::string_view(data + at, piece))) {
            r->write_failed = true;
            return 0;
          }
          at += piece;
          r->written += static_cast<std::int64_t>(piece);
          if (r->download_progress) r->download_progress->note(r->progress_base + r->written);
        }
        return n;
    }
    return 0;
  }

  // Runs the transfer until stop() holds or it ends; a connected transfer in which no
  // byte moved for the stall limit is abandoned, and so is one whose abort flag is set
  // (seen here at least once per poll interval, and by on_progress in between).
  template <class Stop>
  void drive(long stall_ms, Stop stop) {
    while (!finished && !stop()) {
      if (abort_requested()) {
        cancelled = true;
        finish(CURLE_ABORTED_BY_CALLBACK);
        break;
      }
      int running = 0;
      const auto activity_before = last_activity;
      CURLMcode mc = curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left))
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) finish(msg->data.result);
      if (mc != CURLM_OK && !finished) finish(CURLE_FAILED_INIT);
      if (finished || stop()) break;
      int wait_ms = 100;
      if (connected && stall_ms > 0) {
        auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() -
                                                                           last_activity);
        if (quiet.count() >= stall_ms) {
          finish(CURLE_OPERATION_TIMEDOUT);
          break;
        }
        wait_ms = static_cast<int>(std::min<long long>(wait_ms, stall_ms - quiet.count()));
      }
      // While bytes keep moving, go straight on; wait for the socket only when idle.
      if (last_activity == activity_before)
        curl_multi_poll(multi, nullptr, 0, std::max(wait_ms, 1), nullptr);
    }
  }

  // Lets a body that the header phase held back flow into the current sink.
  void resume() {
    touch();
    if (!paused || finished) return;
    paused = false;
    CURLcode rc = curl_easy_pause(easy, CURLPAUSE_CONT);
    if (rc != CURLE_OK) finish(rc);
  }
};

namespace {


}  // namespace

// -----------------------------------------------------------------------------------------
// TransferClient

TransferClient::TransferClient() { available = curl_ready(); }

TransferClient::~TransferClient() { close(); }

bool TransferClient::set_option(std::uint32_t option, std::uint32_t value) {
  if (!request_) return false;
  Request& r = *request_;
  long v = static_cast<long>(value);
  switch (option) {
    case OPTION_RESOLVE_TIMEOUT:
    case OPTION_CONNECT_TIMEOUT:
      r.connect_ms = v;
      return true;
    case OPTION_SEND_TIMEOUT:
    case OPTION_RECEIVE_TIMEOUT:
    case OPTION_RECEIVE_RESPONSE_TIMEOUT:
      r.stall_ms = v;
      return true;
    case OPTION_DISABLE_FEATURE:
      if (value & ~(DISABLE_COOKIES | DISABLE_REDIRECTS | DISABLE_AUTHENTICATION |
                    DISABLE_KEEP_ALIVE))
        return false;
      r.disabled |= value;
      return true;
    case OPTION_REDIRECT_POLICY:
      if (value > 2) return false;
      r.redirect_policy = v;
      return true;
    case OPTION_MAX_AUTOMATIC_REDIRECTS:
      r.max_redirects = v;
      return true;
    case OPTION_MAX_RESPONSE_HEADER_SIZE:
      if (value == 0 || value > 0x7FFFFFFF) return false;
      r.max_header_bytes = v;
      return true;
    default:
      return false;
  }
}

bool TransferClient::set_proxy(const std::string& server, const std::string& user,
                               const std::string& password) {
  settings_[0] = server;
  settings_[1] = user;
  settings_[2] = password;
  return available;
}

bool TransferClient::set_timeouts(int milliseconds) {
  if (!session_ || milliseconds < -1) return false;
  long ms = milliseconds <= 0 ? 0 : milliseconds;
  session_->connect_ms = ms;
  session_->stall_ms = ms;
  return true;
}

bool TransferClient::set_credentials(const std::string& user, const std::string& password) {
  settings_[3] = user;
  settings_[4] = password;
  return available;
}

bool TransferClient::open(const std::string& method, const std::string& url) {
  status_ = {};
  content_length_ = -1;
  if (!available) {
    status_ = {TransportError::other, 0, "HTTP library unavailable"};
    return record(false);
  }
  TransferAddress parts = transfer_address(url);
  std::string verb = method.empty() ? "GET" : ascii_upper(method);
  if (!session_) {
    auto session = std::make_unique<Session>();
    session->multi = curl_multi_init();
    session->share = curl_share_init();
    if (!session->multi || !session->share) {
      status_ = {TransportError::other, 0, "no HTTP session"};
      return record(false);
    }
    curl_share_setopt(session->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    session->proxy = platform::gbk_to_utf8(settings_[0]);
    session_ = std::move(session);
  }
  request_.reset();
  connection_.reset();
  const bool usable_address = valid_host(parts.host) && parts.port > 0;
  CURL* easy = (usable_address && valid_method(verb)) ? curl_easy_init() : nullptr;
  if (!easy) {
    // Nothing half-made survives a failed open. A failed open is where an upload or a
    // download ends, so it leaves its record like a request that could not be made.
    session_.reset();
    status_ = usable_address ? TransportStatus{TransportError::other, 0, "request not made"}
                             : TransportStatus{TransportError::bad_address, 0, "no usable host or port"};
    return record(false);
  }
  connection_ = std::make_unique<Connection>();
  connection_->host = parts.host;
  connection_->port = parts.port;
  connection_->secure = parts.secure;
  request_ = std::make_unique<Request>();
  request_->easy = easy;
  request_->method = verb;
  request_->path = parts.path;
  request_->abort = abort_flag_;
  return available;
}

bool TransferClient::add_header(const std::string& name, const std::string& value) {
  if (!request_) return false;
  std::string line = name + ":" + value;
  if (line.find_first_of("\r\n") != std::string::npos || trim(name).empty()) return false;
  auto& lines = request_->header_lines;
  std::string key = header_name(line);
  std::erase_if(lines, [&](const std::string& l) { return header_name(l) == key; });
  // An empty value removes the header, as the replace flag of the original call does.
  if (!trim(value).empty()) lines.push_back(line);
  return true;
}

bool TransferClient::send(std::string body, TransferProgressCallback callback,
                          std::int32_t user) {
  return record(send_request(std::move(body), std::move(callback), user));
}

bool TransferClient::send_request(std::string body, TransferProgressCallback callback,
                                  std::int32_t user) {
  settings_[5].clear();
  settings_[6].clear();
  body_cached_ = false;
  content_length_ = -1;
  if (!request_ || !session_ || !connection_) {
    // A failed open keeps its own reason.
    if (status_.error == TransportError::none) status_ = {TransportError::other, 0, "no request open"};
    status_.http_status = 0;
    return false;
  }
  status_ = {};
  Request& r = *request_;
  Session& s = *session_;

  // Start over on the same request object. A fresh easy handle rather than
  // curl_easy_reset, which in this libcurl leaks the cookie file list of the last setup;
  // connections are kept by the session's multi handle either way.
  r.detach();
  if (r.sent_before) {
    CURL* fresh = curl_easy_init();
    if (!fresh) return false;
    curl_easy_cleanup(r.easy);
    r.easy = fresh;
  }
  r.sent_before = true;
  CURL* easy = r.easy;
  if (r.header_list) curl_slist_free_all(r.header_list);
  r.header_list = nullptr;
  r.finished = false;
  r.result = CURLE_OK;
  r.body = std::move(body);
  r.handed = 0;
  r.redirects_seen = 0;
  r.connected = false;
  r.last_ul = r.last_dl = 0;
  r.header_block.clear();
  r.block_bytes = 0;
  r.block_status = 0;
  r.headers_complete = false;
  r.paused = false;
  r.sink = Request::Sink::none;
  r.multi = s.multi;
  r.cancelled = false;
  r.header_too_large = false;
  r.memory_too_large = false;
  r.write_failed = false;
  r.body_taken = false;

  std::string url = (connection_->secure ? "https://" : "http://") + connection_->host + ":" +
                    std::to_string(connection_->port) + escape_path(r.path);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // The request object speaks HTTP/1.1 only: an HTTP/2 answer would spell its header
  // names in lower case, and the header accessors look for them case-sensitively.
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
  // libcurl reads the socket in large blocks; the body still reaches the file and the
  // progress record in pieces of at most DOWNLOAD_PIECE_BYTES (see on_write).
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, RECEIVE_BUFFER_BYTES);
  // A large upload buffer, filled with many pieces per read call, lets a body leave in
  // few socket writes (see on_read).
  curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, UPLOAD_BUFFER_BYTES);
  // Explicit, so that http_proxy and friends from the environment never apply.
  curl_easy_setopt(easy, CURLOPT_PROXY, s.proxy.c_str());
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  bool auth = !(r.disabled & DISABLE_AUTHENTICATION);
  if (auth && !settings_[1].empty()) {
    curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, settings_[1].c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, settings_[2].c_str());
  }
  if (auth && !settings_[3].empty()) {
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(easy, CURLOPT_USERNAME, settings_[3].c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, settings_[4].c_str());
  }
  if (!(r.disabled & DISABLE_COOKIES)) {
    curl_easy_setopt(easy, CURLOPT_SHARE, s.share);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
  }
  if (r.disabled & DISABLE_KEEP_ALIVE) curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  r.follow_redirects = !(r.disabled & DISABLE_REDIRECTS) && r.redirect_policy != 0;
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, r.follow_redirects ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, r.max_redirects);
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR,
                   (connection_->secure && r.redirect_policy == 1) ? "https" : "http,https");
  long connect_ms = r.connect_ms >= 0 ? r.connect_ms : s.connect_ms;
  long stall_ms = r.stall_ms >= 0 ? r.stall_ms : s.stall_ms;
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connect_ms);

  bool with_body = !((r.method == "GET" || r.method == "HEAD") && r.body.empty());
  if (!with_body) {
    if (r.method == "HEAD")
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    else
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(r.body.size()));
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Request::on_read);
    curl_easy_setopt(easy, CURLOPT_READDATA, &r);
    curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &Request::on_seek);
    curl_easy_setopt(easy, CURLOPT_SEEKDATA, &r);
    if (r.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());
  }
  // The request carries only what the caller added: libcurl's own Accept, Expect and
  // form Content-Type lines are switched off unless the caller set that header.
  auto has = [&](std::string_view name) {
    return std::any_of(r.header_lines.begin(), r.header_lines.end(),
                       [&](const std::string& l) { return header_name(l) == name; });
  };
  std::vector<std::string> lines = r.header_lines;
  if (!has("accept")) lines.push_back("Accept:");
  if (!has("expect")) lines.push_back("Expect:");
  if (with_body && !has("content-type")) lines.push_back("Content-Type:");
  for (const auto& line : lines) {
    curl_slist* next = curl_slist_append(r.header_list, line.c_str());
    if (!next) return false;
    r.header_list = next;
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, r.header_list);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Request::on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &r);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Request::on_write);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &r);
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Request::on_prereq);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, &r);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Request::on_progress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &r);

  r.upload_progress = start_monitor(callback, user, static_cast<std::int64_t>(r.body.size()));
  ProgressGuard guard{r.upload_progress};

  if (curl_multi_add_handle(s.multi, easy) != CURLM_OK) {
    r.finish(CURLE_FAILED_INIT);
    status_ = {TransportError::other, 0, "request not started"};
    return false;
  }
  r.in_multi = true;
  r.touch();
  r.drive(stall_ms, [&] { return r.headers_complete; });
  bool ok = !r.cancelled &&
            (r.headers_complete || (r.finished && r.result == CURLE_OK && !r.header_block.empty()));
  if (!ok) {
    if (!r.finished) r.finish(CURLE_RECV_ERROR);
    status_ = r.outcome(0);
    return false;
  }
  settings_[5] = r.header_block;
  status_ = r.outcome(r.block_status);
  content_length_ = content_length_of(r.header_block);
  return available;
}

bool TransferClient::record(bool ok) {
  set_last_transport_status(status_);
  return ok;
}

bool TransferClient::fail_body(TransportError error, const char* detail) {
  // An earlier failure of the same request (no answer, a broken body) is the reason.
  if (status_.error == TransportError::none) {
    status_.error = error;
    status_.detail = detail;
  }
  return false;
}

bool TransferClient::drive_body() {
  Request& r = *request_;
  r.body_taken = true;
  long stall_ms = r.stall_ms >= 0 ? r.stall_ms : (session_ ? session_->stall_ms : 0);
  if (r.abort_requested()) {
    r.cancelled = true;
    r.finish(CURLE_ABORTED_BY_CALLBACK);
  }
  r.resume();
  r.drive(stall_ms, [] { return false; });
  r.sink = Request::Sink::none;
  status_ = r.outcome(status_.http_status);
  return r.result == CURLE_OK && !r.cancelled;
}

bool TransferClient::receive_to_file(const std::string& directory, const std::string& file_name,
                                     TransferProgressCallback callback, std::int32_t user) {
  return record(receive_file(directory, file_name, std::move(callback), user));
}

bool TransferClient::receive_file(const std::string& directory, const std::string& file_name,
                                  TransferProgressCallback callback, std::int32_t user) {
  if (!platform::path_is_directory(directory))
    return fail_body(TransportError::local_io, "download directory missing");
  std::int64_t total = to_integer(header("Content-Length"));
  if (!request_ || !session_) return fail_body(TransportError::other, "no request sent");
  Request& r = *request_;
  if (total > 0) r.download_progress = start_monitor(callback, user, total);
  ProgressGuard guard{r.download_progress};
  if (r.finished) return fail_body(TransportError::other, "no body to read");
  if (total <= 0) return fail_body(TransportError::other, "no usable Content-Length");
  if (r.body_taken) return fail_body(TransportError::other, "body already read");

  std::filesystem::path dir = platform::native_path(directory);
  std::filesystem::path target = dir / platform::native_path(safe_file_name(file_name));
  std::filesystem::path temp;
  std::FILE* file = nullptr;
  for (int attempt = 0; attempt < 8 && !file; ++attempt) {
    temp = dir / (".corvane-" + random_suffix() + ".part");
    file = std::fopen(temp.string().c_str(), "wbx");  // never opens an existing file
  }
  if (!file) return fail_body(TransportError::local_io, "cannot create the download file");
  // The pieces are small; a large stream buffer lets them reach the disk in few writes.
  // It must outlive the stream, which is closed below.
  auto stream_buffer = std::make_unique<char[]>(FILE_BUFFER_BYTES);
  std::setvbuf(file, stream_buffer.get(), _IOFBF, FILE_BUFFER_BYTES);

  r.sink = Request::Sink::file;
  r.file = file;
  r.written = 0;
  r.write_failed = false;
  bool ok = drive_body() && !r.write_failed;
  curl_off_t length = -1;
  curl_easy_getinfo(r.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (ok && r.written != (length >= 0 ? static_cast<std::int64_t>(length) : total)) {
    ok = false;
    fail_body(TransportError::reset, "body length differs from Content-Length");
  }
  r.file = nullptr;
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    fail_body(TransportError::local_io, "cannot write the download file");
  }
  std::error_code ec;
  if (ok) {
    std::filesystem::rename(temp, target, ec);
    if (ec) {
      ok = false;
      fail_body(TransportError::local_io, "cannot put the download file in place");
    }
  }
  if (!ok) {
    std::filesystem::remove(temp, ec);
    return false;
  }
  if (r.download_progress) r.download_progress->end(TRANSFER_END_MARKER);
  return true;
}

std::string TransferClient::response_body() {
  if (!body_cached_ && request_ && !request_->finished && !settings_[5].empty()) {
    if (content_length_ > MAX_MEMORY_ANSWER_BYTES) {
      // Announced too long: refused before a byte of it is read.
      request_->body_taken = true;
      status_ = memory_too_large_status(status_.http_status);
    } else {
      request_->sink = Request::Sink::memory;
      request_->memory = &settings_[6];
      drive_body();
      request_->memory = nullptr;
      // Nothing of a refused body is handed out, not even the part that fitted, and
      // its memory goes back at once rather than when the client closes.
      if (request_->memory_too_large) std::string().swap(settings_[6]);
    }
    body_cached_ = true;
  }
  record(true);
  return settings_[6];
}

bool TransferClient::close() {
  request_.reset();
  connection_.reset();
  session_.reset();
  for (auto& s : settings_) s.clear();
  body_cached_ = false;
  status_ = {};
  content_length_ = -1;
  return available;
}

void TransferClient::set_abort_flag(const std::atomic<bool>* flag) {
  abort_flag_ = flag;
  if (request_) request_->abort = flag;
}

long TransferClient::status_code() const { return status_.http_status; }

std::int64_t TransferClient::content_length() const { return content_length_; }

const TransportStatus& TransferClient::transport_status() const { return status_; }

bool TransferClient::receive_to_sink(const std::function<bool(std::string_view)>& sink,
                                     TransferProgressCallback callback, std::int32_t user,
                                     std::int64_t progress_base, std::int64_t progress_total) {
  return record(receive_sink(sink, std::move(callback), user, progress_base, progress_total));
}

bool TransferClient::receive_sink(const std::function<bool(std::string_view)>& sink,
                                  TransferProgressCallback callback, std::int32_t user,
                                  std::int64_t progress_base, std::int64_t progress_total) {
  if (!request_ || !session_) return fail_body(TransportError::other, "no request sent");
  Request& r = *request_;
  if (r.body_taken) return fail_body(TransportError::other, "body already read");
  // A HEAD answer and the statuses that never carry a body end after their header block,
  // whatever their Content-Length says.
  const long status = status_.http_status;
  const bool bodiless = r.method == "HEAD" || status == 204 || status == 304;
  const std::int64_t expected = bodiless ? 0 : content_length_;
  const bool total_known = progress_total >= 0 || expected >= 0;
  const std::int64_t total =
      progress_total >= 0 ? progress_total : (expected >= 0 ? progress_base + expected : 0);
  r.download_progress = start_monitor(callback, user, total);
  ProgressGuard guard{r.download_progress};

  r.sink = Request::Sink::callback;
  r.callback_sink = &sink;
  r.progress_base = progress_base;
  r.written = 0;
  r.write_failed = false;
  bool ok = drive_body();
  r.callback_sink = nullptr;
  if (ok && expected >= 0 && r.written != expected) {
    ok = false;
    fail_body(TransportError::reset, "body length differs from Content-Length");
  }
  if (!ok) return false;
  if (r.download_progress) {
    if (!total_known) r.download_progress->total.store(progress_base + r.written);
    r.download_progress->end(TRANSFER_END_MARKER);
  }
  return true;
}

}  // namespace corvane
