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

using test::peer_url;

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
  fetch_page(peer_url("/set-cookie?sid=abc"));
  fetch_page(peer_url("/set-cookie-persistent?long=1"));
  fetch_page(peer_url("/set-cookie-httponly?secret=2"));
  const auto lines = export_cookies();
  EXPECT_TRUE(has_cookie(lines, "sid", "abc"));
  EXPECT_TRUE(has_cookie(lines, "long", "1"));
  EXPECT_TRUE(has_cookie(lines, "secret", "2"));
}

TEST_F(PeerCookies, ImportedLinesGoOutWithRequests) {
  EXPECT_EQ(import_cookies({"127.0.0.1\tFALSE\t/\tFALSE\t0\tkept\tyes",
                            "#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t4102444800\tguard\tz"}),
            2);
  const std::string sent = fetch_page(peer_url("/cookies"));
  EXPECT_NE(sent.find("kept=yes"), std::string::npos) << sent;
  EXPECT_NE(sent.find("guard=z"), std::string::npos) << sent;
}

TEST_F(PeerCookies, LinesThatAreNoCookiesAreSkipped) {
  EXPECT_EQ(import_cookies({"ALL", "FLUSH", "127.0.0.1\tFALSE\t/", "# a comment",
                            "127.0.0.1\tFALSE\t/\tFALSE\t0\tbad\tline\r\nSet-Cookie: x=1",
                            std::string("127.0.0.1\tFALSE\t/\tFALSE\t0\tnul\tv") + std::string(1, '\0')}),
            0);
  EXPECT_EQ(fetch_page(peer_url("/cookies")), "");
}

TEST_F(PeerCookies, ClearingForgetsSessionAndStoredCookies) {
  fetch_page(peer_url("/set-cookie?sid=abc"));
  fetch_page(peer_url("/set-cookie-persistent?long=1"));
  ASSERT_NE(fetch_page(peer_url("/cookies")), "");
  clear_cookie_store();
  EXPECT_EQ(fetch_page(peer_url("/cookies")), "");
  EXPECT_TRUE(export_cookies().empty());
}

}  // namespace
}  // namespace corvane
