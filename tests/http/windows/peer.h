#pragma once
// The address of the test peer (tests/peer/routes.h lists its routes), from the
// environment: the Windows test programs get it from the make target that starts
// corvane-test-peer, the Linux build of these tests from its own main.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace corvane::test {

// True in a Windows program that runs under Wine. The few cases where Wine is known to
// differ from Windows (platform/README.md, "Differences found") skip there and say so.
bool running_under_wine();

inline std::string peer_variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) {
    ADD_FAILURE() << name << " is not set: run these tests through make windows-test";
    return "http://127.0.0.1:9";
  }
  return value;
}

// base + path, e.g. peer_url("/echo").
inline std::string peer_url(const std::string& path) { return peer_variable("CORVANE_TEST_PEER") + path; }
// An address on 127.0.0.1 where nothing listens.
inline std::string refused_url() { return peer_variable("CORVANE_TEST_PEER_REFUSED") + "/"; }
// "127.0.0.1:PORT" of the peer.
inline std::string peer_host_port() { return peer_variable("CORVANE_TEST_PEER").substr(7); }

inline std::string file_bytes(std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) out += static_cast<char>((i * 7 + i / 251) & 0xFF);
  return out;
}

}  // namespace corvane::test
