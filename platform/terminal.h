#pragma once
// The terminal a program reads its typed answers from.

namespace corvane::platform {

// While it lives, what is typed at standard input is not shown, when standard input is a
// terminal (nothing changes when it is a pipe or a file). Made before the prompt is
// written, so that nothing typed after the prompt appears can be shown.
class EchoOff {
 public:
  EchoOff();
  ~EchoOff();
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

  // Whether echo was on and is off now.
  bool active() const { return active_; }

 private:
  bool active_ = false;
  unsigned long saved_ = 0;  // the terminal's mode before
};

}  // namespace corvane::platform
