// The listing answers byte for byte: a small space with sub-directories whose files
// are interleaved, GBK names whose trail byte is "|" (億 is 83 7C) or "\" (乗 is 81 5C),
// a deleted file and a protected directory, as the service answers them and as the
// renderers build them from rows in memory; the grouping of files under their
// sub-directories, read back with the client's own parser; and upload times in the
// machine's time zone around changes of the clocks.
#include <gtest/gtest.h>
#include <httplib.h>

#include <ctime>
#include <optional>

#include "localservice/listing_page.h"
#include "localservice/local_service.h"
#include "localservice/store.h"
#include "localservice/web.h"
#include "service/listing.h"
#include "tests/support/gbk.h"
#include "tests/support/temp_dir.h"

namespace corvane::test {
namespace {

constexpr int64_t T0 = 1'780'000'000;

// The answers as the service gave them before listings were built in one pass. In the
// text: @DOMAIN@ is the service domain, @Tn@ the upload time of file n, @CODE@ the upload
// code (empty for visitors).
constexpr const char* FILES_ANSWER =
    "<input type=\"hidden\" id=\"Yz0\" name=\"Yz0\" value=\"dq\"/>\r\n"
    "<input type=\"hidden\" id=\"Yz1\" name=\"Yz1\" value=\"<li><img src='/img/ico/ml.gif' onclick='Q.zk(this)'/><a href='javascript:;' class='zml'>億年</a><ul id='m_1_億年' class='zwj'>"
    "<li><img src='/img/ico/doc.gif' id=w_2 onclick='Q.xz(this)'><a href='/note/fd.htm?http://fix.@DOMAIN@/xz/2/key2/b.doc' title='上传时间:@T2@' class='wj' target='_blank'>b.doc 2KB</a></li>"
    "<li><img src='/img/ico/ys.gif' id=w_6 onclick='Q.xz(this)'><a href='/note/fd.htm?http://fix.@DOMAIN@/xz/6/key6/d.zip' title='上传时间:@T6@' class='wj' target='_blank'>d.zip 5KB</a></li>"
    "</ul></li>"
    "<li><img src='/img/ico/ml.gif' onclick='Q.zk(this)'/><a href='javascript:;' class='zml'>乗り</a><ul id='m_1_乗り' class='zwj'>"
    "<li><img src='/img/ico/tp.gif' id=w_3 onclick='Q.xz(this)'><a href='/note/fd.htm?http://fix.@DOMAIN@/xz/3/key3/c.jpg' title='上传时间:@T3@' class='wj' target='_blank'>c.jpg 3KB</a></li>"
    "</ul></li>"
    "<li><img src='/img/ico/ml.gif' onclick='Q.zk(this)'/><a href='javascript:;' class='zml'>誠</a><ul id='m_1_誠' class='zwj'>"
    "<li><img src='/img/ico/txt.gif' id=w_7 onclick='Q.xz(this)'><a href='/note/fd.htm?http://fix.@DOMAIN@/xz/7/key7/%81%5C.txt' title='上传时间:@T7@' class='wj' target='_blank'>乗.txt 1KB</a></li>"
    "</ul></li>"
    "<li><img src='/img/ico/txt.gif' id=w_1 onclick='Q.xz(this)'><a href='/note/fd.htm?http://fix.@DOMAIN@/xz/1/key1/a.txt' title='上传时间:@T1@' class='wj' target='_blank'>a.txt 1KB</a></li>"
    "<li><img src='/img/ico/yy.gif' id=w_4 onclick='Q.xz(this)'><a href='/note/fd.htm?http://fix.@DOMAIN@/xz/4/key4/%83%7C.mp3' title='上传时间:@T4@' class='wj' target='_blank'>億.mp3 0KB</a></li>"
    "<li><img src='/img/ico/ys.gif' id=w_8 onclick='Q.xz(this)'><a href='/note/fd.htm?http://fix.@DOMAIN@/xz/8/key8/E.RAR' title='上传时间:@T8@' class='wj' target='_blank'>E.RAR 1024KB</a></li>"
    "\"/>\r\n"
    "<script type=\"text/javascript\">Q.f_s='cv-up7.@DOMAIN@';Q.sc(1,0,'@CODE@');</script>\r\n";

constexpr const char* DIRECTORIES_ANSWER =
    "<input type=\"hidden\" id=\"Yz0\" name=\"Yz0\" value=\"ml_dq\"/>\r\n"
    "<input type=\"hidden\" id=\"Yz1\" name=\"Yz1\" value=\"<li id='x1_0|ml'><table cellspacing=0 cellpadding=0 class='mlb'><tr><td><img src='/img/ico/ml.gif'/></td><td><a href='javascript:;' class='mlmc'>目录A</a><label>(7)</label></td></tr></table></li>"
    "<li id='x2_1|ml'><table cellspacing=0 cellpadding=0 class='mlb'><tr><td><img src='/img/ico/mlm.gif'/></td><td><a href='javascript:;' class='mlmc'>私密</a><label>(1)加密</label></td></tr></table></li>"
    "<li id='x3_0|ml'><table cellspacing=0 cellpadding=0 class='mlb'><tr><td><img src='/img/ico/ml.gif'/></td><td><a href='javascript:;' class='mlmc'>空</a><label>(0)</label></td></tr></table></li>"
    "\"/>\r\n"
    "<script type=\"text/javascript\">parent.ymbgz('kjz2', '998.99');</script>\r\n";

constexpr const char* UPLOAD_CODE = "code0123456789ab";

struct Row {
  int64_t directory;
  const char* subdirectory;  // UTF-8
  const char* name;          // UTF-8
  int64_t size;
  bool deleted;
};
// File n (1-based) is uploaded at T0 + 60 n with the access key "key<n>".
const Row ROWS[] = {
    {1, "", "a.txt", 10, false},          {1, "億年", "b.doc", 2048, false},
    {1, "乗り", "c.jpg", 2049, false},     {1, "", "億.mp3", 0, false},
    {1, "億年", "gone.txt", 7, true},      {1, "億年", "d.zip", 5000, false},
    {1, "誠", "乗.txt", 1, false},         {1, "", "E.RAR", 1048576, false},
    {2, "", "x.txt", 3, false},
};

local::File file_of(std::size_t index) {
  const Row& r = ROWS[index];
  const std::string n = std::to_string(index + 1);
  local::File f;
  f.id = static_cast<int64_t>(index + 1);
  f.account_id = 1;
  f.directory_id = r.directory;
  f.subdirectory = gbk(r.subdirectory);
  f.name = gbk(r.name);
  f.size = r.size;
  f.uploaded = T0 + 60 * f.id;
  f.blob = "blob" + n;
  f.access_key = "key" + n;
  return f;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// An answer text with its stand-ins filled in, in GBK.
std::string expected(const char* answer, const std::string& domain, const std::string& code) {
  std::string text = replaced(replaced(gbk(answer), "@DOMAIN@", domain), "@CODE@", code);
  for (std::size_t n = 1; n <= std::size(ROWS); ++n)
    text = replaced(text, "@T" + std::to_string(n) + "@", local::format_time(T0 + 60 * static_cast<int64_t>(n)));
  return text;
}

class ListingAnswerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      local::Store s;
      std::string error;
      ASSERT_TRUE(s.open((data.path() / "corvane.db").string(), &error)) << error;
      local::Account a;
      a.name = "fix";
      a.password = "pw";
      a.email = "fix@example.com";
      a.quota_mb = 1000;
      a.upload_label = "up7";
      a.created = T0;
      ASSERT_EQ(s.add_account(a), 1);
      const std::pair<const char*, const char*> directories[] = {{"目录A", ""}, {"私密", "pw2"}, {"空", ""}};
      for (const auto& [name, password] : directories) {
        local::Directory d;
        d.account_id = 1;
        d.name = gbk(name);
        d.password = password;
        d.flags = "011000";
        d.upload_code = d.name == gbk("目录A") ? UPLOAD_CODE : local::random_token(16);
        d.created = T0;
        s.add_directory(d);
      }
      for (std::size_t i = 0; i < std::size(ROWS); ++i) {
        ASSERT_EQ(s.add_file(file_of(i)), static_cast<int64_t>(i + 1));
        if (ROWS[i].deleted) s.delete_file(static_cast<int64_t>(i + 1), T0 + 1000);
      }
    }
    LocalService::Options o;
    o.data_dir = data.str();
    o.clock = [] { return T0 + 5000; };
    std::string error;
    service = LocalService::start(o, &error);
    ASSERT_TRUE(service) << error;
  }

  std::string form(const std::string& body) {
    auto r = client().Post("/cx/kj.aspx?dlmc=fix", headers(), body, "application/x-www-form-urlencoded");
    EXPECT_TRUE(r);
    if (!r) return {};
    // As a browser does: the latest cookie counts (a login moves the session to a new id).
    if (r->has_header("Set-Cookie")) {
      cookie = r->get_header_value("Set-Cookie");
      cookie = cookie.substr(0, cookie.find(';'));
    }
    return r->body;
  }
  httplib::Client client() { return httplib::Client("127.0.0.1", service->port()); }
  httplib::Headers headers() const {
    httplib::Headers h{{"Host", "fix." + service->domain()}};
    if (!cookie.empty()) h.emplace("Cookie", cookie);
    return h;
  }

  TempDir data;
  std::unique_ptr<LocalService> service;
  std::string cookie;
};

TEST_F(ListingAnswerTest, ServiceAnswersTheSameBytesAsBefore) {
  struct Case {
    const char* name;
    bool owner;
    std::string form;
    const char* answer;
    std::string code;
  };
  const Case cases[] = {
      {"visitor's files", false, "Yz0=dq&Yz1=1&Yz2=&Yz3=&Yz4=", FILES_ANSWER, ""},
      {"visitor's directories", false, "Yz0=ml_dq&Yz1=&Yz2=&Yz3=&Yz4=", DIRECTORIES_ANSWER, ""},
      {"owner's files", true, "Yz0=dq&Yz1=1&Yz2=&Yz3=&Yz4=", FILES_ANSWER, UPLOAD_CODE},
      {"owner's directories", true, "Yz0=ml_dq&Yz1=&Yz2=&Yz3=&Yz4=", DIRECTORIES_ANSWER, ""},
  };
  bool owner = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.owner && !owner) {
      ASSERT_NE(form("Yz0=gly_dl&Yz1=pw&Yz2=&Yz3=&Yz4=").find("parent.Q.gly=1"), std::string::npos);
      owner = true;
    }
    const std::string answer = form(c.form);
    EXPECT_EQ(answer, expected(c.answer, service->domain(), c.code)) << utf8(answer);
  }
}

TEST(RenderListingPage, RowsInMemoryGiveTheServiceAnswers) {
  const std::string domain = "corvane.localhost:8080";
  std::vector<local::File> files;
  int64_t used = 0;
  for (std::size_t i = 0; i < std::size(ROWS); ++i) {
    if (ROWS[i].deleted) continue;
    used += ROWS[i].size;
    if (ROWS[i].directory == 1) files.push_back(file_of(i));
  }
  local::FileListContext context;
  context.directory_id = 1;
  context.space_host = "fix." + domain;
  context.upload_host = "cv-up7." + domain;
  context.upload_code = UPLOAD_CODE;
  EXPECT_EQ(local::render_file_list_page(context, files), expected(FILES_ANSWER, domain, UPLOAD_CODE));

  const local::DirectoryListEntry directories[] = {
      {1, gbk("目录A"), false, 7}, {2, gbk("私密"), true, 1}, {3, gbk("空"), false, 0}};
  EXPECT_EQ(local::render_directory_list_page(directories, 1000.0 - static_cast<double>(used) / (1024.0 * 1024.0)),
            expected(DIRECTORIES_ANSWER, domain, ""));
}

TEST(RenderListingPage, FilesGroupUnderTheirSubdirectoriesInUploadOrder) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> files;  // sub-directory, name (UTF-8)
    std::vector<const char*> rows;  // the listing's rows: sub-directories, then files
    std::vector<std::vector<const char*>> inside;  // files per sub-directory row
  };
  const Case cases[] = {
      {"empty directory", {}, {}, {}},
      {"own files only", {{"", "a"}, {"", "b"}}, {"a", "b"}, {}},
      {"sub-directories only", {{"s", "a"}, {"t", "b"}}, {"s", "t"}, {{"a"}, {"b"}}},
      {"interleaved", {{"", "r1"}, {"t", "a"}, {"s", "b"}, {"", "r2"}, {"t", "c"}, {"s", "d"}},
       {"t", "s", "r1", "r2"}, {{"a", "c"}, {"b", "d"}}},
      // 億 ends in "|" and 乗 in "\": names that hold them are whole names, and a name
      // that begins another name is still a name of its own.
      {"GBK trail bytes and prefixes", {{"億", "a"}, {"億年", "b"}, {"乗", "c"}, {"億", "億.txt"}, {"乗", "乗乗"}},
       {"億", "億年", "乗"}, {{"a", "億.txt"}, {"b"}, {"c", "乗乗"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<local::File> files;
    for (const auto& [sub, name] : c.files) {
      local::File f;
      f.id = static_cast<int64_t>(files.size() + 1);
      f.subdirectory = gbk(sub);
      f.name = gbk(name);
      f.size = 1;
      f.uploaded = T0;
      f.access_key = "k";
      files.push_back(f);
    }
    local::FileListContext context{5, "fix.corvane.localhost", "cv-up7.corvane.localhost", "abc"};
    const std::string page = local::render_file_list_page(context, files);
    const FileListing listing = parse_file_list(page, "5", "corvane");
    TextList rows;
    for (const char* r : c.rows) rows.push_back(gbk(r));
    EXPECT_EQ(listing.names, rows);
    ASSERT_EQ(listing.subdirectory_files.size(), c.inside.size());
    for (std::size_t s = 0; s < c.inside.size(); ++s) {
      TextList names;
      for (const std::string& record : split(listing.subdirectory_files[s], "=|="))
        if (!record.empty()) names.push_back(split(record, "|")[3]);
      TextList want;
      for (const char* n : c.inside[s]) want.push_back(gbk(n));
      EXPECT_EQ(names, want) << "sub-directory " << s;
    }
    EXPECT_EQ(listing.upload_code, "abc");
  }
}

// The machine's time zone for one case; tzset makes localtime_r read it, also when the
// zone before comes back.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& zone) {
    env_.emplace("TZ", zone);
    tzset();
  }
  ~ScopedTimeZone() {
    env_.reset();
    tzset();
  }

 private:
  std::optional<ScopedEnv> env_;
};

TEST(RenderListingPage, UploadTimesInTheMachinesTimeZone) {
  struct Case {
    const char* zone;
    int64_t change;  // a change of the clocks in 2026 (UTC)
  };
  const Case cases[] = {
      {"UTC", 1'774'746'000},
      {"Europe/Berlin", 1'774'746'000},           // spring forward
      {"Europe/Berlin", 1'792'890'000},           // fall back
      {"Australia/Lord_Howe", 1'775'314'800},     // half an hour back
      {"Asia/Kathmandu", 1'774'746'000},          // +5:45 all year
      {"America/St_Johns", 1'772'947'800},        // -3:30 forward
      // Clocks that change in the middle of a quarter hour (at 01:03 UTC).
      {"XST-1:07XDT,M3.5.0/2:10,M10.5.0/3:10", 1'774'746'180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    std::vector<local::File> files;
    std::vector<std::string> want;
    {
      ScopedTimeZone zone(c.zone);
      for (int64_t t = c.change - 7200; t <= c.change + 7200; t += 61) {
        local::File f;
        f.id = static_cast<int64_t>(files.size() + 1);
        f.name = "f.txt";
        f.uploaded = t;
        f.access_key = "k";
        files.push_back(f);
        want.push_back(local::format_time(t));
      }
      const std::string page = local::render_file_list_page({1, "h", "u", ""}, files);
      const FileListing listing = parse_file_list(page, "1", "corvane");
      EXPECT_EQ(listing.times, TextList(want.begin(), want.end()));
    }
  }
}

}  // namespace
}  // namespace corvane::test
