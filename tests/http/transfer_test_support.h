#pragma once
// Helpers of the transfer client tests: a progress log that also tells when every
// monitor thread that reported into it has ended, directory listings, a gate that holds
// a server until the test lets it go, and a listener that never takes a connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "http/transfer_client.h"
#include "tests/support/loopback.h"
#include "tests/support/raw_server.h"

namespace corvane::test {

// Polls pred until it holds or the limit passes; the limit only keeps a broken build
// from hanging the test run, it is not a speed assertion.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

struct ProgressCall {
  std::int32_t user;
  std::int64_t total;
  std::int64_t done;
  std::int64_t elapsed;
  std::thread::id thread;
};

class ProgressLog {
 public:
  // The callback holds the log's state; a monitor frees its copy of the callback when
  // it ends, so the state being held by this log alone means every monitor has ended.
  TransferProgressCallback callback() {
    auto state = state_;
    return [state](std::int32_t user, std::int64_t& total, std::int64_t& done,
                   std::int64_t& elapsed) {
      std::lock_guard lock(state->mutex);
      state->calls.push_back({user, total, done, elapsed, std::this_thread::get_id()});
    };
  }

  std::vector<ProgressCall> calls() const {
    std::lock_guard lock(state_->mutex);
    return state_->calls;
  }

  bool monitors_ended() const {
    return eventually([&] { return state_.use_count() == 1; });
  }

 private:
  struct State {
    std::mutex mutex;
    std::vector<ProgressCall> calls;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

inline std::set<std::string> names_in(const std::filesystem::path& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    names.insert(entry.path().filename().string());
  return names;
}

// Bytes that differ at every position, zeros included.
inline std::string pattern_bytes(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 256) & 0xFF);
  return s;
}

// Holds server connections until the test opens it; a stopping server lets them go too,
// so a failed assertion cannot leave a worker hanging.
class Gate {
 public:
  void open() { opened_.store(true); }
  void hold(RawConnection& c) const {
    while (!opened_.load() && c.pause(20)) {
    }
  }

 private:
  std::atomic<bool> opened_{false};
};

// A flag one thread raises and another waits for.
class Signal {
 public:
  void raise() {
    std::lock_guard lock(mutex_);
    raised_ = true;
    cv_.notify_all();
  }
  // The limit only keeps a broken build from hanging the run.
  bool wait(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return raised_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool raised_ = false;
};

// A socket on 127.0.0.1 that listens but never accepts: the kernel completes the
// connection and buffers what the client sends until its buffers are full, and nothing
// ever answers.
class DeafListener {
 public:
  DeafListener() {
    const LoopbackSocket s = bind_loopback({.backlog = 4});
    fd_ = s.fd;
    port_ = s.port;
  }
  ~DeafListener() { ::close(fd_); }
  DeafListener(const DeafListener&) = delete;
  DeafListener& operator=(const DeafListener&) = delete;
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A port on 127.0.0.1 where nothing listens (a server that was there and stopped).
inline int closed_port() {
  RawServer gone([](const RawRequest&) { return std::string(); });
  int port = gone.port();
  gone.stop();
  return port;
}

}  // namespace corvane::test
