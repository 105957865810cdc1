// corvane-test-peer: the test peer as a program, for test programs that cannot start it
// themselves (the Windows ones under Wine). It prints the two addresses as environment
// lines, also into the file given as its argument, and serves until its standard input
// ends or it is told to stop (SIGTERM, SIGINT).
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>

#include <poll.h>
#include <unistd.h>

#include "tests/peer/routes.h"

namespace {
volatile std::sig_atomic_t stop_requested = 0;
void on_signal(int) { stop_requested = 1; }
}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGTERM, on_signal);
  std::signal(SIGINT, on_signal);
  std::signal(SIGPIPE, SIG_IGN);
  auto peer = corvane::test::start_peer();
  const std::string lines = "CORVANE_TEST_PEER=" + peer->base_url + "\nCORVANE_TEST_PEER_REFUSED=" +
                            peer->refused_url + "\n";
  if (argc > 1) {
    const std::string temp = std::string(argv[1]) + ".tmp";
    std::ofstream(temp) << lines;
    std::rename(temp.c_str(), argv[1]);  // readers never see half the file
  }
  std::cout << lines << std::flush;
  const bool watch_input = argc <= 2;  // a second argument "--no-stdin": signals only
  while (!stop_requested) {
    pollfd p{0, POLLIN, 0};
    if (watch_input && poll(&p, 1, 200) > 0) {
      char c;
      if (::read(0, &c, 1) <= 0) break;
    } else if (!watch_input) {
      ::usleep(200000);
    }
  }
  peer.reset();
  return 0;
}
