#pragma once
// Files a program keeps for one user alone (kept sessions, a command history) and its
// short-lived files for other programs (a picture to show). Paths are native.
//
// POSIX: folders 0700 and files 0600 of the current user, never reached through a
// symbolic link. Windows: the folders are under the user's profile (%LOCALAPPDATA%),
// whose access list gives the user (and the system and administrators) alone access, and
// files and folders made there inherit it, so a new file is private by its folder; no
// modes are set. A reparse point (a symbolic link or junction) stands for a link.
#include <cstddef>
#include <filesystem>
#include <string>

namespace corvane::platform {

// Makes folder and its missing parents; folder itself is made open to its owner only,
// and one that is open to others is closed (POSIX). False with error (ASCII and the
// path) when it is not a folder of the current user afterwards or is a link.
bool make_private_folder(const std::filesystem::path& folder, std::string& error);

// Makes the file when it is missing, open to its owner only (0600, also when it was
// there), never through a link. False when it is a link or cannot be made or opened.
bool make_private_file(const std::filesystem::path& path);

// The bytes of the regular file of the current user at path, never read through a link.
// False when there is no such file, it is a link (Windows: a reparse point), not a
// regular file, another user's (POSIX), larger than largest, or cannot be read.
bool read_own_regular_file(const std::filesystem::path& path, std::size_t largest, std::string& bytes);

// Replaces the file at path with bytes whole: written to a new file beside it, open to
// its owner only from its first byte, flushed to the disk, then renamed over the old
// one, so that a reader finds the old file or the new one, whole. False with error
// (ASCII, the path and the system's reason) when that failed; the old file is then as
// it was and nothing is left beside it.
bool replace_private_file(const std::filesystem::path& path, const std::string& bytes, std::string& error);

// Removes the file (not a folder) at path. True when a file was there and is gone.
bool remove_file(const std::filesystem::path& path);

// Whether other users of the machine may read the file: POSIX its group or other
// permission bits; Windows false (access lists are not looked at).
bool others_may_read(const std::filesystem::path& path);

// A new file in the user's temporary folder, named prefix, a few unique characters and
// suffix, holding bytes and open to its owner only: its path, empty when it could not be
// written whole. POSIX: in std::filesystem::temp_directory_path() ($TMPDIR, else /tmp).
std::filesystem::path write_temporary_file(const std::string& prefix, const std::string& suffix,
                                           const std::string& bytes);

}  // namespace corvane::platform
