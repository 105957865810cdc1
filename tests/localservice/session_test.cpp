// Session ids against fixation: an id a client holds before a login (handed out to it,
// or planted on it by someone else) never carries the rights of the login; the login
// answer moves the session to a new id, and the old one is a stranger's.
#include <gtest/gtest.h>

#include "localservice/site.h"
#include "localservice/texts.h"
#include "localservice/web.h"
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

// The value of a hidden field of an ASP.NET-style page.
std::string hidden(const std::string& html, const std::string& name) {
  const std::string marker = "name=\"" + name + "\" id=\"" + name + "\" value=\"";
  const std::size_t at = html.find(marker);
  if (at == std::string::npos) return {};
  const std::size_t start = at + marker.size();
  return html.substr(start, html.find('"', start) - start);
}

class SessionTest : public LocalServiceTest {
 protected:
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
      "__VIEWSTATE=" + local::percent_encode(hidden(login_page->body, "__VIEWSTATE")) +
      "&__EVENTVALIDATION=" + local::percent_encode(hidden(login_page->body, "__EVENTVALIDATION")) +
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

}  // namespace
}  // namespace corvane::test
