// corvane-cli keeps its session between runs: a command after a login goes on in that
// session without logging in again, a session the service no longer accepts is renewed
// by a new login, a failed login leaves none behind, logout forgets it, and owner and
// visitor sessions are kept apart. The service side shows a login in two ways: a wrong
// password is refused only when a login is tried, and every login adds one session to
// the visitors online.
#include <sqlite3.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/cli/cli_service_fixture.h"
#include "tests/support/file_mode.h"

namespace corvane::test {
namespace {

class CliKeptSessionTest : public CliServiceTest {
 protected:
  std::filesystem::path folder() const { return state.path() / "corvane"; }
  // The file of the demo space's session in the mode.
  std::filesystem::path session_path(bool visitor) const {
    std::string domain;
    for (const char c : service->domain()) domain += c == ':' ? std::string("%3A") : std::string(1, c);
    return folder() / ("demo@" + domain + (visitor ? ".visitor" : ".owner") + ".session");
  }
  // The owner's command with a password the service refuses: it works only when no
  // login is tried.
  ProcessResult owner_without_login(const std::vector<std::string>& args, const std::string& input = "") const {
    std::vector<std::string> full = {"--account", "demo", "--password", "wrong"};
    full.insert(full.end(), args.begin(), args.end());
    return cli(full, input);
  }
  // The session cookie the kept file holds; "" when there is no file or cookie.
  std::string kept_cookie(bool visitor = false) const {
    const auto path = session_path(visitor);
    if (!std::filesystem::exists(path)) return {};
    const Json doc = Json::parse(read_file(path), nullptr, false);
    if (doc.is_discarded()) return {};
    for (const auto& line : doc["cookies"]) {
      const std::string l = line.get<std::string>();
      if (l.find("\tASP.NET_SessionId\t") != std::string::npos) return l.substr(l.rfind('\t') + 1);
    }
    return {};
  }
  // The visitors online, as the owner's status line tells them (-1 when it does not).
  int online() const {
    auto r = owner({"status"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string label = "在线:";
    const std::size_t at = r.out.find(label);
    if (at == std::string::npos) return -1;
    return std::atoi(r.out.c_str() + at + label.size());
  }
  // Removes every session row of the service's database, as sessions that expired.
  void expire_sessions_on_service() const {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((data.path() / "corvane.db").c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 10000);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, "DELETE FROM sessions", nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  }
};

TEST_F(CliKeptSessionTest, CommandsAfterTheFirstGoOnInItsSession) {
  auto first = owner({"dirs"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  const std::string cookie = kept_cookie();
  ASSERT_FALSE(cookie.empty());

  // No login is tried: the wrong password never reaches the service, and an owner's
  // change works.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"dirs"}, {"mkdir", "kept"}, {"--json", "downloads"}, {"status"}}) {
    SCOPED_TRACE(args.front());
    auto r = owner_without_login(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
  }
  EXPECT_FALSE(directory("kept").empty());
  EXPECT_EQ(kept_cookie(), cookie);
  // One session for all of them.
  EXPECT_EQ(online(), 1);

  // Runs that keep nothing log in each time: one more visitor online each, and the
  // kept session is neither replaced nor used.
  std::vector<std::string> no_session_env = environment();
  for (auto& e : no_session_env)
    if (e.rfind("CORVANE_NO_SESSION=", 0) == 0) e = "CORVANE_NO_SESSION=1";
  auto by_option = cli(as_owner({"--no-session", "dirs"}));
  EXPECT_EQ(by_option.exit_code, 0) << by_option.err;
  auto by_environment = run_process(command(as_owner({"dirs"})), "", no_session_env);
  EXPECT_EQ(by_environment.exit_code, 0) << by_environment.err;
  EXPECT_EQ(kept_cookie(), cookie);
  EXPECT_EQ(online(), 3);
  auto refused = run_process(command({"--account", "demo", "--password", "wrong", "dirs"}), "", no_session_env);
  EXPECT_EQ(refused.exit_code, 1) << refused.err;
  EXPECT_NE(refused.err.find("密码输入不正确"), std::string::npos) << refused.err;
  EXPECT_EQ(kept_cookie(), cookie);
}

TEST_F(CliKeptSessionTest, KeptFileIsForItsOwnerOnly) {
  // A folder someone made open to others is closed before a session goes in.
  std::filesystem::create_directories(folder());
  std::filesystem::permissions(folder(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                             std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                             std::filesystem::perms::others_exec);
  auto r = owner({"login"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(mode_of(folder()), 0700u);
  EXPECT_EQ(mode_of(session_path(false)), 0600u);
  // Nothing but the session file: the file was written beside and renamed into place.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder())) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{session_path(false).filename()});

  // Replaced by the next login: still private, with the new session's cookie.
  const std::string before = kept_cookie();
  ASSERT_EQ(owner({"login"}).exit_code, 0);
  EXPECT_EQ(mode_of(session_path(false)), 0600u);
  EXPECT_NE(kept_cookie(), before);
}

TEST_F(CliKeptSessionTest, LogoutForgetsTheSession) {
  ASSERT_EQ(owner({"login"}).exit_code, 0);
  ASSERT_TRUE(std::filesystem::exists(session_path(false)));

  auto out = owner({"logout"});
  EXPECT_EQ(out.exit_code, 0) << out.err;
  EXPECT_EQ(out.out, "云用户注销成功\n");
  EXPECT_FALSE(std::filesystem::exists(session_path(false)));

  // Logged out twice is still logged out.
  auto again = owner({"--json", "logout"});
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(result_of(again)["session_removed"], false) << again.out;

  // The next command logs in: the wrong password is refused now.
  auto refused = owner_without_login({"dirs"});
  EXPECT_EQ(refused.exit_code, 1) << refused.err;
  EXPECT_NE(refused.err.find("密码输入不正确"), std::string::npos) << refused.err;
  EXPECT_FALSE(std::filesystem::exists(session_path(false)));
}

TEST_F(CliKeptSessionTest, SessionTheServiceNoLongerAcceptsIsRenewed) {
  struct Case {
    const char* name;
    std::function<void()> make_stale;
  };
  const Case cases[] = {
      {"sessions expired on the service", [&] { expire_sessions_on_service(); }},
      {"a cookie the service never gave",
       [&] {
         const std::string path = session_path(false).string();
         std::string text = read_file(path);
         const std::string cookie = kept_cookie();
         text.replace(text.find(cookie), cookie.size(), std::string(cookie.size(), 'x'));
         write_file(path, text);
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(owner({"login"}).exit_code, 0);
    c.make_stale();
    const std::string stale = kept_cookie();
    // An owner's change, which the stale session would be refused: the command logs in
    // once more and does its work.
    const std::string name = "renewed" + std::to_string(++n);
    auto r = owner({"mkdir", name});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(directory(name).empty());
    EXPECT_NE(kept_cookie(), stale);
    EXPECT_FALSE(kept_cookie().empty());
    // And the renewed session is kept: no login after it.
    EXPECT_EQ(owner_without_login({"mkdir", name + "b"}).exit_code, 0);
  }
}

// A service that does not answer says nothing about the session: it stays kept for when
// the service is back.
TEST_F(CliKeptSessionTest, ServiceThatDoesNotAnswerLeavesTheSessionKept) {
  ASSERT_EQ(owner({"login"}).exit_code, 0);
  const std::string cookie = kept_cookie();
  service->stop();
  auto r = owner({"dirs"});
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_EQ(kept_cookie(), cookie);
}

// A visitor's session the service no longer knows needs no login: the service hands out
// a new cookie, and the kept file must take it, or every later run would come as a new
// visitor again.
TEST_F(CliKeptSessionTest, VisitorSessionTakesTheServicesNewCookie) {
  const std::string documents = directory("文档");
  ASSERT_EQ(visitor({"ls", documents}).exit_code, 0);
  const int before = online();
  const std::string path = session_path(true).string();
  const std::string cookie = kept_cookie(true);
  ASSERT_FALSE(cookie.empty());
  std::string text = read_file(path);
  text.replace(text.find(cookie), cookie.size(), std::string(cookie.size(), 'x'));
  write_file(path, text);

  for (int i = 0; i < 3; ++i) {
    auto r = visitor({"ls", documents});
    EXPECT_EQ(r.exit_code, 0) << r.err;
  }
  EXPECT_NE(kept_cookie(true), std::string(cookie.size(), 'x'));
  EXPECT_FALSE(kept_cookie(true).empty());
  EXPECT_EQ(mode_of(session_path(true)), 0600u);
  EXPECT_EQ(online(), before + 1);
}

TEST_F(CliKeptSessionTest, FailedLoginLeavesNoSessionAndTheNextRightOneWorks) {
  ASSERT_EQ(owner({"login"}).exit_code, 0);
  ASSERT_TRUE(std::filesystem::exists(session_path(false)));

  auto wrong = cli({"--account", "demo", "--password", "nope", "login"});
  EXPECT_EQ(wrong.exit_code, 1) << wrong.err;
  EXPECT_EQ(wrong.out, "密码输入不正确\n");
  EXPECT_FALSE(std::filesystem::exists(session_path(false)));

  // The service wants a captcha after the wrong password; the right login answers it once.
  Keyboard keyboard;
  auto right = cli(as_owner({"login"}), keyboard);
  EXPECT_EQ(right.exit_code, 0) << right.err;
  EXPECT_EQ(keyboard.captchas(), 1);
  EXPECT_TRUE(std::filesystem::exists(session_path(false)));

  // The commands after it ask for no captcha (a plain run has nobody to answer one).
  auto later = owner({"dirs"});
  EXPECT_EQ(later.exit_code, 0) << later.err;
  EXPECT_EQ(later.err.find("captcha"), std::string::npos) << later.err;

  // A cancelled captcha is a failed login too.
  ASSERT_EQ(cli({"--account", "demo", "--password", "nope", "login"}).exit_code, 1);
  Keyboard cancel;
  cancel.cancel_captcha = true;
  EXPECT_EQ(cli(as_owner({"login"}), cancel).exit_code, 1);
  EXPECT_FALSE(std::filesystem::exists(session_path(false)));
}

TEST_F(CliKeptSessionTest, OwnerAndVisitorSessionsAreKeptApart) {
  ASSERT_EQ(owner({"login"}).exit_code, 0);
  auto dirs = visitor({"dirs"});
  ASSERT_EQ(dirs.exit_code, 0) << dirs.err;
  ASSERT_TRUE(std::filesystem::exists(session_path(false)));
  ASSERT_TRUE(std::filesystem::exists(session_path(true)));
  EXPECT_NE(kept_cookie(false), kept_cookie(true));

  // The visitor's session never carries the owner's rights.
  auto refused = visitor({"mkdir", "byvisitor"});
  EXPECT_EQ(refused.exit_code, 1) << refused.err;
  EXPECT_TRUE(directory("byvisitor").empty());

  // A visitor who opened a protected directory finds it open in the next run.
  const std::string secret = directory("私密");
  ASSERT_FALSE(secret.empty());
  auto opened = visitor({"ls", secret}, "1234\n");
  ASSERT_EQ(opened.exit_code, 0) << opened.err;
  auto again = visitor({"ls", secret});
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(again.err.find("access password"), std::string::npos) << again.err;

  // Each logout ends its own session only.
  ASSERT_EQ(visitor({"logout"}).exit_code, 0);
  EXPECT_FALSE(std::filesystem::exists(session_path(true)));
  EXPECT_TRUE(std::filesystem::exists(session_path(false)));
  EXPECT_EQ(owner_without_login({"mkdir", "stillowner"}).exit_code, 0);
}

TEST_F(CliKeptSessionTest, ShellAndBackEndTakeUpTheKeptSession) {
  ASSERT_EQ(owner({"login"}).exit_code, 0);
  auto shell = owner_without_login({"shell"}, "dirs\nquit\n");
  EXPECT_EQ(shell.exit_code, 0) << shell.err;
  EXPECT_NE(shell.out.find("文档"), std::string::npos) << shell.out;

  // The back end asks for the owner's password again: a kept session brings none, so
  // the command reads it as a login would (and answers the back end's captcha).
  Keyboard keyboard;
  auto deleted = cli(as_owner({"--json", "deleted"}), keyboard);
  EXPECT_EQ(deleted.exit_code, 0) << deleted.err;
  EXPECT_TRUE(result_of(deleted).is_array()) << deleted.out;
}

}  // namespace
}  // namespace corvane::test
