/*
 * Implements the console edge behind one set of functions, with a Windows branch and a POSIX
 * branch chosen at compile time. Ctrl-C goes through two steps: a handler that only signals (a
 * semaphore release on Windows, a pipe byte on POSIX), then a detached thread, started once by
 * start_interrupt_watch, that wakes and runs the callback. catch_interrupts installs or removes
 * that handler and does nothing until the thread is running. On Windows, prepare_console_output
 * swaps the buffers of std::cout and std::cerr for ConsoleBuffer, which turns UTF-8 into UTF-16
 * for WriteConsoleW. On POSIX it does nothing.
 */
#include "platform/console.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/codepage.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <streambuf>
#else
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace corvane::platform {

namespace {

// What start_interrupt_watch was given and how it went; set once.
std::once_flag watch_once;
// This is written only inside the call_once body, so once start_interrupt_watch has returned,
// catch_interrupts reads a settled value.
bool watch_started = false;

}  // namespace

#ifdef _WIN32

namespace {

HANDLE standard_handle(StandardStream stream) {
  switch (stream) {
    case StandardStream::input:
      return GetStdHandle(STD_INPUT_HANDLE);
    case StandardStream::output:
      return GetStdHandle(STD_OUTPUT_HANDLE);
    case StandardStream::error:
      return GetStdHandle(STD_ERROR_HANDLE);
  }
  // Reached only for a value outside the three enumerators.
  return INVALID_HANDLE_VALUE;
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  // The mode itself is discarded: GetConsoleMode succeeds only on a console handle, so the call
  // serves purely as a test.
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

// Counts the Ctrl-Cs the watching thread has not handled yet.
HANDLE interrupt_semaphore = nullptr;

// Runs on the system's handler thread, so it only raises the semaphore count. TRUE keeps later
// handlers, including the default one that ends the process, from seeing this Ctrl-C. FALSE passes
// other events on.
BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT) return FALSE;  // Ctrl-Break, closing: as usual
  ReleaseSemaphore(interrupt_semaphore, 1, nullptr);
  return TRUE;
}

// A console stream that takes UTF-8 and shows it with WriteConsoleW. A character split
// between two writes waits for its other bytes.
class ConsoleBuffer : public std::streambuf {
 public:
  // No put area is ever set, so every character the stream writes arrives through overflow or
  // xsputn.
  explicit ConsoleBuffer(HANDLE console) : console_(console) {}

 protected:
  int_type overflow(int_type ch) override {
    // An eof argument is only a flush request; it succeeds without writing anything.
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    const char c = traits_type::to_char_type(ch);
    return write(&c, 1) ? ch : traits_type::eof();
  }
  std::streamsize xsputn(const char* text, std::streamsize n) override {
    // Any failure reports zero characters taken, which makes the ostream set badbit, even when
    // part of the text already reached the console.
    return write(text, static_cast<std::size_t>(n)) ? n : 0;
  }
  // Only a partial character is ever held back, and it cannot be shown yet, so there is nothing to
  // flush.
  int sync() override { return 0; }

 private:
  bool write(const char* text, std::size_t n) {
    pending_.append(text, n);
    // The complete characters go now; an incomplete sequence at the end waits.
    std::size_t whole = pending_.size();
    // Example: if pending_ ends with E4 B8, the first two bytes of a three-byte character, back 1
    // sees B8, a continuation byte. Back 2 sees E4, whose length 3 exceeds 2, so whole stops
    // before E4 and both bytes wait for the next call. If the last three bytes are all
    // continuation bytes, the loop ends with whole unchanged and everything is sent.
    for (std::size_t back = 1; back <= 3 && back <= pending_.size(); ++back) {
      const auto c = static_cast<unsigned char>(pending_[pending_.size() - back]);
      if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
      const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      if (length > back) whole = pending_.size() - back;
      break;
    }
    const std::u16string wide = utf8_to_utf16(std::string_view(pending_).substr(0, whole));
    pending_.erase(0, whole);
    std::size_t done = 0;
    while (done < wide.size()) {
      DWORD written = 0;
      // Each call takes at most 8192 UTF-16 units and may take fewer. The loop advances by the
      // count actually written, and a zero count ends it so it cannot spin.
      const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
      if (!WriteConsoleW(console_, reinterpret_cast<const wchar_t*>(wide.data() + done), piece, &written,
                         nullptr) ||
          written == 0)
        return false;
      done += written;
    }
    return true;
  }

  HANDLE console_;
  std::string pending_;
};

}  // namespace

bool is_terminal(StandardStream stream) { return is_console(standard_handle(stream)); }

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
// Defined for Windows headers that lack the flag, so the same bit can be set and tested.
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

bool terminal_draws_in_place(StandardStream stream) {
  DWORD mode = 0;
  const HANDLE handle = standard_handle(stream);
  // The bit is present only if prepare_console_output set it or the console already had it on.
  return stream != StandardStream::input && handle != INVALID_HANDLE_VALUE && handle != nullptr &&
         GetConsoleMode(handle, &mode) && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

bool start_interrupt_watch(std::function<void()> on_interrupt) {
  std::call_once(watch_once, [&] {
    // The count starts at 0 and its maximum is large, so Ctrl-Cs that come faster than the
    // callback runs are counted rather than lost, and each one yields one callback.
    interrupt_semaphore = CreateSemaphoreW(nullptr, 0, 0x7FFFFFFF, nullptr);
    if (!interrupt_semaphore) return;
    try {
      // If std::thread cannot start, it throws system_error and watch_started stays false. The
      // lambda still returns normally, so call_once counts as done and a later call does not
      // retry.
      std::thread([callback = std::move(on_interrupt)] {
        while (WaitForSingleObject(interrupt_semaphore, INFINITE) == WAIT_OBJECT_0) callback();
      }).detach();
      watch_started = true;
    } catch (const std::system_error&) {
    }
  });
  return watch_started;
}

void catch_interrupts(bool on) {
  if (!watch_started) return;
  // Adds or removes on_console_event from the process's handler list. Without it, Ctrl-C reaches
  // the default handler.
  SetConsoleCtrlHandler(on_console_event, on ? TRUE : FALSE);
}

bool send_interrupt() { return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0; }

ConsoleLine read_console_line(std::string& utf8) {
  utf8.clear();
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (!is_console(input)) {
    if (!std::getline(std::cin, utf8)) return ConsoleLine::end;
    if (!utf8.empty() && utf8.back() == '\r') utf8.pop_back();
    return ConsoleLine::line;
  }
  std::u16string line;
  for (;;) {
    wchar_t buffer[512];
    DWORD got = 0;
    // Cleared first, so a successful read that returns zero units can be told apart by its error
    // code.
    SetLastError(ERROR_SUCCESS);
    if (!ReadConsoleW(input, buffer, 512, &got, nullptr)) {
      if (GetLastError() == ERROR_OPERATION_ABORTED) return ConsoleLine::interrupted;
      return ConsoleLine::end;
    }
    // Ctrl-C during the read: the console hands back nothing and the handler runs.
    if (got == 0) return GetLastError() == ERROR_OPERATION_ABORTED ? ConsoleLine::interrupted : ConsoleLine::end;
    line.append(reinterpret_cast<const char16_t*>(buffer), got);
    // A long line arrives in several pieces of at most 512 units. Reading stops once a piece ends
    // with the line feed.
    if (line.back() == u'\n') break;
  }
  line.pop_back();
  if (!line.empty() && line.back() == u'\r') line.pop_back();
  if (line == u"\x1A") return ConsoleLine::end;
  utf8 = utf16_to_utf8(line);
  return ConsoleLine::line;
}

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  int count = 0;
  // Parses the wide command line. argv, which is in the ANSI code page, is used only if parsing
  // fails. The array is released with LocalFree.
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> out;
  if (!words) {
    for (int i = 0; i < argc; ++i) out.emplace_back(argv[i]);
    return out;
  }
  for (int i = 0; i < count; ++i) {
    const wchar_t* w = words[i];
    std::u16string word;
    // wchar_t is 16 bits on Windows, so each unit copies across unchanged.
    for (; *w; ++w) word.push_back(static_cast<char16_t>(*w));
    out.push_back(utf16_to_utf8(word));
  }
  LocalFree(words);
  return out;
}

std::optional<std::string> environment_text(const char* name) {
  std::wstring wide_name;
  for (const char* c = name; *c; ++c) wide_name.push_back(static_cast<unsigned char>(*c));
  const wchar_t* value = _wgetenv(wide_name.c_str());
  if (!value) return std::nullopt;
  std::u16string text;
  for (; *value; ++value) text.push_back(static_cast<char16_t>(*value));
  return utf16_to_utf8(text);
}

void prepare_console_output() {
  // Flushed first, so text already buffered in text mode is written before the streams switch to
  // binary mode.
  std::fflush(stdout);
  std::fflush(stderr);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  for (const StandardStream stream : {StandardStream::output, StandardStream::error}) {
    const HANDLE handle = standard_handle(stream);
    DWORD mode = 0;
    // Refused before Windows 10: progress is then written line by line.
    if (is_console(handle) && GetConsoleMode(handle, &mode))
      SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
  // Made once and kept for the rest of the process: the streams use them to the end.
  if (is_terminal(StandardStream::output)) {
    // Function-local statics are built on the first call only and live until the process ends,
    // which outlasts every later write through the stream.
    static ConsoleBuffer out(standard_handle(StandardStream::output));
    std::cout.rdbuf(&out);
  }
  if (is_terminal(StandardStream::error)) {
    static ConsoleBuffer err(standard_handle(StandardStream::error));
    std::cerr.rdbuf(&err);
  }
}

#else

namespace {

// The signal handler only writes one byte here; the watching thread reads it.
int wake_pipe[2] = {-1, -1};
// Holds the SIGINT disposition from before catch_interrupts(true), which catch_interrupts(false)
// puts back.
struct sigaction previous_action {};
std::mutex catch_mutex;
// True while on_sigint is installed. catch_mutex keeps the install and the restore paired.
bool caught = false;

extern "C" void on_sigint(int) {
  // errno is restored because write inside a handler could change it under the interrupted code.
  const int saved = errno;
  const char byte = 'i';
  // A full pipe already holds a wake-up that is not read yet: nothing is lost.
  [[maybe_unused]] const ssize_t written = write(wake_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

bool is_terminal(StandardStream stream) {
  switch (stream) {
    case StandardStream::input:
      return isatty(STDIN_FILENO) == 1;
    case StandardStream::output:
      return isatty(STDOUT_FILENO) == 1;
    case StandardStream::error:
      return isatty(STDERR_FILENO) == 1;
  }
  return false;
}

bool terminal_draws_in_place(StandardStream stream) {
  return stream != StandardStream::input && is_terminal(stream);
}

bool start_interrupt_watch(std::function<void()> on_interrupt) {
  std::call_once(watch_once, [&] {
    // O_CLOEXEC keeps child processes from inheriting the pipe. Only the write end becomes
    // non-blocking, so the handler never blocks while the thread still sleeps in read.
    if (pipe2(wake_pipe, O_CLOEXEC) != 0) return;
    fcntl(wake_pipe[1], F_SETFL, fcntl(wake_pipe[1], F_GETFL) | O_NONBLOCK);
    // Started with SIGINT blocked, so that the signal always lands on a thread that does
    // other work and the watching thread's read goes on undisturbed.
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    // A new thread inherits its creator's signal mask. The mask is restored after the thread
    // starts.
    pthread_sigmask(SIG_BLOCK, &block, &old);
    try {
      std::thread([callback = std::move(on_interrupt)] {
        for (;;) {
          char byte;
          const ssize_t got = read(wake_pipe[0], &byte, 1);
          if (got < 0 && errno == EINTR) continue;
          // Zero means the write end is closed, and any other error also ends the thread.
          if (got <= 0) return;
          callback();
        }
      }).detach();
      watch_started = true;
    } catch (const std::system_error&) {
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  });
  return watch_started;
}

void catch_interrupts(bool on) {
  if (!watch_started) return;
  std::lock_guard lock(catch_mutex);
  // Installing twice would save our own handler as previous_action and lose the original.
  if (on == caught) return;
  if (on) {
    struct sigaction action {};
    action.sa_handler = on_sigint;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets blocking calls elsewhere, such as getline on std::cin, resume after the
    // handler instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previous_action);
  } else {
    sigaction(SIGINT, &previous_action, nullptr);
  }
  caught = on;
}

bool send_interrupt() { return raise(SIGINT) == 0; }

ConsoleLine read_console_line(std::string& utf8) {
  utf8.clear();
  if (!std::getline(std::cin, utf8)) return ConsoleLine::end;
  // Strips the carriage return, so CRLF input comes out like LF input.
  if (!utf8.empty() && utf8.back() == '\r') utf8.pop_back();
  return ConsoleLine::line;
}

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  std::vector<std::string> out;
  for (int i = 0; i < argc; ++i) out.emplace_back(argv[i]);
  return out;
}

std::optional<std::string> environment_text(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  // Copied, because the storage getenv returns may change later.
  return std::string(value);
}

void prepare_console_output() {}

#endif

}  // namespace corvane::platform
