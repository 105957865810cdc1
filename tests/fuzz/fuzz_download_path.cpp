// What a download takes from outside before any byte is stored: the address (split into
// host, port and path), the listed name (made into the one file name it is stored under)
// and the resume note left beside a part file by an earlier run. The stored name must
// never be empty, "." or "..", a root, or end in a dot or blank, whatever bytes the
// listing held.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/transfers.h"
#include "http/transfer_client.h"
#include "platform/paths.h"
#include "text/gbk_text.h"

namespace {

bool starts_with_https(std::string_view s) {
  if (s.size() < 5) return false;
  for (std::size_t i = 0; i < 5; ++i)
    if ((s[i] | 0x20) != "https"[i]) return false;
  return true;
}

void check_address(std::string_view url) {
  const corvane::TransferAddress a = corvane::transfer_address(url);
  if (a.host.find_first_of("/:") != std::string::npos) std::abort();
  // Lower case as GBK text: a letter that is the trail byte of a character stays.
  for (std::size_t i = 0; i < a.host.size(); i += corvane::char_length(a.host, i))
    if (a.host[i] >= 'A' && a.host[i] <= 'Z') std::abort();
  if (a.port != -1 && (a.port < 1 || a.port > 65535)) std::abort();
  if (a.path.empty() || a.path[0] != '/') std::abort();
  if (a.secure != starts_with_https(url)) std::abort();
}

void check_name(std::string_view name) {
  const std::string safe = corvane::safe_file_name(name);
  if (safe.empty() || safe == "." || safe == "..") std::abort();
  if (safe.back() == '.' || safe.back() == ' ') std::abort();
  for (unsigned char c : safe)
    if (c < 0x20 || c == 0x7F) std::abort();
  const std::filesystem::path native = corvane::platform::native_path(safe);
  if (native.has_root_path() || native.has_parent_path() || native == "." || native == "..")
    std::abort();
}

constexpr std::string_view DIRECTORY_PREFIX = "corvane-fuzz-download-";

// libFuzzer ends a timed run without running exit handlers, so each run's directory
// stays behind; a run removes those whose process is gone.
void remove_stale_directories(const std::filesystem::path& temp) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(DIRECTORY_PREFIX)) continue;
    const long pid = std::strtol(name.c_str() + DIRECTORY_PREFIX.size(), nullptr, 10);
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      std::error_code ignored;
      std::filesystem::remove_all(it->path(), ignored);
    }
  }
}

// One directory for the whole run, holding one part file whose note is rewritten with
// each input.
const std::filesystem::path& part_directory() {
  static const std::filesystem::path dir = [] {
    const std::filesystem::path temp = std::filesystem::temp_directory_path();
    remove_stale_directories(temp);
    std::filesystem::path d = temp / (std::string(DIRECTORY_PREFIX) + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    std::FILE* part = std::fopen((d / "a.txt.corvane-part").c_str(), "wb");
    if (part) std::fclose(part);
    return d;
  }();
  return dir;
}

void check_note(std::string_view note) {
  const std::filesystem::path& dir = part_directory();
  // Rewritten in place and cut to length: truncating to nothing first would make the
  // file system flush on every input and slow the run down tenfold.
  const int fd = ::open((dir / "a.txt.corvane-part.meta").c_str(), O_WRONLY | O_CREAT, 0600);
  if (fd < 0) return;
  const bool written = ::pwrite(fd, note.data(), note.size(), 0) == static_cast<ssize_t>(note.size()) &&
                       ::ftruncate(fd, static_cast<off_t>(note.size())) == 0;
  if (::close(fd) != 0 || !written) return;
  const auto parts = corvane::core::find_part_files(dir.string());
  if (parts.size() != 1 || parts[0].target_name != "a.txt") std::abort();
  if (parts[0].resumable && parts[0].address.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_address(input);
  check_name(input);
  check_note(input);
  return 0;
}
