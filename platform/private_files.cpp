/*
 * Creates, reads and replaces files and folders meant for the current user only, with one
 * implementation for Windows and one for POSIX. A folder is made or checked before files go into
 * it. A read refuses anything but a regular file no larger than a given bound. A replace writes a
 * hidden sibling file and renames it over the target, so readers see either the old or the new
 * content whole. On Windows temporary names come from unique_part and are retried against
 * CREATE_NEW; on POSIX mkostemp and mkstemps pick them.
 */
#include "platform/private_files.h"

#include <cstring>
#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/descriptor_io.h"
#endif

namespace corvane::platform {

#ifdef _WIN32

namespace {

std::string reason_of(DWORD code) { return std::system_category().message(static_cast<int>(code)); }

// A name part no other writer picks at the same time: the process, a counter and the clock.
std::string unique_part() {
  // Shared by every thread of the process; being atomic, two calls within the same clock tick
  // still get different counts.
  static std::atomic<unsigned> counter{0};
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  char text[64];
  // The clock is masked to its low 24 bits to keep the name short; the process id and the counter
  // are what keep names apart.
  std::snprintf(text, sizeof text, "%lx%x%llx", static_cast<unsigned long>(GetCurrentProcessId()),
                counter.fetch_add(1), static_cast<unsigned long long>(now.QuadPart) & 0xFFFFFFull);
  return text;
}

bool write_all(HANDLE file, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    // Pieces of at most 1 MiB keep the count within a DWORD; a write of zero bytes counts as
    // failure, so the loop cannot spin.
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
    if (!WriteFile(file, bytes.data() + done, piece, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return true;
}

// A new file at path, failing when anything is there already.
HANDLE create_new(const std::filesystem::path& path) {
  // Share mode 0 keeps other handles out while it is written; a taken name fails with
  // ERROR_FILE_EXISTS, which callers use to try another name.
  return CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool plain_file(HANDLE file, BY_HANDLE_FILE_INFORMATION& info) {
  // With FILE_FLAG_OPEN_REPARSE_POINT the handle is the link itself, so a link shows up here as a
  // reparse point instead of being followed.
  return GetFileInformationByHandle(file, &info) &&
         !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

}  // namespace

bool make_private_folder(const std::filesystem::path& folder, std::string& error) {
  std::error_code ec;
  // Its error is not looked at: the attribute check below decides the outcome.
  std::filesystem::create_directories(folder, ec);
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error = "cannot make " + folder.string() + ": " + reason_of(GetLastError());
    return false;
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    error = folder.string() + " is not a folder of this user";
    return false;
  }
  return true;
}

bool make_private_file(const std::filesystem::path& path) {
  // OPEN_ALWAYS with only FILE_APPEND_DATA creates a missing file but never truncates an existing
  // one.
  const HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = plain_file(file, info);
  CloseHandle(file);
  return ok;
}

bool read_own_regular_file(const std::filesystem::path& path, std::size_t largest, std::string& bytes) {
  bytes.clear();
  if (path.empty()) return false;
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  // A file of 4 GiB or more (nFileSizeHigh set) or over largest is refused before reading; the
  // loop checks again in case the file grows meanwhile.
  bool ok = plain_file(file, info) && info.nFileSizeHigh == 0 && info.nFileSizeLow <= largest;
  while (ok) {
    char buffer[8192];
    DWORD got = 0;
    // After a failed read got is 0, so the loop stops with ok false.
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) ok = false;
    if (got == 0) break;
    bytes.append(buffer, got);
    if (bytes.size() > largest) ok = false;
  }
  CloseHandle(file);
  // On any failure bytes comes back empty, never as part of a file.
  if (!ok) bytes.clear();
  return ok;
}

bool replace_private_file(const std::filesystem::path& path, const std::string& bytes, std::string& error) {
  const std::filesystem::path folder = path.parent_path();
  std::filesystem::path temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  // Up to 100 names are tried; only a name clash retries, any other error stops at once.
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = folder / ("." + path.filename().string() + "." + unique_part());
    file = create_new(temporary);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) {
    error = "cannot write in " + folder.string() + ": " + reason_of(GetLastError());
    return false;
  }
  const bool written = write_all(file, bytes) && FlushFileBuffers(file);
  // Taken before CloseHandle can change it; when the writing succeeded it is replaced by the error
  // of the move.
  DWORD reason = GetLastError();
  CloseHandle(file);
  // The existing target is replaced in one step; write-through returns only once the move is on
  // disk.
  if (written && MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  if (written) reason = GetLastError();
  // A failed write or move leaves no hidden temporary behind.
  DeleteFileW(temporary.c_str());
  error = "cannot write " + path.string() + ": " + reason_of(reason);
  return false;
}

bool remove_file(const std::filesystem::path& path) { return !path.empty() && DeleteFileW(path.c_str()); }

// On Windows the access of other users is not examined.
bool others_may_read(const std::filesystem::path&) { return false; }

std::filesystem::path write_temporary_file(const std::string& prefix, const std::string& suffix,
                                           const std::string& bytes) {
  wchar_t folder[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
  // A result above MAX_PATH is the size the buffer would need, so the folder did not fit.
  if (n == 0 || n > MAX_PATH) return {};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path path = std::filesystem::path(folder) / (prefix + unique_part() + suffix);
    const HANDLE file = create_new(path);
    if (file == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return {};
    }
    const bool ok = write_all(file, bytes);
    CloseHandle(file);
    // A failed write deletes the partial file; callers must treat an empty path as failure.
    if (ok) return path;
    DeleteFileW(path.c_str());
    return {};
  }
  return {};
}

#else

bool make_private_folder(const std::filesystem::path& folder, std::string& error) {
  std::error_code ec;
  // Parents get the default mode; only the last folder is made 0700, and one that already exists
  // is accepted and checked below.
  if (!folder.parent_path().empty()) std::filesystem::create_directories(folder.parent_path(), ec);
  if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
    error = "cannot make " + folder.string() + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // lstat, not stat: a link to a directory fails S_ISDIR and is refused.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    error = folder.string() + " is not a folder of this user";
    return false;
  }
  // A folder someone made open to others is closed: it holds what is private.
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::chmod(folder.c_str(), S_IRWXU) != 0) {
    error = "cannot close " + folder.string() + " to other users: " + std::strerror(errno);
    return false;
  }
  return true;
}

bool make_private_file(const std::filesystem::path& path) {
  // O_NOFOLLOW fails on a link at path; without O_TRUNC existing content is kept, and fchmod also
  // narrows an existing file to 0600.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  ::fchmod(fd, 0600);
  ::close(fd);
  return true;
}

bool read_own_regular_file(const std::filesystem::path& path, std::size_t largest, std::string& bytes) {
  bytes.clear();
  if (path.empty()) return false;
  // O_NONBLOCK keeps a FIFO at path from blocking the open; fstat then refuses it as not regular.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  // With largest 4096, a 5000-byte file is refused here without reading a byte.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_size >= 0 &&
            static_cast<unsigned long long>(st.st_size) <= largest;
  while (ok) {
    char buffer[8192];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > largest) ok = false;
  }
  ::close(fd);
  if (!ok) bytes.clear();
  return ok;
}

bool replace_private_file(const std::filesystem::path& path, const std::string& bytes, std::string& error) {
  // For /c/a.ini the temporary is /c/.a.ini.XXXXXX, in the same folder so rename replaces the
  // target in one step.
  std::string temporary = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    error = "cannot write in " + path.parent_path().string() + ": " + std::strerror(errno);
    return false;
  }
  const bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && write_all(fd, bytes) && ::fsync(fd) == 0;
  // close may overwrite errno, so the cause of a failed write is kept first.
  const int saved_errno = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
    const int reason = !written ? saved_errno : errno;
    ::unlink(temporary.c_str());
    error = "cannot write " + path.string() + ": " + std::strerror(reason);
    return false;
  }
  // The rename itself reaches the disk with the folder.
  const int folder_fd = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd >= 0) {
    ::fsync(folder_fd);
    ::close(folder_fd);
  }
  return true;
}

bool remove_file(const std::filesystem::path& path) { return !path.empty() && ::unlink(path.c_str()) == 0; }

// Mode 0640 gives true, 0600 false; a file that cannot be examined gives false.
bool others_may_read(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0;
}

std::filesystem::path write_temporary_file(const std::string& prefix, const std::string& suffix,
                                           const std::string& bytes) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  if (ec) return {};
  std::string pattern = (folder / (prefix + "XXXXXX" + suffix)).string();
  // The last suffix.size() characters stay fixed: prefix "x" with suffix ".txt" gives "x", six
  // chosen characters, ".txt".
  const int fd = ::mkstemps(pattern.data(), static_cast<int>(suffix.size()));
  if (fd < 0) return {};
  const bool written = write_all(fd, bytes);
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    ::unlink(pattern.c_str());
    return {};
  }
  // The file stays on disk; removing it is up to the caller.
  return pattern;
}

#endif

}  // namespace corvane::platform
