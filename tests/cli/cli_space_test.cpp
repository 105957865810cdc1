// corvane-cli against the local service: registering a space, the shell on one login
// with the status notices of its changes, and a restart of the service that keeps
// everything.
#include <gtest/gtest.h>

#include "tests/cli/cli_service_fixture.h"

namespace corvane::test {
namespace {

using CliSpaceTest = CliServiceTest;

// Counts every occurrence of what in text, overlapping ones included, because each search resumes
// one byte after the last match; for example "aaa" holds "aa" twice.
std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The registration gets one wrong captcha before the right one. The new account must then log in
// and hold no directories. After that, a name already taken and a cancelled captcha must both
// register nothing.
TEST_F(CliSpaceTest, RegistrationThenLoginToTheNewSpace) {
  Keyboard keyboard;
  // One wrong answer comes first, so a second captcha is asked for; that is why captchas() is 2
  // and standard error carries the retry message.
  keyboard.wrong_captchas = 1;
  auto r = cli({"register", "newbie", "secret", "new@example.com"}, keyboard);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "恭喜你 Corvane盘空间注册成功！ 空间账号：newbie  空间密码：secret\n");
  EXPECT_EQ(keyboard.captchas(), 2);
  EXPECT_NE(r.err.find("验证码不正确，请重新输入。"), std::string::npos) << r.err;

  // The fresh account logs in with the password it was registered with. Its JSON directory listing
  // is an empty array, so a new space starts with nothing in it.
  auto login = cli({"--account", "newbie", "--password", "secret", "login"});
  EXPECT_EQ(login.exit_code, 0) << login.err;
  EXPECT_EQ(login.out, "登录成功\n");
  auto dirs = cli({"--json", "--account", "newbie", "--password", "secret", "dirs"});
  EXPECT_EQ(dirs.exit_code, 0) << dirs.err;
  EXPECT_EQ(result_of(dirs), Json::array());

  // The same name again is the service's refusal; a cancelled captcha registers nothing.
  Keyboard second;
  // The same name with another password and mail address still exits 1, with ok false in the JSON
  // envelope.
  auto taken = cli({"--json", "register", "newbie", "other", "x@example.com"}, second);
  EXPECT_EQ(taken.exit_code, 1) << taken.err;
  EXPECT_EQ(json_of(taken)["ok"], false);
  Keyboard cancel;
  // The keyboard cancels at the captcha prompt. The run exits 1 with the 放弃注册 notice, and the
  // failed login that follows shows that no account named another was made.
  cancel.cancel_captcha = true;
  auto cancelled = cli({"register", "another", "pw", "a@example.com"}, cancel);
  EXPECT_EQ(cancelled.exit_code, 1);
  EXPECT_NE(cancelled.err.find("放弃注册"), std::string::npos) << cancelled.err;
  EXPECT_EQ(cli({"--account", "another", "--password", "pw", "login"}).exit_code, 1);
}

// One shell process runs the whole script, so every command shares one login and the status lines
// count notices across commands.
TEST_F(CliSpaceTest, ShellKeepsOneLoginAndHearsOfEachChangeOnce) {
  // directory() gives the handle of 文档 that cd, rows() and the transfer commands accept.
  const std::string documents = directory("文档");
  // The blank in the name checks that the shell's double quotes keep it as one argument for put
  // and later for rm.
  write_file(files.path() / "新 文件.txt", "hello\n");
  // The first status comes before any change, so it carries no notice. mkdir is followed by two
  // statuses, and only the first of them may tell of the new directory. The status after put tells
  // of the upload. The get path is single-quoted, and the status after quit must never run.
  const std::string script =
      "status\n"
      "mkdir 通知\n"
      "status\n"
      "status\n"
      "cd " + documents + "\n"
      "put \"" + (files.path() / "新 文件.txt").string() + "\"\n"
      "status\n"
      "ls\n"
      "cd 2023年\n"
      "get 会议记录.txt -o '" + files.str() + "'\n"
      "cd ..\n"
      "rm \"新 文件.txt\"\n"
      "cd /\n"
      "ls\n"
      "help\n"
      "quit\n"
      "status\n";  // after quit: never read
  // owner() runs the command as the space's owner with script fed on standard input and waits for
  // it to end.
  auto r = owner({"shell"}, script);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Nothing on standard error but the transfers' summary lines.
  for (const auto& line : lines_of(r.err)) EXPECT_EQ(line.rfind("Done: ", 0), 0u) << r.err;
  const auto lines = lines_of(r.out);
  // Two of the four status lines come with a notice: none before the first change, and
  // each change is told once.
  EXPECT_EQ(count_of(r.out, "空间:1000M"), 4u) << r.out;
  // A second match would mean the notice was repeated by the status that follows straight after
  // the first.
  EXPECT_EQ(count_of(r.out, " 新增目录"), 1u) << r.out;
  EXPECT_EQ(count_of(r.out, " 新增文件,位于:文档"), 1u) << r.out;
  // Guards the indexing of the first two lines below.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("空间:", 0), 0u);
  // The mkdir confirmation is the second line, so the first status printed one line only and had
  // no notice.
  EXPECT_EQ(lines[1], "目录创建成功");
  EXPECT_NE(r.out.find("新 文件.txt: 文件上传完成"), std::string::npos);
  EXPECT_NE(r.out.find("\tnotes.txt\n"), std::string::npos);  // ls inside the directory
  EXPECT_NE(r.out.find("文件删除成功"), std::string::npos);
  EXPECT_NE(r.out.find("\t通知\n"), std::string::npos);  // ls at the top
  EXPECT_NE(r.out.find("quit"), std::string::npos);     // the help text
  // get wrote 会议记录.txt into the same local folder that the upload was read from.
  EXPECT_FALSE(read_file(files.path() / "会议记录.txt").empty());
  // row_named gives a null value when no row has the name, so rm really removed the uploaded file.
  EXPECT_EQ(row_named(rows(documents), "新 文件.txt"), nullptr);
}

// A login with a wrong password runs first. The shell started after it must then ask for a captcha
// exactly once, however many commands follow.
TEST_F(CliSpaceTest, ShellAsksForTheCaptchaOnceForTheWholeSession) {
  ASSERT_EQ(cli({"--account", "demo", "--password", "nope", "login"}).exit_code, 1);
  Keyboard keyboard;
  bool sent = false;
  // On each output of the process, the keyboard makes the reply. Right after the first captcha
  // answer, the callback appends four commands and closes standard input, so they all run on the
  // login that one captcha opened.
  auto r = run_interactive(command(as_owner({"shell"})), environment(),
                           [&](const std::string& out, const std::string& err) {
                             Reply reply = keyboard(out, err);
                             // sent stops the commands from being appended twice; an empty reply
                             // text means the keyboard had nothing to type at this prompt.
                             if (!sent && keyboard.captchas() == 1 && !reply.text.empty()) {
                               sent = true;
                               reply.text += "ls\ncd 1\nls\nstatus\n";
                               reply.close = true;
                             }
                             return reply;
                           });
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Still one captcha after ls, cd, ls and status: none of them logged in again.
  EXPECT_EQ(keyboard.captchas(), 1);
  // 私密 comes from the top listing and 说明.txt from the directory that cd 1 entered.
  EXPECT_NE(r.out.find("\t私密\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\t说明.txt\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("空间:"), std::string::npos) << r.out;
}

TEST_F(CliSpaceTest, ShellCommandsThatFailLeaveTheSessionGoing) {
  // Every line fails in its own way except the two ls: a missing directory, get at the top, a
  // missing sub-directory, mkdir without a name, an unknown command and an unclosed quote.
  auto r = owner({"shell"}, "cd 999\nget x\nls\ncd 1/无此目录\nmkdir\nfrobnicate\n\"unterminated\nls\n");
  // The shell ends with the status of its last command.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Both ls print the top listing, so no failed cd moved the shell away from it.
  EXPECT_EQ(count_of(r.out, "\t私密\n"), 2u) << r.out;  // both listings at the top
  EXPECT_NE(r.err.find("no directory 999"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("inside a directory"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("unknown command frobnicate"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("unterminated quote"), std::string::npos) << r.err;
  // When the failing cd is the last command, the shell exits with that command's status, 4.
  EXPECT_EQ(owner({"shell"}, "cd 999\n").exit_code, 4);
}

// One change of each kind is made before the restart: an upload into a new sub-directory, a
// protected directory, a deletion and a download. Listings, bytes, the password, the records and
// the deleted list are then checked after restart().
TEST_F(CliSpaceTest, RestartKeepsEverything) {
  const std::string documents = directory("文档");
  // All 100000 bytes are the same value, so a transfer that treated them as text would change the
  // size or the content.
  const std::string bytes(100000, '\x5C');  // GBK trail-byte value, as content
  write_file(files.path() / "重启.bin", bytes);
  // --subdir 保存 puts the upload in a sub-directory of 文档, which is fetched after the restart as
  // documents + "/保存".
  ASSERT_EQ(owner({"put", documents, (files.path() / "重启.bin").string(), "--subdir", "保存"}).exit_code, 0);
  // This directory is protected by password k; after the restart a visitor opens it by typing k.
  ASSERT_EQ(owner({"mkdir", "锁", "--password", "k"}).exit_code, 0);
  // Deleted before the restart, so the deleted listing afterwards must still name notes.txt.
  ASSERT_EQ(owner({"rm", documents, "notes.txt"}).exit_code, 0);
  {
    TempDir out;
    // This download and the one after the restart are the two records counted at the end; the file
    // itself goes when the scope closes.
    ASSERT_EQ(owner({"get", documents, "说明.txt", "-o", out.str()}).exit_code, 0);
  }
  // rows("") lists the top-level directories; they are compared whole after the restart.
  const auto before_dirs = rows("");
  const auto before_files = rows(documents);

  restart();

  EXPECT_EQ(rows(""), before_dirs);
  // The addresses name the new port; everything else is as it was.
  auto after_files = rows(documents);
  // Rows are compared index by index, so the order of the listing must also survive the restart.
  ASSERT_EQ(after_files.size(), before_files.size());
  for (std::size_t i = 0; i < after_files.size(); ++i) {
    EXPECT_EQ(after_files[i]["name"], before_files[i]["name"]);
    EXPECT_EQ(after_files[i]["id"], before_files[i]["id"]);
    EXPECT_EQ(after_files[i]["size"], before_files[i]["size"]);
    EXPECT_EQ(after_files[i]["time"], before_files[i]["time"]);
  }
  TempDir out;
  ASSERT_EQ(owner({"get", documents + "/保存", "重启.bin", "-o", out.str()}).exit_code, 0);
  // The whole content comes back byte for byte after the restart.
  EXPECT_TRUE(read_file(out.path() / "重启.bin") == bytes);
  // The visitor answers the password question with k on standard input.
  EXPECT_EQ(visitor({"ls", directory("锁")}, "k\n").exit_code, 0);
  auto records = owner({"--json", "downloads"});
  ASSERT_EQ(records.exit_code, 0);
  // Two records: the get of 说明.txt before the restart and the get of 重启.bin after it.
  EXPECT_EQ(result_of(records).size(), 2u);
  Keyboard keyboard;
  auto deleted = cli(as_owner({"--json", "deleted"}), keyboard);
  ASSERT_EQ(deleted.exit_code, 0) << deleted.err;
  EXPECT_TRUE(row_named(result_of(deleted), "notes.txt").is_object()) << deleted.out;
}

}  // namespace
}  // namespace corvane::test
