// corvane-cli's transfers against the local service, some of them through a loopback
// proxy that records what passes and breaks downloads on purpose: whole directories and
// folders both ways, downloads continued after a cut or a killed process, files already
// there, bytes to standard output, bounded retries, and the progress lines.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "cli/progress.h"
#include "tests/cli/cli_service_fixture.h"
#include "tests/core/transfer_servers.h"
#include "tests/support/random_bytes.h"

// environ is this test process's environment; spawn_owner adds its variables to the child's.
extern char** environ;

namespace corvane::test {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------
// A forwarding proxy in front of the local service

class Proxy {
 public:
  // Only requests whose target contains /xz/ count as downloads and can be broken; every other
  // request is forwarded whole.
  enum class Break {
    none,
    cut,      // the head and `at` bytes of the body, then the connection closes
    fail,     // 503 instead of the file
    hold,     // the head and `at` bytes, then nothing until released, then close
  };

  // The RawServer is started on port 0, and address() reads back the port it was given; each
  // connection goes to handle().
  explicit Proxy(int upstream_port)
      : upstream_(upstream_port), server_([this](RawConnection& c) { handle(c); }, 0) {}
  // Releasing first lets a handler parked in hold return, so server_ can stop when the members are
  // destroyed.
  ~Proxy() { release(); }

  // The next `count` download requests are broken this way.
  void break_downloads(Break kind, std::int64_t at = 0, int count = INT_MAX) {
    // The lock is needed because handle() reads these fields for each download while the test sets
    // them.
    std::lock_guard lock(mutex_);
    kind_ = kind;
    at_ = at;
    left_ = count;
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(server_.port()); }
  std::vector<RawRequest> requests() const { return server_.requests(); }
  // Keeps only the downloads, using the same /xz/ test that handle() applies.
  std::vector<RawRequest> downloads() const {
    std::vector<RawRequest> out;
    for (const RawRequest& r : server_.requests())
      if (r.target().find("/xz/") != std::string::npos) out.push_back(r);
    return out;
  }
  // Returns once a handler in hold mode has sent its partial answer.
  void wait_held() { held_.wait(); }
  // released_ is never reset, so once release() has run, any later hold returns at once.
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  // The whole upstream answer is fetched before anything else, so the service sees every request
  // even when the client receives a broken answer.
  void handle(RawConnection& c) {
    const RawRequest& req = c.request();
    const std::string answer = forward(req);
    Break kind = Break::none;
    std::int64_t at = 0;
    // Each download takes one unit of left_; once left_ reaches zero, downloads pass whole again.
    if (req.target().find("/xz/") != std::string::npos) {
      std::lock_guard lock(mutex_);
      if (left_ > 0) {
        --left_;
        kind = kind_;
        at = at_;
      }
    }
    const std::size_t head_end = answer.find("\r\n\r\n");
    // An answer without a head terminator, such as the empty one from a failed connect, is passed
    // on as it came.
    if (kind == Break::none || head_end == std::string::npos) {
      c.write(answer);
      return;
    }
    if (kind == Break::fail) {
      c.write(RawServer::response("<html>busy</html>", "", "503 Service Unavailable"));
      return;
    }
    // head_end + 4 steps past the blank line. With at = 120000 the client gets the head and the
    // first 120000 body bytes; an at beyond the body makes substr stop at the end.
    c.write(answer.substr(0, head_end + 4 + static_cast<std::size_t>(at)));
    if (kind == Break::hold) {
      // held_ opens before the wait, so the test can act while this handler keeps the connection
      // open until release().
      held_.open();
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return released_; });
    }
  }

  // The request in origin form to the service, on a connection of its own; its whole
  // answer.
  std::string forward(const RawRequest& req) const {
    std::string target = req.target();
    const std::size_t scheme = target.find("://");
    if (scheme != std::string::npos) {
      const std::size_t slash = target.find('/', scheme + 3);
      target = slash == std::string::npos ? "/" : target.substr(slash);
    }
    std::string out = req.method() + " " + target + " HTTP/1.1\r\n";
    for (const std::string& line : req.header_lines) {
      std::string name = line.substr(0, line.find(':'));
      // Header names are lower-cased so that the comparison below ignores case.
      for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      // Hop-by-hop headers are dropped and Connection: close is added, so the service closes after
      // its answer and the recv loop can read to the end of the stream. Expect goes too, since the
      // body is sent together with the head.
      if (name == "proxy-connection" || name == "connection" || name == "keep-alive" || name == "expect") continue;
      out += line + "\r\n";
    }
    out += "Connection: close\r\n\r\n" + req.body;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(upstream_));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    // If the connect fails, answer stays empty.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      std::string_view rest = out;
      while (!rest.empty()) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. send may take only part of the
        // buffer, so the view moves on by the amount sent.
        const ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(n));
      }
      char buf[65536];
      // Reads until the service closes (0) or an error (negative).
      for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) answer.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return answer;
  }

  const int upstream_;
  // Guards kind_, at_, left_ and released_, which the test writes and the handlers read.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Break kind_ = Break::none;
  std::int64_t at_ = 0;
  // Downloads still to break; it starts at zero, so nothing breaks before break_downloads.
  int left_ = 0;
  bool released_ = false;
  Latch held_;
  RawServer server_;  // last, so it stops before the rest goes
};

// ---------------------------------------------------------------------------------------

class CliTransferTest : public CliServiceTest {
 protected:
  // Every test starts with the handle of 文档; an empty one stops the test here.
  void SetUp() override {
    CliServiceTest::SetUp();
    documents = directory("文档");
    ASSERT_FALSE(documents.empty());
  }
  // Creates any missing parent folders and returns the path as the argument string that put takes.
  std::string local_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    write_file(path, bytes);
    return path.string();
  }
  // Uploads bytes as name into documents.
  void upload(const std::string& name, const std::string& bytes) {
    TempDir source;
    auto r = owner({"put", documents, local_file(source.path() / name, bytes)});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  // How many rows of a listing carry this name.
  static int count_named(const Json& listing, const std::string& name) {
    int n = 0;
    // The bool comparison adds as 0 or 1.
    for (const auto& r : listing) n += r["name"] == name;
    return n;
  }
  // Starts corvane-cli with the owner's options in the background.
  pid_t spawn_owner(const std::vector<std::string>& args) const {
    const std::vector<std::string> argv = command(as_owner(args));
    // The fixture's variables come first. A variable of this process is added only when the
    // fixture sets no variable of the same name, so the fixture's values win.
    std::vector<std::string> env = environment();
    auto name_of = [](const std::string& e) { return e.substr(0, e.find('=')); };
    for (char** e = environ; *e; ++e) {
      bool replaced = false;
      for (const auto& x : environment()) replaced = replaced || name_of(x) == name_of(*e);
      if (!replaced) env.emplace_back(*e);
    }
    std::vector<char*> a, p;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (const auto& s : env) p.push_back(const_cast<char*>(s.c_str()));
    p.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // A test run in the background ignores SIGINT; the child must not inherit that.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // posix_spawn does no PATH search, so a[0] must already be a usable path.
    const int e = posix_spawn(&pid, a[0], &actions, &attributes, a.data(), p.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // On failure pid stays -1, which the callers' ASSERT_GT catches.
    EXPECT_EQ(e, 0);
    return pid;
  }

  std::string documents;
};

TEST_F(CliTransferTest, WholeFoldersGoUpAndComeBackWithMinusR) {
  TempDir source;
  const fs::path folder = source.path() / "相册";
  std::map<std::string, std::string> contents = {
      {"一.txt", "one"}, {"二.bin", random_bytes(40000, 2)}, {"三.dat", random_bytes(70000, 3)}};
  for (const auto& [name, bytes] : contents) local_file(folder / name, bytes);
  const std::string single = local_file(source.path() / "单.txt", "single");

  // --transfers 3 allows three transfers at once. -r takes the folder whole beside the single
  // file, four files in all.
  auto put = owner({"--json", "--transfers", "3", "put", "-r", documents, folder.string(), single});
  ASSERT_EQ(put.exit_code, 0) << put.err;
  const Json sent = json_of(put);
  EXPECT_EQ(sent["ok"], true);
  ASSERT_EQ(sent["result"]["files"].size(), 4u);
  for (const auto& f : sent["result"]["files"]) {
    EXPECT_EQ(f["status"], "done") << f.dump();
    EXPECT_TRUE(f["size"].is_number_integer()) << f.dump();
  }
  // The local folder becomes a sub-directory named 相册 inside 文档.
  EXPECT_EQ(rows(documents + "/相册").size(), 3u);
  EXPECT_TRUE(row_named(rows(documents), "单.txt").is_object());

  // The sub-directory alone, and the whole directory with it.
  TempDir out;
  // A sub-directory path downloads into a local folder of the same name under -o.
  auto sub = owner({"get", "-r", documents + "/相册", "-o", out.str()});
  ASSERT_EQ(sub.exit_code, 0) << sub.err;
  for (const auto& [name, bytes] : contents) EXPECT_TRUE(read_file(out.path() / "相册" / name) == bytes) << name;
  TempDir whole;
  // -r is accepted after the directory too. The whole directory lands in a folder named 文档, with
  // its sub-directories beneath it.
  auto dir = owner({"--json", "--transfers", "4", "get", documents, "-r", "-o", whole.str()});
  ASSERT_EQ(dir.exit_code, 0) << dir.err;
  for (const auto& [name, bytes] : contents)
    EXPECT_TRUE(read_file(whole.path() / "文档" / "相册" / name) == bytes) << name;
  EXPECT_EQ(read_file(whole.path() / "文档" / "单.txt"), "single");
  EXPECT_TRUE(fs::is_regular_file(whole.path() / "文档" / "2023年" / "会议记录.txt"));
  const Json got = json_of(dir);
  EXPECT_EQ(got["ok"], true);
  EXPECT_EQ(got["result"]["files"].size(), 10u);  // the demo's 4 and 2 in 2023年, and the 4 new
}

TEST_F(CliTransferTest, DirectoriesAndFoldersWithoutMinusRAreUsageErrors) {
  TempDir source, out;
  const fs::path folder = source.path() / "folder";
  local_file(folder / "a.txt", "a");
  // Each case must fail as a usage error, exit 2, before anything is written: a directory or
  // sub-directory without -r, a local folder without -r, two files to standard output, and -r to
  // standard output.
  const std::vector<std::vector<std::string>> cases = {
      {"get", documents, "-o", out.str()},
      {"get", documents, "2023年", "-o", out.str()},
      {"put", documents, folder.string()},
      {"get", documents, "说明.txt", "notes.txt", "-o", "-"},
      {"get", "-r", documents, "-o", "-"},
  };
  for (const auto& args : cases) {
    // args[2] is what tells the cases apart in the trace.
    SCOPED_TRACE(args[0] + " " + args[2]);
    auto r = owner(args);
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_EQ(r.out, "");
    // The two cases that write to - fail for another reason, so only the others must point to -r.
    if (args.back() != "-") {
      EXPECT_NE(r.err.find("use -r"), std::string::npos) << r.err;
    }
  }
  // No case left anything in the local folder, and none uploaded the folder.
  EXPECT_TRUE(fs::is_empty(out.path()));
  EXPECT_EQ(row_named(rows(documents), "folder"), nullptr);
}

// A download cut part-way leaves its part file; the next get continues it with a
// Range request and ends with the same bytes.
TEST_F(CliTransferTest, ACutDownloadIsContinuedByTheNextGet) {
  const std::string bytes = random_bytes(300000, 11);
  upload("大.bin", bytes);
  Proxy proxy(service->port());
  TempDir out;
  // Only the first download is cut, after 120000 body bytes, and --retries 0 stops this run from
  // trying again.
  proxy.break_downloads(Proxy::Break::cut, 120000, 1);
  auto cut = owner({"--json", "--proxy", proxy.address(), "--retries", "0", "get", documents, "大.bin", "-o", out.str()});
  EXPECT_EQ(cut.exit_code, 3) << cut.err;
  const Json failed = json_of(cut);
  EXPECT_EQ(failed["ok"], false);
  EXPECT_EQ(failed["error"]["code"], "network");
  EXPECT_EQ(failed["result"]["files"][0]["status"], "failed");
  EXPECT_EQ(failed["result"]["files"][0]["reason"], "the answer ended early");
  EXPECT_FALSE(fs::exists(out.path() / "大.bin"));
  // The cut bytes stay in a part file named after the target with .corvane-part added; the target
  // itself is not created.
  ASSERT_TRUE(fs::exists(out.path() / "大.bin.corvane-part"));
  EXPECT_EQ(fs::file_size(out.path() / "大.bin.corvane-part"), 120000u);

  // The proxy's single break is spent, so this download passes whole and continues the part file.
  auto again = owner({"--json", "--proxy", proxy.address(), "get", documents, "大.bin", "-o", out.str()});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(json_of(again)["result"]["files"][0]["resumed"], true);
  EXPECT_TRUE(read_file(out.path() / "大.bin") == bytes);
  EXPECT_FALSE(fs::exists(out.path() / "大.bin.corvane-part"));
  EXPECT_FALSE(fs::exists(out.path() / "大.bin.corvane-part.meta"));
  // Two downloads went through: the cut one and the continuation.
  const auto downloads = proxy.downloads();
  ASSERT_EQ(downloads.size(), 2u);
  // The continuation asks from the part file's length, and If-Range makes a changed file come back
  // whole instead of being joined to old bytes.
  EXPECT_EQ(downloads[1].header("Range"), "bytes=120000-");
  EXPECT_FALSE(downloads[1].header("If-Range").empty());

  // Within one run the retry continues the same way.
  fs::remove(out.path() / "大.bin");
  // This time the cut is once at 50000, and --retries 1 lets the same run try again and ask for
  // the rest.
  proxy.break_downloads(Proxy::Break::cut, 50000, 1);
  auto retried = owner({"--proxy", proxy.address(), "--retries", "1", "get", documents, "大.bin", "-o", out.str()});
  ASSERT_EQ(retried.exit_code, 0) << retried.err;
  EXPECT_TRUE(read_file(out.path() / "大.bin") == bytes);
  // Four downloads in all: the two from above, the cut attempt and its continuation.
  ASSERT_EQ(proxy.downloads().size(), 4u);
  EXPECT_EQ(proxy.downloads()[3].header("Range"), "bytes=50000-");
}

// Ctrl-C or a killed process: the part file stays, and the next get continues it.
TEST_F(CliTransferTest, AKilledGetLeavesItsPartFileForTheNext) {
  const std::string bytes = random_bytes(400000, 12);
  upload("中断.bin", bytes);
  // Each signal gets its own proxy and folder, so the download count starts at zero and the part
  // file is new each time.
  for (const int sig : {SIGINT, SIGKILL}) {
    SCOPED_TRACE(sig);
    Proxy proxy(service->port());
    TempDir out;
    // The proxy sends 200000 body bytes and then keeps the connection open, so the child is still
    // mid-download when it is killed.
    proxy.break_downloads(Proxy::Break::hold, 200000, 1);
    const pid_t pid = spawn_owner({"--proxy", proxy.address(), "get", documents, "中断.bin", "-o", out.str()});
    ASSERT_GT(pid, 0);
    proxy.wait_held();
    // Until the bytes that came are in the part file (less what its buffer holds back).
    const fs::path part = out.path() / "中断.bin.corvane-part";
    // Polls up to 12000 times every 10 ms, two minutes in all; ec also covers a part file that
    // does not exist yet.
    for (int i = 0; i < 12000; ++i) {
      std::error_code ec;
      if (fs::file_size(part, ec) >= 150000 && !ec) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(::kill(pid, sig), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The child must die of the signal rather than exit, for SIGINT as well as SIGKILL.
    EXPECT_TRUE(WIFSIGNALED(status));
    // Released only after the child is gone; the held handler then returns.
    proxy.release();
    ASSERT_TRUE(fs::exists(part));
    const auto kept = fs::file_size(part);
    // The kept length lies between what was seen on disk and the 200000 bytes the proxy sent.
    EXPECT_GE(kept, 150000u);
    EXPECT_LE(kept, 200000u);

    auto again = owner({"--json", "--proxy", proxy.address(), "get", documents, "中断.bin", "-o", out.str()});
    ASSERT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(json_of(again)["result"]["files"][0]["resumed"], true);
    EXPECT_TRUE(read_file(out.path() / "中断.bin") == bytes);
    const auto downloads = proxy.downloads();
    ASSERT_EQ(downloads.size(), 2u);
    // The continuation starts at exactly the kept length, so no byte is fetched twice or skipped.
    EXPECT_EQ(downloads[1].header("Range"), "bytes=" + std::to_string(kept) + "-");
  }
}

TEST_F(CliTransferTest, FilesAlreadyThereAreKeptOnRequest) {
  // 说明.txt is listed as 1KB; 合同.doc as 24KB.
  TempDir source;
  // replaced means the local file ends up holding the remote bytes.
  struct Case {
    const char* option;  // "" for none
    std::size_t local_size;
    bool replaced;
    const char* status;
  };
  // Without an option the local file is overwritten. --no-clobber keeps any existing file,
  // whatever its size. --ignore-existing keeps it only when its size matches: 24*1024 equals the
  // 24KB listed for 合同.doc and is kept, while 3000 differs and is replaced.
  const Case cases[] = {
      {"", 3000, true, "done"},
      {"--no-clobber", 3000, false, "skipped"},
      {"--no-clobber", 24 * 1024, false, "skipped"},
      {"--ignore-existing", 24 * 1024, false, "skipped"},
      {"--ignore-existing", 3000, true, "done"},
  };
  TempDir reference;
  // The remote bytes come from a download into an empty folder; the size check confirms that 24KB
  // is exact for this file.
  ASSERT_EQ(owner({"get", documents, "合同.doc", "-o", reference.str()}).exit_code, 0);
  const std::string remote = read_file(reference.path() / "合同.doc");
  ASSERT_EQ(remote.size(), 24u * 1024);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + std::to_string(c.local_size));
    TempDir out;
    // A filler of m lets a kept file be told apart from a replaced one.
    const std::string mine(c.local_size, 'm');
    write_file(out.path() / "合同.doc", mine);
    std::vector<std::string> args = {"--json", "get", documents, "合同.doc", "-o", out.str()};
    // An empty option string has '\0' as its first character, so nothing is added.
    if (c.option[0]) args.push_back(c.option);
    auto r = owner(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(json_of(r)["result"]["files"][0]["status"], c.status);
    EXPECT_TRUE(read_file(out.path() / "合同.doc") == (c.replaced ? remote : mine));
    EXPECT_FALSE(fs::exists(out.path() / "合同.doc.corvane-part"));
  }

  // put: a name the directory lists is never sent again.
  const std::string twice = local_file(source.path() / "两次.txt", "first");
  ASSERT_EQ(owner({"put", documents, twice}).exit_code, 0);
  // The content changes but the name stays, so the refusal rests on the name alone.
  write_file(twice, "second");
  auto refused = owner({"--json", "put", documents, twice});
  EXPECT_EQ(refused.exit_code, 1) << refused.err;
  const Json doc = json_of(refused);
  EXPECT_EQ(doc["ok"], false);
  EXPECT_EQ(doc["error"]["code"], "refused");
  EXPECT_EQ(doc["result"]["files"][0]["status"], "failed");
  for (const char* option : {"--no-clobber", "--ignore-existing"}) {
    auto skipped = owner({"--json", "put", documents, twice, option});
    EXPECT_EQ(skipped.exit_code, 0) << skipped.err;
    EXPECT_EQ(json_of(skipped)["result"]["files"][0]["status"], "skipped");
  }
  // After the refusal and both skips, the directory still lists the name once.
  EXPECT_EQ(count_named(rows(documents), "两次.txt"), 1);
}

TEST_F(CliTransferTest, CatAndMinusOWriteTheBytesAloneToStandardOutput) {
  std::string bytes = random_bytes(70000, 13);
  // Puts NULs, CR, LF and high bytes at offset 100; the explicit length 8 keeps the embedded NULs
  // that a C string would stop at.
  bytes.replace(100, 8, std::string("\0\r\n\x1a\xff\n\r\0", 8));
  upload("二进制.bin", bytes);
  TempDir cwd;
  // The second form adds --json, and standard output must still hold the bytes alone, with no JSON
  // around them.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"cat", documents, "二进制.bin"},
        std::vector<std::string>{"--json", "get", documents, "二进制.bin", "-o", "-"},
        std::vector<std::string>{"get", "-o", "-", documents, "二进制.bin"}}) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    auto r = owner(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.out == bytes) << r.out.size();
  }
  // - was not taken as a file name, and nothing was saved under the file's own name in the current
  // directory.
  EXPECT_FALSE(fs::exists("-"));
  EXPECT_FALSE(fs::exists("二进制.bin"));
  // A missing file exits 4 and writes nothing to standard output.
  auto missing = owner({"cat", documents, "无此文件.bin"});
  EXPECT_EQ(missing.exit_code, 4) << missing.err;
  EXPECT_EQ(missing.out, "");
}

TEST_F(CliTransferTest, TheProxyCarriesDownloadsAndUploads) {
  Proxy proxy(service->port());
  TempDir source, out;
  const std::string bytes = random_bytes(30000, 14);
  auto put = owner({"--proxy", proxy.address(), "put", documents, local_file(source.path() / "经由.bin", bytes)});
  ASSERT_EQ(put.exit_code, 0) << put.err;
  auto get = owner({"--proxy", proxy.address(), "get", documents, "经由.bin", "-o", out.str()});
  ASSERT_EQ(get.exit_code, 0) << get.err;
  EXPECT_TRUE(read_file(out.path() / "经由.bin") == bytes);
  bool upload_seen = false;
  for (const RawRequest& r : proxy.requests())
    upload_seen = upload_seen || (r.method() == "POST" && r.target().rfind("http://cv-", 0) == 0);
  EXPECT_TRUE(upload_seen);
  ASSERT_EQ(proxy.downloads().size(), 1u);
  // The download's absolute target names the space's host under the service's domain and the /xz/
  // path.
  EXPECT_EQ(proxy.downloads()[0].target().rfind("http://demo." + service->domain() + "/xz/", 0), 0u)
      << proxy.downloads()[0].target();
}

TEST_F(CliTransferTest, RetriesAreBoundedAndTheLastFailureIsReported) {
  Proxy proxy(service->port());
  // Every download through this proxy answers 503, since the count defaults to INT_MAX.
  proxy.break_downloads(Proxy::Break::fail);
  for (const int retries : {0, 1}) {
    SCOPED_TRACE(retries);
    // The proxy is shared by both rounds, so each round counts only its own downloads.
    const std::size_t before = proxy.downloads().size();
    TempDir out;
    auto r = owner({"--json", "--proxy", proxy.address(), "--retries", std::to_string(retries), "get", documents,
                    "说明.txt", "-o", out.str()});
    EXPECT_EQ(r.exit_code, 3) << r.err;
    // retries + 1 attempts: 1 with --retries 0 and 2 with --retries 1.
    EXPECT_EQ(proxy.downloads().size() - before, static_cast<std::size_t>(retries + 1));
    const Json doc = json_of(r);
    EXPECT_EQ(doc["error"]["code"], "network");
    // The reason comes from the last attempt and is shown both in the JSON and on standard error.
    EXPECT_EQ(doc["result"]["files"][0]["reason"], "HTTP 503");
    EXPECT_NE(r.err.find("HTTP 503"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out.path() / "说明.txt"));
  }
}

TEST_F(CliTransferTest, ProgressLinesWhenStandardErrorIsNoTerminal) {
  upload("进度.bin", random_bytes(200000, 15));
  TempDir out;
  // The total may be ? with the percentage -, and files counts to 2 because two files are fetched.
  const std::regex overall(
      R"(Transferred: [0-9.]+ (B|KiB|MiB) / ([0-9.]+ (B|KiB|MiB)|\?), ([0-9]+|-)%, [0-9.]+ (B|KiB|MiB)/s, ETA [-0-9hms]+, files [0-9]+/2)");
  const std::regex file(R"( \* (进度\.bin|说明\.txt): ([0-9]+|-)% of ([0-9.]+ (B|KiB|MiB)|\?), [0-9.]+ (B|KiB|MiB)/s, ETA [-0-9hms]+)");
  const std::regex summary(R"(Done: [0-9.]+ KiB in [0-9.]+s, [0-9.]+ (B|KiB|MiB|GiB)/s; files: 2 done, 0 skipped, 0 failed)");
  // 1ms lets progress lines appear during the run; 0 turns them off, so only the summary remains.
  for (const char* stats : {"1ms", "0"}) {
    SCOPED_TRACE(stats);
    auto r = owner({"--stats", stats, "get", documents, "进度.bin", "说明.txt", "-o", out.str()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> lines;
    // A final newline ends the loop without an empty last piece, so back() is the summary line.
    for (std::size_t at = 0; at < r.err.size();) {
      const std::size_t end = r.err.find('\n', at);
      lines.push_back(r.err.substr(at, end - at));
      at = end == std::string::npos ? r.err.size() : end + 1;
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::regex_match(lines.back(), summary)) << lines.back();
    lines.pop_back();
    for (const std::string& line : lines) {
      if (line.rfind("Transferred:", 0) == 0) {
        EXPECT_TRUE(std::regex_match(line, overall)) << line;
      } else {
        EXPECT_TRUE(std::regex_match(line, file)) << line;
      }
    }
    if (std::string(stats) == "0") {
      EXPECT_TRUE(lines.empty()) << r.err;
    }
    // Standard output: one line per file, nothing of the progress.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
    EXPECT_EQ(r.out.find("Transferred"), std::string::npos);
  }
}

// 1024 is the first value shown in KiB, with three decimals. percent_of gives 100 for a zero
// total, -1 for a negative (unknown) total, and caps at 100 when done exceeds total.
TEST(ProgressFormat, Figures) {
  EXPECT_EQ(cli::format_bytes(0), "0 B");
  EXPECT_EQ(cli::format_bytes(1023), "1023 B");
  EXPECT_EQ(cli::format_bytes(1024), "1.000 KiB");
  EXPECT_EQ(cli::format_bytes(1536), "1.500 KiB");
  EXPECT_EQ(cli::format_bytes(5.0 * 1024 * 1024), "5.000 MiB");
  EXPECT_EQ(cli::format_bytes(3.0 * 1024 * 1024 * 1024), "3.000 GiB");
  EXPECT_EQ(cli::format_speed(2048), "2.000 KiB/s");
  EXPECT_EQ(cli::format_duration(-1), "-");
  EXPECT_EQ(cli::format_duration(0), "0s");
  EXPECT_EQ(cli::format_duration(45), "45s");
  EXPECT_EQ(cli::format_duration(125), "2m5s");
  EXPECT_EQ(cli::format_duration(3723), "1h2m3s");
  EXPECT_EQ(cli::format_duration(3600), "1h0m0s");
  EXPECT_EQ(cli::percent_of(1, 3), 33);
  EXPECT_EQ(cli::percent_of(0, 0), 100);
  EXPECT_EQ(cli::percent_of(5, -1), -1);
  EXPECT_EQ(cli::percent_of(7, 5), 100);
}

TEST(ProgressFormat, Lines) {
  cli::ProgressTotals t;
  t.done = 1024 * 1024;
  t.total = 4 * 1024 * 1024;
  t.speed = 512 * 1024;
  t.files_finished = 1;
  t.files = 3;
  // 25% is 1 MiB of 4 MiB, and ETA 6s is the 3 MiB left at 512 KiB/s, 3072/512.
  EXPECT_EQ(cli::overall_line(t), "Transferred: 1.000 MiB / 4.000 MiB, 25%, 512.000 KiB/s, ETA 6s, files 1/3");
  t.total = -1;
  // An unknown total turns the total, the percentage and the ETA into ?, - and -.
  EXPECT_EQ(cli::overall_line(t), "Transferred: 1.000 MiB / ?, -%, 512.000 KiB/s, ETA -, files 1/3");
  // 512 of 2048 bytes is 25%; a speed of 0 with a time of -1 prints 0 B/s and ETA -.
  EXPECT_EQ(cli::file_line("报告.doc", 512, 2048, 0, -1), " * 报告.doc: 25% of 2.000 KiB, 0 B/s, ETA -");
  cli::ProgressSummary s;
  s.bytes = 4 * 1024 * 1024;
  s.seconds = 3.2;
  s.done = 2;
  s.skipped = 1;
  // 4 MiB in 3.2 s is 1.25 MiB/s; failed stays at its default of 0.
  EXPECT_EQ(cli::summary_line(s), "Done: 4.000 MiB in 3.2s, 1.250 MiB/s; files: 2 done, 1 skipped, 0 failed");
}

TEST(ProgressFormat, PlainLinesAndTheSummaryGoToTheStreamGiven) {
  std::ostringstream out;
  {
    cli::Progress progress(out, {.terminal = false, .interval = std::chrono::milliseconds(0), .enabled = true});
    progress.expect(1, "a.bin", 100);
    // not_run(true) adds the skipped file that the summary counts.
    progress.not_run(true);
    core::TaskInfo t;
    t.id = 1;
    t.state = core::TaskState::done;
    t.done = t.total = 100;
    progress.update(t);
    // The notes come before the summary, and the two newlines show that the update added no
    // progress line of its own.
    progress.finish({"a note"});
  }
  const std::string text = out.str();
  EXPECT_EQ(text.rfind("a note\nDone: 100 B in ", 0), 0u) << text;
  EXPECT_TRUE(text.ends_with("; files: 1 done, 1 skipped, 0 failed\n")) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
}

}  // namespace
}  // namespace corvane::test
