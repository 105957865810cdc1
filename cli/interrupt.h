#pragma once
// Ctrl-C for work that can stop part-way. While a ScopedInterrupt lives, an interrupt
// (SIGINT; Ctrl-C at a Windows console) does not end the process: every guard alive is
// told, the innermost first, by calling its callback on a thread of its own, never
// inside the signal handler, so a
// callback may take locks, set flags or cancel a transfer engine. Once the last guard is
// gone, Ctrl-C ends the process again the usual way.
//
//   std::atomic<bool> abandon{false};
//   ScopedAbandonWatch watch(abandon);              // this thread's page requests
//   ScopedInterrupt guard([&] { abandon = true; });  // Ctrl-C gives them up
//
// A callback runs with the guards' lock held: the guard's destructor waits for a
// callback that is running, so what the callback captures may die with the guard. A
// callback must not make or end a guard itself.
#include <atomic>
#include <functional>

namespace corvane::cli {

class ScopedInterrupt {
 public:
  explicit ScopedInterrupt(std::function<void()> on_interrupt);
  ~ScopedInterrupt();
  ScopedInterrupt(const ScopedInterrupt&) = delete;
  ScopedInterrupt& operator=(const ScopedInterrupt&) = delete;

  // How many interrupts this guard was told of.
  int count() const { return count_.load(); }
  // Whether some guard lives, so that Ctrl-C is heard instead of ending the process.
  static bool active();

 private:
  friend struct InterruptRegistry;
  std::function<void()> on_interrupt_;
  std::atomic<int> count_{0};
};

}  // namespace corvane::cli
