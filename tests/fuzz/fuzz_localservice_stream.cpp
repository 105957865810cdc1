// What a client's connection carries into the local service, read the way the service
// reads it: the HTTP library's own request loop over a GuardedStream, on one end of a
// socket pair whose other end plays the client. The client hands its bytes over piece by
// piece each time the stream looks at its clock (it always does before it waits), so a
// wait never blocks and a run is the same every time. Every byte the library gets is
// checked against the bytes the client sent:
// - they are the client's bytes, in order, with nothing lost or made up, save the
//   rename of a Range header; never a byte before it was sent, nor one that came
//   after the deadline of the part of the request it belongs to;
// - a request's head as the library gets it keeps the request line, header line and
//   header count limits, and its body stays within the body limit;
// - a refusal is justified by the bytes that were there (or by the clock), and the
//   refused request is answered with its status;
// - a read fails only with a refusal, and the end of the connection comes only after
//   the last byte sent;
// - a handler runs only for a request that was not refused, never sees a Range
//   header, and never gets more body than came on the wire.
//
// The input: six bytes that set the limits and the pace, then the bytes on the wire.
//   [0] request line limit: 0 the service's 16 KB, else 4 bytes per unit
//   [1] header line limit: 0 the service's 8 KB, else 4 bytes per unit
//   [2] header lines: 200 and above the service's 100, else the value modulo 24
//   [3] body limit on the wire: 8 bytes per unit
//   [4] low 6 bits: bytes the client sends per look at the clock, 0 for all at once;
//       bit 6: a lazy client, that sends only when the stream is about to run dry;
//       top bit: the library's own payload limit set to the body limit as well
//   [5] low 2 bits: seconds the clock moves per look; next 3 bits: the head's window,
//       4 to 32 s; top 3 bits: the whole request's window, 1 to 8 times that
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <httplib.h>

#include "localservice/guarded_stream.h"

namespace {

using corvane::local::ConnectionLimits;
using corvane::local::GuardedStream;
using Refusal = GuardedStream::Refusal;

constexpr std::size_t SETTINGS = 6;
// The whole wire fits in the socket's buffer, so the client can always hand over what
// is left before the connection closes.
constexpr std::size_t MAX_WIRE = 32 * 1024;
constexpr std::size_t NONE = static_cast<std::size_t>(-1);
constexpr std::size_t LAZY_AHEAD = 6;

[[noreturn]] void fail(const char* why) {
  std::fprintf(stderr, "fuzz_localservice_stream: %s\n", why);
  std::abort();
}

void expect(bool ok, const char* why) {
  if (!ok) fail(why);
}

// What the stream puts before "Range" in the header's name.
std::string_view rename_prefix() {
  static constexpr std::string_view SUFFIX = "Range";
  const std::string_view raw = corvane::local::RAW_RANGE_HEADER;
  if (raw.size() <= SUFFIX.size() || !raw.ends_with(SUFFIX)) fail("renamed header not X-...Range");
  return raw.substr(0, raw.size() - SUFFIX.size());
}

bool starts_with_range(std::string_view s) {
  static constexpr std::string_view NAME = "range:";
  if (s.size() < NAME.size()) return false;
  for (std::size_t i = 0; i < NAME.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != NAME[i]) return false;
  }
  return true;
}

// The client's end of the connection.
struct Client {
  int fd = -1;
  std::string_view wire;
  std::size_t piece = 0;  // 0: everything at once
  bool lazy = false;
  const std::size_t* taken = nullptr;  // bytes of the wire the library has got
  int64_t step = 0;                    // seconds per look at the clock
  int64_t time = 1000;
  std::size_t sent = 0;
  std::vector<int64_t> sent_at;  // the clock when each byte was sent
  bool ended = false;
  std::string answers;

  void send_more(bool everything) {
    while (sent < wire.size()) {
      std::size_t n = wire.size() - sent;
      if (piece != 0 && !everything) n = std::min(n, piece);
      const ssize_t r = ::send(fd, wire.data() + sent, n, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (r <= 0) break;  // the socket is full: the stream has bytes to read
      std::fill(sent_at.begin() + static_cast<std::ptrdiff_t>(sent),
                sent_at.begin() + static_cast<std::ptrdiff_t>(sent) + r, time);
      sent += static_cast<std::size_t>(r);
      if (!everything) break;
    }
    if (sent == wire.size() && !ended) {
      ::shutdown(fd, SHUT_WR);
      ended = true;
    }
  }

  // The stream looks at its clock before every wait, so it never waits for nothing. A
  // lazy client sends only when the stream holds fewer unread bytes than "range:" has,
  // so that the stream also waits in the middle of a header's name.
  int64_t look_at_clock() {
    time += step;
    if (!lazy || sent - *taken < LAZY_AHEAD) send_more(false);
    return time;
  }

  void read_answers() {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) break;
      answers.append(buffer, static_cast<std::size_t>(n));
    }
  }
};

enum class Step { TAKEN, HEAD_ENDS, REQUEST_LINE_TOO_LONG, HEAD_TOO_LARGE };

// A request's head as counted against the limits: a line's bytes before its LF, and
// the lines, request line included; the head ends at the first CRLF line after the
// request line (lines ending in a bare LF count as lines all the same).
struct HeadCount {
  std::size_t line = 0;
  std::size_t lines = 0;
  bool after_cr = false;

  bool at_header_line_start() const { return lines > 0 && line == 0; }

  Step push(char c, const ConnectionLimits& limits) {
    if (c == '\n') {
      const bool blank = lines > 0 && line == 1 && after_cr;
      line = 0;
      after_cr = false;
      if (blank) return Step::HEAD_ENDS;
      return ++lines > limits.header_lines + 1 ? Step::HEAD_TOO_LARGE : Step::TAKEN;
    }
    ++line;
    after_cr = c == '\r';
    if (lines == 0)
      return line > limits.request_line_bytes ? Step::REQUEST_LINE_TOO_LONG : Step::TAKEN;
    return line > limits.header_line_bytes ? Step::HEAD_TOO_LARGE : Step::TAKEN;
  }
};

// The request being read, as the library has got it so far.
struct RequestSeen {
  bool in_body = false;
  HeadCount head;
  std::size_t body = 0;
  std::size_t prefix_at = NONE;  // within a Range header's new prefix
  int64_t started = 0;
  bool refused = false;
};

struct Connection {
  ConnectionLimits limits;
  Client client;
  std::size_t at = 0;  // bytes of the wire the library has got
  RequestSeen request;
  GuardedStream* stream = nullptr;

  int64_t deadline() const {
    return request.started + (request.in_body ? limits.request_seconds : limits.head_seconds);
  }

  // One byte the library got.
  void got(char c) {
    const std::string_view prefix = rename_prefix();
    if (!request.in_body && request.prefix_at == NONE && request.head.at_header_line_start() &&
        starts_with_range(client.wire.substr(at)))
      request.prefix_at = 0;
    if (request.prefix_at != NONE) {
      expect(c == prefix[request.prefix_at], "Range header renamed wrongly");
      if (++request.prefix_at == prefix.size()) request.prefix_at = NONE;
      expect(request.head.push(c, limits) == Step::TAKEN, "renamed header broke a head limit");
      return;
    }
    expect(at < client.sent, "a byte the client has not sent");
    expect(c == client.wire[at], "a byte that differs from the wire");
    expect(client.sent_at[at] < deadline(), "a byte that came after the request's deadline");
    ++at;
    if (request.in_body) {
      expect(++request.body <= limits.body_bytes, "body beyond the limit");
      return;
    }
    switch (request.head.push(c, limits)) {
      case Step::TAKEN: break;
      case Step::HEAD_ENDS: request.in_body = true; break;
      case Step::REQUEST_LINE_TOO_LONG: fail("request line beyond the limit");
      case Step::HEAD_TOO_LARGE: fail("head beyond the limits");
    }
  }

  // Whether what the client had sent breaks the head limits within the line being
  // read, the way `why` says.
  bool head_breaks(Refusal why) const {
    HeadCount head = request.head;
    Step step = Step::TAKEN;
    const std::string_view prefix = rename_prefix();
    std::size_t p = request.prefix_at;
    if (p == NONE && head.at_header_line_start() && starts_with_range(client.wire.substr(at)))
      p = 0;
    for (; p != NONE && p < prefix.size() && step == Step::TAKEN; ++p)
      step = head.push(prefix[p], limits);
    for (std::size_t i = at; i < client.sent && step == Step::TAKEN; ++i) {
      step = head.push(client.wire[i], limits);
      if (client.wire[i] == '\n') break;
    }
    return step == (why == Refusal::REQUEST_LINE_TOO_LONG ? Step::REQUEST_LINE_TOO_LONG
                                                          : Step::HEAD_TOO_LARGE);
  }

  void refused(Refusal why) {
    expect(why != Refusal::NONE, "a read failed with no refusal");
    if (request.refused) return;
    request.refused = true;
    switch (why) {
      case Refusal::NONE: break;
      case Refusal::REQUEST_LINE_TOO_LONG:
        expect(!request.in_body && request.head.lines == 0 && head_breaks(why), "414 unjustified");
        break;
      case Refusal::HEAD_TOO_LARGE:
        expect(!request.in_body && request.head.lines > 0 && head_breaks(why), "431 unjustified");
        break;
      case Refusal::BODY_TOO_LARGE:
        expect(request.in_body && request.body + (client.sent - at) > limits.body_bytes,
               "413 unjustified");
        break;
      case Refusal::TOO_SLOW: expect(client.time >= deadline(), "408 unjustified"); break;
    }
  }

  void start_request() {
    stream->start_request();
    request = RequestSeen{};
    request.started = client.time;  // the stream looked at the clock once
  }
};

Connection* active = nullptr;

// The GuardedStream as the library sees it, with every read checked.
class WatchedStream : public httplib::Stream {
 public:
  WatchedStream(GuardedStream& stream, Connection& connection)
      : stream_(stream), connection_(connection) {}

  bool is_readable() const override {
    connection_.client.send_more(false);
    return stream_.is_readable();
  }
  bool is_writable() const override { return stream_.is_writable(); }
  ssize_t read(char* ptr, size_t size) override {
    const ssize_t n = stream_.read(ptr, size);
    if (n < 0) {
      connection_.refused(stream_.refusal());
    } else if (n == 0) {
      expect(connection_.client.ended && connection_.at == connection_.client.wire.size() &&
                 connection_.request.prefix_at == NONE,
             "the connection ended before the last byte sent");
    } else {
      expect(static_cast<size_t>(n) <= size, "read more than asked");
      for (ssize_t i = 0; i < n; ++i) connection_.got(ptr[i]);
    }
    return n;
  }
  ssize_t write(const char* ptr, size_t size) override {
    connection_.client.read_answers();
    return stream_.write(ptr, size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    stream_.get_remote_ip_and_port(ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    stream_.get_local_ip_and_port(ip, port);
  }
  socket_t socket() const override { return stream_.socket(); }

 private:
  GuardedStream& stream_;
  Connection& connection_;
};

// The service's request loop over one connection, with handlers that check what they
// are given.
class Server : public httplib::Server {
 public:
  Server() {
    auto handler = [](const httplib::Request& req, httplib::Response& res) {
      expect(active && GuardedStream::current() == active->stream, "handler outside the stream");
      expect(active->stream->refusal() == Refusal::NONE, "a refused request reached a handler");
      expect(!req.has_header("Range") && req.ranges.empty(), "a Range header reached the library");
      expect(req.body.size() <= active->request.body, "body larger than its bytes on the wire");
      res.set_content("ok", "text/plain");
    };
    Get(".*", handler);
    Post(".*", handler);
    set_error_handler([](const httplib::Request&, httplib::Response& res) {
      if (const GuardedStream* stream = GuardedStream::current();
          stream && stream->refusal_status() != 0) {
        res.status = stream->refusal_status();
        res.body.clear();
        res.set_header("Connection", "close");
      }
    });
  }

  void serve(Connection& connection, int sock) {
    GuardedStream stream(sock, connection.limits, 1, 1);
    connection.stream = &stream;
    WatchedStream watched(stream, connection);
    for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
      // Bytes or the end of the connection are there, so this does not wait.
      connection.client.send_more(false);
      if (!stream.wait_for_request(1, -1)) break;
      connection.start_request();
      bool connection_closed = false;
      const bool ok = process_request(watched, left == 1, connection_closed, {});
      if (const int status = stream.refusal_status(); status != 0) {
        if (!stream.answered()) {
          const std::string answer = "HTTP/1.1 " + std::to_string(status) +
                                     " Refused\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
          stream.write(answer.data(), answer.size());
        }
        connection.client.read_answers();
        const std::size_t last = connection.client.answers.rfind("HTTP/1.1 ");
        expect(last != std::string::npos &&
                   connection.client.answers.substr(last + 9, 3) == std::to_string(status),
               "a refused request not answered with its status");
        break;
      }
      if (!ok || connection_closed) break;
    }
    // A refused connection reads what the client still sends before it closes; the
    // client sends it all and ends, so that does not wait either.
    connection.client.send_more(true);
    stream.close();
    connection.stream = nullptr;
  }

  void set_payload_limit(std::size_t bytes) { payload_max_length_ = bytes; }
};

ConnectionLimits limits_from(const uint8_t* settings) {
  ConnectionLimits limits;
  if (settings[0] != 0) limits.request_line_bytes = 4u * settings[0];
  if (settings[1] != 0) limits.header_line_bytes = 4u * settings[1];
  if (settings[2] < 200) limits.header_lines = settings[2] % 24u;
  limits.body_bytes = 8u * settings[3];
  limits.head_seconds = 4 + 4 * ((settings[5] >> 2) & 7);
  limits.request_seconds = limits.head_seconds * (1 + (settings[5] >> 5));
  return limits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < SETTINGS || size - SETTINGS > MAX_WIRE) return 0;
  static Server server;

  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) fail("socketpair");
  const int room = 1 << 20;
  ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);

  Connection connection;
  connection.limits = limits_from(data);
  connection.client.fd = fds[1];
  connection.client.wire = std::string_view(reinterpret_cast<const char*>(data) + SETTINGS,
                                            size - SETTINGS);
  connection.client.sent_at.resize(connection.client.wire.size());
  connection.client.piece = data[4] & 0x3F;
  connection.client.lazy = (data[4] & 0x40) != 0;
  connection.client.taken = &connection.at;
  connection.client.step = data[5] & 3;
  Client* client = &connection.client;
  connection.limits.clock = [client] { return client->look_at_clock(); };
  server.set_payload_limit((data[4] & 0x80) ? connection.limits.body_bytes
                                            : static_cast<std::size_t>(-1));

  active = &connection;
  server.serve(connection, fds[0]);  // the stream closes its end
  active = nullptr;
  ::close(fds[1]);
  return 0;
}
