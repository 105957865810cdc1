#pragma once
// The connection of one client as the HTTP library reads it, with the limits the
// library itself does not keep. cpp-httplib as Debian ships it reads a chunked body or a
// body without a length whole whatever the payload limit says, reads a header line whole
// before it looks at its length, takes any number of header lines, and lets a client
// that sends a byte now and then hold a connection for ever (its read timeout starts
// again with every byte). Its compile-time limits are fixed inside the compiled library,
// so they are kept here instead: the library reads the request through this stream, and
// the stream stops handing bytes on once a request breaks a limit. The library then
// fails the request; refusal() says why, so the answer can say it too, and the
// connection is closed after that answer.
//
// The library also acts on a Range header before any handler runs: it refuses a range
// it cannot parse with a 416 that names no size, and cuts every answer to the ranges it
// parsed, pages included, with lengths that do not add up when a range starts beyond
// the end. The stream hands the header on under another name (RAW_RANGE_HEADER), so the
// library finds no ranges and the download handler alone decides.
#include <httplib.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace corvane::local {

inline constexpr const char* RAW_RANGE_HEADER = "X-Corvane-Range";

struct ConnectionLimits {
  // The library answers 414 to a request line over 8 KB, but only after reading it
  // whole; a little more is let through so that that answer still comes.
  std::size_t request_line_bytes = 16 * 1024;
  // The library refuses header lines over 8 KB anyway, after reading them whole.
  std::size_t header_line_bytes = 8 * 1024;
  std::size_t header_lines = 100;
  // Bytes of one request's body as they come over the wire, chunk framing included.
  std::size_t body_bytes = 0;
  // From the first byte of a request to the end of its head, and to the end of its
  // body: a slow client is dropped even while it keeps sending.
  int64_t head_seconds = 30;
  int64_t request_seconds = 600;
  // Seconds on any scale; empty for a steady clock.
  std::function<int64_t()> clock;
};

// Raw bytes a request body may take on the wire for a payload limit: chunk framing
// adds a few bytes to each chunk.
std::size_t body_bytes_for(std::size_t payload_limit);

class GuardedStream : public httplib::Stream {
 public:
  enum class Refusal { NONE, REQUEST_LINE_TOO_LONG, HEAD_TOO_LARGE, BODY_TOO_LARGE, TOO_SLOW };

  GuardedStream(socket_t sock, ConnectionLimits limits, time_t read_timeout_seconds,
                time_t write_timeout_seconds);
  ~GuardedStream() override;
  GuardedStream(const GuardedStream&) = delete;
  GuardedStream& operator=(const GuardedStream&) = delete;

  // Waits up to idle_seconds for the first bytes of the next request and reads them
  // (true); false when none come, the client closes the connection, or stop_fd
  // becomes readable (the server stops).
  bool wait_for_request(time_t idle_seconds, int stop_fd);
  // Starts the limits and deadlines of the next request on the connection.
  void start_request();
  Refusal refusal() const { return refusal_; }
  // Whether anything was written since start_request().
  bool answered() const { return answered_; }
  // The status that tells the refusal: 414, 431, 413, 408; 0 when nothing was refused.
  int refusal_status() const;
  // The stream of the connection this thread serves, nullptr when none: the library's
  // error handler reads the refusal from it.
  static const GuardedStream* current();
  // Ends the connection. After a refusal the client may still be sending: what it
  // sends is read and dropped for a moment (a bounded amount), so that it gets to read
  // the answer instead of a reset.
  void close();

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return sock_; }

 private:
  int64_t now() const;
  // Until the deadline of the part of the request being read.
  int64_t seconds_left() const;
  bool refuse(Refusal why);
  // Takes the bytes the library is about to get through the limits of the request;
  // false (and the refusal set) when they break one.
  bool take(const char* data, std::size_t n);
  // Waits for bytes until the read timeout or the request's deadline; > 0 when some
  // are there, 0 at the timeout, < 0 on an error.
  int wait_readable();
  // Reads more from the socket after the unread bytes: > 0 when some came, 0 at the
  // end of the connection, < 0 at a timeout (the refusal set if the deadline passed)
  // or an error.
  int fill();
  // At the start of a header line: renames a Range header (see above).
  bool rename_range_header();

  socket_t sock_;
  ConnectionLimits limits_;
  time_t read_timeout_;
  time_t write_timeout_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0, end_ = 0;  // unread bytes of buffer_
  bool closed_ = false;

  enum class Part { HEAD, BODY } part_ = Part::HEAD;
  std::size_t line_bytes_ = 0, lines_ = 0, body_bytes_ = 0;
  char previous_ = 0;
  bool answered_ = false;
  int64_t started_ = 0;
  Refusal refusal_ = Refusal::NONE;
  const GuardedStream* outer_ = nullptr;  // current() before this one
};

}  // namespace corvane::local
