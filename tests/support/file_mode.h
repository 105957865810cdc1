#pragma once
// For the POSIX tests: the permission bits of what stands at a name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

namespace corvane::test {

// The permission bits of the file, folder or link at path (a link's own, not those of
// what it points at); a test failure and 0 when nothing is there.
inline unsigned mode_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    ADD_FAILURE() << "nothing at " << path;
    return 0;
  }
  return st.st_mode & 07777;
}

}  // namespace corvane::test
