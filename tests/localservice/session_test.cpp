// Session ids against fixation: an id a client holds before a login (handed out to it,
// or planted on it by someone else) never carries the rights of the login; the login
// answer moves the session to a new id, and the old one is a stranger's.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "localservice/site.h"
#include "localservice/texts.h"
#include "localservice/web.h"
#include "tests/localservice/raw_client.h"
#include "tests/localservice/service_fixture.h"

namespace corvane::test {
namespace {

// The session id a answer sets; "" when it sets none.
std::string set_session(const httplib::Result& r) {
  const std::string cookie = r->get_header_value("Set-Cookie");
  const std::string name = std::string(local::SESSION_COOKIE) + "=";
  if (cookie.rfind(name, 0) != 0) return {};
  return cookie.substr(name.size(), cookie.find(';') - name.size());
}

std::string cookie(const std::string& id) { return std::string(local::SESSION_COOKIE) + "=" + id; }

class SessionTest : public LocalServiceTest {
 protected:
  // The rows of the session table, read beside the running service.
  int64_t session_rows() {
    sqlite3* db = nullptr;
    int64_t n = -1;
    if (sqlite3_open_v2((data.str() + "/corvane.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
      sqlite3_stmt* s = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM sessions", -1, &s, nullptr) == SQLITE_OK &&
          sqlite3_step(s) == SQLITE_ROW)
        n = sqlite3_column_int64(s, 0);
      sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return n;
  }
  std::string frame() const { return "/cx/kj.aspx?dlmc=demo"; }
  std::string form(const std::string& op, const std::string& a = "") const {
    return "Yz0=" + op + "&Yz1=" + a + "&Yz2=&Yz3=&Yz4=";
  }
  bool owner_rights(const std::string& id) {
    auto r = post(space_host(), frame(), form("xsdllb", "1"), "application/x-www-form-urlencoded",
                  cookie(id));
    return r && r->status == 200 && r->body.find(local::texts::NOT_OWNER) == std::string::npos;
  }
};

TEST_F(SessionTest, OwnerLoginMovesTheSessionToANewId) {
  auto home = get(space_host(), "/");
  ASSERT_TRUE(home);
  const std::string before = set_session(home);
  ASSERT_EQ(before.size(), 24u);
  EXPECT_FALSE(owner_rights(before));

  auto login = post(space_host(), frame(), form("gly_dl", "demo"),
                    "application/x-www-form-urlencoded", cookie(before));
  ASSERT_TRUE(login);
  ASSERT_NE(login->body.find(local::texts::LOGIN_DONE), std::string::npos);
  const std::string after = set_session(login);
  ASSERT_EQ(after.size(), 24u);
  EXPECT_NE(after, before);
  // Only one cookie: the new id, not the old one too.
  EXPECT_EQ(login->get_header_value_count("Set-Cookie"), 1u);

  EXPECT_TRUE(owner_rights(after));
  EXPECT_FALSE(owner_rights(before));
  auto page = get(space_host(), frame(), cookie(before));
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("gly: 0"), std::string::npos);
}

TEST_F(SessionTest, PlantedIdGainsNothingFromTheLogin) {
  // An id the service never handed out gets a session of its own, not the planted id.
  auto login = post(space_host(), frame(), form("gly_dl", "demo"),
                    "application/x-www-form-urlencoded", cookie("planted0000000000000000"));
  ASSERT_TRUE(login);
  ASSERT_NE(login->body.find(local::texts::LOGIN_DONE), std::string::npos);
  EXPECT_EQ(login->get_header_value_count("Set-Cookie"), 1u);
  const std::string after = set_session(login);
  EXPECT_NE(after, "planted0000000000000000");
  EXPECT_TRUE(owner_rights(after));
  EXPECT_FALSE(owner_rights("planted0000000000000000"));
}

TEST_F(SessionTest, BackEndLoginMovesTheSessionToANewId) {
  const std::string host = service->main_host();
  auto login_page = get(host, "/ht/login.aspx?dlmc=demo");
  ASSERT_TRUE(login_page);
  const std::string before = set_session(login_page);
  ASSERT_EQ(before.size(), 24u);
  auto picture = get(host, "/ht/sjzx/cv_vf_img.aspx?lx=htdl&sj=0", cookie(before));
  ASSERT_TRUE(picture);
  const std::string code = read_captcha(picture->body);
  ASSERT_EQ(code.size(), 4u);

  const std::string body =
      "__VIEWSTATE=" + local::percent_encode(hidden_field(login_page->body, "__VIEWSTATE")) +
      "&__EVENTVALIDATION=" + local::percent_encode(hidden_field(login_page->body, "__EVENTVALIDATION")) +
      "&dl1=demo&dl2=demo&dl3=" + code + "&bu1=x";
  auto login = post(host, "/ht/login.aspx?dlmc=demo", body, "application/x-www-form-urlencoded",
                    cookie(before));
  ASSERT_TRUE(login);
  ASSERT_NE(login->body.find(local::texts::BACKEND_LOGIN_DONE), std::string::npos);
  const std::string after = set_session(login);
  ASSERT_EQ(after.size(), 24u);
  EXPECT_NE(after, before);

  auto mine = get(host, "/ht/qt/hywj.aspx", cookie(after));
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->body.find(local::texts::BACKEND_LOGIN_FIRST), std::string::npos);
  auto old = get(host, "/ht/qt/hywj.aspx", cookie(before));
  ASSERT_TRUE(old);
  EXPECT_NE(old->body.find(local::texts::BACKEND_LOGIN_FIRST), std::string::npos);
}

TEST_F(SessionTest, RequestsWithoutACookieLeaveNoSessionBehind) {
  // Clients that drop every cookie (scripts, scanners, a flood) would otherwise add a
  // row per request, and every page that counts visitors would read them all.
  struct Kind {
    const char* name;
    std::function<httplib::Result()> request;
  };
  const Kind kinds[] = {
      {"home page", [&] { return get(space_host(), "/"); }},
      {"frame", [&] { return get(space_host(), frame()); }},
      {"status poll", [&] { return get(space_host(), "/C_zxsj.aspx?dlmc=demo"); }},
      {"directory listing", [&] { return post(space_host(), frame(), form("ml_dq")); }},
      {"online list", [&] { return post(space_host(), frame(), form("xszxlb")); }},
      {"main host", [&] { return get(service->main_host(), "/"); }},
  };
  const int64_t before = session_rows();
  ASSERT_GE(before, 0);
  for (int i = 0; i < 500; ++i) {
    const Kind& k = kinds[static_cast<std::size_t>(i) % std::size(kinds)];
    SCOPED_TRACE(k.name);
    auto r = k.request();
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
  }
  EXPECT_EQ(session_rows(), before);

  // A visitor that keeps its cookie is counted from its second request, and sees itself
  // in the online list.
  auto home = get(space_host(), "/");
  ASSERT_TRUE(home);
  const std::string id = set_session(home);
  ASSERT_EQ(id.size(), 24u);
  auto online = post(space_host(), frame(), form("xszxlb"), "application/x-www-form-urlencoded",
                     cookie(id));
  ASSERT_TRUE(online);
  EXPECT_EQ(online->get_header_value_count("Set-Cookie"), 0u);  // the id stays
  EXPECT_NE(online->body.find("<font color=blue><tr><td>1</td><td>127.0.0.1</td>"), std::string::npos)
      << online->body;
  EXPECT_EQ(session_rows(), before + 1);
  auto status = get(space_host(), "/C_zxsj.aspx?dlmc=demo", cookie(id));
  ASSERT_TRUE(status);
  EXPECT_NE(status->body.find("zx:\"1\""), std::string::npos) << status->body;
}

}  // namespace
}  // namespace corvane::test
