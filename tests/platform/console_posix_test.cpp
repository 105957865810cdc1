// The console and the private files on POSIX: terminals, SIGINT, modes, owners and links.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/paths.h"
#include "platform/private_files.h"
#include "tests/support/file_mode.h"
#include "tests/support/temp_dir.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;
using test::mode_of;

// Points a standard descriptor at another file while it lives.
class ScopedRedirect {
 public:
  // The saved copy is made before dup2 so that it still names the original file. Swapping the two
  // steps would save the redirected descriptor instead, and the destructor would then restore
  // nothing.
  ScopedRedirect(int target, int fd) : target_(target), saved_(::dup(target)) { ::dup2(fd, target); }
  // Puts the original back and closes only the saved copy; the fd given to the constructor stays
  // open and the caller closes it.
  ~ScopedRedirect() {
    ::dup2(saved_, target_);
    ::close(saved_);
  }

 private:
  // saved_ is a descriptor this object owns; it lives only between construction and destruction.
  int target_, saved_;
};

// stdin is pointed at a regular file and stdout at the write end of a pipe, so neither counts as a
// terminal. The positive case needs a pseudo-terminal on stderr.
TEST(ConsolePosixTest, TerminalsAreToldFromFilesAndPipes) {
  test::TempDir dir;
  write_file(dir.path() / "in", "x\n");
  const int file = ::open((dir.path() / "in").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(file, 0);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  // have_terminal is true only when opening, granting and unlocking all succeed; otherwise the
  // negative checks still run and the test is skipped at the end.
  const bool have_terminal = terminal >= 0 && ::grantpt(terminal) == 0 && ::unlockpt(terminal) == 0;
  {
    // The redirects sit in their own block, so they are undone in reverse order before the
    // descriptors they point to are closed below.
    ScopedRedirect in(STDIN_FILENO, file);
    ScopedRedirect out(STDOUT_FILENO, pipe_ends[1]);
    EXPECT_FALSE(is_terminal(StandardStream::input));
    EXPECT_FALSE(is_terminal(StandardStream::output));
    EXPECT_FALSE(terminal_draws_in_place(StandardStream::output));
    if (have_terminal) {
      // This inner redirect is undone first, before the stdout and stdin ones.
      ScopedRedirect err(STDERR_FILENO, terminal);
      EXPECT_TRUE(is_terminal(StandardStream::error));
      EXPECT_TRUE(terminal_draws_in_place(StandardStream::error));
    }
  }
  ::close(file);
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
  if (terminal >= 0) ::close(terminal);
  // The skip comes after the cleanup, so the descriptors are closed even when there is no
  // pseudo-terminal; the negative expectations have already been checked by then.
  if (!have_terminal) GTEST_SKIP() << "no pseudo-terminal here for the positive case";
}

// Every interrupt the watch hears, counted; the watch is the process's one.
struct Heard {
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;
  std::vector<std::thread::id> threads;

  // A single instance for the whole process, because the watch can be started only once and its
  // callback keeps reaching this object in later tests.
  static Heard& instance() {
    static Heard* heard = new Heard;  // the watching thread outlives every test
    return *heard;
  }
  // The predicate form returns at once if count has already reached n, and it checks again after
  // any spurious wakeup.
  void wait_for(int n) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return count >= n; });
  }
};

// Every call passes a callback that counts the interrupt and records its thread; the result of
// start_interrupt_watch is returned unchanged.
bool watch() {
  return start_interrupt_watch([] {
    Heard& h = Heard::instance();
    std::lock_guard lock(h.mutex);
    ++h.count;
    h.threads.push_back(std::this_thread::get_id());
    h.changed.notify_all();
  });
}

// Written by the signal handler, hence volatile sig_atomic_t. The increment is spelled as an
// assignment because ++ on a volatile is deprecated in C++20.
volatile sig_atomic_t own_handler_calls = 0;
extern "C" void own_handler(int) { own_handler_calls = own_handler_calls + 1; }

// While caught, each Ctrl-C reaches the callback on the watching thread, not the
// handler that was there; released, the handler that was there gets it again.
TEST(ConsolePosixTest, InterruptsReachTheWatchWhileCaught) {
  // Reset here so that a repeated run of the test starts from zero.
  own_handler_calls = 0;
  // own is value-initialised, so sa_flags is zero; before keeps the earlier disposition so it can
  // be restored at the end.
  struct sigaction own {}, before {};
  own.sa_handler = own_handler;
  sigemptyset(&own.sa_mask);
  ASSERT_EQ(sigaction(SIGINT, &own, &before), 0);

  ASSERT_TRUE(watch());
  EXPECT_TRUE(watch());  // once per process: a second call changes nothing
  Heard& h = Heard::instance();
  // Earlier tests in the same process may already have counted interrupts, so later checks are
  // relative to this snapshot.
  int start;
  {
    std::lock_guard lock(h.mutex);
    start = h.count;
  }
  catch_interrupts(true);
  catch_interrupts(true);  // twice changes nothing: releasing still restores own_handler
  // The test waits for each interrupt before sending the next one. Pending SIGINTs are not queued,
  // so three sent back to back could be counted fewer times.
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(send_interrupt());
    h.wait_for(start + i);
  }
  // Released before the checks; own_handler should be in place again from here on.
  catch_interrupts(false);
  {
    std::lock_guard lock(h.mutex);
    EXPECT_EQ(h.count, start + 3);
    // Every recorded callback ran on a thread other than the test's own.
    for (const auto& id : h.threads) EXPECT_NE(id, std::this_thread::get_id());
  }
  EXPECT_EQ(own_handler_calls, 0);
  ASSERT_TRUE(send_interrupt());  // raise() runs the handler before it returns
  EXPECT_EQ(own_handler_calls, 1);
  // Restores whatever handled SIGINT before the test.
  sigaction(SIGINT, &before, nullptr);
}

// argv comes back as the same bytes in the same order; the non-ASCII bytes of the third word are
// not converted.
TEST(ConsolePosixTest, WordsAreArgvAsTheyCame) {
  char a[] = "corvane-cli", b[] = "get", c[] = "\xE6\x96\x87.txt";
  char* argv[] = {a, b, c, nullptr};
  EXPECT_EQ(command_line_arguments(3, argv), (std::vector<std::string>{"corvane-cli", "get", "\xE6\x96\x87.txt"}));
}

// One environment setup and the path state_directory should return for it; an empty expected path
// means no usable folder.
struct StateCase {
  const char* name;
  const char* xdg_state_home;  // nullptr: unset
  const char* home;            // nullptr: unset
  const char* expected;
};

// Lets test listings show the case name instead of the struct's bytes.
void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

class StateDirectoryTest : public ::testing::TestWithParam<StateCase> {};

TEST_P(StateDirectoryTest, FollowsTheEnvironment) {
  const StateCase& c = GetParam();
  const char* old_state = std::getenv("XDG_STATE_HOME");
  const char* old_home = std::getenv("HOME");
  // Copied into strings because setenv and unsetenv may invalidate pointers returned by getenv;
  // after this line old_state and old_home are only used as was-set flags.
  const std::string saved_state = old_state ? old_state : "", saved_home = old_home ? old_home : "";
  auto set = [](const char* name, const char* value) {
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  };
  set("XDG_STATE_HOME", c.xdg_state_home);
  set("HOME", c.home);
  // The environment is put back right after this call and before the check, so a failed
  // expectation never leaves it changed.
  const fs::path got = state_directory("corvane");
  set("XDG_STATE_HOME", old_state ? saved_state.c_str() : nullptr);
  set("HOME", old_home ? saved_home.c_str() : nullptr);
  EXPECT_EQ(got, fs::path(c.expected));
}

// An absolute XDG_STATE_HOME wins, with any trailing slash dropped. A relative or empty one falls
// back to HOME, so "s" with HOME "/h" gives "/h/.local/state/corvane". A relative HOME or no HOME
// at all gives an empty path.
INSTANTIATE_TEST_SUITE_P(
    Cases, StateDirectoryTest,
    ::testing::Values(StateCase{"Xdg", "/s", "/h", "/s/corvane"},
                      StateCase{"XdgWithSlash", "/s/", "/h", "/s/corvane"},
                      StateCase{"RelativeXdgIgnored", "s", "/h", "/h/.local/state/corvane"},
                      StateCase{"EmptyXdgIgnored", "", "/h", "/h/.local/state/corvane"},
                      StateCase{"HomeOnly", nullptr, "/h", "/h/.local/state/corvane"},
                      StateCase{"RelativeHome", nullptr, "h", ""},
                      StateCase{"Nothing", nullptr, nullptr, ""},
                      StateCase{"NotGbkIsFine", "/s/\xF0\x9F\x98\x80", nullptr, "/s/\xF0\x9F\x98\x80/corvane"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(PrivateFilesPosixTest, FoldersAreTheOwnersAlone) {
  test::TempDir dir;
  std::string error;
  const fs::path folder = dir.path() / "a" / "corvane";
  // The parent "a" does not exist yet, so the call has to create it as well.
  ASSERT_TRUE(make_private_folder(folder, error)) << error;
  EXPECT_EQ(mode_of(folder), 0700u);

  // One made open by someone else is closed.
  const fs::path open = dir.path() / "open";
  // mkdir's mode is cut by the umask, so chmod sets the exact 0755 before the call is expected to
  // tighten it to 0700.
  ASSERT_EQ(::mkdir(open.c_str(), 0777), 0);
  ::chmod(open.c_str(), 0755);
  ASSERT_TRUE(make_private_folder(open, error)) << error;
  EXPECT_EQ(mode_of(open), 0700u);

  // A link to a folder is not taken for one, and the folder it names is left as it was.
  const fs::path elsewhere = dir.path() / "elsewhere";
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0755), 0);
  ::chmod(elsewhere.c_str(), 0755);
  fs::create_directory_symlink(elsewhere, dir.path() / "link");
  // The failure is reported through error, and the mode of the folder the link names is left at
  // 0755.
  EXPECT_FALSE(make_private_folder(dir.path() / "link", error));
  EXPECT_NE(error.find("is not a folder of this user"), std::string::npos) << error;
  EXPECT_EQ(mode_of(elsewhere), 0755u);
}

TEST(PrivateFilesPosixTest, FilesAreTheOwnersAloneAndNeverReachedThroughALink) {
  test::TempDir dir;
  std::string error;
  const fs::path file = dir.path() / "a.session";
  // A new file is made 0600, and replacing an existing file sets it to 0600 again even after it
  // was opened to 0644.
  ASSERT_TRUE(replace_private_file(file, "one", error)) << error;
  EXPECT_EQ(mode_of(file), 0600u);
  ::chmod(file.c_str(), 0644);
  EXPECT_TRUE(others_may_read(file));
  ASSERT_TRUE(replace_private_file(file, "two", error)) << error;
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_FALSE(others_may_read(file));
  // A name with nothing behind it is not reported as readable by others.
  EXPECT_FALSE(others_may_read(dir.path() / "none"));

  // The history file: made 0600, and one made open is closed.
  const fs::path history = dir.path() / "shell_history";
  // make_private_file creates the file as 0600 and also closes an existing file that was left
  // 0644.
  ASSERT_TRUE(make_private_file(history));
  EXPECT_EQ(mode_of(history), 0600u);
  ::chmod(history.c_str(), 0644);
  ASSERT_TRUE(make_private_file(history));
  EXPECT_EQ(mode_of(history), 0600u);

  // Links are neither read nor written through; what they name stays as it was.
  const fs::path target = dir.path() / "target";
  write_file(target, "theirs");
  ::chmod(target.c_str(), 0644);
  fs::create_symlink(target, dir.path() / "link");
  std::string bytes;
  EXPECT_FALSE(read_own_regular_file(dir.path() / "link", 100, bytes));
  EXPECT_FALSE(make_private_file(dir.path() / "link"));
  EXPECT_EQ(read_file(target), "theirs");
  EXPECT_EQ(mode_of(target), 0644u);
  // Replacing the link replaces the link, not the file it names.
  ASSERT_TRUE(replace_private_file(dir.path() / "link", "ours", error)) << error;
  EXPECT_EQ(read_file(target), "theirs");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() / "link")));

  // A fifo is no file: reading it neither blocks nor succeeds.
  const fs::path fifo = dir.path() / "fifo";
  // No one writes to this fifo, so a read that opened it and waited would hang the test; the call
  // must fail without blocking.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(read_own_regular_file(fifo, 100, bytes));
  // Removing a name that does not exist reports false.
  EXPECT_FALSE(remove_file(dir.path() / "none"));
}

TEST(PrivateFilesPosixTest, TemporaryFilesGoToTmpdir) {
  test::TempDir dir;
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", dir.str().c_str(), 1);
  // The file must land directly in TMPDIR as 0600 with exactly the bytes given.
  const fs::path made = write_temporary_file("corvane-captcha-", ".gif", "GIF89a");
  if (old)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  ASSERT_FALSE(made.empty());
  EXPECT_EQ(made.parent_path(), dir.path());
  EXPECT_EQ(mode_of(made), 0600u);
  EXPECT_EQ(read_file(made), "GIF89a");
}

TEST(PathsPosixTest, TheCommandLineProgramsConfigFolderIsTheConfigFolder) {
  // On POSIX the command-line program's config folder is the same path as the general one.
  EXPECT_EQ(user_config_directory("corvane"), config_directory("corvane"));
}

}  // namespace
}  // namespace corvane::platform
