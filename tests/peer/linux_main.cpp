// The Linux build of the peer tests: the peer runs in this process, and the tests find
// it through the same environment lines a Windows test program gets.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/http/windows/peer.h"
#include "tests/peer/routes.h"

namespace corvane::test {
bool running_under_wine() { return false; }
}  // namespace corvane::test

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  auto peer = corvane::test::start_peer();
  ::setenv("CORVANE_TEST_PEER", peer->base_url.c_str(), 1);
  ::setenv("CORVANE_TEST_PEER_REFUSED", peer->refused_url.c_str(), 1);
  int rc = RUN_ALL_TESTS();
  return rc;
}
