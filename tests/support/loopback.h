#pragma once
// Sockets of the tests' own loopback servers: bound to 127.0.0.1 on a port the system
// picks, so tests never collide on a fixed port and never reach beyond this machine.
#include <stdexcept>

namespace corvane::test {

struct LoopbackSocket {
  int fd = -1;
  int port = 0;
};

struct LoopbackOptions {
  // > 0: listen with this queue; 0: bound only, so connections to the port are refused
  // and nothing else can take the port meanwhile.
  int backlog = 16;
  int receive_buffer = 0;       // > 0: SO_RCVBUF, set before binding
  bool reuse_address = false;   // SO_REUSEADDR
};

// Throws std::runtime_error when the socket cannot be made.
LoopbackSocket bind_loopback(const LoopbackOptions& options = {});

}  // namespace corvane::test
