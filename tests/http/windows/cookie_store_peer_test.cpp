// The page fetcher's process-wide cookie store as the command line keeps a session:
// export, import into a fresh store, and clearing. Run on both systems; on Windows the
// store is WinInet's, which gives out names and values alone (see http/ on Windows in
// platform/README.md), so the cases look at those.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/cookie_store.h"
#include "http/page_fetcher.h"
#include "tests/http/windows/peer.h"

namespace corvane {
namespace {

using test::only_own;
using test::own;
using test::peer_url;
using test::run_suffix;

class PeerCookies : public testing::Test {
 protected:
  void SetUp() override { clear_cookie_store(); }
  void TearDown() override { clear_cookie_store(); }
};

bool has_cookie(const std::vector<std::string>& lines, const std::string& name, const std::string& value) {
  for (const std::string& line : lines)
    if (line.ends_with("\t" + name + "\t" + value) && line.find("127.0.0.1\t") != std::string::npos) return true;
  return false;
}

TEST_F(PeerCookies, ExportHoldsWhatAnswersSet) {
  fetch_page(peer_url("/set-cookie?" + own("sid") + "=abc"));
  fetch_page(peer_url("/set-cookie-persistent?" + own("long") + "=1"));
  fetch_page(peer_url("/set-cookie-httponly?" + own("secret") + "=2"));
  const auto lines = export_cookies();
  EXPECT_TRUE(has_cookie(lines, own("sid"), "abc"));
  EXPECT_TRUE(has_cookie(lines, own("long"), "1"));
  EXPECT_TRUE(has_cookie(lines, own("secret"), "2"));
}

TEST_F(PeerCookies, ImportedLinesGoOutWithRequests) {
  EXPECT_EQ(import_cookies({"127.0.0.1\tFALSE\t/\tFALSE\t0\t" + own("kept") + "\tyes",
                            "#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t4102444800\t" + own("guard") + "\tz"}),
            2);
  const std::string sent = "; " + only_own(fetch_page(peer_url("/cookies"))) + ";";
  EXPECT_NE(sent.find("; " + own("kept") + "=yes;"), std::string::npos) << sent;
  EXPECT_NE(sent.find("; " + own("guard") + "=z;"), std::string::npos) << sent;
}

TEST_F(PeerCookies, LinesThatAreNoCookiesAreSkipped) {
  EXPECT_EQ(import_cookies({"ALL", "FLUSH", "127.0.0.1\tFALSE\t/", "# a comment",
                            "127.0.0.1\tFALSE\t/\tFALSE\t0\t" + own("bad") + "\tline\r\nSet-Cookie: x=1",
                            "127.0.0.1\tFALSE\t/\tFALSE\t0\t" + own("nul") + "\tv" + std::string(1, '\0')}),
            0);
  EXPECT_EQ(only_own(fetch_page(peer_url("/cookies"))), "");
}

TEST_F(PeerCookies, ClearingForgetsSessionAndStoredCookies) {
  fetch_page(peer_url("/set-cookie?" + own("sid") + "=abc"));
  fetch_page(peer_url("/set-cookie-persistent?" + own("long") + "=1"));
  ASSERT_NE(only_own(fetch_page(peer_url("/cookies"))), "");
  clear_cookie_store();
  EXPECT_EQ(only_own(fetch_page(peer_url("/cookies"))), "");
  for (const std::string& line : export_cookies()) EXPECT_EQ(line.find(run_suffix()), std::string::npos) << line;
}

}  // namespace
}  // namespace corvane
