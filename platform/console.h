#pragma once
// The console a command-line program talks to: whether a standard stream is a terminal,
// Ctrl-C heard by the program instead of ending it, lines typed at the console, the
// command line's words and the texts it shows. Texts at this edge are UTF-8 on every
// system (what people type and read, and JSON); GBK stays inside.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane::platform {

enum class StandardStream { input, output, error };

// Whether the stream is a terminal: POSIX isatty; Windows a console (not a file, a pipe
// or NUL, which Windows reports as a character device too).
bool is_terminal(StandardStream stream);

// Whether the stream is a terminal that moves its cursor and clears lines on the usual
// escape sequences ("\x1b[2A", "\x1b[J"), so that progress can be drawn in place.
// POSIX: a terminal. Windows: a console that takes them (virtual terminal processing,
// turned on by prepare_console_output where the system has it: Windows 10 and later).
bool terminal_draws_in_place(StandardStream stream);

// --- Ctrl-C ---
//
// start_interrupt_watch starts, once per process, a thread of its own that calls
// on_interrupt for every Ctrl-C that arrives while interrupts are caught, in the order
// they came; a later call changes nothing and returns what the first returned. The
// callback never runs inside a signal handler (or the system's handler thread), so it
// may take locks. POSIX: SIGINT, whose handler only writes a byte to a pipe the thread
// reads; the thread itself blocks SIGINT. Windows: SetConsoleCtrlHandler for
// CTRL_C_EVENT, whose handler releases a semaphore the thread waits on; Ctrl-Break and
// the console's closing keep their usual meaning. False when the thread could not start.
bool start_interrupt_watch(std::function<void()> on_interrupt);

// Ctrl-C goes to the watch (true) or ends the process the usual way again (false: the
// handler there before, on POSIX). Only after start_interrupt_watch returned true.
void catch_interrupts(bool on);

// Sends this process an interrupt as if Ctrl-C had been typed (tests). POSIX: raise(SIGINT).
// Windows: GenerateConsoleCtrlEvent, false when the process has no console.
bool send_interrupt();

// --- Lines typed ---

enum class ConsoleLine {
  line,         // a line came (possibly empty)
  interrupted,  // Ctrl-C ended the reading; nothing of the line is kept
  end,          // end of input
};

// One line of standard input as UTF-8, without its line end ("\n" or "\r\n"). When
// standard input is a console on Windows, it is read with ReadConsoleW, so that the
// console's own line editing and history work and any character comes through whatever
// the code pages; a line that is Ctrl-Z alone is the end, and Ctrl-C while caught makes
// the read come back interrupted. Elsewhere (POSIX, or redirected input on Windows) the
// bytes of std::cin as they are, and never interrupted.
ConsoleLine read_console_line(std::string& utf8);

// --- The program's words and texts ---

// The command line's words as UTF-8: POSIX argv as it is (the terminal's bytes);
// Windows the wide command line (CommandLineToArgvW), whatever the ANSI code page.
std::vector<std::string> command_line_arguments(int argc, char** argv);

// The value of the environment variable name (ASCII) as UTF-8; nothing when it is unset.
// POSIX: getenv's bytes as they are. Windows: the wide environment (_wgetenv), whatever
// the ANSI code page (getenv would hand over the value in that code page).
std::optional<std::string> environment_text(const char* name);

// Makes standard output and error take UTF-8 from std::cout and std::cerr: Windows
// writes what goes to a console with WriteConsoleW (as UTF-16, so that Chinese
// shows on every console whatever its code page) and turns on the escape sequences of
// terminals where the console has them, and puts the streams in binary mode so
// that bytes sent to a file or pipe stay as they are ("\n" is not made "\r\n": a
// downloaded file written to standard output keeps its bytes). Nothing changes on POSIX.
// Called once, before anything is written.
void prepare_console_output();

}  // namespace corvane::platform
