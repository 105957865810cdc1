#include "platform/files.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace corvane::platform {

#ifdef _WIN32

std::FILE* open_regular_file(const std::filesystem::path& path, bool for_update,
                             std::int64_t* size) {
  // Links are looked at before the open; on Windows only administrators (or developer
  // mode) can make them.
  std::error_code ec;
  if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::regular)
    return nullptr;
  std::FILE* file = _wfopen(path.c_str(), for_update ? L"r+b" : L"rb");
  if (file && size) *size = _filelengthi64(_fileno(file));
  return file;
}

std::FILE* create_new_file(const std::filesystem::path& path) {
  // The wide name: a narrow one would go through the ANSI code page.
  const int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                        _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* file = _fdopen(fd, "wb");
  if (!file) _close(fd);
  return file;
}

#else

std::FILE* open_regular_file(const std::filesystem::path& path, bool for_update,
                             std::int64_t* size) {
  // O_NOFOLLOW refuses a link at the last component; O_NONBLOCK keeps a fifo planted
  // there from blocking the open, and fstat then refuses it like any other non-file.
  const int fd = ::open(path.c_str(), (for_update ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, for_update ? "r+b" : "rb");
  if (!file) {
    ::close(fd);
    return nullptr;
  }
  if (size) *size = static_cast<std::int64_t>(st.st_size);
  return file;
}

std::FILE* create_new_file(const std::filesystem::path& path) {
  // O_EXCL with O_CREAT also refuses a link at the name, dangling or not.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "wb");
  if (!file) ::close(fd);
  return file;
}

#endif

}  // namespace corvane::platform
