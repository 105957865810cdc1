// corvane-service as its own process: it says where it listens on its first line,
// serves, and stops cleanly on SIGTERM.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "tests/support/gbk.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace corvane::test {
namespace {

// A running corvane-service; killed when the test ends early.
struct ServiceProcess {
  // -1 means no child is running; stop() sets it back so the destructor neither signals nor waits
  // for a process that is already reaped.
  pid_t pid = -1;
  int out = -1;
  // Runs only if a test ended before stop(): the child is killed with SIGKILL and reaped so that
  // no service outlives the test, then the pipe's read end is closed.
  ~ServiceProcess() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
  }
  void start(const std::vector<std::string>& args) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The argv pointers point into the strings of all, which stay alive until execv copies them in
    // the child.
    std::vector<char*> argv;
    std::vector<std::string> all = {CORVANE_SERVICE_PATH};
    all.insert(all.end(), args.begin(), args.end());
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
      // Only the child's standard output goes into the pipe, so the line it announces can be read
      // here; its standard error stays where it was.
      dup2(fds[1], 1);
      close(fds[0]);
      execv(argv[0], argv.data());
      // Reached only when execv fails; 127 is the exit code the parent then sees.
      _exit(127);
    }
    // The parent closes its write end, so read() returns end-of-file once the child exits rather
    // than blocking.
    close(fds[1]);
    out = fds[0];
  }
  // Reads one byte at a time so nothing after the first newline is taken from the pipe; stops
  // early at end-of-file or an error, and the newline is not returned.
  std::string first_line() {
    std::string line;
    char c;
    while (read(out, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  // Returns the child's exit code, or -1 when a signal ended it; a clean SIGTERM shutdown
  // therefore gives 0.
  int stop(int signal) {
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST(ServiceProcess, SaysWhereItListensServesAndStopsOnSigterm) {
  TempDir data;
  ServiceProcess p;
  p.start({"--data", data.str(), "--seed-demo", "--domain", "disk.localhost"});
  const std::string line = p.first_line();
  std::smatch m;
  ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(listening on 127\.0\.0\.1:(\d+) domain disk\.localhost:(\d+))")))
      << line;
  EXPECT_EQ(m[1], m[2]);
  const int port = std::stoi(m[1]);

  httplib::Client c("127.0.0.1", port);
  // The Host header chooses the space, here demo under the domain given by --domain.
  auto r = c.Get("/", {{"Host", "demo.disk.localhost:" + std::to_string(port)}});
  ASSERT_TRUE(r);
  EXPECT_NE(r->body.find("id=\"frxcx\" src=\"http://demo.disk.localhost:"), std::string::npos);
  r = c.Get("/register.aspx", {{"Host", "www.disk.localhost:" + std::to_string(port)}});
  ASSERT_TRUE(r);
  EXPECT_NE(r->body.find("id=\"__VIEWSTATE\" value=\""), std::string::npos);
  EXPECT_EQ(p.stop(SIGTERM), 0);
}

TEST(ServiceProcess, IgnoreRangesAnswersDownloadsWhole) {
  TempDir data;
  ServiceProcess p;
  p.start({"--data", data.str(), "--seed-demo", "--ignore-ranges"});
  std::smatch m;
  const std::string line = p.first_line();
  ASSERT_TRUE(std::regex_search(line, m, std::regex(R"(domain (\S+))"))) << line;
  const std::string host = "demo." + m[1].str();
  httplib::Client c("127.0.0.1", std::stoi(line.substr(line.find(':') + 1)));
  // The first file of the first directory, by the address its listing shows.
  auto list = c.Post("/cx/kj.aspx?dlmc=demo", {{"Host", host}}, "Yz0=dq&Yz1=1&Yz2=&Yz3=&Yz4=",
                     "application/x-www-form-urlencoded");
  ASSERT_TRUE(list);
  const std::size_t at = list->body.find("/xz/");
  ASSERT_NE(at, std::string::npos) << list->body;
  const std::string path = list->body.substr(at, list->body.find('\'', at) - at);
  auto whole = c.Get(path.c_str(), {{"Host", host}});
  // bytes=1- asks for everything but the first byte; with --ignore-ranges the answer must be a
  // plain 200 with the whole file.
  auto ranged = c.Get(path.c_str(), {{"Host", host}, {"Range", "bytes=1-"}});
  ASSERT_TRUE(whole && ranged);
  EXPECT_EQ(ranged->status, 200);
  EXPECT_EQ(ranged->get_header_value("Accept-Ranges"), "none");
  EXPECT_EQ(ranged->body, whole->body);
  EXPECT_EQ(p.stop(SIGTERM), 0);
}

TEST(ServiceProcess, RefusesBadArguments) {
  TempDir data;
  // In order: no arguments, a port without --data, a port that is not a number, a port above
  // 65535, an unknown option, and --data without its value.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--port", "1"},
      {"--data", data.str(), "--port", "many"},
      {"--data", data.str(), "--port", "70000"},
      {"--data", data.str(), "--bogus"},
      {"--data"},
  };
  for (const auto& args : cases) {
    std::vector<std::string> argv = {CORVANE_SERVICE_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessResult r = run_process(argv);
    // The last argument identifies the failing case in the message; each case must exit with code
    // 2 and write something to standard error.
    EXPECT_EQ(r.exit_code, 2) << (args.empty() ? "(none)" : args.back());
    EXPECT_FALSE(r.err.empty());
  }
}

}  // namespace
}  // namespace corvane::test
