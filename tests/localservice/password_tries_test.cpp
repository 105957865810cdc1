// Guessing passwords: the owner's password (space login and back end) and a protected
// directory's access password. Past a few wrong tries, further tries wait for a window
// that doubles each time and are refused unchecked inside it, even with the right
// password; per address first, then per space for all addresses together. The service's
// clock is moved by hand, so the windows end exactly when the test says.
#include <gtest/gtest.h>

#include <functional>

#include "localservice/login_guard.h"
#include "localservice/site.h"
#include "localservice/texts.h"
#include "localservice/web.h"
#include "tests/localservice/raw_client.h"
#include "tests/localservice/service_fixture.h"

namespace corvane::test {
namespace {

enum class Outcome { RIGHT, WRONG, REFUSED, OTHER };

const char* outcome_name(Outcome o) {
  switch (o) {
    case Outcome::RIGHT: return "right";
    case Outcome::WRONG: return "wrong";
    case Outcome::REFUSED: return "refused";
    case Outcome::OTHER: break;
  }
  return "other";
}

struct Answer {
  std::string head, body;
  std::string cookie() const {  // "ASP.NET_SessionId=..." or ""
    const std::string name = std::string("Set-Cookie: ") + local::SESSION_COOKIE + "=";
    const std::size_t at = head.find(name);
    if (at == std::string::npos) return {};
    const std::size_t start = at + 12;
    return head.substr(start, head.find(';', start) - start);
  }
};

class PasswordTriesTest : public LocalServiceTest {
 protected:
  // One request on its own connection from the source address.
  Answer exchange(const char* source, const std::string& method, const std::string& host,
                  const std::string& target, const std::string& cookie = "",
                  const std::string& body = "") {
    RawClient c(service->port(), source);
    EXPECT_TRUE(c.connected()) << source;
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: " + host +
                          "\r\nConnection: close\r\n";
    if (!cookie.empty()) request += "Cookie: " + cookie + "\r\n";
    if (method == "POST")
      request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                 std::to_string(body.size()) + "\r\n";
    c.send(request + "\r\n" + body);
    const std::string all = c.read_all();
    const std::size_t cut = all.find("\r\n\r\n");
    if (cut == std::string::npos) return {all, {}};
    return {all.substr(0, cut + 2), all.substr(cut + 4)};
  }

  static Outcome classify(const std::string& body, const char* right, const char* wrong) {
    const bool refused = body.find(local::texts::TRIES_TOO_MANY) != std::string::npos;
    const bool ok = body.find(right) != std::string::npos;
    if (refused) return ok ? Outcome::OTHER : Outcome::REFUSED;  // a refusal never succeeds
    if (ok) return Outcome::RIGHT;
    if (body.find(wrong) != std::string::npos) return Outcome::WRONG;
    return Outcome::OTHER;
  }


 public:
  // The space's own login, answering the captcha it may ask for.
  Outcome owner_login(const char* source, const std::string& password) {
    const Answer picture = exchange(source, "GET", space_host(), "/sjzx/cv_vf_img.aspx?lx=demoly&sj=0");
    const std::string code = read_captcha(picture.body);
    EXPECT_EQ(code.size(), 4u);
    const Answer a = exchange(source, "POST", space_host(), "/cx/kj.aspx?dlmc=demo", picture.cookie(),
                              "Yz0=gly_dl&Yz1=" + password + "&Yz2=" + code + "&Yz3=&Yz4=");
    return classify(a.body, local::texts::LOGIN_DONE, local::texts::PASSWORD_WRONG);
  }

  Outcome backend_login(const char* source, const std::string& password) {
    const std::string host = service->main_host();
    const Answer form = exchange(source, "GET", host, "/ht/login.aspx?dlmc=demo");
    const Answer picture =
        exchange(source, "GET", host, "/ht/sjzx/cv_vf_img.aspx?lx=htdl&sj=0", form.cookie());
    const std::string code = read_captcha(picture.body);
    EXPECT_EQ(code.size(), 4u);
    const std::string body =
        "__VIEWSTATE=" + local::percent_encode(hidden_field(form.body, "__VIEWSTATE")) +
        "&__EVENTVALIDATION=" + local::percent_encode(hidden_field(form.body, "__EVENTVALIDATION")) +
        "&dl1=demo&dl2=" + password + "&dl3=" + code + "&bu1=x";
    const Answer a = exchange(source, "POST", host, "/ht/login.aspx?dlmc=demo", form.cookie(), body);
    return classify(a.body, local::texts::BACKEND_LOGIN_DONE, local::texts::BACKEND_LOGIN_WRONG);
  }

  Outcome open_directory(const char* source, const std::string& password) {
    if (secret_.empty()) {
      SessionState state;
      ReadingPrompter prompter;
      ServiceClient visitor(state, prompter);
      visitor.login("demo", std::nullopt, std::nullopt, 1);
      secret_ = directory_number(visitor, gbk("私密"));
      EXPECT_FALSE(secret_.empty());
    }
    const Answer a = exchange(source, "POST", space_host(), "/cx/kj.aspx?dlmc=demo", "",
                              "Yz0=kqmmpd&Yz1=" + secret_ + "&Yz2=" + password + "&Yz3=&Yz4=");
    return classify(a.body, local::texts::ACCESS_OPENED, local::texts::ACCESS_PASSWORD_WRONG);
  }

 private:
  std::string secret_;
};

struct GuardedPassword {
  const char* name;
  Outcome (PasswordTriesTest::*attempt)(const char* source, const std::string& password);
  const char* right;
};

const GuardedPassword GUARDED[] = {
    {"owner login", &PasswordTriesTest::owner_login, "demo"},
    {"back-end login", &PasswordTriesTest::backend_login, "demo"},
    {"access password", &PasswordTriesTest::open_directory, "1234"},
};

TEST_F(PasswordTriesTest, WrongTriesMakeFurtherTriesWaitPerAddressThenPerSpace) {
  for (const GuardedPassword& g : GUARDED) {
    SCOPED_TRACE(g.name);
    // The two logins share one count (both check the owner's password); tries of the
    // case before are forgotten after a quiet hour.
    clock.advance(local::FORGET_TRIES_SECONDS);
    auto attempt = [&](const char* source, const std::string& password) {
      return std::string(outcome_name((this->*g.attempt)(source, password)));
    };
    const char* guesser = "127.0.0.1";
    for (int i = 0; i < local::ADDRESS_FREE_TRIES; ++i)
      EXPECT_EQ(attempt(guesser, "guess" + std::to_string(i)), "wrong") << i;
    // The right password is not even checked while the window lasts...
    EXPECT_EQ(attempt(guesser, g.right), "refused");
    // ...for that address: another one is not held back by its failures.
    EXPECT_EQ(attempt("127.0.0.2", g.right), "right");
    EXPECT_EQ(attempt(guesser, g.right), "refused");

    // The window (1 s) ends; a wrong try then doubles it.
    clock.advance(1);
    EXPECT_EQ(attempt(guesser, "guess again"), "wrong");
    EXPECT_EQ(attempt(guesser, g.right), "refused");
    clock.advance(1);
    EXPECT_EQ(attempt(guesser, g.right), "refused");
    clock.advance(1);
    EXPECT_EQ(attempt(guesser, g.right), "right");
    // The right password started the count afresh.
    EXPECT_EQ(attempt(guesser, "guess"), "wrong");
    EXPECT_EQ(attempt(guesser, g.right), "right");

    // Many addresses, each below its own limit, together reach the space's limit, which
    // holds for every address.
    const char* guessers[] = {"127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7"};
    int wrong = 0;
    for (const char* source : guessers)
      for (int i = 0; i < local::ADDRESS_FREE_TRIES - 1 && wrong < local::ACCOUNT_FREE_TRIES; ++i, ++wrong)
        EXPECT_EQ(attempt(source, "many" + std::to_string(wrong)), "wrong") << source;
    ASSERT_EQ(wrong, local::ACCOUNT_FREE_TRIES);
    EXPECT_EQ(attempt("127.0.0.8", g.right), "refused");
    clock.advance(1);
    EXPECT_EQ(attempt("127.0.0.8", g.right), "right");
  }
}

}  // namespace
}  // namespace corvane::test
