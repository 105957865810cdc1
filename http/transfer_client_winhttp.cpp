// TransferClient on WinHttp, used synchronously. The session, connection and request
// handles are WinHttp's; the request handle is made by send, so a new send starts over
// with a fresh one. Blocking calls are ended from outside by closing the request handle
// (see handle_watch_windows.h) when the caller's abort flag is set. Texts go to WinHttp
// as UTF-16 made from GBK with code page 936.
#include <windows.h>
#include <winhttp.h>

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

#include "http/handle_watch_windows.h"
#include "http/system_errors_windows.h"
#include "http/transfer_client.h"
#include "http/transfer_common.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "text/gbk_text.h"

namespace corvane {

namespace {

using namespace transfer_detail;
using Clock = std::chrono::steady_clock;

// What one WinHttpReadData call asks for (handed on in pieces of DOWNLOAD_PIECE_BYTES),
// the most one WinHttpWriteData call hands over (whole upload pieces), and how much of a
// download is gathered before it is written to the file.
constexpr DWORD READ_BYTES = 12 * static_cast<DWORD>(DOWNLOAD_PIECE_BYTES);
// Each WinHttpWriteData call hands over up to 32 upload pieces, 32 * 2048 = 65536 bytes;
// READ_BYTES is 12 * 5120 = 61440 bytes.
constexpr std::int64_t WRITE_PIECES_PER_CALL = 32;
// 1 MiB of download is gathered before a WriteFile, so the file sees few large writes.
constexpr std::size_t FILE_BUFFER_BYTES = 1 << 20;
// WinHttp's ERROR_WINHTTP_HEADER_SIZE_OVERFLOW.
constexpr DWORD HEADER_SIZE_OVERFLOW = 12183;

// The record of an answer body refused for memory.
TransportStatus memory_too_large_status(long http_status) {
  // The answer's HTTP status is kept, so a refused body still reports the code the server sent.
  return {TransportError::too_large, http_status,
          "answer body over " + std::to_string(TransferClient::MAX_MEMORY_ANSWER_BYTES) +
              " bytes"};
}



// Matches the void (*)(void*) closer type that HandleWatch is instantiated with.
void close_winhttp_handle(void* handle) { WinHttpCloseHandle(static_cast<HINTERNET>(handle)); }
using Watch = HandleWatch<void (*)(void*)>;

// GBK goes to UTF-16 first; the units are then copied one by one, which relies on wchar_t being 16
// bits on Windows.
std::wstring wide(std::string_view gbk) {
  std::u16string u = platform::gbk_to_utf16(gbk);
  return std::wstring(u.begin(), u.end());
}

// The raw header block as bytes. WinHttp widens the bytes of the header block; if it
// took them as code page 936 (characters above U+00FF), they go back through 936,
// otherwise each character is one byte, so GBK bytes in a header arrive as they were sent.
std::string header_bytes(const std::wstring& block) {
  // One character above 0xFF is enough to treat the whole block as decoded through code page 936.
  const bool wide_chars = std::any_of(block.begin(), block.end(), [](wchar_t c) { return c > 0xFF; });
  if (wide_chars) return platform::utf16_to_gbk(std::u16string(block.begin(), block.end()));
  std::string out;
  out.reserve(block.size());
  for (wchar_t c : block) out += static_cast<char>(c);
  return out;
}


}  // namespace

// ---------------------------------------------------------------------------------------
// Handles

struct TransferClient::Session {
  HINTERNET handle = nullptr;
  // Defaults for every request of this session; set_timeouts overwrites both, and set_option
  // values on a request take precedence at send.
  long connect_ms = DEFAULT_CONNECT_TIMEOUT_MS;
  long stall_ms = DEFAULT_STALL_TIMEOUT_MS;
  ~Session() {
    if (handle) WinHttpCloseHandle(handle);
  }
};

struct TransferClient::Connection {
  HINTERNET handle = nullptr;
  std::string host;
  long port = 0;
  // Read by send to add WINHTTP_FLAG_SECURE to each new request handle.
  bool secure = false;
  ~Connection() {
    if (handle) WinHttpCloseHandle(handle);
  }
};

struct TransferClient::Request {
  HINTERNET handle = nullptr;  // made by send
  std::string method;
  std::string path;
  // One "name:value" line per header name, kept in the order added; add_header replaces by name.
  std::vector<std::string> header_lines;

  // Options set through set_option; negative = the session's value.
  long connect_ms = -1;
  long stall_ms = -1;
  // Policy 1 is the OPTION_REDIRECT_POLICY value that follows redirects except https to http.
  long redirect_policy = 1;
  long max_redirects = DEFAULT_MAX_REDIRECTS;
  std::uint32_t disabled = 0;
  long max_header_bytes = DEFAULT_MAX_RESPONSE_HEADER_BYTES;

  // Copied from abort_flag_ at open and updated by set_abort_flag while the request exists.
  const std::atomic<bool>* abort = nullptr;
  bool answered = false;    // a header block came
  bool body_taken = false;  // a body operation ran (or the body is gone)
  // Bytes handed to the sink by the current body operation, compared with Content-Length when the
  // read ends.
  std::int64_t written = 0;
  // Shared with the progress monitor; null when start_monitor gave none, so every use checks it
  // first.
  std::shared_ptr<ProgressRecord> upload_progress;
  std::shared_ptr<ProgressRecord> download_progress;

  ~Request() { close(); }
  // Nulling the handle lets close run again, before each send and in the destructor, without a
  // second WinHttpCloseHandle.
  void close() {
    if (handle) WinHttpCloseHandle(handle);
    handle = nullptr;
  }
};

namespace {

// What a body read ended with.
struct BodyResult {
  bool complete = false;     // read to its end without an error
  // Set when the abort flag was already set or the watch fired; it overrides complete.
  bool cancelled = false;
  bool sink_refused = false;
  // GetLastError from the failed query or read; stays 0 for cancellation, refusal and a clean end.
  DWORD error = 0;
};

// Reads the answer body of request to its end, handing it to sink in pieces of at
// most DOWNLOAD_PIECE_BYTES. The abort flag, when set, closes the handle.
template <class Sink>
BodyResult read_body(HINTERNET& request, const std::atomic<bool>* abort, Sink sink) {
  BodyResult result;
  // Checked before the handle is handed to the watch, so the handle stays open and the caller
  // keeps it.
  if (abort && abort->load()) {
    result.cancelled = true;
    return result;
  }
  Watch watch(close_winhttp_handle, 0, abort);
  // A failed hand-over means the watch closed the handle, so the caller's copy is cleared to keep
  // it from being closed twice.
  if (!watch.hand_over(request)) {
    request = nullptr;
    result.cancelled = true;
    return result;
  }
  auto buffer = std::make_unique<char[]>(READ_BYTES);
  for (;;) {
    // The watch is checked before each blocking call; once it fired, the handle may already be
    // closed.
    if (watch.fired() != Watch::Fired::no) break;
    // Asking first how much is there and reading no more than that returns whatever
    // has arrived; a read for more may wait for the rest and lose what came when the
    // stall limit ends it.
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request, &available)) {
      result.error = GetLastError();
      break;
    }
    DWORD got = 0;
    // With nothing available the read is skipped and got stays 0, which ends the body below.
    // Example: 100000 bytes available reads min(100000, 61440) = 61440.
    if (available > 0 && !WinHttpReadData(request, buffer.get(), std::min(available, READ_BYTES), &got)) {
      result.error = GetLastError();
      break;
    }
    // Zero bytes after a successful query is the end of the body, the only way complete becomes
    // true.
    if (got == 0) {
      result.complete = true;
      break;
    }
    bool refused = false;
    // Example: got = 12000 reaches the sink as 5120, 5120 and 1760 bytes; a refusal stops before
    // the remaining pieces.
    for (DWORD at = 0; at < got && !refused;) {
      const DWORD n = std::min<DWORD>(got - at, static_cast<DWORD>(DOWNLOAD_PIECE_BYTES));
      refused = !sink(std::string_view(buffer.get() + at, n));
      at += n;
    }
    if (refused) {
      result.sink_refused = true;
      break;
    }
  }
  // A watch that fired after the last read still marks the result cancelled, even if the end was
  // reached.
  if (watch.fired() != Watch::Fired::no) {
    result.cancelled = true;
    result.complete = false;
  }
  // take_back fails when the watch closed the handle, so request is cleared for the same reason as
  // above.
  if (!watch.take_back()) request = nullptr;  // the watch closed it
  watch.stop();
  return result;
}

}  // namespace

// -----------------------------------------------------------------------------------------
// TransferClient

TransferClient::TransferClient() { available = WinHttpCheckPlatform() != FALSE; }

TransferClient::~TransferClient() { close(); }

bool TransferClient::set_option(std::uint32_t option, std::uint32_t value) {
  // Without an open request there is nothing to hold the value; values are stored in Request and
  // applied only at send.
  if (!request_) return false;
  Request& r = *request_;
  long v = static_cast<long>(value);
  switch (option) {
    // Resolve and connect share one time limit; the three send and receive options below all set
    // the stall limit.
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
      // A value with any unknown bit is refused whole. Known bits accumulate across calls: 0x1
      // then 0x8 gives 0x9, until the next open makes a new Request.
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
      // Values above 0x7FFFFFFF would turn negative in the long field, and 0 would allow no header
      // block at all.
      if (value == 0 || value > 0x7FFFFFFF) return false;
      r.max_header_bytes = v;
      return true;
    default:
      return false;
  }
}

bool TransferClient::set_proxy(const std::string& server, const std::string& user,
                               const std::string& password) {
  // The server is read only when open makes a session; once a session exists, a new server takes
  // effect only after close or a failed open drops it. User and password are read at each send.
  settings_[0] = server;
  settings_[1] = user;
  settings_[2] = password;
  return available;
}

bool TransferClient::set_timeouts(int milliseconds) {
  // Both 0 and -1 become 0; a positive value sets the connect and stall limits together, while
  // set_option values on a request still take precedence at send.
  if (!session_ || milliseconds < -1) return false;
  long ms = milliseconds <= 0 ? 0 : milliseconds;
  session_->connect_ms = ms;
  session_->stall_ms = ms;
  return true;
}

bool TransferClient::set_credentials(const std::string& user, const std::string& password) {
  // Stored only; send applies them with Basic authentication unless DISABLE_AUTHENTICATION is set.
  settings_[3] = user;
  settings_[4] = password;
  return available;
}

bool TransferClient::open(const std::string& method, const std::string& url) {
  // Cleared first, so a failed open reports only this open's reason.
  status_ = {};
  content_length_ = -1;
  if (!available) {
    status_ = {TransportError::other, 0, "HTTP library unavailable"};
    return record(false);
  }
  TransferAddress parts = transfer_address(url);
  std::string verb = method.empty() ? "GET" : ascii_upper(method);
  // The session is made once and reused by later opens, keeping its time limits and proxy.
  if (!session_) {
    auto session = std::make_unique<Session>();
    // No agent, and never the system's proxy settings: only set_proxy names a proxy.
    if (settings_[0].empty()) {
      session->handle = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0);
    } else {
      const std::wstring proxy = wide(settings_[0]);
      session->handle = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.c_str(),
                                    WINHTTP_NO_PROXY_BYPASS, 0);
    }
    if (!session->handle) {
      status_ = {TransportError::other, 0, "no HTTP session"};
      return record(false);
    }
    session_ = std::move(session);
  }
  // The old request goes before its connection, the reverse of the order they were made.
  request_.reset();
  connection_.reset();
  // transfer_address gives -1 for an out-of-range port, which fails the 0 < port test as well.
  const bool usable_address = valid_host(parts.host) && parts.port > 0 && parts.port <= 65535;
  HINTERNET connection = nullptr;
  // A method that valid_method refuses leaves connection null, and is reported as "request not
  // made" rather than bad_address.
  if (usable_address && valid_method(verb))
    connection = WinHttpConnect(session_->handle, wide(parts.host).c_str(),
                                static_cast<INTERNET_PORT>(parts.port), 0);
  if (!connection) {
    // Nothing half-made survives a failed open.
    session_.reset();
    // Dropping the session also means the next open makes a new one, taking up set_proxy's current
    // server and the default time limits.
    status_ = usable_address ? TransportStatus{TransportError::other, 0, "request not made"}
                             : TransportStatus{TransportError::bad_address, 0, "no usable host or port"};
    return record(false);
  }
  connection_ = std::make_unique<Connection>();
  connection_->handle = connection;
  connection_->host = parts.host;
  connection_->port = parts.port;
  connection_->secure = parts.secure;
  request_ = std::make_unique<Request>();
  request_->method = verb;
  request_->path = parts.path;
  // The request takes the abort flag set so far; set_abort_flag keeps it current afterwards.
  request_->abort = abort_flag_;
  return available;
}

bool TransferClient::add_header(const std::string& name, const std::string& value) {
  if (!request_) return false;
  std::string line = name + ":" + value;
  // CR and LF are checked over the whole line, so neither name nor value can start a second header
  // line; a blank name is refused.
  if (line.find_first_of("\r\n") != std::string::npos || trim(name).empty()) return false;
  auto& lines = request_->header_lines;
  std::string key = header_name(line);
  // Every earlier line of the same name is removed before the new one goes in. Example: ("X-A",
  // "1") then ("X-A", "") leaves no X-A line.
  std::erase_if(lines, [&](const std::string& l) { return header_name(l) == key; });
  if (!trim(value).empty()) lines.push_back(line);
  return true;
}

bool TransferClient::send(std::string body, TransferProgressCallback callback,
                          std::int32_t user) {
  return record(send_request(std::move(body), std::move(callback), user));
}

bool TransferClient::send_request(std::string body, TransferProgressCallback callback,
                                  std::int32_t user) {
  // The header block, cached body and length are emptied before any check, so a failed send leaves
  // no answer of an earlier request.
  settings_[5].clear();
  settings_[6].clear();
  body_cached_ = false;
  content_length_ = -1;
  if (!request_ || !session_ || !connection_) {
    // An earlier error, such as bad_address from a failed open, is kept as the reason; only the
    // HTTP status is reset.
    if (status_.error == TransportError::none) status_ = {TransportError::other, 0, "no request open"};
    status_.http_status = 0;
    return false;
  }
  status_ = {};
  Request& r = *request_;
  Session& s = *session_;
  // Each send makes a fresh request handle; the options and header lines stored in r are applied
  // again to it.
  r.close();
  r.answered = false;
  r.body_taken = false;
  r.written = 0;

  // WinHttp is told not to escape, since escape_path has already escaped the path.
  DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;
  if (connection_->secure) flags |= WINHTTP_FLAG_SECURE;
  r.handle = WinHttpOpenRequest(connection_->handle, wide(r.method).c_str(),
                                wide(escape_path(r.path)).c_str(), nullptr, WINHTTP_NO_REFERER,
                                WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
  if (!r.handle) {
    status_ = {TransportError::other, 0, "request not made"};
    return false;
  }
  HINTERNET h = r.handle;
  const long connect_ms = r.connect_ms >= 0 ? r.connect_ms : s.connect_ms;
  const long stall_ms = r.stall_ms >= 0 ? r.stall_ms : s.stall_ms;
  // Resolve and connect take the connect limit, send and receive take the stall limit, and the
  // wait for the answer below takes the stall limit too.
  WinHttpSetTimeouts(h, static_cast<int>(connect_ms), static_cast<int>(connect_ms),
                     static_cast<int>(stall_ms), static_cast<int>(stall_ms));
  DWORD value = static_cast<DWORD>(stall_ms);
  WinHttpSetOption(h, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &value, sizeof value);
  // The disable-feature option is set only when some bit was asked for.
  if (r.disabled) {
    value = r.disabled;
    WinHttpSetOption(h, WINHTTP_OPTION_DISABLE_FEATURE, &value, sizeof value);
  }
  value = static_cast<DWORD>(r.redirect_policy);
  WinHttpSetOption(h, WINHTTP_OPTION_REDIRECT_POLICY, &value, sizeof value);
  value = static_cast<DWORD>(r.max_redirects);
  WinHttpSetOption(h, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &value, sizeof value);
  value = static_cast<DWORD>(r.max_header_bytes);
  WinHttpSetOption(h, WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE, &value, sizeof value);
  for (const std::string& line : r.header_lines) {
    const std::wstring w = wide(line);
    if (!WinHttpAddRequestHeaders(h, w.c_str(), static_cast<DWORD>(-1L),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
      status_ = {TransportError::other, 0, "header line not taken"};
      return false;
    }
  }
  // DISABLE_AUTHENTICATION suppresses both proxy and server credentials.
  const bool auth = !(r.disabled & DISABLE_AUTHENTICATION);
  if (auth && !settings_[1].empty())
    WinHttpSetCredentials(h, WINHTTP_AUTH_TARGET_PROXY, WINHTTP_AUTH_SCHEME_BASIC,
                          wide(settings_[1]).c_str(), wide(settings_[2]).c_str(), nullptr);
  if (auth && !settings_[3].empty())
    WinHttpSetCredentials(h, WINHTTP_AUTH_TARGET_SERVER, WINHTTP_AUTH_SCHEME_BASIC,
                          wide(settings_[3]).c_str(), wide(settings_[4]).c_str(), nullptr);

  const std::int64_t length = static_cast<std::int64_t>(body.size());
  // WinHttpSendRequest takes the total length as a DWORD, so a longer body cannot be declared.
  if (length > 0xFFFFFFFFLL) {
    status_ = {TransportError::too_large, 0, "request body over 4 GiB"};
    return false;
  }
  r.upload_progress = start_monitor(callback, user, length);
  ProgressGuard guard{r.upload_progress};

  Watch watch(close_winhttp_handle, 0, r.abort);
  // An abort flag already set cancels without handing over the handle, so r.handle stays open; a
  // failed hand-over means the watch closed it.
  bool cancelled = r.abort && r.abort->load();
  if (cancelled || !watch.hand_over(h)) {
    if (!cancelled) r.handle = nullptr;  // closed by the watch
    status_ = {TransportError::cancelled, 0, "cancelled"};
    return false;
  }
  // The first piece goes with the request itself, every later one by WinHttpWriteData;
  // done is noted at every piece start, as the bytes handed over before it.
  const std::int64_t first = length % UPLOAD_PIECE_BYTES;
  DWORD error = 0;
  // The total length is declared up front, so the written pieces must add up to it.
  bool ok = WinHttpSendRequest(h, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                               first > 0 ? body.data() : WINHTTP_NO_REQUEST_DATA,
                               static_cast<DWORD>(first), static_cast<DWORD>(length), 0) != FALSE;
  if (!ok) error = GetLastError();
  std::int64_t handed = first;
  while (ok && handed < length && watch.fired() == Watch::Fired::no) {
    // At most 65536 bytes per call, stopping at the end of the body.
    const std::int64_t n = std::min(length - handed, WRITE_PIECES_PER_CALL * UPLOAD_PIECE_BYTES);
    if (r.upload_progress) {
      const auto now = Clock::now();
      // Example: handed 904 and n 4096 note 904 and 2952, the bytes handed over before each
      // 2048-byte piece.
      for (std::int64_t at = handed; at < handed + n; at += UPLOAD_PIECE_BYTES)
        r.upload_progress->note(at, now);
    }
    DWORD sent = 0;
    if (!WinHttpWriteData(h, body.data() + handed, static_cast<DWORD>(n), &sent)) {
      error = GetLastError();
      ok = false;
      break;
    }
    handed += n;
  }
  // The end marker is given only when every byte went out, so the monitor's last call means a
  // whole upload.
  if (ok && watch.fired() == Watch::Fired::no && r.upload_progress) r.upload_progress->end(TRANSFER_END_MARKER);
  // Waits for the final answer's header block; the body is left for a body operation.
  if (ok && watch.fired() == Watch::Fired::no && !WinHttpReceiveResponse(h, nullptr)) {
    error = GetLastError();
    ok = false;
  }
  // Read after every blocking call, so an abort during the final wait also counts as cancelled.
  cancelled = watch.fired() != Watch::Fired::no;
  if (!watch.take_back()) r.handle = nullptr;
  watch.stop();
  if (cancelled) {
    status_ = {TransportError::cancelled, 0, "cancelled"};
    return false;
  }
  if (!ok) {
    // A header block past the request's limit is reported as too_large with that limit.
    if (error == HEADER_SIZE_OVERFLOW)
      status_ = {TransportError::too_large, 0,
                 "answer header block over " + std::to_string(r.max_header_bytes) + " bytes"};
    else
      status_ = {transport_error_of_system(error), 0, system_error_detail(error)};
    return false;
  }

  DWORD size = 0;
  // The first query passes no buffer and only fills size with the block's byte count.
  WinHttpQueryHeaders(h, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                      WINHTTP_NO_HEADER_INDEX);
  // One character more than the reported size leaves room for the terminating zero.
  std::wstring block(size / sizeof(wchar_t) + 1, L'\0');
  DWORD got = static_cast<DWORD>(block.size() * sizeof(wchar_t));
  if (size == 0 || !WinHttpQueryHeaders(h, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                                        block.data(), &got, WINHTTP_NO_HEADER_INDEX)) {
    status_ = {TransportError::other, 0, "no header block"};
    return false;
  }
  // got comes back as the bytes written, so the block is cut to that many characters.
  block.resize(got / sizeof(wchar_t));
  std::string header_block = header_bytes(block);
  // The header block limit holds whether or not the library enforces it.
  if (static_cast<long long>(header_block.size()) > r.max_header_bytes) {
    // Closing the request drops the unread body with it.
    r.close();
    status_ = {TransportError::too_large, 0,
               "answer header block over " + std::to_string(r.max_header_bytes) + " bytes"};
    return false;
  }
  DWORD code = 0;
  DWORD code_size = sizeof code;
  WinHttpQueryHeaders(h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                      WINHTTP_HEADER_NAME_BY_INDEX, &code, &code_size, WINHTTP_NO_HEADER_INDEX);
  long http_status = static_cast<long>(code);
  // When the numeric query gives 0, the code is read from the block's status line.
  if (http_status == 0) http_status = status_code_of_line(header_block);
  settings_[5] = std::move(header_block);
  r.answered = true;
  // A 4xx or 5xx answer is no transport error: send returns true and only the detail names the
  // code.
  status_ = {TransportError::none, http_status,
             http_status >= 400 ? "HTTP " + std::to_string(http_status) : std::string()};
  // Taken from the stored header block; -1 when missing or not a number.
  content_length_ = content_length_of(settings_[5]);
  return available;
}

bool TransferClient::record(bool ok) {
  set_last_transport_status(status_);
  return ok;
}

bool TransferClient::fail_body(TransportError error, const char* detail) {
  // The first reason recorded wins, so a failed send's error survives a later body operation that
  // fails because of it.
  if (status_.error == TransportError::none) {
    status_.error = error;
    status_.detail = detail;
  }
  return false;
}

bool TransferClient::drive_body() {
  // Every body operation reads through read_body; nothing is left to drive.
  return request_ && request_->answered;
}

namespace {

// The record of a body read that did not end well (none when it did).
void note_body_result(TransportStatus& status, const BodyResult& result) {
  // Cancellation outranks a refused sink, which outranks a read error; a complete read leaves the
  // status untouched.
  if (result.cancelled) {
    status.error = TransportError::cancelled;
    status.detail = "cancelled";
  } else if (result.sink_refused) {
    status.error = TransportError::local_io;
    status.detail = "received bytes not stored";
  } else if (!result.complete) {
    status.error = transport_error_of_system(result.error);
    // A read that ended without a mapped error is treated as a dropped connection.
    if (status.error == TransportError::none || status.error == TransportError::other)
      status.error = TransportError::reset;
    status.detail = system_error_detail(result.error);
  }
}

}  // namespace

bool TransferClient::receive_to_file(const std::string& directory, const std::string& file_name,
                                     TransferProgressCallback callback, std::int32_t user) {
  return record(receive_file(directory, file_name, std::move(callback), user));
}

bool TransferClient::receive_file(const std::string& directory, const std::string& file_name,
                                  TransferProgressCallback callback, std::int32_t user) {
  // Checked before anything else, so a missing directory reads nothing and leaves the body for
  // another operation.
  if (!platform::path_is_directory(directory))
    return fail_body(TransportError::local_io, "download directory missing");
  std::int64_t total = to_integer(header("Content-Length"));
  if (!request_ || !session_) return fail_body(TransportError::other, "no request sent");
  Request& r = *request_;
  // A monitor starts only for a positive length, the same condition that lets the read go on.
  if (total > 0) r.download_progress = start_monitor(callback, user, total);
  ProgressGuard guard{r.download_progress};
  if (!r.answered || !r.handle) return fail_body(TransportError::other, "no body to read");
  if (total <= 0) return fail_body(TransportError::other, "no usable Content-Length");
  // A second body operation on the same answer is refused, since the body can be read only once.
  if (r.body_taken) return fail_body(TransportError::other, "body already read");
  r.body_taken = true;

  std::filesystem::path dir = platform::native_path(directory);
  std::filesystem::path target = dir / platform::native_path(safe_file_name(file_name));
  std::filesystem::path temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  // Up to eight random names are tried; CREATE_NEW fails on a name that exists, so a clash moves
  // on to the next try.
  for (int attempt = 0; attempt < 8 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temp = dir / (".corvane-" + random_suffix() + ".part");
    // CREATE_NEW never opens an existing file.
    file = CreateFileW(temp.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (file == INVALID_HANDLE_VALUE) return fail_body(TransportError::local_io, "cannot create the download file");

  std::string buffer;
  buffer.reserve(FILE_BUFFER_BYTES);
  bool write_failed = false;
  // WriteFile may write only part of the buffer, so the loop goes on from where it stopped; a
  // write of 0 bytes counts as failure, so the loop cannot spin.
  auto flush = [&] {
    std::size_t at = 0;
    while (at < buffer.size()) {
      DWORD put = 0;
      if (!WriteFile(file, buffer.data() + at, static_cast<DWORD>(buffer.size() - at), &put, nullptr) || put == 0)
        return false;
      at += put;
    }
    buffer.clear();
    return true;
  };
  r.written = 0;
  BodyResult result = read_body(r.handle, r.abort, [&](std::string_view piece) {
    buffer.append(piece);
    // Data is written once 1 MiB has gathered; progress counts bytes received, which can be up to
    // 1 MiB ahead of the file.
    if (buffer.size() >= FILE_BUFFER_BYTES && !flush()) {
      write_failed = true;
      return false;
    }
    r.written += static_cast<std::int64_t>(piece.size());
    if (r.download_progress) r.download_progress->note(r.written);
    return true;
  });
  // The last partial buffer is written after the read, failed or not, so the file is complete
  // before the length check.
  if (!write_failed && !flush()) write_failed = true;
  bool ok = result.complete && !write_failed;
  note_body_result(status_, result);
  // The detail is replaced only when local_io came from this read's refused sink, not from an
  // earlier recorded reason.
  if (write_failed && status_.error == TransportError::local_io)
    status_.detail = "cannot write the download file";
  // The length seen by send is preferred; total is used only when send found none. Example:
  // Content-Length 1000 with 990 bytes written fails as reset.
  const std::int64_t expected = content_length_ >= 0 ? content_length_ : total;
  if (ok && r.written != expected) {
    ok = false;
    fail_body(TransportError::reset, "body length differs from Content-Length");
  }
  // The file must be closed before it is moved; a failed close fails a transfer that was otherwise
  // whole.
  if (!CloseHandle(file) && ok) {
    ok = false;
    fail_body(TransportError::local_io, "cannot write the download file");
  }
  // The named file is replaced only after the temporary file holds the whole body.
  if (ok && !MoveFileExW(temp.wstring().c_str(), target.wstring().c_str(), MOVEFILE_REPLACE_EXISTING)) {
    ok = false;
    fail_body(TransportError::local_io, "cannot put the download file in place");
  }
  if (!ok) {
    // Every failure after the file was made removes the temporary file, leaving any existing
    // target as it was.
    DeleteFileW(temp.wstring().c_str());
    return false;
  }
  if (r.download_progress) r.download_progress->end(TRANSFER_END_MARKER);
  return true;
}

std::string TransferClient::response_body() {
  // Only the first call on an answered request reads; later calls, or a body already taken by
  // another operation, return what settings_[6] holds.
  if (!body_cached_ && request_ && request_->answered && !request_->body_taken && !settings_[5].empty()) {
    Request& r = *request_;
    r.body_taken = true;
    // An unknown length (-1) passes this test and is bounded while reading instead.
    if (content_length_ > MAX_MEMORY_ANSWER_BYTES) {
      // Announced too long: refused before a byte of it is read.
      status_ = memory_too_large_status(status_.http_status);
      r.close();
    } else {
      bool too_large = false;
      std::string& memory = settings_[6];
      BodyResult result = read_body(r.handle, r.abort, [&](std::string_view piece) {
        // memory.size() never exceeds the limit, so the subtraction cannot wrap. Example: with 100
        // bytes left below 64 MiB, a 5120-byte piece is refused and nothing of it is kept.
        if (piece.size() > static_cast<std::size_t>(MAX_MEMORY_ANSWER_BYTES) - memory.size()) {
          too_large = true;
          return false;
        }
        memory.append(piece);
        return true;
      });
      if (too_large) {
        status_ = memory_too_large_status(status_.http_status);
        // Swapping with an empty string releases the memory already gathered, not just its
        // contents.
        std::string().swap(memory);
        r.close();
      } else {
        note_body_result(status_, result);
      }
    }
    // Set even after a refusal, so later calls return "" without reading again.
    body_cached_ = true;
  }
  // The status is recorded whatever happened; the result itself carries no success flag.
  record(true);
  return settings_[6];
}

bool TransferClient::close() {
  // Request, then connection, then session: children before the handles they were made from.
  request_.reset();
  connection_.reset();
  session_.reset();
  // Proxy and credentials are cleared as well, so they must be set again before the next open.
  for (auto& s : settings_) s.clear();
  body_cached_ = false;
  status_ = {};
  content_length_ = -1;
  return available;
}

void TransferClient::set_abort_flag(const std::atomic<bool>* flag) {
  abort_flag_ = flag;
  // The current request sees the new flag at once; later opens copy it from abort_flag_.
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
  if (!r.answered) return fail_body(TransportError::other, "no request sent");
  if (r.body_taken) return fail_body(TransportError::other, "body already read");
  r.body_taken = true;
  const long status = status_.http_status;
  // HEAD, 204 and 304 answers have no body, so nothing is read and a zero length is expected.
  const bool bodiless = r.method == "HEAD" || status == 204 || status == 304;
  const std::int64_t expected = bodiless ? 0 : content_length_;
  const bool total_known = progress_total >= 0 || expected >= 0;
  // Example: progress_base 1000, no progress_total and Content-Length 500 give total 1500, with
  // done = 1000 + bytes so far; with neither, total is 0.
  const std::int64_t total =
      progress_total >= 0 ? progress_total : (expected >= 0 ? progress_base + expected : 0);
  r.download_progress = start_monitor(callback, user, total);
  ProgressGuard guard{r.download_progress};

  r.written = 0;
  BodyResult result;
  if (bodiless) {
    result.complete = true;
  } else {
    result = read_body(r.handle, r.abort, [&](std::string_view piece) {
      if (!sink(piece)) return false;
      r.written += static_cast<std::int64_t>(piece.size());
      if (r.download_progress) r.download_progress->note(progress_base + r.written);
      return true;
    });
  }
  note_body_result(status_, result);
  bool ok = result.complete;
  // With an unknown length (-1) there is no count to compare, and only read_body's complete flag
  // decides.
  if (ok && expected >= 0 && r.written != expected) {
    ok = false;
    fail_body(TransportError::reset, "body length differs from Content-Length");
  }
  if (!ok) return false;
  if (r.download_progress) {
    // An unknown total becomes the final done just before the end marker, so the last call shows
    // total = done. Example: base 0 and 700 bytes give 700.
    if (!total_known) r.download_progress->total.store(progress_base + r.written);
    r.download_progress->end(TRANSFER_END_MARKER);
  }
  return true;
}

}  // namespace corvane
