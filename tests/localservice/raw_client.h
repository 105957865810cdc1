#pragma once
// A hostile client on the loopback: raw bytes to the service's port, as a client that
// breaks the rules would send them, and whatever comes back. Every send and read is
// bounded in size; the socket timeouts only keep a broken service from hanging the test,
// no assertion rests on them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace corvane::test {

class RawClient {
 public:
  // source: the loopback address the connection comes from ("127.0.0.2"), so that a
  // test can play several clients; nullptr for the system's choice.
  explicit RawClient(int port, const char* source = nullptr) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return;
    if (source) {
      sockaddr_in from{};
      from.sin_family = AF_INET;
      if (::inet_pton(AF_INET, source, &from.sin_addr) != 1 ||
          ::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
    }
    timeval guard{120, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &guard, sizeof guard);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return fd_ >= 0; }

  // Sends the bytes; false once the service has stopped taking them (closed or reset).
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      sent_ += static_cast<std::size_t>(n);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  std::size_t sent() const { return sent_; }

  // Sends no more; the service sees the end of the request.
  void finish_sending() { ::shutdown(fd_, SHUT_WR); }

  // Reads until the service closes (or resets) the connection, or up to limit bytes.
  std::string read_all(std::size_t limit = 1 << 20) {
    std::string got;
    char buffer[16384];
    while (got.size() < limit) {
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

  // Reads one answer whose length is known from its head (Content-Length); the
  // connection stays open for another request. "" when the service closed it first.
  std::string read_answer() {
    std::string got;
    char c;
    while (got.find("\r\n\r\n") == std::string::npos && got.size() < 65536) {
      const ssize_t n = ::recv(fd_, &c, 1, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return {};
      got += c;
    }
    const std::size_t at = got.find("Content-Length: ");
    std::size_t length = at == std::string::npos ? 0 : std::stoul(got.substr(at + 16));
    char buffer[16384];
    while (length > 0) {
      const ssize_t n = ::recv(fd_, buffer, std::min(length, sizeof buffer), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return {};
      got.append(buffer, static_cast<std::size_t>(n));
      length -= static_cast<std::size_t>(n);
    }
    return got;
  }

 private:
  int fd_ = -1;
  std::size_t sent_ = 0;
};

// The status code of an answer's first line; 0 when there is no answer.
inline int answer_status(std::string_view answer) {
  if (!answer.starts_with("HTTP/1.") || answer.size() < 12) return 0;
  return std::stoi(std::string(answer.substr(9, 3)));
}

// The value of a hidden field of an ASP.NET-style page; "" when the page has none.
inline std::string hidden_field(const std::string& html, const std::string& name) {
  const std::string marker = "name=\"" + name + "\" id=\"" + name + "\" value=\"";
  const std::size_t at = html.find(marker);
  if (at == std::string::npos) return {};
  const std::size_t start = at + marker.size();
  return html.substr(start, html.find('"', start) - start);
}

}  // namespace corvane::test
