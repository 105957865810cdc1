/*
 * Hides typed input while an EchoOff lives, using the console mode on Windows and the termios
 * local flags elsewhere; the destructor restores the saved mode only when the constructor itself
 * turned echo off.
 */
#include "platform/terminal.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace corvane::platform {

#ifdef _WIN32

EchoOff::EchoOff() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) return;
  saved_ = mode;
  active_ = (mode & ENABLE_ECHO_INPUT) && SetConsoleMode(input, mode & ~ENABLE_ECHO_INPUT);
}

EchoOff::~EchoOff() {
  if (active_) SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), static_cast<DWORD>(saved_));
}

#else

EchoOff::EchoOff() {
  termios mode{};
  if (tcgetattr(STDIN_FILENO, &mode) != 0 || !(mode.c_lflag & ECHO)) return;
  // Only the local flags are saved, not the whole termios record.
  saved_ = mode.c_lflag;
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  active_ = tcsetattr(STDIN_FILENO, TCSANOW, &mode) == 0;
}

EchoOff::~EchoOff() {
  if (!active_) return;
  termios mode{};
  // The current settings are read again, so only the local flags are put back.
  if (tcgetattr(STDIN_FILENO, &mode) != 0) return;
  mode.c_lflag = static_cast<tcflag_t>(saved_);
  tcsetattr(STDIN_FILENO, TCSANOW, &mode);
}

#endif

}  // namespace corvane::platform
