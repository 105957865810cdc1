#include "cli/interrupt.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane::cli {

namespace {

// The signal handler only writes one byte here; the watcher reads it.
int wake_pipe[2] = {-1, -1};

extern "C" void on_sigint(int) {
  const int saved = errno;
  const char byte = 'i';
  // A full pipe already holds a wake-up that is not read yet: nothing is lost.
  [[maybe_unused]] const ssize_t written = write(wake_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

struct InterruptRegistry {
  std::mutex mutex;
  std::vector<ScopedInterrupt*> guards;  // innermost last
  struct sigaction previous {};
  bool watcher_started = false;

  static InterruptRegistry& instance() {
    // Never destroyed: the watcher thread may still wait on it while the process ends.
    static InterruptRegistry* registry = new InterruptRegistry;
    return *registry;
  }

  // The thread that hears of each interrupt and tells the guards; started once, with
  // SIGINT blocked so that the signal always lands on a thread that does other work.
  void start_watcher() {
    if (watcher_started) return;
    if (pipe2(wake_pipe, O_CLOEXEC) != 0) return;
    fcntl(wake_pipe[1], F_SETFL, fcntl(wake_pipe[1], F_GETFL) | O_NONBLOCK);
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    std::thread([this] { watch(); }).detach();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    watcher_started = true;
  }

  void watch() {
    for (;;) {
      char byte;
      const ssize_t got = read(wake_pipe[0], &byte, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return;
      std::lock_guard lock(mutex);
      for (auto it = guards.rbegin(); it != guards.rend(); ++it) {
        ++(*it)->count_;
        if ((*it)->on_interrupt_) (*it)->on_interrupt_();
      }
    }
  }

  void add(ScopedInterrupt* guard) {
    std::lock_guard lock(mutex);
    start_watcher();
    if (!watcher_started) return;
    if (guards.empty()) {
      struct sigaction action {};
      action.sa_handler = on_sigint;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESTART;
      sigaction(SIGINT, &action, &previous);
    }
    guards.push_back(guard);
  }

  void remove(ScopedInterrupt* guard) {
    std::lock_guard lock(mutex);
    for (auto it = guards.begin(); it != guards.end(); ++it)
      if (*it == guard) {
        guards.erase(it);
        if (guards.empty()) sigaction(SIGINT, &previous, nullptr);
        return;
      }
  }
};

ScopedInterrupt::ScopedInterrupt(std::function<void()> on_interrupt) : on_interrupt_(std::move(on_interrupt)) {
  InterruptRegistry::instance().add(this);
}

ScopedInterrupt::~ScopedInterrupt() { InterruptRegistry::instance().remove(this); }

bool ScopedInterrupt::active() {
  InterruptRegistry& registry = InterruptRegistry::instance();
  std::lock_guard lock(registry.mutex);
  return !registry.guards.empty();
}

}  // namespace corvane::cli
