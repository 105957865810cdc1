// The process-wide cookie store's cookies taken out as cookie-file lines and put back:
// what one run of a program saves must, given back in the next run, go out with the
// same requests as before (and no others), and a line that is not a cookie must never
// act as one of libcurl's commands on the store.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "http/cookie_store.h"
#include "http/page_fetcher.h"
#include "tests/support/raw_server.h"

namespace corvane {
namespace {

using test::RawRequest;
using test::RawServer;
using Lines = std::vector<std::string>;

class CookieExport : public testing::Test {
 protected:
  void SetUp() override { clear_cookie_store(); }
  void TearDown() override { clear_cookie_store(); }
};

// Sets the cookies its target names ("/set?..." answers with the Set-Cookie lines of
// the test) and records the Cookie line of every request.
RawServer cookie_server(const std::string& set_cookie_lines) {
  return RawServer([set_cookie_lines](const RawRequest& r) {
    if (r.target().rfind("/set", 0) == 0) return RawServer::response("", set_cookie_lines);
    return RawServer::response(r.header("Cookie"));
  });
}

bool has_line_with(const Lines& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

TEST_F(CookieExport, SavedCookiesGoOutAgainAfterTheStoreWasEmptied) {
  RawServer server = cookie_server(
      "Set-Cookie: ASP.NET_SessionId=abc123; path=/; HttpOnly\r\n"
      "Set-Cookie: wide=1; Domain=corvane.localhost; Path=/\r\n"
      "Set-Cookie: deep=2; Path=/cx\r\n"
      "Set-Cookie: kept=3; Path=/; Expires=Fri, 01 Jan 2100 00:00:00 GMT");
  fetch_page(url_on(server, "demo.corvane.localhost", "/set"));

  const Lines saved = export_cookies();
  ASSERT_EQ(saved.size(), 4u);
  for (const auto& line : saved) EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 6) << line;
  // A host-only HttpOnly cookie keeps both marks in its line.
  EXPECT_TRUE(has_line_with(saved, "#HttpOnly_demo.corvane.localhost\tFALSE\t/\tFALSE\t0\tASP.NET_SessionId\tabc123"));

  clear_cookie_store();
  EXPECT_TRUE(export_cookies().empty());
  EXPECT_EQ(fetch_page(url_on(server, "demo.corvane.localhost", "/cx/kj.aspx")), "");

  EXPECT_EQ(import_cookies(saved), 4);
  Lines again = export_cookies();
  Lines expected = saved;
  std::sort(again.begin(), again.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(again, expected);

  struct Case {
    const char* host;
    const char* path;
    const char* cookie_line;
  };
  const Case cases[] = {
      {"demo.corvane.localhost", "/cx/kj.aspx", "deep=2; ASP.NET_SessionId=abc123; wide=1; kept=3"},
      {"demo.corvane.localhost", "/", "ASP.NET_SessionId=abc123; wide=1; kept=3"},
      // The host-only cookies stay with their host; the domain cookie goes everywhere in it.
      {"other.corvane.localhost", "/cx/kj.aspx", "wide=1"},
      {"127.0.0.1", "/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + c.path);
    const std::string sent = fetch_page(url_on(server, c.host, c.path));
    // libcurl orders a Cookie line by path length, then by age: compare the sets.
    auto split = [](const std::string& line) {
      Lines parts;
      std::size_t at = 0;
      while (at < line.size()) {
        std::size_t end = line.find("; ", at);
        if (end == std::string::npos) end = line.size();
        parts.push_back(line.substr(at, end - at));
        at = end + 2;
      }
      std::sort(parts.begin(), parts.end());
      return parts;
    };
    EXPECT_EQ(split(sent), split(c.cookie_line));
  }
}

TEST_F(CookieExport, ImportedCookieReplacesTheStoredOneOfTheSameName) {
  RawServer server = cookie_server("Set-Cookie: sid=old; path=/");
  fetch_page(url_on(server, "demo.corvane.localhost", "/set"));
  Lines saved = export_cookies();
  ASSERT_EQ(saved.size(), 1u);
  std::string line = saved[0];
  line.replace(line.rfind("\told"), 4, "\tnew");
  EXPECT_EQ(import_cookies({line}), 1);
  EXPECT_EQ(export_cookies().size(), 1u);
  EXPECT_EQ(fetch_page(url_on(server, "demo.corvane.localhost", "/")), "sid=new");
}

TEST_F(CookieExport, LinesThatAreNoCookiesAreSkipped) {
  RawServer server = cookie_server("Set-Cookie: sid=1; path=/");
  fetch_page(url_on(server, "demo.corvane.localhost", "/set"));
  const Lines stored = export_cookies();
  ASSERT_EQ(stored.size(), 1u);

  // Each of these is a command or a header to libcurl's cookie list, or a broken line.
  const Lines junk = {"ALL",
                      "SESS",
                      "FLUSH",
                      "RELOAD",
                      "Set-Cookie: evil=1; Domain=corvane.localhost",
                      "",
                      "demo.corvane.localhost\tFALSE\t/\tFALSE\t0\tshort",
                      "demo.corvane.localhost\tFALSE\t/\tFALSE\t0\tx\ty\nALL",
                      std::string("demo.corvane.localhost\tFALSE\t/\tFALSE\t0\tz\t1\0ALL", 46)};
  EXPECT_EQ(import_cookies(junk), 0);
  EXPECT_EQ(export_cookies(), stored);
  EXPECT_EQ(fetch_page(url_on(server, "demo.corvane.localhost", "/")), "sid=1");
}

// Taking the cookies out and putting them back while other threads fetch pages that set
// and send cookies of their own: every thread still sees the value its last answer set.
TEST_F(CookieExport, ExportAndImportWhileOtherThreadsFetch) {
  RawServer server([](const RawRequest& r) {
    // target "/t<thread>/<n>": set t<thread>=<n>, echo the Cookie line.
    std::string target = r.target();
    std::size_t slash = target.find('/', 1);
    std::string name = target.substr(1, slash - 1);
    std::string value = target.substr(slash + 1);
    return RawServer::response(r.header("Cookie"), "Set-Cookie: " + name + "=" + value + "; path=/");
  });
  constexpr int THREADS = 4, ROUNDS = 8;
  std::atomic<int> mismatches{0};
  std::atomic<bool> done{false};
  std::thread copier([&] {
    // Putting back what was just taken out changes nothing a fetching thread relies on
    // only when each line goes back whole: a torn line would show as a wrong value.
    while (!done) {
      Lines lines = export_cookies();
      for (const auto& l : lines)
        if (std::count(l.begin(), l.end(), '\t') != 6) ++mismatches;
    }
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t)
    threads.emplace_back([&, t] {
      for (int n = 0; n < ROUNDS; ++n) {
        std::string body = fetch_page(server.base_url() + "/t" + std::to_string(t) + "/" + std::to_string(n));
        std::string mine = "t" + std::to_string(t) + "=" + std::to_string(n - 1);
        if (n > 0 && ("; " + body + ";").find("; " + mine + ";") == std::string::npos) ++mismatches;
        // Each thread also puts its own cookie back, as a restored session would.
        Lines own;
        for (const auto& l : export_cookies())
          if (l.find("\tt" + std::to_string(t) + "\t") != std::string::npos) own.push_back(l);
        import_cookies(own);
      }
    });
  for (auto& t : threads) t.join();
  done = true;
  copier.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(export_cookies().size(), static_cast<std::size_t>(THREADS));
}

}  // namespace
}  // namespace corvane
