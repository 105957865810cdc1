// The transfer client against a raw loopback server: address parts, the request an
// upload puts on the wire and the progress it reports, downloads into files, and the
// header accessors with their quirks.
#include <gtest/gtest.h>

#include "http/transfer_client.h"
#include "tests/http/transfer_test_support.h"
#include "platform/paths.h"
#include "tests/support/gbk.h"
#include "tests/support/raw_server.h"
#include "tests/support/temp_dir.h"

namespace corvane {
namespace {

using test::names_in;
using test::pattern_bytes;
using test::ProgressLog;
using test::RawRequest;
using test::RawServer;
using test::TempDir;

// --- address parts -----------------------------------------------------------------------

struct AddressCase {
  const char* name;
  const char* url;
  const char* host;
  // The expected port is -1 when the given port does not fit, as in the PortOutOfRange case with
  // 70000.
  long port;
  const char* path;
  // Expected true only for an https scheme, in any case; the port plays no part, so http on port
  // 443 stays false.
  bool secure;
};

// Lets googletest name a failing case by its name field instead of dumping the struct's bytes.
void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

class AddressParts : public testing::TestWithParam<AddressCase> {};

// Each row checks all four parts that transfer_address splits out of one address string.
TEST_P(AddressParts, SplitsAsOpenConnects) {
  const AddressCase& c = GetParam();
  TransferAddress parts = transfer_address(c.url);
  EXPECT_EQ(parts.host, c.host);
  EXPECT_EQ(parts.port, c.port);
  EXPECT_EQ(parts.path, c.path);
  EXPECT_EQ(parts.secure, c.secure);
}

// The name generator turns each row's name into the test name, so names must stay unique and be
// valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Table, AddressParts,
    testing::Values(
        AddressCase{"HttpsPortAndQuery", "https://Example-Host:8443/a?b=1", "example-host", 8443,
                    "/a?b=1", true},
        AddressCase{"HttpBare", "http://example-host", "example-host", 80, "/", false},
        AddressCase{"SchemeInUpperCase", "HTTPS://h.example/x", "h.example", 443, "/x", true},
        AddressCase{"PathKeepsItsCase", "http://H.Example/A/B?C=D", "h.example", 80,
                    "/A/B?C=D", false},
        AddressCase{"EmptyPortIsDefault", "http://h.example:/x", "h.example", 80, "/x", false},
        AddressCase{"PortOutOfRange", "http://h.example:70000/x", "h.example", -1, "/x", false},
        AddressCase{"NoScheme", "h.example:81/x", "h.example", 81, "/x", false},
        AddressCase{"HttpOnPort443IsNotSecure", "http://h.example:443/", "h.example", 443, "/",
                    false},
        // The host is searched for after the scheme: "p" also occurs in "http".
        AddressCase{"HostInsideScheme", "http://p/x", "p", 80, "/x", false},
        AddressCase{"HostRepeatedInPath", "http://a.b/a.b/c", "a.b", 80, "/a.b/c", false}),
    [](const auto& p) { return std::string(p.param.name); });

// open must return false for each bad address or method below, and a later good open must still
// work on the same client.
TEST(TransferClientOpen, RefusesAddressesAndMethodsItCannotUse) {
  TransferClient client;
  ASSERT_TRUE(client.available);
  EXPECT_FALSE(client.open("GET", "http://h.example:70000/x"));
  EXPECT_FALSE(client.open("GET", "http:///x"));
  EXPECT_FALSE(client.open("GET", "http://user@h.example/x"));  // not a host name
  // A method with a space in it is refused.
  EXPECT_FALSE(client.open("GET X", "http://h.example/x"));
  // A method carrying CR LF is refused, so a method string cannot add header lines to the request.
  EXPECT_FALSE(client.open("GET\r\nX-Evil: 1", "http://h.example/x"));
  // A failed open leaves nothing to send on, and no session for set_timeouts.
  EXPECT_FALSE(client.send());
  // None of the five opens above succeeded, so there is still no session to set timeouts on.
  EXPECT_FALSE(client.set_timeouts(1000));
  // A lower-case method is accepted.
  EXPECT_TRUE(client.open("get", "http://h.example/x"));
  EXPECT_TRUE(client.set_timeouts(1000));
  EXPECT_TRUE(client.close());
  // After close the session is gone again, so set_timeouts fails as before the first open.
  EXPECT_FALSE(client.set_timeouts(1000));
}

// Options and headers need an open request first; after open, only option numbers and values the
// client knows are taken.
TEST(TransferClientOpen, OptionsNeedARequestAndAKnownNumber) {
  TransferClient client;
  EXPECT_FALSE(client.set_option(TransferClient::OPTION_CONNECT_TIMEOUT, 1000));
  EXPECT_FALSE(client.add_header("X-A", "1"));
  EXPECT_FALSE(client.set_timeouts(1000));  // no session before the first open
  ASSERT_TRUE(client.open("GET", "http://h.example/"));
  EXPECT_TRUE(client.set_option(TransferClient::OPTION_CONNECT_TIMEOUT, 1000));
  EXPECT_TRUE(client.set_option(TransferClient::OPTION_DISABLE_FEATURE,
                                TransferClient::DISABLE_REDIRECTS));
  // An option number the client does not name is refused even with an open request.
  EXPECT_FALSE(client.set_option(31 /* security flags */, 0x3300));
  // A redirect policy value of 7 is refused.
  EXPECT_FALSE(client.set_option(TransferClient::OPTION_REDIRECT_POLICY, 7));
  // A value carrying CR LF is refused, so it cannot add a second header line.
  EXPECT_FALSE(client.add_header("X-A", "1\r\nX-B: 2"));
}

// --- upload --------------------------------------------------------------------------------

TEST(UploadPieces, RemainderFirstThenFullPieces) {
  // Each row gives a body length and the piece lengths upload_piece_length yields for it, in
  // order.
  struct Case {
    std::int64_t length;
    std::vector<std::int64_t> pieces;
  };
  // Pieces are at most 2048 bytes, and the remainder goes first: 5000 = 904 + 2 × 2048, so 904
  // comes first. An exact multiple such as 2048 has no remainder piece, and 0 gives no pieces at
  // all.
  const Case cases[] = {
      {0, {}}, {1, {1}}, {2047, {2047}}, {2048, {2048}}, {2049, {1, 2048}}, {5000, {904, 2048, 2048}},
  };
  for (const auto& c : cases) {
    std::vector<std::int64_t> pieces;
    // at moves on by each returned length, and the loop ends once upload_piece_length returns 0
    // (or less) at the end of the body.
    for (std::int64_t at = 0, n; (n = upload_piece_length(c.length, at)) > 0; at += n)
      pieces.push_back(n);
    EXPECT_EQ(pieces, c.pieces) << "length " << c.length;
  }
}

const std::string MULTIPART_TYPE =
    "multipart/form-data; boundary=---------------------------7de15037c013e";
// The bytes the server answers with are not ASCII, so comparing them with response_text(0) shows
// that mode hands them back unchanged.
const std::string SUCCESS_TEXT = "3\xCE\xAA\xC9\xCF\xB4\xAB\xB3\xC9\xB9\xA6";  // 3为上传成功

class Upload : public testing::TestWithParam<std::size_t> {};

// The parameter is the body length in bytes; each size is uploaded once and the wire request and
// the progress calls are checked.
TEST_P(Upload, BodyArrivesWholeAndProgressEndsAtTotal) {
  const std::int64_t length = static_cast<std::int64_t>(GetParam());
  RawServer server([](const RawRequest&) { return RawServer::response(SUCCESS_TEXT); });
  std::string body = pattern_bytes(GetParam());
  ProgressLog log;
  {
    // The client lives in its own block, so it is destroyed before the server's record and the
    // progress log are checked.
    TransferClient client;
    // The query goes out exactly as given, including the %20 and the empty t= at the end.
    ASSERT_TRUE(client.open("POST", server.base_url() + "/?p=03abc0&f=a%20b.txt&t="));
    ASSERT_TRUE(client.add_header("Content-Type", MULTIPART_TYPE));
    // The last argument, 42, is a user value that must come back unchanged in every progress call.
    ASSERT_TRUE(client.send(body, log.callback(), 42));
    EXPECT_EQ(client.response_text(0), SUCCESS_TEXT);
  }

  ASSERT_EQ(server.request_count(), 1u);
  RawRequest request = server.requests()[0];
  EXPECT_EQ(request.request_line, "POST /?p=03abc0&f=a%20b.txt&t= HTTP/1.1");
  // Only what the caller added goes out, the header exactly as given (no space after
  // the colon): no agent, no Accept, no Expect.
  std::vector<std::string> expected = {"Host: 127.0.0.1:" + std::to_string(server.port()),
                                       "Content-Type:" + MULTIPART_TYPE,
                                       "Content-Length: " + std::to_string(length)};
  EXPECT_EQ(request.header_lines, expected);
  EXPECT_EQ(request.body, body);

  // The checks below read the log only after the monitor threads have ended, so no call can still
  // arrive.
  ASSERT_TRUE(log.monitors_ended());
  auto calls = log.calls();
  ASSERT_FALSE(calls.empty());
  // The same loop as the client's pieces gives every offset at which a piece starts. For 5000
  // these are 0, 904 and 2952.
  std::set<std::int64_t> piece_starts;
  for (std::int64_t at = 0, n; (n = upload_piece_length(length, at)) > 0; at += n)
    piece_starts.insert(at);
  // Before the last call, done is the start of a piece (the bytes handed over before
  // it), growing from call to call; the last call reports done = total, once.
  for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
    EXPECT_TRUE(piece_starts.count(calls[i].done)) << calls[i].done;
    // Growth is strict; the first call must also be past 0, so an early call never reports nothing
    // done.
    EXPECT_GT(calls[i].done, i == 0 ? 0 : calls[i - 1].done);
  }
  // With length 0 the single call reports done = total = 0.
  EXPECT_EQ(calls.back().done, length);
  for (const auto& call : calls) {
    EXPECT_EQ(call.user, 42);
    EXPECT_EQ(call.total, length);
    EXPECT_NE(call.thread, std::this_thread::get_id());  // the monitor's thread
  }
  // A body that fits in the first piece gives exactly the final call.
  if (length <= 2048) {
    EXPECT_EQ(calls.size(), 1u);
  }
}

// The larger sizes fill libcurl's upload buffer several times over, with the odd first
// piece in front.
INSTANTIATE_TEST_SUITE_P(Sizes, Upload,
                         testing::Values(0, 2048, 5000, 300000, (3u << 20) + 1001, 4u << 20));

// add_header matches names without regard to case: a later add of the same name replaces the
// earlier one and takes its spelling, and an empty value removes the header.
TEST(TransferClientHeaders, LaterAddReplacesAndEmptyValueRemoves) {
  RawServer server([](const RawRequest&) { return RawServer::response("ok"); });
  TransferClient client;
  ASSERT_TRUE(client.open("GET", server.base_url() + "/h"));
  ASSERT_TRUE(client.add_header("X-One", "1"));
  ASSERT_TRUE(client.add_header("X-Two", "2"));
  // This replaces X-One, and the lower-case spelling is what goes out.
  ASSERT_TRUE(client.add_header("x-one", "3"));
  // The empty value drops X-Two altogether.
  ASSERT_TRUE(client.add_header("X-Two", ""));
  ASSERT_TRUE(client.send());
  // A GET without a body carries no Content-Length, so only Host and the one header that is left
  // appear.
  std::vector<std::string> expected = {"Host: 127.0.0.1:" + std::to_string(server.port()),
                                       "x-one:3"};
  EXPECT_EQ(server.requests().at(0).header_lines, expected);
  EXPECT_EQ(server.requests().at(0).request_line, "GET /h HTTP/1.1");
}

// Credentials given before open still reach the request as a Basic Authorization header.
TEST(TransferClientHeaders, ServerCredentialsGoOutAsBasic) {
  RawServer server([](const RawRequest&) { return RawServer::response("ok"); });
  TransferClient client;
  // set_credentials succeeds even before any request is open.
  EXPECT_TRUE(client.set_credentials("u", "p"));
  ASSERT_TRUE(client.open("GET", server.base_url() + "/"));
  ASSERT_TRUE(client.send());
  EXPECT_EQ(server.requests().at(0).header("Authorization"), "Basic dTpw");  // u:p
}

// All three proxy variables point at port 1 on loopback; the answer coming from the test server
// shows the request went straight to it.
TEST(TransferClientProxy, EnvironmentProxyNeverApplies) {
  RawServer server([](const RawRequest&) { return RawServer::response("direct"); });
  test::ScopedEnv a("http_proxy", "http://127.0.0.1:1");
  test::ScopedEnv b("HTTPS_PROXY", "http://127.0.0.1:1");
  test::ScopedEnv c("ALL_PROXY", "http://127.0.0.1:1");
  TransferClient client;
  ASSERT_TRUE(client.open("GET", server.base_url() + "/"));
  ASSERT_TRUE(client.send());
  EXPECT_EQ(client.response_text(), "direct");
}

TEST(TransferClientProxy, NamedProxyGetsTheAbsoluteAddressAndBasicCredentials) {
  RawServer proxy([](const RawRequest&) { return RawServer::response("via proxy"); });
  TransferClient client;
  // The proxy is given as host:port with its user name and password.
  client.set_proxy("127.0.0.1:" + std::to_string(proxy.port()), "pu", "pp");
  // The target host is only named to the proxy, so it need not resolve.
  ASSERT_TRUE(client.open("GET", "http://files.example:8080/d/x.rar"));
  ASSERT_TRUE(client.send());
  EXPECT_EQ(client.response_text(), "via proxy");
  ASSERT_EQ(proxy.request_count(), 1u);
  RawRequest request = proxy.requests()[0];
  // Through a proxy the request line carries the whole absolute address, port included.
  EXPECT_EQ(request.request_line, "GET http://files.example:8080/d/x.rar HTTP/1.1");
  EXPECT_EQ(request.header("Proxy-Authorization"), "Basic cHU6cHA=");  // pu:pp
}

// --- header accessors ----------------------------------------------------------------------

struct AccessorCase {
  const char* name;
  const char* head;  // header lines of the answer, CR LF after each
  // Selects the accessor under test: header(argument), location(), or get_cookie.
  enum { HEADER, LOCATION, COOKIE } what;
  const char* argument;
  // value_only and trim are passed straight to get_cookie and are ignored by the other two
  // accessors.
  bool value_only;
  int trim;
  const char* expected;  // "<block>" = the whole header block
};

void PrintTo(const AccessorCase& c, std::ostream* os) { *os << c.name; }

class HeaderAccessors : public testing::TestWithParam<AccessorCase> {};

// The server puts head between a fixed status line and fixed Content-Length and Connection lines,
// so the expected block can be rebuilt exactly.
TEST_P(HeaderAccessors, ReadTheFinalHeaderBlock) {
  const AccessorCase& c = GetParam();
  std::string head = c.head;
  RawServer server([head](const RawRequest&) {
    return "HTTP/1.1 200 OK\r\n" + head + "Content-Length: 2\r\nConnection: close\r\n\r\nok";
  });
  TransferClient client;
  ASSERT_TRUE(client.open("GET", server.base_url() + "/"));
  ASSERT_TRUE(client.send());
  // The block runs from the status line through the empty line and leaves out the body.
  std::string block = "HTTP/1.1 200 OK\r\n" + head + "Content-Length: 2\r\nConnection: close\r\n\r\n";
  // An empty name makes header return the whole block.
  ASSERT_EQ(client.header(""), block);
  std::string got;
  switch (c.what) {
    case AccessorCase::HEADER: got = client.header(c.argument); break;
    case AccessorCase::LOCATION: got = client.location(); break;
    case AccessorCase::COOKIE: got = client.get_cookie(c.argument, c.value_only, c.trim); break;
  }
  // The "<block>" marker stands for the rebuilt block, since a table row cannot hold it.
  EXPECT_EQ(got, std::string(c.expected) == "<block>" ? block : std::string(c.expected));
}

// get_cookie returns the piece "name=value; " up to and including the space after the semicolon.
// trim cuts that many bytes off the end, and value_only keeps only what follows "=". For a name
// that is not found, the pieces are joined: "a=1; sid=XYZ; " trimmed by 2 gives "a=1; sid=XYZ".
const char* const COOKIES = "Set-Cookie: a=1; path=/\r\nSet-Cookie: sid=XYZ; HttpOnly\r\n";

// header(name) looks for name case-sensitively anywhere in the block, so "Length" matches inside
// Content-Length. A name it does not find gives the whole block. The value starts two bytes after
// the colon, so "X-Tight:abc" yields "bc". location() takes Content-Location before Location.
INSTANTIATE_TEST_SUITE_P(
    Table, HeaderAccessors,
    testing::Values(
        AccessorCase{"HeaderValue", "X-Server: raw\r\n", AccessorCase::HEADER, "X-Server", false,
                     0, "raw"},
        AccessorCase{"HeaderInsideAnotherName", "", AccessorCase::HEADER, "Length", false, 0, "2"},
        AccessorCase{"HeaderNameIsCaseSensitive", "", AccessorCase::HEADER, "content-length",
                     false, 0, "<block>"},
        AccessorCase{"HeaderMissingGivesBlock", "", AccessorCase::HEADER, "X-None", false, 0,
                     "<block>"},
        AccessorCase{"HeaderValueStartsTwoAfterColon", "X-Tight:abc\r\n", AccessorCase::HEADER,
                     "X-Tight", false, 0, "bc"},
        AccessorCase{"LocationOfA200", "Location: /next\r\n", AccessorCase::LOCATION, "", false, 0,
                     "/next"},
        AccessorCase{"ContentLocationComesFirst", "Content-Location: /c\r\nLocation: /l\r\n",
                     AccessorCase::LOCATION, "", false, 0, "/c"},
        AccessorCase{"NoLocation", "X-A: 1\r\n", AccessorCase::LOCATION, "", false, 0, ""},
        AccessorCase{"CookiePiece", COOKIES, AccessorCase::COOKIE, "sid", false, 0, "sid=XYZ; "},
        AccessorCase{"CookiePieceTrimmed", COOKIES, AccessorCase::COOKIE, "sid", false, 2,
                     "sid=XYZ"},
        AccessorCase{"CookieValueOnly", COOKIES, AccessorCase::COOKIE, "a", true, 0, "1"},
        AccessorCase{"CookieNotFoundJoinsAll", COOKIES, AccessorCase::COOKIE, "zz", false, 2,
                     "a=1; sid=XYZ"},
        AccessorCase{"CookieTrimLongerThanText", COOKIES, AccessorCase::COOKIE, "a", true, 9, ""},
        // A piece runs to the next ";" wherever it stands, even on a later line.
        AccessorCase{"CookieWithoutAttributes", "Set-Cookie: a=1\r\nSet-Cookie: b=2; path=/\r\n",
                     AccessorCase::COOKIE, "a", true, 0, "1\r\nSet-Cookie: b=2"},
        AccessorCase{"NoCookies", "", AccessorCase::COOKIE, "a", false, 0, ""}),
    [](const auto& p) { return std::string(p.param.name); });

// The client follows the 302 itself, so the server sees two requests and the accessors describe
// only the final 200 answer.
TEST(TransferClientHeaders, RedirectGivesTheFinalAnswersBlock) {
  RawServer server([](const RawRequest& r) {
    if (r.target() == "/a") return RawServer::response("", "Location: /b", "302 Found");
    return RawServer::response("final", "X-Final: yes");
  });
  TransferClient client;
  ASSERT_TRUE(client.open("GET", server.base_url() + "/a"));
  ASSERT_TRUE(client.send());
  EXPECT_EQ(client.header("X-Final"), "yes");
  // The first 15 bytes are the final status line without its CR LF.
  EXPECT_EQ(client.header("").substr(0, 15), "HTTP/1.1 200 OK");
  // The 302's Location header is not part of the final block.
  EXPECT_EQ(client.location(), "");
  EXPECT_EQ(client.response_body(), "final");
  EXPECT_EQ(client.response_body(), "final");  // cached
  EXPECT_EQ(server.request_count(), 2u);
}

TEST(TransferClientHeaders, ResponseTextStopsAtZeroAndDecodesUtf8OnRequest) {
  // Six non-ASCII bytes, then a zero byte, then "x", so the reader must stop at the zero.
  const std::string body = std::string("\xE7\x9B\xAE\xE5\xBD\x95", 6) + std::string(1, '\0') + "x";
  RawServer server([body](const RawRequest&) { return RawServer::response(body); });
  TransferClient raw;
  ASSERT_TRUE(raw.open("GET", server.base_url() + "/"));
  ASSERT_TRUE(raw.send());
  // Mode 0 returns the bytes before the zero unchanged; the zero and the "x" after it are dropped.
  EXPECT_EQ(raw.response_text(0), "\xE7\x9B\xAE\xE5\xBD\x95");
  TransferClient decoded;
  ASSERT_TRUE(decoded.open("GET", server.base_url() + "/"));
  ASSERT_TRUE(decoded.send());
  // Mode 1 returns different bytes for the same body, so this mode converts the text rather than
  // copying it.
  EXPECT_EQ(decoded.response_text(1), "\xC4\xBF\xC2\xBC" /* 目录 */);
}

// --- download ------------------------------------------------------------------------------

TEST(Download, StreamsIntoTheNamedFileWithProgressEndingAtTotal) {
  const std::string payload = pattern_bytes(300000);
  // 300000 bytes, to give the monitor several passes.
  RawServer server([&](const RawRequest&) { return RawServer::response(payload); });
  TempDir dir;
  ProgressLog log;
  // The file name is passed in GBK form, and the directory is converted to GBK as well, because
  // receive_to_file takes both in that encoding.
  const std::string name = test::gbk("报告 1.rar");
  {
    TransferClient client;
    ASSERT_TRUE(client.open("GET", server.base_url() + "/d/1"));
    ASSERT_TRUE(client.send());
    // The last argument, 3, is the user value that must come back in each progress call.
    ASSERT_TRUE(client.receive_to_file(platform::gbk_from_native(dir.path()), name,
                                       log.callback(), 3));
    EXPECT_EQ(client.response_body(), "");  // streamed, not cached
  }
  // On disk the file carries the native form of the same name, and nothing else is in the
  // directory.
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"报告 1.rar"});
  EXPECT_EQ(test::read_file(dir.path() / "报告 1.rar"), payload);

  ASSERT_TRUE(log.monitors_ended());
  auto calls = log.calls();
  ASSERT_FALSE(calls.empty());
  // The monitor reports only when done grew, and the final call (done = total) follows
  // the end marker. A pass may already have seen the last piece, done = total, before
  // the marker came, so the final call can repeat the call before it: no decrease, not
  // growth, between the last two.
  EXPECT_EQ(calls.back().done, 300000);
  // Strict growth is required for every call except the last; the last may only equal the one
  // before it.
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].user, 3);
    EXPECT_EQ(calls[i].total, 300000);
    EXPECT_LE(calls[i].done, 300000);
    if (i > 0 && i + 1 < calls.size()) {
      EXPECT_GT(calls[i].done, calls[i - 1].done);
    } else if (i > 0) {
      EXPECT_GE(calls[i].done, calls[i - 1].done);
    }
  }
}

// receive_to_file overwrites an existing file of the same name.
TEST(Download, ReplacesAnEarlierFileOfTheSameName) {
  RawServer server([](const RawRequest&) { return RawServer::response("new content"); });
  TempDir dir;
  test::write_file(dir.path() / "x.rar", "old");
  TransferClient client;
  ASSERT_TRUE(client.open("GET", server.base_url() + "/x"));
  ASSERT_TRUE(client.send());
  ASSERT_TRUE(client.receive_to_file(dir.str(), "x.rar"));
  EXPECT_EQ(test::read_file(dir.path() / "x.rar"), "new content");
  // A single name in the directory means no temporary file was left beside the result.
  EXPECT_EQ(names_in(dir.path()).size(), 1u);
}

// Each name is mapped to one component inside dl, and the download succeeds under the mapped name
// rather than being refused.
TEST(Download, NameCannotLeaveTheDirectory) {
  RawServer server([](const RawRequest&) { return RawServer::response("data"); });
  TempDir outer;
  std::filesystem::create_directory(outer.path() / "dl");
  const std::string names[] = {"../escape.txt", "..", "/abs.txt", "C:\\evil.txt", "a/../../b"};
  for (const auto& name : names) {
    TransferClient client;
    ASSERT_TRUE(client.open("GET", server.base_url() + "/"));
    ASSERT_TRUE(client.send());
    // true here: the write goes to the mapped name.
    EXPECT_TRUE(client.receive_to_file((outer.path() / "dl").string(), name)) << name;
  }
  // Nothing was written outside dl.
  EXPECT_EQ(names_in(outer.path()), std::set<std::string>{"dl"});
  // Each separator becomes "_" while dots stay, so "a/../../b" becomes "a_.._.._b".
  EXPECT_EQ(names_in(outer.path() / "dl"),
            (std::set<std::string>{".._escape.txt", "__", "_abs.txt", "C__evil.txt", "a_.._.._b"}));
}

// safe_file_name must turn every input into a single non-empty path component.
TEST(SafeFileName, MapsEveryNameToOneComponentInside) {
  struct Case {
    std::string in;
    std::string out;
  };
  // The rules shown: "/", "\\", ":", control bytes and the characters *?"<>| become "_". A name
  // made only of dots, or an empty name, becomes underscores. A trailing dot or space is replaced.
  // CON and COM1 get a leading "_" in any case and with any extension, while COM0 and CONSOLE are
  // left alone.
  const Case cases[] = {
      {"report.doc", "report.doc"},
      {"a b.txt", "a b.txt"},
      {"../x", ".._x"},
      {"..\\x", ".._x"},
      {".", "_"},
      {"..", "__"},
      {"", "_"},
      {"dir/sub\\f", "dir_sub_f"},
      {"C:x", "C_x"},
      {"a*b?c\"d<e>f|g", "a_b_c_d_e_f_g"},
      {std::string("a\0b\x1F\x7F", 5), "a_b__"},
      {"name. ", "name__"},
      {"CON", "_CON"},
      {"con.txt", "_con.txt"},
      {"Com1.log", "_Com1.log"},
      {"COM0", "COM0"},
      {"CONSOLE", "CONSOLE"},
      // Double-byte characters stay whole, also when the trail byte is "\\" or "|".
      {"\xD5\x5C.txt" /* 誠 */, "\xD5\x5C.txt"},
      {"\x83\x7C" /* 億 */, "\x83\x7C"},
      {"\xB1\xA8\xB8\xE6" /* 报告 */ "/x", "\xB1\xA8\xB8\xE6_x"},
      // A lead byte without a trail byte after it shields nothing: no folder part, no
      // control character, no stream name.
      {"a\x81/b", "a\x81_b"},
      {"\x9D\x01m", "\x9D_m"},
      {"x\x81:y", "x\x81_y"},
  };
  // The input is streamed with the failure so the failing case can be seen.
  for (const auto& c : cases) EXPECT_EQ(safe_file_name(c.in), c.out) << c.in;
}

// A directory that does not exist makes receive_to_file fail without creating it or any file in
// it.
TEST(Download, MissingDirectoryCreatesNothing) {
  RawServer server([](const RawRequest&) { return RawServer::response("data"); });
  TempDir dir;
  ProgressLog log;
  TransferClient client;
  ASSERT_TRUE(client.open("GET", server.base_url() + "/"));
  ASSERT_TRUE(client.send());
  EXPECT_FALSE(client.receive_to_file((dir.path() / "missing").string(), "f.txt", log.callback()));
  EXPECT_TRUE(names_in(dir.path()).empty());
  // The body is still there for another reader.
  EXPECT_EQ(client.response_body(), "data");
  EXPECT_TRUE(log.monitors_ended());
  // No progress call is made when the file could not be opened.
  EXPECT_TRUE(log.calls().empty());
}

struct LengthCase {
  const char* name;
  const char* answer;
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class DownloadLength : public testing::TestWithParam<LengthCase> {};

// Without a positive Content-Length that receive_to_file recognises, it returns false before
// writing, so the old file keeps its contents and no progress is reported.
TEST_P(DownloadLength, WithoutAPositiveContentLengthNothingIsWritten) {
  std::string answer = GetParam().answer;
  // The answer is sent exactly as written in the table row.
  RawServer server([answer](const RawRequest&) { return answer; });
  TempDir dir;
  test::write_file(dir.path() / "f.bin", "old");
  ProgressLog log;
  TransferClient client;
  ASSERT_TRUE(client.open("GET", server.base_url() + "/"));
  ASSERT_TRUE(client.send());
  EXPECT_FALSE(client.receive_to_file(dir.str(), "f.bin", log.callback()));
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"f.bin"});
  EXPECT_EQ(test::read_file(dir.path() / "f.bin"), "old");
  EXPECT_TRUE(log.monitors_ended());
  EXPECT_TRUE(log.calls().empty());
}

// A lower-case content-length line counts as no length here, and so does a chunked body, although
// both carry four bytes of body.
INSTANTIATE_TEST_SUITE_P(
    Table, DownloadLength,
    testing::Values(
        LengthCase{"Missing", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nbody"},
        LengthCase{"Zero", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
        LengthCase{"LowerCase",
                   "HTTP/1.1 200 OK\r\ncontent-length: 4\r\nConnection: close\r\n\r\nbody"},
        LengthCase{"Chunked",
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                   "4\r\nbody\r\n0\r\n\r\n"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace corvane
