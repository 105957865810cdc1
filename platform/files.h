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

}  // namespace corvane::platform
