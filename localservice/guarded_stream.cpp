#include "localservice/guarded_stream.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace corvane::local {

namespace {

thread_local const GuardedStream* current_stream = nullptr;

int64_t steady_seconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t steady_millis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// poll() on one socket, again after a signal.
int poll_one(socket_t sock, short events, int64_t millis) {
  pollfd p{sock, events, 0};
  const int timeout = static_cast<int>(std::clamp<int64_t>(millis, 0, 24 * 3600 * 1000));
  for (;;) {
    const int r = ::poll(&p, 1, timeout);
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

void address_of(const sockaddr_storage& address, socklen_t length, std::string& ip, int& port) {
  char host[NI_MAXHOST];
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, nullptr,
                  0, NI_NUMERICHOST) == 0)
    ip = host;
  if (address.ss_family == AF_INET)
    port = ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
  else if (address.ss_family == AF_INET6)
    port = ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
}

}  // namespace

std::size_t body_bytes_for(std::size_t payload_limit) {
  // Chunks of a few hundred bytes and more fit; a body cut into tiny chunks, where the
  // framing outweighs the data, is refused sooner.
  return payload_limit + payload_limit / 16 + 4096;
}

GuardedStream::GuardedStream(socket_t sock, ConnectionLimits limits, time_t read_timeout_seconds,
                             time_t write_timeout_seconds)
    : sock_(sock),
      limits_(std::move(limits)),
      read_timeout_(read_timeout_seconds),
      write_timeout_(write_timeout_seconds),
      buffer_(16 * 1024),
      outer_(current_stream) {
  current_stream = this;
}

GuardedStream::~GuardedStream() {
  close();
  current_stream = outer_;
}

const GuardedStream* GuardedStream::current() { return current_stream; }

int64_t GuardedStream::now() const { return limits_.clock ? limits_.clock() : steady_seconds(); }

bool GuardedStream::wait_for_request(time_t idle_seconds, int stop_fd) {
  if (begin_ < end_) return true;
  pollfd p[2] = {{sock_, POLLIN, 0}, {stop_fd, POLLIN, 0}};
  const int64_t until = steady_millis() + static_cast<int64_t>(idle_seconds) * 1000;
  for (;;) {
    const int64_t left = until - steady_millis();
    if (left <= 0) return false;
    const int r = ::poll(p, 2, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0 || (p[1].revents & POLLIN)) return false;
    // The first bytes are read here, so that a client that closes an idle connection
    // starts no request.
    begin_ = end_ = 0;
    ssize_t n;
    do {
      n = ::recv(sock_, buffer_.data(), buffer_.size(), 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    end_ = static_cast<std::size_t>(n);
    return true;
  }
}

void GuardedStream::start_request() {
  part_ = Part::HEAD;
  line_bytes_ = lines_ = body_bytes_ = 0;
  previous_ = 0;
  answered_ = false;
  started_ = now();
}

int GuardedStream::refusal_status() const {
  switch (refusal_) {
    case Refusal::NONE: return 0;
    case Refusal::REQUEST_LINE_TOO_LONG: return 414;
    case Refusal::HEAD_TOO_LARGE: return 431;
    case Refusal::BODY_TOO_LARGE: return 413;
    case Refusal::TOO_SLOW: return 408;
  }
  return 0;
}

bool GuardedStream::refuse(Refusal why) {
  if (refusal_ == Refusal::NONE) refusal_ = why;
  return false;
}

bool GuardedStream::take(const char* data, std::size_t n) {
  std::size_t i = 0;
  for (; i < n && part_ == Part::HEAD; ++i) {
    const char c = data[i];
    ++line_bytes_;
    if (c == '\n') {
      // The library ends the head at the first empty line ending in CRLF; lines that
      // end in a bare LF it skips, but they count here all the same.
      if (lines_ > 0 && line_bytes_ == 2 && previous_ == '\r') {
        part_ = Part::BODY;
      } else if (++lines_ > limits_.header_lines + 1) {
        return refuse(Refusal::HEAD_TOO_LARGE);
      }
      line_bytes_ = 0;
    } else if (lines_ == 0 && line_bytes_ > limits_.request_line_bytes) {
      return refuse(Refusal::REQUEST_LINE_TOO_LONG);
    } else if (lines_ > 0 && line_bytes_ > limits_.header_line_bytes) {
      return refuse(Refusal::HEAD_TOO_LARGE);
    }
    previous_ = c;
  }
  body_bytes_ += n - i;
  if (body_bytes_ > limits_.body_bytes) return refuse(Refusal::BODY_TOO_LARGE);
  return true;
}

int64_t GuardedStream::seconds_left() const {
  const int64_t allowed = part_ == Part::HEAD ? limits_.head_seconds : limits_.request_seconds;
  return started_ + allowed - now();
}

int GuardedStream::wait_readable() {
  const int64_t left = seconds_left();
  const int64_t seconds = std::min<int64_t>(left, static_cast<int64_t>(read_timeout_));
  return poll_one(sock_, POLLIN, seconds * 1000);
}

int GuardedStream::fill() {
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == buffer_.size()) return -1;
  const int ready = wait_readable();
  if (ready <= 0) {
    if (ready == 0 && seconds_left() <= 0) refuse(Refusal::TOO_SLOW);
    return -1;
  }
  ssize_t n;
  do {
    n = ::recv(sock_, buffer_.data() + end_, buffer_.size() - end_, 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return n == 0 ? 0 : -1;
  end_ += static_cast<std::size_t>(n);
  return 1;
}

bool GuardedStream::rename_range_header() {
  static constexpr char NAME[] = "range:";
  constexpr std::size_t LENGTH = sizeof NAME - 1;
  // The whole name must be here to be told from, say, "Ran" of another line.
  while (end_ - begin_ < LENGTH &&
         std::memchr(buffer_.data() + begin_, '\n', end_ - begin_) == nullptr) {
    // A failed wait ends the request: passing on a part of the name unrenamed would
    // let the library see a Range header after all. At the end of the connection there
    // is nothing left to rename.
    const int got = fill();
    if (got < 0) return false;
    if (got == 0) return refusal_ == Refusal::NONE;
  }
  if (end_ - begin_ < LENGTH) return true;
  for (std::size_t i = 0; i < LENGTH; ++i) {
    char c = buffer_[begin_ + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != NAME[i]) return true;
  }
  // RAW_RANGE_HEADER is "X-Corvane-" + "Range".
  const std::string_view prefix = "X-Corvane-";
  buffer_.insert(buffer_.begin() + static_cast<std::ptrdiff_t>(begin_), prefix.begin(), prefix.end());
  end_ += prefix.size();
  return true;
}

ssize_t GuardedStream::read(char* ptr, size_t size) {
  if (refusal_ != Refusal::NONE || closed_) return -1;
  if (seconds_left() <= 0) {
    refuse(Refusal::TOO_SLOW);
    return -1;
  }
  if (begin_ == end_) {
    // 0 at the end of the connection; a body without a length ends there.
    const int got = fill();
    if (got <= 0) return got;
    // A byte that comes after the deadline is too late, however long the wait for it.
    if (seconds_left() <= 0) {
      refuse(Refusal::TOO_SLOW);
      return -1;
    }
  }
  std::size_t n = std::min(size, end_ - begin_);
  if (part_ == Part::HEAD) {
    if (lines_ > 0 && line_bytes_ == 0 && !rename_range_header()) return -1;
    // One line at a time, so that every header line starts a read.
    n = std::min(size, end_ - begin_);
    if (const void* nl = std::memchr(buffer_.data() + begin_, '\n', n))
      n = static_cast<std::size_t>(static_cast<const char*>(nl) - (buffer_.data() + begin_)) + 1;
  }
  if (!take(buffer_.data() + begin_, n)) return -1;
  std::memcpy(ptr, buffer_.data() + begin_, n);
  begin_ += n;
  return static_cast<ssize_t>(n);
}

bool GuardedStream::is_readable() const {
  if (closed_) return false;
  if (begin_ < end_) return true;
  return poll_one(sock_, POLLIN, static_cast<int64_t>(read_timeout_) * 1000) > 0;
}

bool GuardedStream::is_writable() const {
  if (closed_) return false;
  return poll_one(sock_, POLLOUT, static_cast<int64_t>(write_timeout_) * 1000) > 0;
}

ssize_t GuardedStream::write(const char* ptr, size_t size) {
  answered_ = true;
  if (!is_writable()) return -1;
  ssize_t n;
  do {
    // No SIGPIPE for a client that went away; the library is told by the error.
    n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n;
}

void GuardedStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    address_of(address, length, ip, port);
}

void GuardedStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    address_of(address, length, ip, port);
}

void GuardedStream::close() {
  if (closed_) return;
  closed_ = true;
  if (refusal_ != Refusal::NONE) {
    // Closing with unread bytes would reset the connection, and the client, still
    // sending, might lose the answer with it. A lingering close, bounded in bytes and
    // time, that ends as soon as the client pauses: a client that goes on past that is
    // reset all the same.
    ::shutdown(sock_, SHUT_WR);
    char sink[16 * 1024];
    std::size_t drained = 0;
    const int64_t until = steady_millis() + 1000;
    while (drained < 1024 * 1024) {
      const int64_t left = until - steady_millis();
      if (left <= 0 || poll_one(sock_, POLLIN, std::min<int64_t>(left, 100)) <= 0) break;
      const ssize_t n = ::recv(sock_, sink, sizeof sink, 0);
      if (n <= 0) break;
      drained += static_cast<std::size_t>(n);
    }
  }
  ::shutdown(sock_, SHUT_RDWR);
  ::close(sock_);
}

}  // namespace corvane::local
