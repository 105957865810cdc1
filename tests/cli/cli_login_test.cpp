/*
 * Runs the built corvane-cli as a child process against a scripted space server and checks login:
 * the first line printed, the exit status, usage errors, a captcha answered on standard input, the
 * JSON document, and how a non-ASCII password is posted. Every run goes through the fixture's cli
 * helper. It puts the binary, --domain and the server's domain before the test's arguments. It
 * also clears the CLI's variables and points configuration and state at fresh temporary folders.
 * Tests that need other server behaviour call set_behaviour first and afterwards read the bodies
 * the server recorded.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/process.h"
#include "tests/support/scripted_space.h"
#include "tests/support/temp_dir.h"

namespace corvane {
namespace {

class CliLoginTest : public ::testing::Test {
 protected:
  // The input is the child's whole standard input, so the empty default means end of input at the
  // first read, which the captcha test uses to cancel.
  test::ProcessResult cli(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {CORVANE_CLI_PATH, "--domain", server.domain()});
    // No saved proxy, domain or settings from the environment or a configuration file may
    // leak into the run.
    return test::run_process(args, input,
                             {"http_proxy=http://127.0.0.1:9", "CORVANE_DOMAIN=", "CORVANE_PASSWORD=",
                              "CORVANE_PASSWORD_FILE=", "CORVANE_VISITOR=", "CORVANE_JSON=",
                              "CORVANE_PROXY=", "CORVANE_CONFIG=", "XDG_CONFIG_HOME=" + config.str(),
                              "CORVANE_NO_SESSION=", "XDG_STATE_HOME=" + state.str()});
  }
  // One server serves every run in a test, so behaviour set once holds for later runs and posts()
  // gathers the bodies of all of them.
  test::ScriptedSpaceServer server;
  test::TempDir config;
  test::TempDir state;  // where the runs keep their sessions
};

TEST_F(CliLoginTest, ResultTextAndExitStatus) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* out;  // first line of standard output
    int exit_code;
  };
  // A refusal, the empty password included, exits 1, while the malformed command lines of
  // UsageErrors exit 2.
  const Case cases[] = {
      {"owner", {"--account", "demo", "--password", "pw", "login"}, "登录成功", 0},
      {"visitor", {"--account", "demo", "--visitor", "login"}, "游客身份", 0},
      {"wrong password", {"--account", "demo", "--password", "x", "login"}, "密码输入不正确", 1},
      {"no such space", {"--account", "ghost", "--password", "pw", "login"}, "账号不存在", 1},
      {"empty password", {"--account", "demo", "--password", "", "login"}, "密码不能空", 1},
  };
  for (const Case& c : cases) {
    // The assertions are shared by the loop, so the case name is what tells a failure's case.
    SCOPED_TRACE(c.name);
    auto r = cli(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    // Standard output must be exactly that one line, so any further line fails the case.
    EXPECT_EQ(r.out, std::string(c.out) + "\n");
  }
}

TEST_F(CliLoginTest, UsageErrors) {
  // Each of these must be a usage error with status 2, whatever it prints.
  for (auto args : std::vector<std::vector<std::string>>{
           {"login"},                                    // no account
           {"--account", "demo", "--bogus", "login"},    // unknown option
           {"--account"},                                // missing value
           {"--account", "demo", "--password", "pw", "frobnicate"},
           {"--account", "demo", "--password", "pw", "login", "extra"},
       }) {
    auto r = cli(args);
    EXPECT_EQ(r.exit_code, 2) << r.err;
  }
  // Help needs no account and still exits 0.
  auto help = cli({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("login"), std::string::npos);
}

TEST_F(CliLoginTest, CaptchaIsAnsweredFromStandardInput) {
  test::SpaceBehaviour b;
  b.captcha = true;
  b.captcha_code = "abcd";
  server.set_behaviour(b);

  // A wrong length is refused before anything is posted; then a wrong code, then the
  // right one.
  auto r = cli({"--account", "demo", "--password", "pw", "login"}, "abc\nzzzz\nabcd\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "登录成功\n");
  // The captcha image's name, with this prefix, is reported on standard error.
  EXPECT_NE(r.err.find("corvane-captcha-"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("验证码不准确"), std::string::npos) << r.err;
  auto posts = server.posts();
  // "abc" is refused for its length and never posted, so only zzzz and abcd follow the first post,
  // three in all.
  ASSERT_EQ(posts.size(), 3u);
  EXPECT_EQ(posts[1].body, "Yz0=gly_dl&Yz1=pw&Yz2=zzzz&Yz3=&Yz4=");
  EXPECT_EQ(posts[2].body, "Yz0=gly_dl&Yz1=pw&Yz2=abcd&Yz3=&Yz4=");

  // End of input cancels.
  auto cancelled = cli({"--account", "demo", "--password", "pw", "login"});
  // The server still asks for a captcha, and with no input the first prompt meets end of input, so
  // the run gives up with status 1.
  EXPECT_EQ(cancelled.exit_code, 1);
  EXPECT_EQ(cancelled.out, "放弃登录\n");
}

TEST_F(CliLoginTest, JsonDocument) {
  auto r = cli({"--json", "--account", "demo", "--password", "pw", "login"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // This parses the whole of standard output, so it must be one JSON document with nothing before
  // or after it.
  auto doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["ok"], true);
  EXPECT_EQ(doc["result"]["message"], "登录成功");
  EXPECT_EQ(doc["result"]["account"], "demo");
  EXPECT_EQ(doc["result"]["visitor"], false);
  // A refusal is the service's word as the error, on one line.
  auto refused = cli({"--json", "--account", "demo", "--password", "x", "login"});
  EXPECT_EQ(refused.exit_code, 1);
  // The first newline being the last character means one line: for an output of 40 bytes, find
  // returns 39.
  EXPECT_EQ(refused.out.find('\n'), refused.out.size() - 1) << refused.out;
  auto error = nlohmann::json::parse(refused.out);
  EXPECT_EQ(error["ok"], false);
  EXPECT_EQ(error["error"]["code"], "refused");
  EXPECT_EQ(error["error"]["message"], "密码输入不正确");
  EXPECT_EQ(error["error"]["exit"], 1);
}

TEST_F(CliLoginTest, ChinesePasswordTravelsAsGbk) {
  test::SpaceBehaviour b;
  // The server accepts only these two bytes as the password.
  b.password = std::string("\xC3\xDC", 2);  // 密
  server.set_behaviour(b);
  auto r = cli({"--account", "demo", "--password", "密", "login"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  auto posts = server.posts();
  ASSERT_FALSE(posts.empty());
  // The password's two bytes appear as they are in the body, not percent-encoded.
  EXPECT_EQ(posts.back().body, "Yz0=gly_dl&Yz1=\xC3\xDC&Yz2=&Yz3=&Yz4=");
}

}  // namespace
}  // namespace corvane
