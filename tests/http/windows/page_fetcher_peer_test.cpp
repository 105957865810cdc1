// fetch_page against the test peer: the request on the wire, redirects, cookies, the
// final header block, and requests that fail in each way. The same cases run on Linux
// (libcurl) and on Windows (WinInet).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "http/cookie_store.h"
#include "http/page_fetcher.h"
#include "http/request_abandon.h"
#include "http/transport_status.h"
#include "tests/http/windows/peer.h"

namespace corvane {
namespace {

using test::peer_url;

// Counts overlapping matches, because the search resumes one character after each hit:
// count_of("aaa", "aa") is 2.
int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Clears the shared cookie store before and after each case, and TearDown restores default
// timeouts, so no case leaks cookies or limits into the next.
class PeerPages : public testing::Test {
 protected:
  void SetUp() override { clear_cookie_store(); }
  void TearDown() override {
    clear_cookie_store();
    set_fetch_timeouts({});
  }
};

TEST_F(PeerPages, GetCarriesTheCallerLinesThenTheDefaults) {
  const std::string url = peer_url("/echo");
  std::string headers = "X-One: 1";
  FetchOptions o;
  o.headers = &headers;
  const std::string seen = fetch_page(url, o);
  EXPECT_TRUE(seen.starts_with("GET /echo HTTP/1.1\r\n")) << seen;
  // Each expected line must appear exactly once: no line doubled, no default missing.
  for (const std::string& line : std::vector<std::string>{
           "X-One: 1\r\n", "Referer: " + url + "\r\n", "Accept: */*\r\n", "Accept-Language: zh-cn\r\n",
        "Content-Type: application/x-www-form-urlencoded\r\n",
        std::string("User-Agent: ") + DEFAULT_USER_AGENT + "\r\n", "Host: " + test::peer_host_port() + "\r\n"})
    EXPECT_EQ(count_of(seen, line), 1) << line << " in\n" << seen;
  // The caller's lines go before the defaults.
  EXPECT_LT(seen.find("X-One: 1"), seen.find("Referer: "));
  EXPECT_LT(seen.find("Referer: "), seen.find("Accept: "));
  // A GET carries no Accept-Encoding, no Expect and no Content-Length.
  EXPECT_EQ(seen.find("Accept-Encoding"), std::string::npos);
  EXPECT_EQ(seen.find("Expect:"), std::string::npos);
  EXPECT_EQ(seen.find("Content-Length"), std::string::npos);
  EXPECT_EQ(headers, "X-One: 1\r\nReferer: " + url +
                         "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nContent-Type: "
                         "application/x-www-form-urlencoded");
  EXPECT_TRUE(last_transport_status().ok());
  EXPECT_EQ(last_transport_status().http_status, 200);
}

TEST_F(PeerPages, AgentLineOfTheCallerIsSentOnce) {
  // A lower-case user-agent line still counts as the agent line, and the caller's Accept replaces
  // the default one.
  std::string headers = "Accept: text/html\r\nuser-agent: Probe/2.0";
  FetchOptions o;
  o.headers = &headers;
  const std::string seen = fetch_page(peer_url("/echo"), o);
  // The caller's agent is sent exactly once and no default agent text is added.
  EXPECT_EQ(count_of(seen, "Probe/2.0"), 1) << seen;
  EXPECT_EQ(count_of(seen, "MSIE"), 0);
  EXPECT_EQ(count_of(seen, "Accept: text/html\r\n"), 1);
  EXPECT_EQ(count_of(seen, "Accept: */*"), 0);
}

// sent is the exact body expected on the wire, and also what post_bytes must hold afterwards.
struct PostCase {
  const char* name;
  std::string post_text;
  std::string post_bytes;
  std::string sent;
};

class PeerPagesPost : public PeerPages, public testing::WithParamInterface<PostCase> {};

TEST_P(PeerPagesPost, SendsTheBodyAndFillsPostBytes) {
  const PostCase& c = GetParam();
  std::string bytes = c.post_bytes;
  FetchOptions o;
  o.method = 1;
  o.post_text = c.post_text;
  o.post_bytes = &bytes;
  const std::string seen = fetch_page(peer_url("/echo"), o);
  EXPECT_TRUE(seen.starts_with("POST /echo HTTP/1.1\r\n")) << seen;
  // Exactly one Content-Length, equal to the body size; the "empty" row still sends
  // "Content-Length: 0".
  EXPECT_EQ(count_of(seen, "Content-Length: " + std::to_string(c.sent.size()) + "\r\n"), 1) << seen;
  EXPECT_TRUE(seen.ends_with("\r\n\r\n" + c.sent)) << seen;
  EXPECT_EQ(bytes, c.sent);
}

INSTANTIATE_TEST_SUITE_P(Table, PeerPagesPost,
                         testing::Values(PostCase{"text", "a=1&b=2", "", "a=1&b=2"},
                                         PostCase{"bytes", "ignored", std::string("x\0y", 3), std::string("x\0y", 3)},
                                         PostCase{"gbk", "n=\xC4\xBF\xC2\xBC", "", "n=\xC4\xBF\xC2\xBC"},
                                         PostCase{"empty", "", "", ""},
                                         PostCase{"large", std::string(70000, 'q'), "", std::string(70000, 'q')}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(PeerPages, PathBlanksAndGbkBytesGoEncodedTheQueryAsItIs) {
  const std::string seen = fetch_page(peer_url("/echo/a b/\xC4\xBF?q=1&r=a/b"));
  // Percent-encoding is the same in either letter case (libcurl writes lower case).
  std::string line = seen.substr(0, seen.find("\r\n"));
  // Upper-cases the two hex digits after each '%' so both libraries compare alike, for example
  // "%c4%bf" becomes "%C4%BF"; at + 2 < size makes sure both digits exist.
  for (std::size_t at = line.find('%'); at != std::string::npos && at + 2 < line.size(); at = line.find('%', at + 1))
    for (std::size_t i = at + 1; i <= at + 2; ++i)
      if (line[i] >= 'a' && line[i] <= 'f') line[i] = static_cast<char>(line[i] - 'a' + 'A');
  // The space and the high bytes of the path are encoded, while the query, its '/' included, goes
  // as given.
  EXPECT_EQ(line, "GET /echo/a%20b/%C4%BF?q=1&r=a/b HTTP/1.1") << seen;
}

struct RedirectCase {
  const char* name;
  std::string path;
  bool post;
  std::string final_request;  // start of what the final answer echoes; "" when not followed
  long status;
  TransportError error;
};

class PeerPagesRedirect : public PeerPages, public testing::WithParamInterface<RedirectCase> {};

// /redirect/N starts N + 1 redirects going by the rows: ten are followed, and an eleventh stops
// the fetch with the 302 and error other.
TEST_P(PeerPagesRedirect, FollowsUpToTenAsABrowserDoes) {
  const RedirectCase& c = GetParam();
  FetchOptions o;
  if (c.post) {
    o.method = 1;
    o.post_text = "k=v";
  }
  const std::string body = fetch_page(peer_url(c.path), o);
  EXPECT_EQ(last_transport_status().http_status, c.status);
  EXPECT_EQ(last_transport_status().error, c.error);
  // When the chain is not followed, the body must not be the echo of the final request.
  if (c.final_request.empty())
    EXPECT_EQ(body.find("/echo HTTP/1.1"), std::string::npos) << body;
  else
    EXPECT_TRUE(body.starts_with(c.final_request)) << body;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PeerPagesRedirect,
    testing::Values(RedirectCase{"three", "/redirect/2", false, "GET /echo HTTP/1.1", 200, TransportError::none},
                    RedirectCase{"ten", "/redirect/9", false, "GET /echo HTTP/1.1", 200, TransportError::none},
                    RedirectCase{"eleven", "/redirect/10", false, "", 302, TransportError::other},
                    RedirectCase{"post_302", "/redirect-code/302", true, "GET /echo HTTP/1.1", 200, TransportError::none},
                    RedirectCase{"post_303", "/redirect-code/303", true, "GET /echo HTTP/1.1", 200, TransportError::none},
                    RedirectCase{"post_307", "/redirect-code/307", true, "POST /echo HTTP/1.1", 200, TransportError::none},
                    RedirectCase{"post_308", "/redirect-code/308", true, "POST /echo HTTP/1.1", 200, TransportError::none}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(PeerPages, PostKeptOverA307CarriesItsBody) {
  FetchOptions o;
  o.method = 1;
  o.post_text = "k=v";
  const std::string body = fetch_page(peer_url("/redirect-code/307"), o);
  // The body ends with the original form body, so a POST kept over a 307 sends the body again.
  EXPECT_TRUE(body.ends_with("\r\n\r\nk=v")) << body;
}

TEST_F(PeerPages, ProxyCarriesHttpAddressesInProxyForm) {
  // The peer answers in the proxy's place; the named host is never looked up.
  FetchOptions o;
  // The peer stands in as the proxy, so a .invalid host name can still be fetched.
  o.proxy = test::peer_host_port();
  const std::string seen = fetch_page("http://proxied.invalid/echo?x=1", o);
  // The port of the scheme may stand in the address or not (Wine's libraries write it).
  EXPECT_TRUE(seen.starts_with("GET http://proxied.invalid/echo?x=1 HTTP/1.1\r\n") ||
              seen.starts_with("GET http://proxied.invalid:80/echo?x=1 HTTP/1.1\r\n"))
      << seen;
  // The Host line names the proxied host, not the proxy.
  EXPECT_NE(seen.find("Host: proxied.invalid\r\n"), std::string::npos) << seen;
}

TEST_F(PeerPages, NoRedirectHandsBackTheRedirectAnswer) {
  // Both outputs start with sentinels so the test sees them overwritten: location with the
  // Location value, raw with the 302 block.
  std::string location = "stale", raw;
  FetchOptions o;
  o.no_redirect = true;
  o.redirect_location = &location;
  o.raw_headers = &raw;
  // With no_redirect the redirect answer comes back as it is and its body is empty.
  EXPECT_EQ(fetch_page(peer_url("/redirect/0"), o), "");
  EXPECT_EQ(location, "/echo");
  EXPECT_TRUE(raw.starts_with("HTTP/1.1 302")) << raw;
  EXPECT_TRUE(raw.ends_with("\r\n\r\n"));
  EXPECT_EQ(last_transport_status().http_status, 302);
}

TEST_F(PeerPages, StoreCookieGoesOutFromAnotherThreadAndAfterARedirect) {
  const std::string sid = test::own("sid");
  fetch_page(peer_url("/set-cookie?" + sid + "=abc"));
  std::string seen;
  // The fetch runs on another thread and is joined before the check, so the store is shared across
  // threads.
  std::thread([&] { seen = fetch_page(peer_url("/cookies")); }).join();
  EXPECT_EQ(test::only_own(seen), sid + "=abc");
  // A cookie set by a redirect answer goes out with the request it leads to.
  const std::string after_redirect = "; " + fetch_page(peer_url("/redirect-cookie")) + ";";
  EXPECT_NE(after_redirect.find("; " + sid + "=abc;"), std::string::npos) << after_redirect;
  EXPECT_NE(after_redirect.find("; hop=1;"), std::string::npos) << after_redirect;
}

TEST_F(PeerPages, GivenCookiesBypassTheStoreAndTakeWhatTheAnswerSets) {
  const std::string stored = test::own("stored");
  fetch_page(peer_url("/set-cookie?" + stored + "=1"));
  std::string cookies = "a=1; b=2";
  std::string new_cookies;
  FetchOptions o;
  o.cookies = &cookies;
  o.new_cookies = &new_cookies;
  // /cookies echoes the Cookie line that was sent: exactly the given string, without the stored
  // cookie.
  EXPECT_EQ(fetch_page(peer_url("/cookies"), o), "a=1; b=2");
  EXPECT_EQ(fetch_page(peer_url("/set-cookie?b=3"), o), "ok");
  EXPECT_EQ(new_cookies, "b=3");
  // The cookie set by the answer replaces b and goes first: "a=1; b=2" becomes "b=3; a=1".
  EXPECT_EQ(cookies, "b=3; a=1");
  // The store neither sent nor kept anything of those requests.
  EXPECT_EQ(test::only_own(fetch_page(peer_url("/cookies"))), stored + "=1");
}

TEST_F(PeerPages, HeaderBlockReadsAndItsLimit) {
  std::string raw, cookies;
  FetchOptions o;
  o.raw_headers = &raw;
  o.new_cookies = &cookies;
  EXPECT_EQ(fetch_page(peer_url("/status/404"), o), "status 404");
  EXPECT_TRUE(raw.starts_with("HTTP/1.1 404")) << raw;
  EXPECT_EQ(last_transport_status().http_status, 404);
  EXPECT_EQ(last_transport_status().error, TransportError::none);
  // A 404 gives error none, yet ok() is false.
  EXPECT_FALSE(last_transport_status().ok());

  // An oversized block still yields the body, status 200 and error too_large; new_cookies is left
  // empty.
  EXPECT_EQ(fetch_page(peer_url("/big-header"), o), "big");
  EXPECT_EQ(raw, std::string(5000, ' '));
  EXPECT_EQ(cookies, "");
  EXPECT_EQ(last_transport_status().error, TransportError::too_large);
  EXPECT_EQ(last_transport_status().http_status, 200);
}

struct BodyCase {
  const char* name;
  std::string path;
  std::string body;
  TransportError error;
};

class PeerPagesBody : public PeerPages, public testing::WithParamInterface<BodyCase> {};

TEST_P(PeerPagesBody, KeepsWhatCameAndSaysWhatWentWrong) {
  const BodyCase& c = GetParam();
  // A failed body still hands back the bytes that came.
  EXPECT_EQ(fetch_page(peer_url(c.path)), c.body);
  EXPECT_EQ(last_transport_status().error, c.error) << describe(last_transport_status());
  EXPECT_EQ(last_transport_status().http_status, 200);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PeerPagesBody,
    testing::Values(BodyCase{"chunked", "/chunked", "hello world", TransportError::none},
                    BodyCase{"close_delimited", "/no-length", "until the end", TransportError::none},
                    BodyCase{"cut", "/cut/100/10", std::string(10, 'c'), TransportError::reset},
                    BodyCase{"reset", "/reset", "0123456789", TransportError::reset}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(PeerPages, RequestsThatCannotBeMadeLeaveTheOutputsAlone) {
  struct Case {
    std::string url;
    TransportError error;
  };
  for (const Case& c : {Case{test::refused_url(), TransportError::connection_refused},
                        Case{"http://bad host/", TransportError::bad_address},
                        Case{"http://127.0.0.1:99999/", TransportError::bad_address}}) {
    // Sentinels show that a request that never got an answer writes neither output.
    std::string raw = "raw", location = "loc";
    FetchOptions o;
    o.raw_headers = &raw;
    o.redirect_location = &location;
    EXPECT_EQ(fetch_page(c.url, o), "") << c.url;
    EXPECT_EQ(last_transport_status().error, c.error) << c.url << ": " << describe(last_transport_status());
    EXPECT_EQ(last_transport_status().http_status, 0);
    EXPECT_EQ(raw, "raw");
    EXPECT_EQ(location, "loc");
  }
}

TEST_F(PeerPages, StallInTheBodyKeepsWhatWasRead) {
  set_fetch_timeouts({20000, 1, 0});
  // The ten bytes read before the stall are returned, together with the time-out and the 200.
  EXPECT_EQ(fetch_page(peer_url("/stall")), "0123456789");
  EXPECT_EQ(last_transport_status().error, TransportError::timeout);
  EXPECT_EQ(last_transport_status().http_status, 200);
}

TEST_F(PeerPages, OverallLimitEndsATricklingAnswer) {
  // The stall limit stays above the overall limit, so the overall limit is what ends it.
  set_fetch_timeouts({20000, 5, 1500});
  EXPECT_EQ(fetch_page(peer_url("/stall")), "0123456789");
  EXPECT_EQ(last_transport_status().error, TransportError::timeout);
  // DEADLINE_DETAIL tells the overall limit apart from a stall time-out, since both report
  // timeout.
  EXPECT_EQ(last_transport_status().detail, DEADLINE_DETAIL);
}

TEST_F(PeerPages, AbandonedRequestEndsWithoutAnAnswer) {
  // Under Wine a blocked call ends only at the stall limit (platform/README.md); kept
  // short so the case does not wait out the default there.
  set_fetch_timeouts({20000, 5, 0});
  std::atomic<bool> flag{false};
  // The flag is raised 300 ms in, while the fetch is blocked on /silent under the watch.
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    flag = true;
  });
  // Starts non-empty so the test sees fetch_page replace it with "".
  std::string body = "x";
  {
    ScopedAbandonWatch watch(flag);
    body = fetch_page(peer_url("/silent"));
  }
  setter.join();
  EXPECT_EQ(body, "");
  EXPECT_EQ(last_transport_status().error, TransportError::cancelled);
  EXPECT_EQ(last_transport_status().http_status, 0);
}

TEST_F(PeerPages, EndlessBodyIsRefusedWhole) {
  std::string raw = "raw";
  FetchOptions o;
  o.raw_headers = &raw;
  // The endless body is refused whole: no body, status 0 and raw untouched, unlike the partial
  // bodies above.
  EXPECT_EQ(fetch_page(peer_url("/endless"), o), "");
  EXPECT_EQ(last_transport_status().error, TransportError::too_large);
  EXPECT_EQ(last_transport_status().http_status, 0);
  EXPECT_EQ(raw, "raw");
}

}  // namespace
}  // namespace corvane
