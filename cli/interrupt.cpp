/*
 * Keeps one process-wide list of live ScopedInterrupt guards and turns each interrupt the platform
 * watch reports into a call to every guard on it. A constructor adds its guard, starting the watch
 * once and switching interrupt catching on when the list stops being empty. A destructor removes
 * it, switching catching off when the list empties. One mutex covers the list, the watch flag and
 * the running callbacks.
 */
#include "cli/interrupt.h"

#include <mutex>
#include <vector>

#include "platform/console.h"

namespace corvane::cli {

struct InterruptRegistry {
  std::mutex mutex;
  std::vector<ScopedInterrupt*> guards;  // innermost last
  bool watching = false;

  static InterruptRegistry& instance() {
    // Never destroyed: the watching thread may still use it while the process ends.
    static InterruptRegistry* registry = new InterruptRegistry;
    return *registry;
  }

  // Called on the watching thread for each interrupt.
  void tell_guards() {
    std::lock_guard lock(mutex);
    for (auto it = guards.rbegin(); it != guards.rend(); ++it) {
      ++(*it)->count_;
      if ((*it)->on_interrupt_) (*it)->on_interrupt_();
    }
  }

  void add(ScopedInterrupt* guard) {
    std::lock_guard lock(mutex);
    if (!watching) watching = platform::start_interrupt_watch([this] { tell_guards(); });
    // If the watch cannot start, the guard is never listed: it hears no interrupt and active()
    // stays false.
    if (!watching) return;
    if (guards.empty()) platform::catch_interrupts(true);
    guards.push_back(guard);
  }

  void remove(ScopedInterrupt* guard) {
    std::lock_guard lock(mutex);
    for (auto it = guards.begin(); it != guards.end(); ++it)
      if (*it == guard) {
        guards.erase(it);
        if (guards.empty()) platform::catch_interrupts(false);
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
