#include "http/transfer_common.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <system_error>
#include <thread>

#include "platform/codepage.h"
#include "text/gbk_text.h"

namespace corvane::transfer_detail {

namespace {

void monitor_progress(std::shared_ptr<ProgressRecord> record) {
  std::int64_t previous = 0;
  std::int64_t remembered = 0;
  try {
    for (;;) {
      // Read the guard flag before done: the end marker is stored before the flag, so
      // seeing the flag set guarantees that this read of done sees the marker.
      bool gone = record->transfer_gone.load();
      std::int64_t done = record->done.load();
      if (done >= 0 && done > previous) {
        previous = done;
        std::int64_t total = record->total.load();
        std::int64_t elapsed = record->elapsed.load();
        record->callback(record->user, total, done, elapsed);
        remembered = elapsed + 50;
      } else if (done == TRANSFER_END_MARKER) {
        std::int64_t total = record->total.load();
        std::int64_t final_done = total;
        std::int64_t elapsed = remembered;
        record->callback(record->user, total, final_done, elapsed);
        break;
      } else if (gone) {
        break;
      }
      std::unique_lock lock(record->wake_mutex);
      record->wake.wait_for(lock, std::chrono::milliseconds(10), [&] { return record->woken; });
    }
  } catch (...) {
    // A throwing callback ends the reports, not the program.
  }
}

}  // namespace

// Makes the record and starts its monitor; null (no reports) without a callback or
// when no thread can be made.
std::shared_ptr<ProgressRecord> start_monitor(const TransferProgressCallback& callback,
                                              std::int32_t user, std::int64_t total) {
  if (!callback) return nullptr;
  auto record = std::make_shared<ProgressRecord>();
  record->callback = callback;
  record->user = user;
  record->total.store(total);
  record->last_time = Clock::now();
  try {
    std::thread(monitor_progress, record).detach();
  } catch (const std::system_error&) {
    return nullptr;
  }
  return record;
}

// ---------------------------------------------------------------------------------------
// Small text helpers

// Percent-escapes what may not stand in a request target as it goes on the wire: blanks,
// control characters and every non-ASCII byte (after the GBK text became UTF-8).
std::string escape_path(std::string_view gbk_path) {
  return escape_unsafe_bytes(platform::gbk_to_utf8(gbk_path));
}

std::string escape_unsafe_bytes(std::string_view bytes) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (c <= 0x20 || c >= 0x7F) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool valid_host(std::string_view host) {
  if (host.empty()) return false;
  return std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
  });
}

bool valid_method(std::string_view method) {
  return std::all_of(method.begin(), method.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

std::string header_name(std::string_view line) {
  auto colon = line.find(':');
  return ascii_lower(trim(line.substr(0, colon)));
}

// The Content-Length of a header block (names in any letter case, as HTTP has them);
// -1 without one, for a value that is not a plain number, and when a Transfer-Encoding
// line frames the body instead (HTTP then ignores the length).
std::int64_t content_length_of(std::string_view block) {
  std::int64_t length = -1;
  for (std::size_t at = 0; at < block.size();) {
    std::size_t eol = block.find("\r\n", at);
    if (eol == std::string_view::npos) eol = block.size();
    std::string_view line = block.substr(at, eol - at);
    at = eol + 2;
    if (line.find(':') == std::string_view::npos) continue;
    std::string name = header_name(line);
    if (name == "transfer-encoding") return -1;
    if (name != "content-length") continue;
    std::string value = trim(line.substr(line.find(':') + 1));
    if (value.empty() || value.size() > 18 ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return -1;
    length = std::stoll(value);
  }
  return length;
}

std::string cut_last(std::string text, int trim_count) {
  if (trim_count <= 0) return text;
  std::size_t n = static_cast<std::size_t>(trim_count);
  return n >= text.size() ? std::string() : text.substr(0, text.size() - n);
}

std::string random_suffix() {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  unsigned long long v = (static_cast<unsigned long long>(rd()) << 32) ^ rd() ^ (++counter);
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", v);
  return buf;
}

}  // namespace corvane::transfer_detail
