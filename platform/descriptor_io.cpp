/*
 * POSIX only: write_all advances through the view by each partial count, and read_all appends 8
 * KiB chunks until read returns zero. Both retry calls that fail with EINTR.
 */
#include "platform/descriptor_io.h"

#ifndef _WIN32
#include <cerrno>

#include <unistd.h>

namespace corvane::platform {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A zero count counts as failure, so the loop cannot spin on a descriptor that accepts
    // nothing.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool read_all(int fd, std::string& bytes) {
  char buffer[8192];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace corvane::platform
#endif
