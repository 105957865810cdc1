#pragma once
// Opening files that a program keeps beside the user's files (part files of downloads and
// their notes), where somebody else may have put a link in their place.
#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace corvane::platform {

// The regular file at path opened for reading ("rb") or for reading and writing ("r+b",
// nothing truncated), never through a symbolic link: nullptr when path is a link, is not
// a regular file, or cannot be opened. size, when given, receives the file's length.
std::FILE* open_regular_file(const std::filesystem::path& path, bool for_update,
                             std::int64_t* size = nullptr);

// A new regular file at path, opened for writing ("wb"): nullptr when anything (a file, a
// folder, a link, dangling or not) sits there already, so no file that is not the
// caller's is ever written through or truncated.
std::FILE* create_new_file(const std::filesystem::path& path);

}  // namespace corvane::platform
