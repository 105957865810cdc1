// The platform layer on Windows: the settings file through the private-profile API,
// paths through the wide file API, and modules run natively in the process.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/module_registry.h"
#include "platform/paths.h"
#include "platform/terminal.h"
#include "platform/x86_machine.h"
#include "tests/support/temp_dir.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

#define CHENG "\xD5\x5C"  // 誠: its trail byte is "\\"
#define MULU "\xC4\xBF\xC2\xBC"  // 目录

// The user-defined areas of code page 936 have characters on Windows, in the Private Use
// Area, and keep their bytes through a round trip.
TEST(WindowsCodepageTest, UserDefinedAreasRoundTrip) {
  struct Case {
    std::string gbk;
    char16_t unit;
  };
  const Case cases[] = {{"\xAA\xA1", 0xE000}, {"\xF8\xA1", 0xE234}, {"\xA1\x40", 0xE4C6}};
  for (const Case& c : cases) {
    EXPECT_EQ(gbk_to_utf16(c.gbk), std::u16string(1, c.unit));
    EXPECT_EQ(utf16_to_gbk(std::u16string(1, c.unit)), c.gbk);
  }
}

class WindowsIniTest : public ::testing::Test {
 protected:
  fs::path file() const { return dir_.path() / "cv.ini"; }
  std::string gbk_path() const { return gbk_from_native(file()); }
  std::string read(std::string_view section, std::string_view key, std::size_t size = 10240) {
    return read_profile_string(gbk_path(), section, key, size);
  }
  bool write(std::string_view section, std::string_view key, std::string_view value) {
    return write_profile_string(gbk_path(), section, key, value);
  }
  test::TempDir dir_;
};

// What a file says and what reading a key of it gives.
TEST_F(WindowsIniTest, ReadsValuesAsTheProfileRulesSay) {
  struct Case {
    const char* name;
    std::string content;
    std::string section, key;
    std::size_t buffer_size;
    std::string expected;
  };
  const Case cases[] = {
      {"plain", "[corv512]\r\nuser=alice\r\n", "corv512", "user", 100, "alice"},
      {"names ignore case", "[CORV512]\r\nUSER=alice\r\n", "corv512", "user", 100, "alice"},
      {"blanks trimmed", "[corv512]\r\nuser =  alice  \r\n", "corv512", "user", 100, "alice"},
      {"quotes removed", "[corv512]\r\npass=\" pw \"\r\n", "corv512", "pass", 100, " pw "},
      {"lf lines", "[corv512]\nuser=alice\n", "corv512", "user", 100, "alice"},
      {"missing key", "[corv512]\r\nuser=alice\r\n", "corv512", "pass", 100, ""},
      {"missing section", "[other]\r\nuser=alice\r\n", "corv512", "user", 100, ""},
      {"gbk value", "[corv512]\r\npass=" MULU "\r\n", "corv512", "pass", 100, MULU},
      {"cut to the buffer", "[s]\r\nk=abcdef\r\n", "s", "k", 4, "abc"},
      {"never cut inside a character", "[s]\r\nk=a" MULU "\r\n", "s", "k", 3, "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(file(), c.content);
    EXPECT_EQ(read(c.section, c.key, c.buffer_size), c.expected);
  }
}

TEST_F(WindowsIniTest, MissingFileReadsEmptyAndIsNotMade) {
  EXPECT_EQ(read("corv512", "user"), "");
  EXPECT_FALSE(fs::exists(file()));
}

// A write changes the line of its key alone and reads back as it was written.
TEST_F(WindowsIniTest, WritesReadBack) {
  struct Case {
    const char* name;
    std::string before;  // "" : no file
    std::string section, key, value;
    std::string after;
  };
  const Case cases[] = {
      {"creates the file", "", "corv512", "user", "alice", "[corv512]\r\nuser=alice\r\n"},
      {"empty value keeps the key", "", "corv512", "pass", "", "[corv512]\r\npass=\r\n"},
      {"replaces the value only", "; note\r\n[corv512]\r\nuser=alice\r\npass=pw\r\n", "corv512",
       "user", "bob", "; note\r\n[corv512]\r\nuser=bob\r\npass=pw\r\n"},
      {"new section at the end", "[other]\r\na=1\r\n", "corv512", "user", "a",
       "[other]\r\na=1\r\n[corv512]\r\nuser=a\r\n"},
      {"blank padded value quoted", "", "s", "k", " pw ", "[s]\r\nk=\" pw \"\r\n"},
      {"gbk value", "", "corv512", "pass", MULU, "[corv512]\r\npass=" MULU "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    fs::remove(file(), ec);
    if (!c.before.empty()) write_file(file(), c.before);
    ASSERT_TRUE(write(c.section, c.key, c.value));
    EXPECT_EQ(read_file(file()), c.after);
    EXPECT_EQ(read(c.section, c.key), c.value);
  }
}

TEST_F(WindowsIniTest, RefusesTextsThatWouldBreakTheFile) {
  const std::string before = "[corv512]\r\nuser=alice\r\n";
  write_file(file(), before);
  EXPECT_FALSE(write("corv512", "user", "a\r\npass=x"));
  EXPECT_FALSE(write("corv512", "us=er", "a"));
  EXPECT_FALSE(write("corv\n512", "user", "a"));
  EXPECT_EQ(read_file(file()), before);
}

// The settings file's path goes to the wide file functions, converted with code page
// 936 whatever the system's ANSI code page: a GBK path with Chinese characters reaches
// its file everywhere.
TEST_F(WindowsIniTest, FileInAGbkNamedFolder) {
  const std::string folder = gbk_from_native(dir_.path()) + "\\" MULU CHENG;
  ASSERT_TRUE(make_private_directory(folder));
  const std::string path = folder + "\\cv.ini";
  ASSERT_TRUE(write_profile_string(path, "corv512", "user", "alice"));
  EXPECT_EQ(read_profile_string(path, "corv512", "user", 100), "alice");
  EXPECT_TRUE(fs::exists(native_path(path)));
}

TEST(WindowsPathsTest, PlacesFollowTheSystem) {
  const std::string temp = temp_directory();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), '\\');
  EXPECT_TRUE(path_is_directory(temp));
  EXPECT_EQ(config_directory("corvane"), temp);
  EXPECT_EQ(download_root("\xD4\xC6\xB4\xE6\xB4\xA2_Downloads" /* 云存储 */),
            "C:\\\xD4\xC6\xB4\xE6\xB4\xA2_Downloads");
}

// A path text is GBK and becomes UTF-16 only at the system's door; a trail byte that is
// "\\" stays inside its character.
TEST(WindowsPathsTest, NativePathsAreUtf16) {
  const std::string gbk = "C:\\" MULU "\\" CHENG ".txt";
  const fs::path native = native_path(gbk);
  EXPECT_EQ(native.native(), L"C:\\\u76EE\u5F55\\\u8AA0.txt");
  EXPECT_EQ(native.filename().native(), L"\u8AA0.txt");
  EXPECT_EQ(gbk_from_native(native), gbk);
  EXPECT_EQ(path_find_file_name(gbk), CHENG ".txt");
  EXPECT_EQ(path_find_extension(gbk), ".txt");
}

TEST(WindowsPathsTest, TakesOverFilesWithoutReplacing) {
  test::TempDir dir;
  const std::string base = gbk_from_native(dir.path()) + "\\";
  const std::string from = base + MULU ".part", to = base + CHENG ".part";
  EXPECT_EQ(take_over_file(from, to), TakeOver::nothing);
  write_file(native_path(from), "old");
  EXPECT_EQ(take_over_file(from, to), TakeOver::moved);
  EXPECT_FALSE(fs::exists(native_path(from)));
  EXPECT_EQ(read_file(native_path(to)), "old");
  write_file(native_path(from), "newer");
  EXPECT_EQ(take_over_file(from, to), TakeOver::target_exists);
  EXPECT_EQ(read_file(native_path(to)), "old");
  EXPECT_EQ(read_file(native_path(from)), "newer");
}

TEST(WindowsFilesTest, OpensOnlyARegularFile) {
  test::TempDir dir;
  const fs::path file = dir.path() / L"\u8AA0.part";
  write_file(file, "12345");
  std::int64_t size = -1;
  std::FILE* f = open_regular_file(file, true, &size);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(size, 5);
  ASSERT_EQ(std::fseek(f, 0, SEEK_END), 0);
  ASSERT_EQ(std::fwrite("67", 1, 2, f), 2u);
  std::fclose(f);
  EXPECT_EQ(read_file(file), "1234567");  // appended to, never truncated
  EXPECT_EQ(open_regular_file(dir.path(), false), nullptr);
  EXPECT_EQ(open_regular_file(dir.path() / "absent", false), nullptr);
}

// Standard input of a test is a pipe, a file or the null device, not a console:
// nothing to switch off.
TEST(WindowsTerminalTest, EchoStaysAloneWithoutAConsole) {
  DWORD mode = 0;
  if (GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode))
    GTEST_SKIP() << "standard input is a console";
  EchoOff echo;
  EXPECT_FALSE(echo.active());
}

// On 32-bit Windows modules run as ordinary code of the process.
class NativeMachineTest : public ::testing::Test {
 protected:
  X86Machine& machine = x86_machine();
  GuestAddress code(const unsigned char* bytes, std::size_t size) {
    GuestAddress at = machine.allocate(0, 4096);
    EXPECT_NE(at, 0u);
    EXPECT_TRUE(machine.write(at, bytes, size));
    FlushInstructionCache(GetCurrentProcess(), reinterpret_cast<void*>(std::uintptr_t{at}), size);
    return at;
  }
};

TEST_F(NativeMachineTest, MemoryIsTheProcesssOwn) {
  ASSERT_TRUE(x86_machine_is_native());
  GuestAddress at = machine.allocate(0, 100);
  ASSERT_NE(at, 0u);
  EXPECT_TRUE(machine.write_u32(at + 8, 0xDEADBEEF));
  EXPECT_EQ(machine.read_u32(at + 8), 0xDEADBEEFu);
  EXPECT_EQ(*reinterpret_cast<const std::uint32_t*>(std::uintptr_t{at} + 8), 0xDEADBEEFu);
  const char text[] = "GBK " MULU;
  EXPECT_TRUE(machine.write(at + 16, text, sizeof text));
  EXPECT_EQ(machine.read_text(at + 16), std::string("GBK " MULU));
  EXPECT_TRUE(machine.release(at));
  EXPECT_FALSE(machine.release(at + 1));
}

// stdcall functions with their own argument counts, a thunk back into the host, and
// the stack left as it was after each call.
TEST_F(NativeMachineTest, CallsCodeAndThunks) {
  // mov eax,[esp+4] ; sub eax,[esp+8] ; ret 8
  const unsigned char subtract[] = {0x8B, 0x44, 0x24, 0x04, 0x2B, 0x44, 0x24, 0x08, 0xC2, 0x08, 0x00};
  GuestAddress f = code(subtract, sizeof subtract);
  const std::uint32_t args[] = {50, 8};
  EXPECT_EQ(machine.call(f, args), 42u);
  EXPECT_EQ(machine.last_call().end, CallEnd::RETURNED);

  std::uint32_t seen[3] = {};
  GuestAddress thunk = machine.make_thunk(
      [&](std::span<const std::uint32_t> a) {
        for (std::size_t i = 0; i < a.size(); ++i) seen[i] = a[i];
        return a[0] * 100 + a[1] * 10 + a[2];
      },
      3);
  ASSERT_NE(thunk, 0u);
  // push [esp+12] ; push [esp+12] ; push [esp+12] ; mov eax,thunk ; call eax ; ret 12
  unsigned char forward[] = {0xFF, 0x74, 0x24, 0x0C, 0xFF, 0x74, 0x24, 0x0C, 0xFF, 0x74, 0x24,
                             0x0C, 0xB8, 0,    0,    0,    0,    0xFF, 0xD0, 0xC2, 0x0C, 0x00};
  std::memcpy(forward + 13, &thunk, 4);
  GuestAddress g = code(forward, sizeof forward);
  const std::uint32_t three[] = {1, 2, 3};
  EXPECT_EQ(machine.call(g, three), 123u);
  EXPECT_EQ(seen[0], 1u);
  EXPECT_EQ(seen[2], 3u);

  const std::uint32_t too_many[MAX_CALL_ARGUMENTS + 1] = {};
  EXPECT_EQ(machine.call(f, too_many), std::nullopt);
  EXPECT_EQ(machine.last_call().end, CallEnd::REFUSED);
}

// Registered host modules come first; every other name goes to the system's loader.
TEST(NativeModulesTest, HostModulesFirstThenTheSystem) {
  X86Machine& machine = x86_machine();
  ImportLibrary kernel = ImportLibrary::open("KERNEL32");
  ASSERT_TRUE(kernel.is_open());
  GuestAddress pid = kernel.procedure("GetCurrentProcessId");
  ASSERT_NE(pid, 0u);
  EXPECT_EQ(machine.call(pid, {}), GetCurrentProcessId());
  EXPECT_EQ(kernel.procedure("NoSuchExport"), 0u);
  EXPECT_FALSE(ImportLibrary::open("corvane-absent.dll").is_open());

  register_host_module("kernel32.dll",
                       {{"GetCurrentProcessId", 0, 0, [](auto) -> std::uint32_t { return 7; }}});
  ImportLibrary host = ImportLibrary::open("Kernel32");
  GuestAddress fake = host.procedure("GetCurrentProcessId");
  ASSERT_NE(fake, 0u);
  EXPECT_EQ(machine.call(fake, {}), 7u);
  EXPECT_EQ(host.procedure("GetTickCount"), 0u);  // a host module offers its own exports alone
  EXPECT_TRUE(unregister_host_module("KERNEL32.DLL"));
  EXPECT_EQ(machine.call(kernel.procedure("GetCurrentProcessId"), {}), GetCurrentProcessId());
}

}  // namespace
}  // namespace corvane::platform
