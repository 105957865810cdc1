#pragma once
// The routes of the test peer: a loopback HTTP server for the HTTP tests that run on
// both systems. Windows test programs under Wine reach it as a separate Linux program
// (corvane-test-peer); the Linux build of the same tests starts it in-process.
//
//   /echo...                   200, the body is the request as it arrived (head and body);
//                              so is every request in proxy form ("GET http://...")
//   /set-cookie?N=V            sets cookie N=V (Path=/); -persistent adds an expiry a
//   /set-cookie-persistent?N=V year ahead, -httponly the HttpOnly attribute
//   /set-cookie-httponly?N=V
//   /cookies                   the body is the request's Cookie line value ("" without)
//   /redirect/N                302 to /redirect/N-1, /redirect/0 to /echo
//   /redirect-code/C           a redirect with status C (301, 302, 303, 307, 308) to /echo
//   /redirect-cookie           302 to /cookies, setting hop=1 on the way
//   /status/C                  status C, body "status C"
//   /chunked                   "hello world" in three chunks
//   /chunked-cut               one chunk, then the connection closes
//   /endless                   a chunked body of 256 MiB, beyond every client's limit
//   /huge-length               Content-Length of 100 GB, a few bytes, then close
//   /file/N                    N bytes of file_byte(i); ETag "v1"; honours Range
//                              "bytes=S-" (206) and If-Range (a different tag: 200 whole)
//   /cut/N/M                   Content-Length N, M bytes, then close
//   /reset                     Content-Length 1000, 10 bytes, then a TCP reset
//   /stall                     Content-Length 100, 10 bytes, then nothing until the
//                              peer stops (or 120 s)
//   /silent                    no answer at all until the peer stops (or 120 s)
//   /lower-length              "content-length: 5" in lower case, body "abcde"
//   /big-header                a header block over 5000 bytes, with a Set-Cookie line
//   /gbk-header                a Content-Disposition line with GBK bytes in the name
//   /no-length                 a body delimited by closing the connection
#include <memory>
#include <string>

#include "tests/support/raw_server.h"

namespace corvane::test {

// Byte i of every /file/N body.
inline char file_byte(std::size_t i) { return static_cast<char>((i * 7 + i / 251) & 0xFF); }

// The peer's handler for a RawServer.
void serve_peer_route(RawConnection& connection);

// A running peer on 127.0.0.1, and an address on 127.0.0.1 that refuses connections.
struct Peer {
  std::unique_ptr<RawServer> server;
  int refused_fd = -1;
  std::string base_url;
  std::string refused_url;
  ~Peer();
};
std::unique_ptr<Peer> start_peer();

}  // namespace corvane::test
