// corvane-cli's command line against the local service: options before or after the
// command and as --name=value, the environment and the configuration file and which of
// them wins, help and version, usage errors, and where the password comes from.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/cli/cli_service_fixture.h"

namespace corvane::test {
namespace {

// Builds on CliServiceTest's helpers (environment, command, cli, owner, and the config and secrets
// folders) and adds runs with chosen variables, a configuration file writer and private password
// files.
class CliOptionsTest : public CliServiceTest {
 protected:
  // The fixture's environment with the given variables set (each "NAME=value" replaces
  // the fixture's own NAME, which a child would otherwise find first).
  std::vector<std::string> environment_with(const std::vector<std::string>& extra) const {
    std::vector<std::string> env;
    for (const auto& e : environment()) {
      // The name keeps its "=", so "CORVANE_PASSWORD=" does not match "CORVANE_PASSWORD_FILE=x":
      // with extra "CORVANE_PASSWORD=demo", the fixture's CORVANE_PASSWORD entry is dropped and
      // its CORVANE_PASSWORD_FILE entry kept.
      const std::string name = e.substr(0, e.find('=') + 1);
      bool replaced = false;
      for (const auto& x : extra) replaced = replaced || x.rfind(name, 0) == 0;
      if (!replaced) env.push_back(e);
    }
    // The extras go after the fixture entries that survive, so every name appears at most once
    // unless an extra repeats one.
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }
  ProcessResult run(const std::vector<std::string>& args, const std::vector<std::string>& env,
                    const std::string& input = "") const {
    // Unlike cli, this lets a test set variables, which replace the fixture's own.
    return run_process(command(args), input, environment_with(env));
  }
  // The configuration file the runs find in their XDG_CONFIG_HOME.
  void write_config(const std::string& name, const std::string& text) const {
    // Tests wipe the corvane folder between cases, so it is created again before each write.
    std::filesystem::create_directories(config.path() / "corvane");
    write_file(config.path() / "corvane" / name, text);
  }
  // A private file holding text.
  std::string secret_file(const std::string& name, const std::string& text,
                          std::filesystem::perms perms = std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::owner_write) const {
    const auto path = secrets.path() / name;
    write_file(path, text);
    // The default mode is owner read and write only; a looser mode passed here makes the CLI warn
    // in PasswordSources.
    std::filesystem::permissions(path, perms);
    return path.string();
  }
  // Counts newline characters, so "a\nb" gives 1 and a one-line message ending in "\n" gives 1.
  static std::size_t lines(const std::string& text) {
    std::size_t n = 0;
    for (const char c : text) n += c == '\n';
    return n;
  }
};

TEST_F(CliOptionsTest, GlobalOptionsAnywhereAndWithEquals) {
  const std::string pw = password_file().string();
  // The owner's output is the reference, so each reordered command line below must print the very
  // same bytes.
  const std::string expected = owner({"dirs"}).out;
  ASSERT_NE(expected, "");
  const std::vector<std::vector<std::string>> cases = {
      {"dirs", "--account", "demo", "--password-file", pw},
      {"--account", "demo", "dirs", "--password-file", pw},
      {"--account=demo", "--password-file=" + pw, "dirs"},
      {"dirs", "--account=demo", "--password-file=" + pw},
  };
  for (const auto& args : cases) {
    // Every case has at least two words, so args[1] is always there.
    SCOPED_TRACE(args[0] + " " + args[1]);
    auto r = cli(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, expected);
    // A password file brings no warning, so standard error stays empty.
    EXPECT_EQ(r.err, "");
  }
  // --json after the command, and a command's own option before its arguments.
  auto listing = owner({"ls", "1", "--json"});
  ASSERT_EQ(listing.exit_code, 0) << listing.err;
  EXPECT_TRUE(result_of(listing).is_array());
  // After mkdir, --password is the new directory's; before it, the owner's.
  auto made = owner({"mkdir", "--password=k1", "带锁"});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  // --password written after mkdir protects the new directory; the login still uses the owner's
  // credentials, since the command succeeds.
  EXPECT_EQ(row_named(rows(""), "带锁")["protected"], true);
  // A word after the command that names another command is the first command's argument.
  auto named = owner({"rm", "1", "status"});
  // Status 4 means not found: "status" was taken as a file name in directory 1, not as a second
  // command.
  EXPECT_EQ(named.exit_code, 4) << named.err;
  EXPECT_NE(named.err.find("no file status in 1"), std::string::npos) << named.err;
}

TEST_F(CliOptionsTest, CommandLineBeatsEnvironmentBeatsConfigurationFile) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // before "--json --visitor login"
    std::vector<std::string> env;
    const char* config;  // cli.toml; nullptr: none
    const char* account;  // the account the run logged into; nullptr: none (usage error)
  };
  // ghost has no space on the service, so a run that picks it is refused with status 1; demo logs
  // in with 0.
  const Case cases[] = {
      {"defaults: no account", {}, {}, nullptr, nullptr},
      {"configuration file", {}, {}, "account = \"demo\"\n", "demo"},
      {"environment over file", {}, {"CORVANE_ACCOUNT=demo"}, "account = \"ghost\"\n", "demo"},
      {"command line over both", {"--account", "demo"}, {"CORVANE_ACCOUNT=ghost"},
       "account = \"ghost\"\n", "demo"},
      {"command line over environment", {"--account=ghost"}, {"CORVANE_ACCOUNT=demo"}, nullptr,
       "ghost"},
      {"empty variable counts as unset", {}, {"CORVANE_ACCOUNT="}, "account = \"demo\"\n", "demo"},
      {"command line's domain over the environment's", {},
       {"CORVANE_DOMAIN=corvane.localhost:1", "CORVANE_MAIN_HOST=corvane.localhost:1"}, "account = \"demo\"\n",
       "demo"},
      {"file's other keys and comments", {}, {},
       "# a comment\ndomain = \"corvane.localhost:1\"\naccount = \"demo\"\n", "demo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Wiping first stops a previous case's file from deciding this one.
    std::filesystem::remove_all(config.path() / "corvane");
    if (c.config) write_config("cli.toml", c.config);
    std::vector<std::string> args = c.args;
    // --visitor needs no password, and --json puts the account that was used into the result.
    args.insert(args.end(), {"--json", "--visitor", "login"});
    auto r = run(args, c.env);
    // With no account from any source the run is a usage error, so there is no document to
    // inspect.
    if (!c.account) {
      EXPECT_EQ(r.exit_code, 2) << r.err;
      continue;
    }
    // The command line's --domain wins over the file's, which names a closed port.
    EXPECT_EQ(r.exit_code, std::string(c.account) == "demo" ? 0 : 1) << r.err;
    const Json doc = json_of(r);
    if (r.exit_code == 0) {
      EXPECT_EQ(doc["result"]["account"], c.account);
    } else {
      EXPECT_EQ(doc["error"]["code"], "refused") << doc;
    }
  }
  std::filesystem::remove_all(config.path() / "corvane");
}

TEST_F(CliOptionsTest, ConfigurationFileForms) {
  struct Case {
    const char* name;
    const char* file;  // in the configuration folder
    std::string text;
    std::vector<std::string> args;  // before "dirs"
    int exit_code;
    const char* err;  // a part of standard error; "" for none at all
  };
  const std::string pw = password_file().string();
  // The TOML form spells the key password-file and the INI form password_file, and both are
  // accepted. An unknown key and a password key only warn, and the latter needs --visitor to log
  // in. A bad value exits 2 and names the matching option.
  const Case cases[] = {
      {"toml", "cli.toml", "account = \"demo\"\npassword-file = \"" + pw + "\"\n", {}, 0, ""},
      {"ini", "cli.ini", "; a comment\naccount=demo\npassword_file=" + pw + "\n", {}, 0, ""},
      {"visitor flag", "cli.toml", "account = \"demo\"\nvisitor = true\n", {}, 0, ""},
      {"transfers", "cli.toml", "account = \"demo\"\nvisitor = true\ntransfers = 3\n", {}, 0, ""},
      {"unknown key warns", "cli.toml", "account = \"demo\"\nvisitor = true\ncolour = 1\n", {}, 0,
       "colour is no setting"},
      {"password is not read from it", "cli.toml", "account = \"demo\"\npassword = \"demo\"\n",
       {"--visitor"}, 0, "use password-file"},
      {"bad transfers", "cli.toml", "account = \"demo\"\ntransfers = many\n", {}, 2, "--transfers"},
      {"bad flag", "cli.toml", "account = \"demo\"\nvisitor = maybe\n", {}, 2, "--visitor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(config.path() / "corvane");
    // Only this case's file is in the folder, so the TOML and INI cases never meet.
    write_config(c.file, c.text);
    std::vector<std::string> args = c.args;
    args.push_back("dirs");
    auto r = run(args, {});
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    // An empty text means standard error must be wholly empty, not just free of one phrase.
    if (std::string(c.err).empty())
      EXPECT_EQ(r.err, "");
    else
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  std::filesystem::remove_all(config.path() / "corvane");

  // --config names the file; one that is not there is a local failure.
  const std::string named = secret_file("named.toml", "account = \"demo\"\nvisitor = true\n");
  // The named file lies outside the configuration folder, so it is found only through --config.
  auto r = cli({"--config", named, "dirs"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  auto missing = cli({"--config", (secrets.path() / "none.toml").string(), "dirs"});
  // Status 5 is the local failure, and nothing reaches standard output.
  EXPECT_EQ(missing.exit_code, 5) << missing.err;
  EXPECT_EQ(missing.out, "");
}

TEST_F(CliOptionsTest, HelpAndVersion) {
  auto version = cli({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  // rfind at 0 checks a prefix: the output must start with "corvane-cli ".
  EXPECT_EQ(version.out.rfind("corvane-cli ", 0), 0u) << version.out;
  EXPECT_EQ(lines(version.out), 1u);

  // Help asked for as "help NAME" and as "NAME --help" must be the same bytes, and each names the
  // command in its usage line and lists status 2.
  for (const char* name : {"login", "ls", "get", "put", "mkdir", "register", "shell"}) {
    SCOPED_TRACE(name);
    auto by_help = cli({"help", name});
    auto by_option = cli({name, "--help"});
    EXPECT_EQ(by_help.exit_code, 0) << by_help.err;
    EXPECT_EQ(by_option.exit_code, 0) << by_option.err;
    EXPECT_EQ(by_help.out, by_option.out);
    EXPECT_NE(by_help.out.find(std::string("usage: corvane-cli [options] ") + name), std::string::npos)
        << by_help.out;
    EXPECT_NE(by_help.out.find("2 usage error"), std::string::npos);
  }
  EXPECT_NE(cli({"get", "--help"}).out.find("-o DIR"), std::string::npos);
  // The general help lists shell on its own indented line.
  EXPECT_NE(cli({"help"}).out.find("\n  shell "), std::string::npos);
  // Help never logs in, whatever else the line holds.
  EXPECT_EQ(cli({"--account", "ghost", "dirs", "--help"}).exit_code, 0);
  // An unknown help topic is a usage error with nothing on standard output.
  auto none = cli({"help", "frobnicate"});
  EXPECT_EQ(none.exit_code, 2);
  EXPECT_EQ(none.out, "");
}

TEST_F(CliOptionsTest, UsageErrorsAreOneLineWithAHint) {
  // Each must fail as a usage error with status 2, nothing on standard output, and one line on
  // standard error pointing to --help. The cases are unknown commands and options, missing or bad
  // values, --transfers values of 0 and 17, two password sources together, and a command without
  // its argument.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"dirs", "--bogus"},
      {"--bogus", "dirs"},
      {"ls", "1", "--json=maybe"},
      {"get", "1", "a.txt", "-o"},
      {"dirs", "--account"},
      {"--transfers", "0", "dirs"},
      {"--transfers=17", "dirs"},
      {"--password", "x", "--password-file", "f", "dirs"},
      {"--password-stdin", "--password-file", "f", "dirs"},
      {"--visitor", "--password-stdin", "--account", "demo", "shell"},
      {"ls"},
  };
  for (const auto& args : cases) {
    std::string trace;
    for (const auto& a : args) trace += a + " ";
    SCOPED_TRACE(trace);
    auto r = cli(args);
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_EQ(r.out, "");
    // One newline in all, so the message is a single line.
    EXPECT_EQ(lines(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
  }
}

TEST_F(CliOptionsTest, PasswordSources) {
  // With --password-stdin the lines after the password drive the shell.
  auto shell = run({"--account", "demo", "--password-stdin", "shell"}, {}, "demo\nstatus\nquit\n");
  EXPECT_EQ(shell.exit_code, 0) << shell.err;
  EXPECT_NE(shell.out.find("空间:1000M"), std::string::npos) << shell.out;

  // The group and others read bits are what make the file readable by other users and bring the
  // warning.
  const auto world_readable = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                              std::filesystem::perms::group_read | std::filesystem::perms::others_read;
  struct Case {
    const char* name;
    std::vector<std::string> args;  // before "login"
    std::vector<std::string> env;
    std::string input;
    int exit_code;
    const char* warning;  // a part of standard error; "" for none at all
  };
  // Only the first line of a password file counts, with its CR LF removed. A missing file exits 5
  // and a wrong password 1. CORVANE_PASSWORD wins over CORVANE_PASSWORD_FILE, and --password-file
  // wins over CORVANE_PASSWORD. With no source and no terminal the run exits 1.
  const Case cases[] = {
      {"private file", {"--password-file", secret_file("ok", "demo\n")}, {}, "", 0, ""},
      {"file without a line end", {"--password-file", secret_file("bare", "demo")}, {}, "", 0, ""},
      {"file with CR LF and more lines", {"--password-file", secret_file("crlf", "demo\r\nnext\n")}, {}, "",
       0, ""},
      {"file others can read", {"--password-file", secret_file("open", "demo\n", world_readable)}, {}, "", 0,
       "can be read by other users"},
      {"file with a wrong password", {"--password-file", secret_file("bad", "nope\n")}, {}, "", 1, ""},
      {"missing file", {"--password-file", (secrets.path() / "none").string()}, {}, "", 5,
       "cannot read the password file"},
      {"standard input", {"--password-stdin"}, {}, "demo\n", 0, ""},
      {"environment", {}, {"CORVANE_PASSWORD=demo"}, "", 0, ""},
      {"file named by the environment", {}, {"CORVANE_PASSWORD_FILE=" + secret_file("env", "demo\n")}, "", 0,
       ""},
      {"environment's password over its file", {},
       {"CORVANE_PASSWORD=demo", "CORVANE_PASSWORD_FILE=" + secret_file("envbad", "nope\n")}, "", 0, ""},
      {"command line's file over the environment",
       {"--password-file", secret_file("cmd", "demo\n")}, {"CORVANE_PASSWORD=nope"}, "", 0, ""},
      {"command line warns", {"--password", "demo"}, {}, "", 0, "can be seen by other users"},
      {"no source and no terminal", {}, {}, "", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--account", "demo"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("login");
    // After a wrong password the service asks for a captcha at every login.
    Keyboard keyboard;
    bool first = true;
    auto r = run_interactive(command(args), environment_with(c.env), [&](const std::string& out, const std::string& err) {
      Reply reply = keyboard(out, err);
      // The case's input goes before keyboard's first reply only, so the password on standard
      // input comes first.
      if (first) reply.text = c.input + reply.text;
      first = false;
      return reply;
    });
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    // Only a successful login prints the success line; refused and failed runs are judged by
    // status and warning.
    if (c.exit_code == 0) {
      EXPECT_EQ(r.out, "登录成功\n");
    }
    if (std::string(c.warning).empty()) {
      // With no warning expected, the word "warning" must not appear anywhere on standard error.
      EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    } else {
      EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
    }
  }
}

TEST_F(CliOptionsTest, RegisterWithoutThePasswordOnTheCommandLine) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    const char* account;
    const char* password;
  };
  const Case cases[] = {
      {"password file", {"--password-file", secret_file("new1", "first\n"), "register", "newone", "a@example.com"},
       {}, "newone", "first"},
      {"environment", {"register", "newtwo", "b@example.com"}, {"CORVANE_PASSWORD=second"}, "newtwo", "second"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Keyboard keyboard;
    auto r = run_interactive(command(c.args), environment_with(c.env),
                             [&](const std::string& out, const std::string& err) { return keyboard(out, err); });
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The password came from a file or the environment, so no command-line warning is given.
    EXPECT_EQ(r.err.find("can be seen"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find(c.password), std::string::npos) << r.out;
    // A login with that password confirms the space was created with it.
    auto login = run({"--account", c.account, "login"}, {std::string("CORVANE_PASSWORD=") + c.password});
    EXPECT_EQ(login.exit_code, 0) << login.err;
    EXPECT_EQ(login.out, "登录成功\n");
  }

  // The older form still registers, with a warning; with no password at all nothing is sent.
  Keyboard keyboard;
  // The older form gives the password as an argument, which still registers but warns.
  auto old_form = cli({"register", "newthree", "third", "c@example.com"}, keyboard);
  EXPECT_EQ(old_form.exit_code, 0) << old_form.err;
  EXPECT_NE(old_form.err.find("can be seen by other users"), std::string::npos) << old_form.err;
  // With no password source, the register command stops with a usage error before anything is
  // sent.
  auto without = cli({"register", "newfour", "d@example.com"});
  EXPECT_EQ(without.exit_code, 2) << without.err;
  EXPECT_NE(without.err.find("needs the new space's password"), std::string::npos) << without.err;
  // The visitor login to newfour is refused, showing that no space was created.
  EXPECT_EQ(run({"--account", "newfour", "--visitor", "login"}, {}).exit_code, 1);
}

TEST_F(CliOptionsTest, PasswordTypedOnATerminalIsNotShown) {
  // register asks twice; two different answers register nothing.
  struct Case {
    const char* name;
    std::vector<std::string> typed;
    int exit_code;
  };
  const Case cases[] = {
      {"same twice", {"typed1", "typed1"}, 0},
      {"different", {"typed1", "typed2"}, 2},
  };
  // Each case registers a different name, typer1 then typer2, so the second does not meet the
  // first's space.
  int account = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "typer" + std::to_string(++account);
    std::size_t answered = 0;
    Keyboard keyboard;
    auto r = run_on_terminal(command({"register", name, "t@example.com"}), environment(),
                             [&](const std::string& out, const std::string& err) {
                               Reply reply;
                               // Counts the "password" prompts on standard error so far and types
                               // one answer for each prompt not yet answered. answered persists
                               // between calls: at the first prompt it sends typed1, and at the
                               // second prompt typed1 or typed2.
                               std::size_t prompts = 0;
                               for (std::size_t at = err.find("password"); at != std::string::npos;
                                    at = err.find("password", at + 1))
                                 ++prompts;
                               for (; answered < prompts && answered < c.typed.size(); ++answered)
                                 reply.text += c.typed[answered] + "\n";
                               reply.text += keyboard(out, err).text;
                               return reply;
                             });
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    // The terminal's transcript never holds the typed text, so the answers were not echoed.
    EXPECT_EQ(r.terminal.find("typed"), std::string::npos) << r.terminal;
  }
}

}  // namespace
}  // namespace corvane::test
