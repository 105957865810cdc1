/*
 * Answers each request to the test peer by its path with a fixed response written straight to the
 * RawConnection, some of them deliberately broken (cut bodies, resets, stalls, false lengths), and
 * serves /file bodies with simple Range support through serve_file. start_peer runs a RawServer
 * with this handler and also reserves a second loopback port that refuses connections; ~Peer stops
 * the server and releases that port.
 */
#include "tests/peer/routes.h"

#include <unistd.h>

#include <string_view>

#include "tests/support/loopback.h"

namespace corvane::test {

namespace {

// How long /stall and /silent hold their connection: 120 seconds.
constexpr int LONG_WAIT_MS = 120000;

std::string answer(std::string_view status, std::string_view body, std::string_view extra = "") {
  return RawServer::response(body, extra, status);
}

// substr clamps, so a text shorter than the prefix can never match.
bool starts(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Everything after the first '?', taken verbatim, or "" when there is none.
std::string query_of(std::string_view target) {
  auto q = target.find('?');
  return q == std::string_view::npos ? std::string() : std::string(target.substr(q + 1));
}

// Reads decimal digits from the given position up to the first non-digit; no digits, or a position
// past the end, gives 0, so "/redirect/x" reads as 0.
long number_at(std::string_view text, std::size_t from) {
  long n = 0;
  for (std::size_t i = from; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) n = n * 10 + (text[i] - '0');
  return n;
}

// Only the start S of "bytes=S-" is read and any end is ignored; a start of 0 or at/after size
// falls back to 200 with the whole body. With size 1000 and "bytes=400-", 600 bytes go out as
// "bytes 400-999/1000".
void serve_file(RawConnection& c, std::size_t size) {
  const RawRequest& r = c.request();
  std::size_t from = 0;
  bool partial = false;
  const std::string range = r.header("Range");
  const std::string if_range = r.header("If-Range");
  if (starts(range, "bytes=") && (if_range.empty() || if_range == "\"v1\"")) {
    from = static_cast<std::size_t>(number_at(range, 6));
    partial = from > 0 && from < size;
    if (!partial) from = 0;
  }
  std::string body;
  // from never exceeds size here, since it is reset to 0 unless it lies inside the file.
  body.reserve(size - from);
  for (std::size_t i = from; i < size; ++i) body += file_byte(i);
  std::string extra = "ETag: \"v1\"\r\nAccept-Ranges: bytes";
  if (partial) {
    extra += "\r\nContent-Range: bytes " + std::to_string(from) + "-" + std::to_string(size - 1) + "/" +
             std::to_string(size);
    c.write(answer("206 Partial Content", body, extra));
  } else {
    c.write(answer("200 OK", body, extra));
  }
}

}  // namespace

// Routes on the path without its query, except the proxy-form check, which looks at the full
// target.
void serve_peer_route(RawConnection& c) {
  const RawRequest& r = c.request();
  const std::string target = r.target();
  const std::string path = target.substr(0, target.find('?'));
  if (starts(path, "/echo") || starts(target, "http://")) {
    // A request in proxy form ("GET http://host/path") is echoed too: the peer then
    // stands in for a proxy, and nothing goes beyond it.
    c.write(answer("200 OK", r.raw, "Content-Type: text/plain"));
  } else if (path == "/set-cookie" || path == "/set-cookie-persistent" || path == "/set-cookie-httponly") {
    // The query goes into the cookie as sent, without decoding.
    std::string line = "Set-Cookie: " + query_of(target) + "; Path=/";
    if (path == "/set-cookie-persistent") line += "; Expires=Fri, 01 Jan 2100 00:00:00 GMT";
    if (path == "/set-cookie-httponly") line += "; HttpOnly";
    c.write(answer("200 OK", "ok", line));
  } else if (path == "/cookies") {
    c.write(answer("200 OK", r.header("Cookie")));
  } else if (starts(path, "/redirect/")) {
    // /redirect/2 leads to /redirect/1, then /redirect/0, then /echo: N+1 hops in all.
    long n = number_at(path, 10);
    std::string to = n > 0 ? "/redirect/" + std::to_string(n - 1) : "/echo";
    c.write(answer("302 Found", "", "Location: " + to));
  } else if (starts(path, "/redirect-code/")) {
    // Whatever follows the 15-character prefix becomes the status code, unchecked.
    std::string code = path.substr(15);
    c.write(answer(code + " Moved", "", "Location: /echo"));
  } else if (path == "/redirect-cookie") {
    c.write(answer("302 Found", "", "Set-Cookie: hop=1; Path=/\r\nLocation: /cookies"));
  } else if (starts(path, "/status/")) {
    std::string code = path.substr(8);
    c.write(answer(code + " Status", "status " + code));
  } else if (path == "/chunked") {
    c.write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
            "5\r\nhello\r\n1\r\n \r\n5\r\nworld\r\n0\r\n\r\n");
  } else if (path == "/chunked-cut") {
    // No terminating zero-size chunk, so the body never ends properly.
    c.write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n5\r\nhello\r\n");
  } else if (path == "/endless") {
    c.write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
    // The hex size 100000 is 1 MiB, so 256 chunks make 256 MiB; the loop stops early once a write
    // fails.
    const std::string chunk = "100000\r\n" + std::string(0x100000, 'x') + "\r\n";
    // Far beyond every limit of the clients (64 MiB), yet finite: a library that reads an
    // abandoned body to its end before closing (Wine's WinInet does) still gets there.
    for (int i = 0; i < 256 && c.write(chunk); ++i) {
    }
    c.write("0\r\n\r\n");
  } else if (path == "/huge-length") {
    c.write("HTTP/1.1 200 OK\r\nContent-Length: 100000000000\r\nConnection: close\r\n\r\nabc");
  } else if (starts(path, "/file/")) {
    serve_file(c, static_cast<std::size_t>(number_at(path, 6)));
  } else if (starts(path, "/cut/")) {
    long n = number_at(path, 5);
    // For "/cut/100/10", n is 100 and m is read after the second slash as 10; without a second
    // slash m reads from position 0 and comes out 0.
    long m = number_at(path, path.find('/', 5) + 1);
    c.write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(n) + "\r\nConnection: close\r\n\r\n" +
            std::string(static_cast<std::size_t>(m), 'c'));
  } else if (path == "/reset") {
    c.write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n0123456789");
    c.pause(200);  // lets the bytes leave before the reset
    c.reset();
  } else if (path == "/stall") {
    c.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n0123456789");
    c.pause(LONG_WAIT_MS);
  } else if (path == "/silent") {
    c.pause(LONG_WAIT_MS);
  } else if (path == "/lower-length") {
    c.write("HTTP/1.1 200 OK\r\ncontent-length: 5\r\nConnection: close\r\n\r\nabcde");
  } else if (path == "/big-header") {
    // Several lines, each shorter than some libraries' limit for a single line.
    std::string pad;
    // Four lines of about 1511 bytes each, about 6000 bytes in all before the Set-Cookie line.
    for (int i = 0; i < 4; ++i) pad += "X-Pad-" + std::to_string(i) + ": " + std::string(1500, 'p') + "\r\n";
    c.write(answer("200 OK", "big", pad + "Set-Cookie: big=1; Path=/"));
  } else if (path == "/gbk-header") {
    c.write(answer("200 OK", "gbk", "Content-Disposition: attachment; filename=\xC4\xBF\xC2\xBC.txt"));
  } else if (path == "/no-length") {
    c.write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nuntil the end");
  } else {
    c.write(answer("404 Not Found", "no route " + path));
  }
}

Peer::~Peer() {
  if (server) server->stop();
  if (refused_fd >= 0) ::close(refused_fd);
}

std::unique_ptr<Peer> start_peer() {
  auto peer = std::make_unique<Peer>();
  peer->server = std::make_unique<RawServer>(serve_peer_route, 0);
  peer->base_url = peer->server->base_url();
  // Bound but not listening: connections are refused, and nothing else takes the port.
  LoopbackSocket refused = bind_loopback({.backlog = 0});
  // The Peer keeps the socket open so the port stays taken; ~Peer closes it.
  peer->refused_fd = refused.fd;
  peer->refused_url = "http://127.0.0.1:" + std::to_string(refused.port);
  return peer;
}

}  // namespace corvane::test
