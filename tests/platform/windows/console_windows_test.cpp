// The console and the private files on Windows: the profile's folders, wide paths,
// reparse points, the command line and Ctrl-C.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "platform/private_files.h"
#include "tests/support/temp_dir.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

#define MULU "\xC4\xBF\xC2\xBC"  // 目录
#define CHENG "\xD5\x5C"          // 誠: its trail byte is "\\"

// Sets a variable of the C runtime's wide environment (what _wgetenv reads) for the
// object's lifetime.
class ScopedWideEnv {
 public:
  ScopedWideEnv(std::wstring name, const std::wstring& value) : name_(std::move(name)) {
    if (const wchar_t* old = _wgetenv(name_.c_str())) {
      had_ = true;
      old_ = old;
    }
    _wputenv_s(name_.c_str(), value.c_str());
  }
  ~ScopedWideEnv() { _wputenv_s(name_.c_str(), had_ ? old_.c_str() : L""); }

 private:
  std::wstring name_;
  bool had_ = false;
  std::wstring old_;
};

TEST(WindowsConsoleTest, FoldersAreTheProfilesOwn) {
  test::TempDir dir;
  const fs::path local = dir.path() / L"\u76EE\u5F55 Local";  // 目录: any name of the profile
  {
    ScopedWideEnv env(L"LOCALAPPDATA", local.native());
    EXPECT_EQ(state_directory("corvane"), local / "corvane");
  }
  {
    ScopedWideEnv env(L"LOCALAPPDATA", L"relative");
    EXPECT_EQ(state_directory("corvane"), fs::path());
  }
  {
    ScopedWideEnv env(L"APPDATA", (dir.path() / L"\u76EE\u5F55").native());
    EXPECT_EQ(user_config_directory("corvane"), gbk_from_native(dir.path()) + "\\" MULU "\\corvane\\");
    EXPECT_EQ(native_path(user_config_directory("corvane") + "cli.toml"),
              dir.path() / L"\u76EE\u5F55" / L"corvane" / L"cli.toml");
  }
  {
    // A folder whose name has no GBK form cannot be reached through a GBK text.
    ScopedWideEnv env(L"APPDATA", (dir.path() / L"\u00E9\u0301\u20AC\U0001F600").native());
    EXPECT_EQ(user_config_directory("corvane"), "");
  }
}

TEST(WindowsConsoleTest, PrivateFilesUnderWidePaths) {
  test::TempDir dir;
  const fs::path folder = native_path(gbk_from_native(dir.path()) + "\\" MULU "\\" CHENG);
  std::string error;
  ASSERT_TRUE(make_private_folder(folder, error)) << error;
  const fs::path file = folder / "a.session";
  ASSERT_TRUE(replace_private_file(file, "one\n", error)) << error;
  ASSERT_TRUE(replace_private_file(file, "two\r\n", error)) << error;
  std::string bytes;
  ASSERT_TRUE(read_own_regular_file(file, 100, bytes));
  EXPECT_EQ(bytes, "two\r\n");  // bytes as they are, no text mode
  EXPECT_FALSE(others_may_read(file));
  ASSERT_TRUE(make_private_file(folder / "shell_history"));
  std::vector<std::wstring> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().native());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"a.session", L"shell_history"}));
}

// A symbolic link (a reparse point) is never read or taken for a folder. Making one
// needs a right that not every account has: the test skips where it is missing, and
// under Wine, which does not show such links as reparse points.
TEST(WindowsConsoleTest, ReparsePointsAreNotFollowed) {
  test::TempDir dir;
  write_file(dir.path() / "target", "theirs");
  fs::create_directory(dir.path() / "folder");
  const fs::path file_link = dir.path() / "file_link", folder_link = dir.path() / "folder_link";
  if (!CreateSymbolicLinkW(file_link.c_str(), (dir.path() / "target").c_str(), 0) ||
      !CreateSymbolicLinkW(folder_link.c_str(), (dir.path() / "folder").c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY))
    GTEST_SKIP() << "no symbolic links here (error " << GetLastError() << ")";
  // Wine 8 makes the links but shows neither as a reparse point (nor as anything that
  // is there): nothing to check against.
  const DWORD seen = GetFileAttributesW(folder_link.c_str());
  if (seen == INVALID_FILE_ATTRIBUTES || !(seen & FILE_ATTRIBUTE_REPARSE_POINT))
    GTEST_SKIP() << "the system does not show a symbolic link as a reparse point";
  std::string bytes, error;
  EXPECT_FALSE(read_own_regular_file(file_link, 100, bytes));
  EXPECT_FALSE(make_private_file(file_link));
  EXPECT_FALSE(make_private_folder(folder_link, error));
  EXPECT_EQ(read_file(dir.path() / "target"), "theirs");
}

TEST(WindowsConsoleTest, WordsComeFromTheWideCommandLine) {
  char name[] = "ignored";
  char* argv[] = {name, nullptr};
  const std::vector<std::string> words = command_line_arguments(1, argv);
  ASSERT_FALSE(words.empty());
  EXPECT_NE(words.front().find("test_platform"), std::string::npos) << words.front();
}

// Whatever the ANSI code page, a Chinese value of the environment comes as UTF-8.
TEST(WindowsConsoleTest, EnvironmentTextsAreUtf8) {
  ScopedWideEnv env(L"CORVANE_TEST_PASSWORD", L"\u76EE\u5F55\u00E9");
  EXPECT_EQ(environment_text("CORVANE_TEST_PASSWORD"), std::optional<std::string>("\xE7\x9B\xAE\xE5\xBD\x95\xC3\xA9"));
}

TEST(WindowsConsoleTest, StandardStreamsThatAreFilesAreNoTerminals) {
  test::TempDir dir;
  const fs::path file = dir.path() / "out";
  const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  const HANDLE before = GetStdHandle(STD_ERROR_HANDLE);
  SetStdHandle(STD_ERROR_HANDLE, handle);
  const bool terminal = is_terminal(StandardStream::error);
  const bool draws = terminal_draws_in_place(StandardStream::error);
  SetStdHandle(STD_ERROR_HANDLE, before);
  CloseHandle(handle);
  EXPECT_FALSE(terminal);
  EXPECT_FALSE(draws);
}

// Ctrl-C reaches the watch on its own thread while caught. Only a process with a
// console can send itself one.
TEST(WindowsConsoleTest, InterruptsReachTheWatchWhileCaught) {
  static std::mutex mutex;
  static std::condition_variable changed;
  static int heard = 0;
  static DWORD thread = 0;
  ASSERT_TRUE(start_interrupt_watch([] {
    std::lock_guard lock(mutex);
    ++heard;
    thread = GetCurrentThreadId();
    changed.notify_all();
  }));
  catch_interrupts(true);
  if (!send_interrupt()) {
    catch_interrupts(false);
    GTEST_SKIP() << "no console to send Ctrl-C in (error " << GetLastError() << ")";
  }
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [] { return heard >= 1; });
    EXPECT_NE(thread, GetCurrentThreadId());
  }
  catch_interrupts(false);
}

// Keys typed at the console: the line comes as UTF-8 whatever the code pages, without
// its line end; a line of Ctrl-Z alone is the end. Only where standard input is a
// console (under Wine: when it runs on a terminal).
TEST(WindowsConsoleTest, TypedLinesComeAsUtf8) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (!is_terminal(StandardStream::input)) GTEST_SKIP() << "standard input is no console";
  DWORD mode = 0;
  GetConsoleMode(input, &mode);
  // No echo: the test's keys stay off the screen.
  SetConsoleMode(input, (mode | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~ENABLE_ECHO_INPUT);
  FlushConsoleInputBuffer(input);
  auto type = [&](const std::wstring& keys) {
    std::vector<INPUT_RECORD> records;
    for (const wchar_t key : keys)
      for (const BOOL down : {TRUE, FALSE}) {
        INPUT_RECORD r{};
        r.EventType = KEY_EVENT;
        r.Event.KeyEvent.bKeyDown = down;
        r.Event.KeyEvent.wRepeatCount = 1;
        r.Event.KeyEvent.wVirtualKeyCode = key == L'\r' ? VK_RETURN : 0;
        r.Event.KeyEvent.uChar.UnicodeChar = key;
        records.push_back(r);
      }
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputW(input, records.data(), static_cast<DWORD>(records.size()), &written));
  };
  type(L"get \u76EE\u5F55\u00E9.txt\r\r\x1A\r");
  std::string line;
  EXPECT_EQ(read_console_line(line), ConsoleLine::line);
  EXPECT_EQ(line, "get \xE7\x9B\xAE\xE5\xBD\x95\xC3\xA9.txt");
  EXPECT_EQ(read_console_line(line), ConsoleLine::line);
  EXPECT_EQ(line, "");
  EXPECT_EQ(read_console_line(line), ConsoleLine::end);
  SetConsoleMode(input, mode);
}

// UTF-8 sent to std::cout shows as its characters on the console, also when a character
// is split between two writes. Only where standard output is a console.
TEST(WindowsConsoleTest, Utf8OutputShowsOnTheConsole) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!is_terminal(StandardStream::output)) GTEST_SKIP() << "standard output is no console";
  std::fflush(stdout);
  prepare_console_output();
  CONSOLE_SCREEN_BUFFER_INFO before{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(output, &before));
  COORD start = before.dwCursorPosition;
  if (start.X > 0) {  // a line of its own
    std::cout << "\n" << std::flush;
    ASSERT_TRUE(GetConsoleScreenBufferInfo(output, &before));
    start = before.dwCursorPosition;
  }
  std::cout << "\xE7\x9B" << std::flush;  // half of 目
  std::cout << "\xAE\xE5\xBD\x95\xC3" << std::flush;
  std::cout << "\xA9 ok" << std::flush;
  wchar_t shown[16] = {};
  DWORD read = 0;
  ASSERT_TRUE(ReadConsoleOutputCharacterW(output, shown, 15, start, &read));
  std::cout << "\n" << std::flush;
  // A wide character takes two cells of the screen; the cells' characters are compared.
  std::wstring cells(shown, read);
  std::erase(cells, L' ');
  EXPECT_EQ(cells.substr(0, 5), L"\u76EE\u5F55\u00E9ok");
}

}  // namespace
}  // namespace corvane::platform
