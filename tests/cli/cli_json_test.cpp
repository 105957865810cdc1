// corvane-cli --json for programs: the real output of every command is checked against
// the schemas in tests/cli/schema (one envelope, typed values, null for none, ISO 8601
// times), failures carry the code of their exit status, and status names the directory
// of every notice, once and under --watch.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>

#include "tests/cli/cli_service_fixture.h"
#include "tests/support/gbk.h"
#include "tests/support/scripted_space.h"

namespace corvane::test {
namespace {

// "" when every document of documents is valid under the schema named name (one per
// line with lines), else what is wrong with them.
std::string schema_errors(const std::string& name, const std::string& documents, bool lines = false) {
  // The validator gets the interpreter, its script, the schema folder and the schema name; the
  // documents are handed to the run as its input, so nothing is written to disk.
  std::vector<std::string> argv = {CORVANE_SCHEMA_PYTHON, CORVANE_SCHEMA_VALIDATOR, CORVANE_SCHEMA_DIR, name};
  if (lines) argv.push_back("--lines");
  // An empty interpreter path means no Python was found. A non-empty message is returned so every
  // EXPECT_EQ(..., "") fails loudly instead of passing unchecked.
  if (std::string(CORVANE_SCHEMA_PYTHON).empty()) return "no Python with jsonschema (run scripts/deps.sh)";
  const ProcessResult r = run_process(argv, documents);
  // Exit 0 means every document is valid. Otherwise the message joins the validator's output, its
  // exit code and the documents themselves, so a failing assertion shows exactly what was checked.
  if (r.exit_code == 0) return "";
  return "schema " + name + ": " + r.out + r.err + "(exit " + std::to_string(r.exit_code) + ")\n" + documents;
}

// "2023-05-01 10:20:30" and "2023-05-01T10:20:30+08:00" name the same wall-clock time.
bool same_wall_clock(const std::string& service_text, const std::string& iso) {
  // For example, "2023-05-01 10:20:30" becomes "2023-05-01T10:20:30", which is 19 characters. The
  // ISO text must start with it and be exactly 25 characters long, leaving 6 for an offset such as
  // "+08:00". The offset's characters themselves are not compared.
  std::string expected = service_text;
  std::replace(expected.begin(), expected.end(), ' ', 'T');
  return iso.size() == expected.size() + 6 && iso.rfind(expected, 0) == 0;
}

class CliJsonTest : public CliServiceTest {
 protected:
  // Runs a command with --json and checks its document against the schema.
  Json checked(const std::vector<std::string>& args, const std::string& schema, int exit_code = 0,
               Keyboard* keyboard = nullptr) {
    // --json goes before everything, including the account options that as_owner puts in args.
    std::vector<std::string> full = {"--json"};
    full.insert(full.end(), args.begin(), args.end());
    // A keyboard is passed only by commands that prompt for answers a plain run cannot give.
    const ProcessResult r = keyboard ? cli(full, *keyboard) : cli(full);
    // EXPECT rather than ASSERT, so a wrong exit status still has its document checked and
    // returned.
    EXPECT_EQ(r.exit_code, exit_code) << r.out << r.err;
    // One document, on one line.
    EXPECT_EQ(lines_of(r.out).size(), 1u) << r.out;
    EXPECT_EQ(schema_errors(schema, r.out), "");
    return json_of(r);
  }
};

// One test walks the commands in order, and later steps lean on earlier ones. The directory number
// comes from dirs, 说明.txt is fetched and then sent back, and the renamed 新合同.doc is removed and
// then looked for in deleted and restore.
TEST_F(CliJsonTest, EveryCommandsDocumentMatchesItsSchema) {
  // Each SCOPED_TRACE lives to the end of the test, so a failure lists every section reached; the
  // last label names the current one.
  SCOPED_TRACE("login");
  EXPECT_EQ(checked(as_owner({"login"}), "login")["result"],
            Json({{"message", "登录成功"}, {"account", "demo"}, {"visitor", false}}));
  EXPECT_EQ(checked(as_visitor({"login"}), "login")["result"]["visitor"], true);

  SCOPED_TRACE("dirs");
  const Json dirs = checked(as_owner({"dirs"}), "dirs")["result"];
  const Json secret = row_named(dirs, "私密");
  ASSERT_TRUE(secret.is_object()) << dirs;
  EXPECT_EQ(secret["protected"], true);
  // A protected directory's key is its number followed by "_1", so number 12 gives "12_1".
  EXPECT_EQ(secret["key"], std::to_string(secret["number"].get<long long>()) + "_1");
  EXPECT_EQ(row_named(dirs, "文档")["protected"], false);
  // Commands address a directory by its number, so it is kept as text for argument lists.
  const std::string documents = std::to_string(row_named(dirs, "文档")["number"].get<long long>());

  SCOPED_TRACE("ls");
  const Json listing = checked(as_owner({"ls", documents}), "ls")["result"];
  ASSERT_FALSE(listing.empty());
  // A subdirectory row keeps every file-only field, each set to null rather than left out; files
  // counts what it holds.
  EXPECT_EQ(listing[0], Json({{"kind", "subdirectory"}, {"id", nullptr}, {"name", "2023年"}, {"size", nullptr},
                              {"size_text", nullptr}, {"time", nullptr}, {"time_text", nullptr},
                              {"address", nullptr}, {"files", 2}}));
  // "number/name" addresses a subdirectory inside the numbered directory.
  const Json inside = checked(as_owner({"ls", documents + "/2023年"}), "ls")["result"];
  const Json sheet = row_named(inside, "报表.xls");
  ASSERT_TRUE(sheet.is_object()) << inside;
  // Size is in bytes: 18 * 1024 = 18432, while size_text keeps the service's "18KB".
  EXPECT_EQ(sheet["size"], 18 * 1024);
  EXPECT_EQ(sheet["size_text"], "18KB");
  EXPECT_TRUE(sheet["id"].is_number_integer());
  EXPECT_TRUE(same_wall_clock(sheet["time_text"], sheet["time"])) << sheet;

  SCOPED_TRACE("status, online");
  const Json status = checked(as_owner({"status"}), "status")["result"];
  EXPECT_EQ(status["size_mb"], 1000);
  EXPECT_TRUE(status["free_mb"].is_number());
  // At least 1, because the session of this very command is online.
  EXPECT_GE(status["online"].get<long long>(), 1);
  EXPECT_EQ(status["update"], nullptr);
  const Json online = checked(as_owner({"online"}), "online")["result"];
  ASSERT_FALSE(online.empty());
  EXPECT_EQ(online[0]["ip"], "127.0.0.1");
  EXPECT_TRUE(same_wall_clock(online[0]["entered_text"], online[0]["entered"])) << online;
  EXPECT_TRUE(online[0]["online_seconds"].is_number()) << online;

  SCOPED_TRACE("downloads");
  TempDir out;
  const Json fetched = checked(as_owner({"get", documents, "说明.txt", "-o", out.str()}), "transfers")["result"];
  ASSERT_EQ(fetched["files"].size(), 1u) << fetched;
  EXPECT_EQ(fetched["files"][0]["status"], "done");
  // The reported size must equal the bytes actually written to the output folder.
  EXPECT_EQ(fetched["files"][0]["size"], std::filesystem::file_size(out.path() / "说明.txt"));
  // Sends the file just downloaded back into the subdirectory 回传 of the same directory.
  const Json sent = checked(as_owner({"put", documents, (out.path() / "说明.txt").string(), "--subdir", "回传"}),
                            "transfers")["result"];
  EXPECT_EQ(sent["files"][0]["status"], "done") << sent;
  const Json records = checked(as_owner({"downloads"}), "downloads")["result"];
  // Only the get above appears; the put adds no download record.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["file"], "说明.txt");
  // The service counts in hundredths of a kilobyte.
  EXPECT_NEAR(records[0]["amount"].get<double>(), std::filesystem::file_size(out.path() / "说明.txt"), 5.2) << records;
  EXPECT_TRUE(records[0]["speed"].is_number_integer()) << records;
  EXPECT_TRUE(records[0]["taken_seconds"].is_number()) << records;
  EXPECT_TRUE(same_wall_clock(records[0]["time_text"], records[0]["time"])) << records;

  SCOPED_TRACE("the commands that change the tree");
  EXPECT_EQ(checked(as_owner({"mkdir", "新建"}), "message")["result"]["message"], "目录创建成功");
  // directory returns "" when no directory has that name, hence the ASSERT before its number is
  // used.
  const std::string made = directory("新建");
  ASSERT_FALSE(made.empty());
  // edit-dir works by number, so made still addresses the directory after its rename.
  EXPECT_EQ(checked(as_owner({"edit-dir", made, "改名"}), "message")["result"]["message"], "目录编辑成功");
  EXPECT_EQ(checked(as_owner({"rename", documents, "合同.doc", "新合同.doc"}), "message")["result"]["message"],
            "文件编辑成功");
  EXPECT_EQ(checked(as_owner({"edit-subdir", documents, "2023年", "往年"}), "message")["result"]["message"],
            "子目录编辑成功");
  // Removes the file under its new name, which is the name deleted must list below.
  EXPECT_EQ(checked(as_owner({"rm", documents, "新合同.doc"}), "message")["result"]["message"], "文件删除成功");
  EXPECT_EQ(checked(as_owner({"rmdir", made}), "message")["result"]["message"], "文件删除成功");

  SCOPED_TRACE("deleted, restore");
  Keyboard keyboard;
  // deleted and restore each get a fresh Keyboard to answer their prompts.
  const Json deleted = checked(as_owner({"deleted"}), "deleted", 0, &keyboard)["result"];
  const Json note = row_named(deleted, "新合同.doc");
  ASSERT_TRUE(note.is_object()) << deleted;
  // 新合同.doc kept the size of 合同.doc through the rename: 24 * 1024 = 24576 bytes.
  EXPECT_EQ(note["size"], 24 * 1024);
  EXPECT_TRUE(same_wall_clock(note["deleted_text"], note["deleted"])) << note;
  Keyboard again;
  const Json restored = checked(as_owner({"restore"}), "restore", 0, &again)["result"];
  // restore is given no file name; the test only requires 新合同.doc to be among the files it
  // reports.
  EXPECT_NE(std::find(restored["files"].begin(), restored["files"].end(), "新合同.doc"), restored["files"].end());

  SCOPED_TRACE("link, register");
  const Json link = checked(as_owner({"link", documents, "说明.txt"}), "link")["result"];
  EXPECT_EQ(link["file"], "说明.txt");
  Keyboard registration;
  // register takes no account options, only the password file, and its prompts are answered by the
  // keyboard.
  const Json registered =
      checked({"--password-file", password_file().string(), "register", "newbie", "n@example.com"}, "register", 0,
              &registration)["result"];
  EXPECT_EQ(registered["account"], "newbie");
}

// Each failure is one document whose code is the word of its exit status.
TEST_F(CliJsonTest, FailuresCarryTheCodeOfTheirExitStatus) {
  const std::string documents = directory("文档");
  // blocker is a regular file, so the folder blocker/sub cannot be created, and get must fail with
  // the local code and exit 5.
  const std::filesystem::path blocker = files.path() / "a-file";
  write_file(blocker, "x");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    const char* code;
    bool cancel_captcha = false;
  };
  // All cases run in order against one service, so what one case leaves behind there is met by the
  // next.
  const Case cases[] = {
      // First: after a wrong password the service wants a captcha at every login.
      {"a captcha left unanswered", as_owner({"deleted"}), 1, "cancelled", true},
      {"a command without its arguments", as_owner({"ls"}), 2, "usage"},
      {"an unknown option", as_owner({"dirs", "--bogus"}), 2, "usage"},
      {"a watch option without --watch", as_owner({"status", "--count", "2"}), 2, "usage"},
      {"a wrong password", {"--account", "demo", "--password", "nope", "login"}, 1, "refused"},
      {"a visitor asking for the owner's records", as_visitor({"downloads"}), 1, "refused"},
      {"no such file", as_owner({"rm", documents, "无此文件.txt"}), 4, "not_found"},
      {"a folder that cannot be made", as_owner({"get", documents, "说明.txt", "-o", (blocker / "sub").string()}),
       5, "local"},
  };
  // Each case gets a fresh keyboard; only cancel_captcha differs between them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Keyboard keyboard;
    keyboard.cancel_captcha = c.cancel_captcha;
    const ProcessResult r = cli(args, keyboard);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    EXPECT_EQ(schema_errors("failure", r.out), "");
    const Json doc = json_of(r);
    // The code word and the exit recorded in the document must both match the process's own exit
    // status.
    EXPECT_EQ(doc["error"]["code"], c.code) << doc;
    EXPECT_EQ(doc["error"]["exit"], c.exit_code) << doc;
    // People still read the reason on standard error.
    EXPECT_FALSE(r.err.empty());
  }

  // With the service stopped, the run cannot connect: exit 3 with the network code. Here --json
  // comes after the account options, not before them.
  service->stop();
  const ProcessResult gone = cli(as_owner({"--json", "dirs"}));
  EXPECT_EQ(gone.exit_code, 3);
  EXPECT_EQ(schema_errors("failure", gone.out), "");
  EXPECT_EQ(json_of(gone)["error"]["code"], "network");
}

TEST_F(CliJsonTest, PrettyFromTheCommandLineTheEnvironmentOrTheConfigurationFile) {
  // Compact baseline: one line, whose parsed value every pretty run must reproduce.
  const ProcessResult compact = owner({"--json", "dirs"});
  ASSERT_EQ(compact.exit_code, 0) << compact.err;
  ASSERT_EQ(lines_of(compact.out).size(), 1u);
  std::filesystem::create_directories(config.path() / "corvane");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    const char* config_file;
  };
  const Case cases[] = {
      {"option", {"--pretty"}, {}, nullptr},
      {"environment", {}, {"CORVANE_PRETTY=1"}, nullptr},
      {"configuration file", {}, {}, "pretty = true\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // filesystem::remove on a missing file returns false without throwing, so each case starts
    // with no configuration file.
    std::filesystem::remove(config.path() / "corvane" / "cli.toml");
    if (c.config_file) write_file(config.path() / "corvane" / "cli.toml", c.config_file);
    std::vector<std::string> args = as_owner(c.args);
    args.insert(args.end(), {"--json", "dirs"});
    // The test's own settings replace the fixture's empty ones.
    std::vector<std::string> env;
    for (const std::string& e : environment())
      if (e != "CORVANE_PRETTY=") env.push_back(e);
    env.insert(env.end(), c.env.begin(), c.env.end());
    const ProcessResult r = run_process(command(args), "", env);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // More than three lines shows the document was laid out over several lines rather than printed
    // compactly.
    EXPECT_GT(lines_of(r.out).size(), 3u) << r.out;
    // Layout aside, the parsed value must be identical to the compact one.
    EXPECT_EQ(json_of(r), json_of(compact));
    EXPECT_EQ(schema_errors("dirs", r.out), "");
  }
}

// The schemas are no formality: documents of the old shapes fail them.
TEST(CliJsonSchemas, RejectTheOldShapes) {
  // Each document breaks one rule of its schema: a missing envelope, text where a number or null
  // belongs, a non-ISO time, or a malformed error.
  struct Case {
    const char* name;
    const char* schema;
    const char* document;
  } cases[] = {
      {"a bare array", "dirs", R"([{"number":1,"name":"x","protected":false,"key":"1_0"}])"},
      {"a number as text", "dirs", R"({"ok":true,"result":[{"number":"1","name":"x","protected":false,"key":"1_0"}]})"},
      {"a size as text", "ls",
       R"({"ok":true,"result":[{"kind":"file","id":1,"name":"a","size":"18KB","size_text":"18KB",)"
       R"("time":"2023-05-01T10:20:30+08:00","time_text":"2023-05-01 10:20:30","address":"http://a/","files":null}]})"},
      {"a dash for none", "ls",
       R"({"ok":true,"result":[{"kind":"subdirectory","id":"-","name":"a","size":null,"size_text":null,)"
       R"("time":null,"time_text":null,"address":null,"files":0}]})"},
      {"a time that is not ISO 8601", "ls",
       R"({"ok":true,"result":[{"kind":"file","id":1,"name":"a","size":1,"size_text":"1KB",)"
       R"("time":"2023-05-01 10:20:30","time_text":"2023-05-01 10:20:30","address":"http://a/","files":null}]})"},
      {"an error as bare text", "failure", R"({"ok":false,"error":"no","exit":1})"},
      {"a code that is not its exit status", "failure",
       R"({"ok":false,"error":{"code":"network","message":"no","exit":1}})"},
      {"login without ok", "login", R"({"result":"x","logged_in":true,"account":"demo","visitor":false})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(schema_errors(c.schema, c.document), "");
  }
}

// status against a scripted space whose online page reports a change on some polls:
// every notice names its directory, also one made after the watch began.
class CliStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler runs on the server's threads, so the counters it shares with the test are
    // touched only under mutex. Requests it does not match get std::nullopt.
    server.set_handler([this](const ScriptedRequest& r) -> std::optional<std::string> {
      const std::string frame = "/cx/kj.aspx?dlmc=demo";
      if (r.method == "GET" && r.target == "/")
        return gbk("<html><body><iframe id=\"frxcx\" src=\"http://demo." + server.domain() + frame +
                   "\" width=\"100%\"></iframe>空间:<label id=\"kjz1\">1000</label>M</body></html>");
      if (r.method == "GET" && r.target == frame) return "<script>parent.ymbgz('kjz2', '900.50');</script>";
      // A POST whose body starts with "Yz0=ml_dq&" is a directory listing request, and each one is
      // counted.
      if (r.method == "POST" && r.body.rfind("Yz0=ml_dq&", 0) == 0) {
        std::lock_guard lock(mutex);
        ++listings;
        std::string items = directory_item(12, "文档");
        // From listing number new_directory_from on, directory 13 新目录 is listed too.
        if (listings >= new_directory_from) items += directory_item(13, "新目录");
        return gbk("<input type=\"hidden\" id=\"Yz1\" name=\"Yz1\" value=\"" + items + "\"/>");
      }
      if (r.method == "GET" && r.target == "/C_zxsj.aspx?dlmc=demo") {
        std::lock_guard lock(mutex);
        // The post-increment picks the poll for this read, and min clamps the index to the last
        // entry. With 5 polls, the seventh read uses index 4.
        const auto& [online, change] = polls.at(std::min(status_reads++, polls.size() - 1));
        // zx carries the visitors online and gx the change record. The tests expect W. to read as
        // an edit, W- as a delete and W+ as an add, each followed by the number of the directory
        // it concerns.
        return "var cv_zxsj = {zx:\"" + online + "\",gx:\"" + change + "\"};";
      }
      return std::nullopt;
    });
  }

  // Builds one list entry from a directory's number and name.
  static std::string directory_item(int number, const std::string& name) {
    return "<li id='x" + std::to_string(number) +
           "_0|ml'><table cellspacing=0><tr><td><a href='javascript:;' class='mlmc'>" + name +
           "</a><label>(1)</label></td></tr></table></li>";
  }

  // One visitor session (no password needed) against the scripted space.
  ProcessResult status(std::vector<std::string> args) {
    {
      // Counters restart for every run, so a second run replays polls from the first entry and
      // counts only its own requests.
      std::lock_guard lock(mutex);
      listings = 0;
      status_reads = 0;
    }
    // The program path and the session options go before the caller's arguments; --visitor means
    // no password is asked.
    args.insert(args.begin(), {CORVANE_CLI_PATH, "--domain", server.domain(), "--account", "demo", "--visitor"});
    // CORVANE_ settings are blanked and the configuration home points at an empty temporary
    // folder, so nothing outside the test shapes the output.
    return run_process(args, "",
                       {"http_proxy=http://127.0.0.1:9", "CORVANE_DOMAIN=", "CORVANE_JSON=", "CORVANE_PRETTY=",
                        "CORVANE_CONFIG=", "XDG_CONFIG_HOME=" + config.str()});
  }

  TempDir config;
  std::mutex mutex;
  // Visitors online and the change record, poll by poll (the last one repeats).
  std::vector<std::pair<std::string, std::string>> polls;
  // Status page reads so far, used as the index into polls.
  std::size_t status_reads = 0;
  int listings = 0;
  int new_directory_from = 1000;  // the directory listing that first shows 新目录
  // Last, so that it stops (and its threads are joined) before what its handler reads
  // goes away.
  ScriptedSpaceServer server;
};

TEST_F(CliStatusTest, OneShotStatusNamesTheDirectoryOfTheChange) {
  // One entry, so every read returns the same edit in directory 12.
  polls = {{"1", "W.,12;"}};
  const ProcessResult text = status({"status"});
  ASSERT_EQ(text.exit_code, 0) << text.err;
  const auto lines = lines_of(text.out);
  // Two lines: the space summary, then the change notice.
  ASSERT_EQ(lines.size(), 2u) << text.out;
  EXPECT_EQ(lines[0], "空间:1000M 剩余:900.50M 在线:1人");
  EXPECT_TRUE(lines[1].ends_with(" 编辑文件,位于:文档")) << lines[1];

  const ProcessResult json = status({"--json", "status"});
  ASSERT_EQ(json.exit_code, 0) << json.err;
  EXPECT_EQ(schema_errors("status", json.out), "");
  const Json result = Json::parse(json.out)["result"];
  EXPECT_EQ(result["size_mb"], 1000);
  // The frame's text "900.50" becomes the number 900.5.
  EXPECT_EQ(result["free_mb"], 900.5);
  EXPECT_EQ(result["online"], 1);
  EXPECT_EQ(result["update"]["kind"], "file_edited");
  EXPECT_EQ(result["update"]["directory"], "文档");
  EXPECT_TRUE(result["update"]["text"].get<std::string>().ends_with(" 编辑文件,位于:文档")) << result;
  EXPECT_TRUE(result["update"]["time"].is_string());
}

TEST_F(CliStatusTest, WatchPrintsWhatChangedPollByPoll) {
  // Five polls give four lines, because a line appears only when something changed. Poll 1 prints
  // the summary, poll 2 the delete, poll 3 a new summary for 2 online, poll 4 the add, and poll 5
  // nothing.
  polls = {{"1", ""}, {"1", "W-,12;"}, {"2", ""}, {"2", "W+,13;"}, {"2", ""}};
  // The fourth listing is the one made before poll 4, so 新目录 exists only once the watch is under
  // way, just as "W+,13;" arrives.
  new_directory_from = 4;
  const ProcessResult text = status({"status", "--watch", "--count", "5", "--interval", "0"});
  ASSERT_EQ(text.exit_code, 0) << text.err;
  const auto lines = lines_of(text.out);
  ASSERT_EQ(lines.size(), 4u) << text.out;
  EXPECT_EQ(lines[0], "空间:1000M 剩余:900.50M 在线:1人");
  EXPECT_TRUE(lines[1].ends_with(" 删除文件,位于:文档")) << lines[1];
  EXPECT_EQ(lines[2], "空间:1000M 剩余:900.50M 在线:2人");
  EXPECT_TRUE(lines[3].ends_with(" 新增文件,位于:新目录")) << lines[3];
  {
    std::lock_guard lock(mutex);
    // One listing per poll, so five in all, matching the five status reads.
    EXPECT_EQ(listings, 5);  // the directories before every poll
    EXPECT_EQ(status_reads, 5u);
  }

  // The --count=5 and --interval=0 forms must act like the separated forms used above.
  const ProcessResult json = status({"--json", "status", "--watch", "--count=5", "--interval=0"});
  ASSERT_EQ(json.exit_code, 0) << json.err;
  // true makes the validator check each line as its own document.
  EXPECT_EQ(schema_errors("status", json.out, true), "");
  const auto documents = lines_of(json.out);
  ASSERT_EQ(documents.size(), 4u) << json.out;
  struct Expected {
    int online;
    const char* kind;  // nullptr: no update
    const char* directory;
  } expected[] = {{1, nullptr, nullptr}, {1, "file_deleted", "文档"}, {2, nullptr, nullptr}, {2, "file_added", "新目录"}};
  for (std::size_t i = 0; i < documents.size(); ++i) {
    SCOPED_TRACE(i);
    const Json result = Json::parse(documents[i])["result"];
    EXPECT_EQ(result["online"], expected[i].online);
    if (!expected[i].kind) {
      EXPECT_EQ(result["update"], nullptr);
      continue;
    }
    EXPECT_EQ(result["update"]["kind"], expected[i].kind);
    EXPECT_EQ(result["update"]["directory"], expected[i].directory);
  }
}

}  // namespace
}  // namespace corvane::test
