#pragma once
// The address of the test peer (tests/peer/routes.h lists its routes), from the
// environment: the Windows test programs get it from the make target that starts
// corvane-test-peer, the Linux build of these tests from its own main.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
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

// Cookies with an expiry date outlive the process in WinInet's store, which every
// process of the user (every test program running at the same time) shares. The cookie
// cases name their cookies with this run's own suffix and look at those alone.
inline const std::string& run_suffix() {
  static const std::string suffix = "_" + std::to_string(std::random_device{}() % 1000000000u);
  return suffix;
}
inline std::string own(const std::string& name) { return name + run_suffix(); }
// The entries of a cookie text "a=1; b=2" whose names carry this run's suffix.
inline std::string only_own(const std::string& cookies) {
  std::string out;
  for (std::size_t at = 0; at <= cookies.size();) {
    std::size_t end = cookies.find("; ", at);
    if (end == std::string::npos) end = cookies.size();
    const std::string entry = cookies.substr(at, end - at);
    const std::string name = entry.substr(0, entry.find('='));
    if (name.size() > run_suffix().size() && name.ends_with(run_suffix())) out += (out.empty() ? "" : "; ") + entry;
    at = end + 2;
  }
  return out;
}

inline std::string file_bytes(std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) out += static_cast<char>((i * 7 + i / 251) & 0xFF);
  return out;
}

}  // namespace corvane::test
