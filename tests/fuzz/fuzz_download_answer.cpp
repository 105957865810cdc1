// A download against a server that answers with arbitrary bytes (status line, headers,
// lengths, chunking, an early close), over a real loopback connection: whatever comes,
// nothing crashes, a file appears under its name only when the download says it is done
// (and then holds exactly the bytes it reports), and a failed one leaves nothing behind
// under that name.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "core/transfers.h"

namespace {

namespace fs = std::filesystem;

struct Listener {
  int fd = -1;
  int port = 0;
  Listener() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      std::abort();
    port = ntohs(a.sin_port);
  }
};

// Serves one connection: reads the request head, answers with the bytes, closes.
void serve_once(int listener, std::string_view answer) {
  pollfd p{listener, POLLIN, 0};
  if (::poll(&p, 1, 10000) <= 0) return;
  const int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (c < 0) return;
  std::string head;
  char buf[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    pollfd q{c, POLLIN, 0};
    if (::poll(&q, 1, 10000) <= 0) break;
    const ssize_t n = ::recv(c, buf, sizeof buf, 0);
    if (n <= 0) break;
    head.append(buf, static_cast<std::size_t>(n));
  }
  std::size_t sent = 0;
  while (sent < answer.size()) {
    const ssize_t n = ::send(c, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(c, SHUT_WR);
  ::close(c);
}

bool present(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Listener listener;
  static const fs::path dir = fs::temp_directory_path() / ("corvane-fuzz-answer-" + std::to_string(::getpid()));
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);

  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  std::thread server([&] { serve_once(listener.fd, answer); });
  corvane::core::DownloadJob job;
  job.address = "http://127.0.0.1:" + std::to_string(listener.port) + "/f.bin";
  job.directory = dir.string();
  job.name = "f.bin";
  job.stall_timeout_ms = 5000;
  corvane::core::TransferControl control;
  const corvane::core::TransferResult r = corvane::core::download_file(job, control);
  server.join();

  const fs::path file = dir / "f.bin";
  if (r.outcome == corvane::core::TransferOutcome::done) {
    if (fs::symlink_status(file, ec).type() != fs::file_type::regular) std::abort();
    if (static_cast<std::int64_t>(fs::file_size(file, ec)) != r.bytes || ec) std::abort();
    if (present(dir / "f.bin.corvane-part")) std::abort();
  } else {
    if (present(file)) std::abort();
    if (r.reason.empty()) std::abort();
  }
  fs::remove_all(dir, ec);
  return 0;
}
