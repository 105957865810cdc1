#pragma once
// Whole reads and writes on POSIX file descriptors, for the platform layer's own files.
#ifndef _WIN32
#include <string>
#include <string_view>

namespace corvane::platform {

// Writes every byte, going on after short writes and interrupted calls; false on an
// error (errno tells which) or when the descriptor takes nothing more.
bool write_all(int fd, std::string_view bytes);

// Appends everything up to the end of the file to bytes; false on an error.
bool read_all(int fd, std::string& bytes);

}  // namespace corvane::platform
#endif
