// The shell of corvane-cli on a pseudo-terminal, as a person types at it: Ctrl-C clears
// the line and keeps the session, Ctrl-C while a command waits stops that command only,
// Tab completes remote names, cd goes by name, pwd says where, and the history is kept.
// Every step waits for what the shell shows (its prompt, an echo, an answer), never for
// a while.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "tests/cli/cli_service_fixture.h"

extern char** environ;

namespace corvane::test {
namespace {

// A program on a terminal of its own: what it shows, and the keys typed at it.
class Terminal {
 public:
  Terminal(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env) {
    auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    for (const auto& e : extra_env) env_strings_.push_back(e);
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      bool replaced = false;
      for (const auto& x : extra_env) replaced = replaced || name_of(x) == name_of(entry);
      if (!replaced) env_strings_.push_back(entry);
    }
    std::vector<char*> args, env;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env_strings_) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    winsize size{};
    size.ws_row = 40;
    size.ws_col = 200;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      execve(args[0], args.data(), env.data());
      _exit(127);
    }
  }
  ~Terminal() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  bool started() const { return pid_ > 0; }

  // Reads until text shows at or after from; the position after it. std::string::npos when
  // the program ended first, or showed nothing for a minute (a hang, not a slow machine).
  std::size_t wait_for(const std::string& text, std::size_t from) {
    for (;;) {
      const std::size_t at = output.find(text, from);
      if (at != std::string::npos) return at + text.size();
      if (!read_some()) return std::string::npos;
    }
  }

  void type(const std::string& keys) {
    std::size_t written = 0;
    while (written < keys.size()) {
      const ssize_t w = write(master_, keys.data() + written, keys.size() - written);
      if (w <= 0) return;
      written += static_cast<std::size_t>(w);
    }
  }

  // Reads what is left and waits for the program; its exit status, -1 when it did not exit.
  int wait_exit() {
    while (read_some()) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string output;

 private:
  bool read_some() {
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, 60000) <= 0) return false;
    char buf[4096];
    const ssize_t got = read(master_, buf, sizeof buf);
    if (got <= 0) return false;  // EIO once the program has ended
    output.append(buf, static_cast<std::size_t>(got));
    return true;
  }

  std::vector<std::string> env_strings_;
  pid_t pid_ = -1;
  int master_ = -1;
};

class CliShellTest : public CliServiceTest {
 protected:
  std::vector<std::string> terminal_environment() const {
    std::vector<std::string> env = environment();
    // A plain terminal and no key bindings of the person running the tests.
    env.push_back("TERM=dumb");
    env.push_back("INPUTRC=/dev/null");
    // environment() points XDG_STATE_HOME at the fixture's state directory.
    env.push_back("HOME=" + state.str());
    return env;
  }
  std::filesystem::path history_file() const { return state.path() / "corvane" / "shell_history"; }
};

constexpr std::size_t NOT_SHOWN = std::string::npos;

TEST_F(CliShellTest, CtrlCTabCdPwdAndHistoryOnATerminal) {
  // An older history, longer than the shell keeps.
  std::filesystem::create_directories(history_file().parent_path());
  {
    std::ofstream old(history_file());
    for (int i = 0; i < 1200; ++i) old << "old " << i << "\n";
  }
  Terminal t(command(as_owner({"shell"})), terminal_environment());
  ASSERT_TRUE(t.started());
  std::size_t at = t.wait_for("demo:/> ", 0);
  ASSERT_NE(at, NOT_SHOWN) << t.output;

  // Ctrl-C drops what was typed, and the next commands run in the same session.
  t.type("frobnicate half a line");
  at = t.wait_for("half a line", at);
  ASSERT_NE(at, NOT_SHOWN) << t.output;
  t.type("\x03");
  at = t.wait_for("^C", at);
  ASSERT_NE(at, NOT_SHOWN) << t.output;
  at = t.wait_for("demo:/> ", at);
  ASSERT_NE(at, NOT_SHOWN) << t.output;
  // Tab completes a directory's name (also right after a Ctrl-C), and a name after DIR/.
  t.type("cd 文\t");
  at = t.wait_for("cd 文档/", at);
  ASSERT_NE(at, NOT_SHOWN) << t.output;
  t.type("\r");
  at = t.wait_for("demo:/文档> ", at);
  ASSERT_NE(at, NOT_SHOWN) << t.output;
  t.type("dirs\r");
  at = t.wait_for("\t私密", at);
  ASSERT_NE(at, NOT_SHOWN) << t.output;
  at = t.wait_for("demo:/文档> ", at);
  ASSERT_NE(at, NOT_SHOWN) << t.output;
  // Local paths for put: the file of the test's folder, completed and sent.
  write_file(files.path() / "本地文件.txt", "local\n");
  t.type("put " + (files.path() / "本地").string() + "\t");
  at = t.wait_for("本地文件.txt", at);
  ASSERT_NE(at, NOT_SHOWN) << t.output;
  t.type("\r");
  at = t.wait_for("本地文件.txt: 文件上传完成", at);
  ASSERT_NE(at, NOT_SHOWN) << t.output;
  at = t.wait_for("demo:/文档> ", at);
  ASSERT_NE(at, NOT_SHOWN) << t.output;
  t.type("cd 20\t");
  at = t.wait_for("2023年/", at);
  ASSERT_NE(at, NOT_SHOWN) << t.output;
  t.type("\r");
  at = t.wait_for("demo:/文档/2023年> ", at);
  ASSERT_NE(at, NOT_SHOWN) << t.output;
  t.type("pwd\r");
  at = t.wait_for("/文档/2023年\r\n", at);
  ASSERT_NE(at, NOT_SHOWN) << t.output;
  t.type("ls\r");
  at = t.wait_for("会议记录.txt", at);
  ASSERT_NE(at, NOT_SHOWN) << t.output;
  t.type("cd ..\r");
  at = t.wait_for("demo:/文档> ", at);
  ASSERT_NE(at, NOT_SHOWN) << t.output;
  t.type("cd /照片\r");
  at = t.wait_for("demo:/照片> ", at);
  ASSERT_NE(at, NOT_SHOWN) << t.output;
  t.type("ls /文档/20\t");
  at = t.wait_for("/文档/2023年/", at);
  ASSERT_NE(at, NOT_SHOWN) << t.output;
  t.type("\r");
  at = t.wait_for("报表.xls", at);
  ASSERT_NE(at, NOT_SHOWN) << t.output;
  t.type("cd /\r");
  at = t.wait_for("demo:/> ", at);
  ASSERT_NE(at, NOT_SHOWN) << t.output;
  // Lines that are not kept: one with a password, one that starts with a blank.
  t.type("mkdir 锁 --password k\r");
  at = t.wait_for("目录创建成功", at);
  ASSERT_NE(at, NOT_SHOWN) << t.output;
  at = t.wait_for("demo:/> ", at);
  ASSERT_NE(at, NOT_SHOWN) << t.output;
  t.type(" pwd\r");
  at = t.wait_for("demo:/> ", at);
  ASSERT_NE(at, NOT_SHOWN) << t.output;
  t.type("quit\r");
  EXPECT_EQ(t.wait_exit(), 0) << t.output;
  EXPECT_EQ(t.output.find("unknown command"), NOT_SHOWN) << t.output;  // the cleared line never ran
  EXPECT_EQ(t.output.find("frobnicate half a line\r\n"), NOT_SHOWN) << t.output;

  // The history: the file of its owner alone, bounded, the new lines last.
  struct stat info {};
  ASSERT_EQ(stat(history_file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const auto lines = lines_of(read_file(history_file()));
  EXPECT_LE(lines.size(), 1000u);
  const std::vector<std::string> expected = {"cd 文档/", "dirs", "put " + (files.path() / "本地文件.txt").string() + " ",
                                             "cd 2023年/",   "pwd",  "ls",
                                             "cd ..", "cd /照片", "ls /文档/2023年/", "cd /", "quit"};
  ASSERT_GE(lines.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(expected.size()), lines.end()),
            expected);
  EXPECT_NE(lines.front(), "old 0");
}

TEST_F(CliShellTest, HistoryDirectoryIsMadeForItsOwner) {
  // No state directory yet: the shell makes it, and the file in it, for its owner alone.
  Terminal t(command(as_owner({"shell"})), terminal_environment());
  ASSERT_TRUE(t.started());
  std::size_t at = t.wait_for("demo:/> ", 0);
  ASSERT_NE(at, NOT_SHOWN) << t.output;
  t.type("pwd\r");
  at = t.wait_for("demo:/> ", at);
  ASSERT_NE(at, NOT_SHOWN) << t.output;
  t.type("\x04");  // end of input
  EXPECT_EQ(t.wait_exit(), 0) << t.output;
  struct stat info {};
  ASSERT_EQ(stat(history_file().parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(history_file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(read_file(history_file()), "pwd\n");
}

TEST_F(CliShellTest, CtrlCStopsTheCommandThatWaitsNotTheShell) {
  Terminal t(command(as_owner({"shell"})), terminal_environment());
  ASSERT_TRUE(t.started());
  std::size_t at = t.wait_for("demo:/> ", 0);
  ASSERT_NE(at, NOT_SHOWN) << t.output;
  t.type("dirs\r");
  at = t.wait_for("\t私密", at);
  ASSERT_NE(at, NOT_SHOWN) << t.output;
  at = t.wait_for("demo:/> ", at);
  ASSERT_NE(at, NOT_SHOWN) << t.output;

  // The service's port now takes connections and never answers.
  const int port = service->port();
  service->stop();
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  const int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << errno;
  ASSERT_EQ(listen(listener, 8), 0);

  t.type("dirs\r");
  // The request is on its way once its connection arrives.
  pollfd fd{listener, POLLIN, 0};
  ASSERT_EQ(poll(&fd, 1, 60000), 1) << t.output;
  const int connection = accept(listener, nullptr, nullptr);
  ASSERT_GE(connection, 0);
  t.type("\x03");
  at = t.wait_for("demo:/> ", at);
  ASSERT_NE(at, NOT_SHOWN) << t.output;
  EXPECT_NE(t.output.find("操作已取消"), NOT_SHOWN) << t.output;
  t.type("pwd\r");
  at = t.wait_for("/\r\n", at);
  ASSERT_NE(at, NOT_SHOWN) << t.output;
  at = t.wait_for("demo:/> ", at);
  ASSERT_NE(at, NOT_SHOWN) << t.output;
  t.type("quit\r");
  EXPECT_EQ(t.wait_exit(), 0) << t.output;
  close(connection);
  close(listener);
}

}  // namespace
}  // namespace corvane::test
