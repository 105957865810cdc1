#pragma once
// Loopback servers for the transfer tests, and the latches the tests wait on instead of
// sleeping. A FileServer answers downloads (ranges included) as each request's plan
// says, and breaks answers on purpose: cut, reset or held mid-body until the test lets
// them go. A SlowUploadServer stops reading an upload's body part-way until released.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loopback.h"
#include "tests/support/raw_server.h"

namespace corvane::test {

// A count that waiters block on until it reaches a number.
class Counter {
 public:
  void add(int n = 1) {
    std::lock_guard lock(mutex_);
    value_ += n;
    changed_.notify_all();
  }
  void wait_for(int n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return value_ >= n; });
  }
  int value() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int value_ = 0;
};

// Opened once, for good.
class Latch {
 public:
  void open() { count_.add(); }
  void wait() { count_.wait_for(1); }
  bool is_open() const { return count_.value() > 0; }

 private:
  Counter count_;
};

// A port on 127.0.0.1 that is taken but not listening: connections to it are refused,
// and no other program can start listening there meanwhile.
class ClosedPort {
 public:
  ClosedPort() {
    const LoopbackSocket s = bind_loopback({.backlog = 0});
    fd_ = s.fd;
    port_ = s.port;
  }
  ~ClosedPort() { ::close(fd_); }
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  int port() const { return port_; }
  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/file.bin"; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A download answer, for one request.
struct Plan {
  enum class Then {
    finish,           // send the whole body
    close,            // stop sending at stop_at and close: a short body
    hold,             // stop at stop_at until released, then send the rest
    hold_then_reset,  // stop at stop_at until released, then reset the connection
  };
  bool ranges = true;          // answer a Range request with 206 (if If-Range matches)
  bool check_if_range = true;  // false: a 206 whatever If-Range says
  int status = 0;              // an error status to answer instead of the file
  std::int64_t stop_at = -1;   // bytes of the body before `then` applies
  Then then = Then::finish;
  std::string extra_headers;   // more header lines, CR LF after each
  std::string content_range;   // replaces the Content-Range of a 206
};

class FileServer {
 public:
  explicit FileServer(std::string content, std::string etag = "\"v1\"")
      : content_(std::move(content)), etag_(std::move(etag)),
        server_([this](RawConnection& c) { answer(c); }, 0) {}
  ~FileServer() { release_all(); }
  FileServer(const FileServer&) = delete;
  FileServer& operator=(const FileServer&) = delete;

  // Plan i answers request i; the last plan answers the rest.
  void set_plans(std::vector<Plan> plans) {
    std::lock_guard lock(mutex_);
    plans_ = std::move(plans);
  }
  // The file as the next requests see it (a file replaced on the server).
  void set_content(std::string content, std::string etag) {
    std::lock_guard lock(mutex_);
    content_ = std::move(content);
    etag_ = std::move(etag);
  }
  std::string address(const std::string& name = "file.bin") const { return server_.base_url() + "/" + name; }
  std::vector<RawRequest> requests() const { return server_.requests(); }
  std::size_t request_count() const { return server_.request_count(); }

  // Lets the next held answer go on; release_all lets every one go, now and later.
  void release() {
    std::lock_guard lock(mutex_);
    ++released_;
    changed_.notify_all();
  }
  void release_all() {
    std::lock_guard lock(mutex_);
    released_ = INT_MAX / 2;
    changed_.notify_all();
  }
  // Blocks until n answers have reached their hold.
  void wait_held(int n) { held_.wait_for(n); }

 private:
  void answer(RawConnection& c) {
    Plan plan;
    std::string content, etag;
    {
      std::lock_guard lock(mutex_);
      if (!plans_.empty()) plan = plans_[std::min(answered_, plans_.size() - 1)];
      ++answered_;
      content = content_;
      etag = etag_;
    }
    const RawRequest& req = c.request();
    if (plan.status != 0) {
      c.write(RawServer::response("<html>error</html>", plan.extra_headers, std::to_string(plan.status) + " Error"));
      return;
    }
    const auto size = static_cast<std::int64_t>(content.size());
    std::int64_t from = 0;
    std::string status = "200 OK", range_line;
    const std::string range = req.header("Range");
    if (plan.ranges && range.rfind("bytes=", 0) == 0 && range.back() == '-') {
      const std::int64_t first = std::stoll(range.substr(6));
      const std::string if_range = req.header("If-Range");
      if (!plan.check_if_range || if_range.empty() || if_range == etag) {
        if (first >= size) {
          c.write(RawServer::response("", "Content-Range: bytes */" + std::to_string(size) + "\r\n",
                                      "416 Range Not Satisfiable"));
          return;
        }
        from = first;
        status = "206 Partial Content";
        range_line = "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(size - 1) + "/" +
                     std::to_string(size) + "\r\n";
      }
    }
    if (!plan.content_range.empty() && from > 0) range_line = "Content-Range: " + plan.content_range + "\r\n";
    const std::string body = content.substr(static_cast<std::size_t>(from));
    std::string head = "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
                       range_line + (etag.empty() ? "" : "ETag: " + etag + "\r\n") + plan.extra_headers +
                       "Connection: close\r\n\r\n";
    if (plan.then == Plan::Then::finish || plan.stop_at < 0 ||
        plan.stop_at >= static_cast<std::int64_t>(body.size())) {
      c.write(head + body);
      return;
    }
    const auto stop = static_cast<std::size_t>(plan.stop_at);
    c.write(head + body.substr(0, stop));
    if (plan.then == Plan::Then::close) return;
    {
      std::unique_lock lock(mutex_);
      const int index = holds_++;
      held_.add();
      changed_.wait(lock, [&] { return released_ > index; });
    }
    if (plan.then == Plan::Then::hold_then_reset) {
      c.reset();
      return;
    }
    c.write(body.substr(stop));
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::string content_, etag_;
  std::vector<Plan> plans_;
  std::size_t answered_ = 0;
  int holds_ = 0;
  int released_ = 0;
  Counter held_;
  RawServer server_;  // last, so it stops before the rest goes
};

// An upload server that reads a request's head and the first read_first bytes of its
// body, then stops reading until released; after that it reads the rest and answers
// with answer (or closes without one when answer is empty). With reset_first, the first
// connection is reset right after those bytes instead. Later connections are read whole
// and answered at once. Small receive buffers make the client's sending stall soon.
class SlowUploadServer {
 public:
  SlowUploadServer(std::size_t read_first, std::string answer, bool reset_first = false)
      : read_first_(read_first), answer_(std::move(answer)), reset_first_(reset_first) {
    const LoopbackSocket s = bind_loopback({.backlog = 16, .receive_buffer = 16 * 1024});
    fd_ = s.fd;
    port_ = s.port;
    acceptor_ = std::thread([this] { serve(); });
  }
  ~SlowUploadServer() {
    release();
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    ::shutdown(fd_, SHUT_RDWR);
    acceptor_.join();
    ::close(fd_);
    for (std::thread& t : workers_) t.join();
  }
  int port() const { return port_; }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // Blocks until the first connection has stopped reading.
  void wait_holding() { holding_.wait(); }
  int connections() const { return connections_.value(); }
  // Body bytes read by the connection with this index (0-based), once it ended.
  std::size_t body_bytes(int connection) const {
    std::lock_guard lock(mutex_);
    return connection < static_cast<int>(body_bytes_.size()) ? body_bytes_[static_cast<std::size_t>(connection)] : 0;
  }

 private:
  void serve() {
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) < 0) return;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
      }
      if (!(p.revents & POLLIN)) continue;
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      const int index = connections_.value();
      connections_.add();
      workers_.emplace_back([this, c, index] { handle(c, index); });
    }
  }
  // Reads until want bytes of body arrived (or the peer went); false when it went.
  static bool read_body(int c, std::string& data, std::size_t head_end, std::size_t want) {
    char buf[4096];
    while (data.size() < head_end + want) {
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 10000) <= 0) return false;
      const ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return false;
      data.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }
  void handle(int c, int index) {
    std::string data;
    std::size_t head_end = std::string::npos;
    char buf[4096];
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 10000) <= 0) break;
      const ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      data.append(buf, static_cast<std::size_t>(n));
    }
    if (head_end != std::string::npos) {
      head_end += 4;
      const std::string head = data.substr(0, head_end);
      std::size_t length = 0;
      const std::size_t at = head.find("Content-Length:");
      if (at != std::string::npos) length = std::stoul(head.substr(at + 15));
      bool whole = true;
      if (index == 0) {
        whole = read_body(c, data, head_end, std::min(read_first_, length));
        if (reset_first_) whole = false;
        holding_.open();
        std::unique_lock lock(mutex_);
        if (!reset_first_) changed_.wait(lock, [&] { return released_; });
      }
      whole = whole && read_body(c, data, head_end, length);
      {
        std::lock_guard lock(mutex_);
        if (body_bytes_.size() <= static_cast<std::size_t>(index)) body_bytes_.resize(static_cast<std::size_t>(index) + 1);
        body_bytes_[static_cast<std::size_t>(index)] = data.size() - head_end;
      }
      if (whole && !answer_.empty()) {
        const std::string reply = RawServer::response(answer_);
        ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
      } else if (!whole) {
        linger l{1, 0};
        setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
      }
    }
    ::close(c);
  }

  const std::size_t read_first_;
  const std::string answer_;
  const bool reset_first_;
  int fd_ = -1;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
  bool stopping_ = false;
  std::vector<std::size_t> body_bytes_;
  Latch holding_;
  Counter connections_;
  std::thread acceptor_;
  std::vector<std::thread> workers_;
};

}  // namespace corvane::test
