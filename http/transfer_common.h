#pragma once
// What both transfer clients (libcurl's and WinHttp's) share around their transport:
// the progress record with its monitor thread, and the small text rules of requests and
// answers. Internal to http/.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "http/transfer_client.h"

namespace corvane::transfer_detail {

using Clock = std::chrono::steady_clock;

// Shared by the transferring thread, which writes done and elapsed, and the monitor,
// which reads them. Each 64-bit value is one atomic so the monitor never sees half an
// update. transfer_gone is set by a scope guard when the transferring operation returns,
// so the monitor also ends when the end marker never comes.
struct ProgressRecord {
  TransferProgressCallback callback;
  std::int32_t user = 0;
  std::atomic<std::int64_t> total{0};
  std::atomic<std::int64_t> done{0};
  std::atomic<std::int64_t> elapsed{0};
  std::atomic<bool> transfer_gone{false};
  // Wakes the monitor early when the transfer ends, so the final report does not wait
  // out the rest of a poll interval (a small upload is over in a few milliseconds).
  std::mutex wake_mutex;
  std::condition_variable wake;
  bool woken = false;
  void end(std::int64_t marker_or_none) {
    if (marker_or_none == TRANSFER_END_MARKER) done.store(TRANSFER_END_MARKER);
    {
      std::lock_guard lock(wake_mutex);
      woken = true;
    }
    wake.notify_one();
  }
  // Written by the transferring thread only.
  Clock::time_point last_time{};
  Clock::duration elapsed_sum{};

  // Adds the time since the last note to elapsed and stores done with it.
  void note(std::int64_t new_done, Clock::time_point now = Clock::now()) {
    elapsed_sum += now - last_time;
    last_time = now;
    elapsed.store(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed_sum).count());
    done.store(new_done);
  }
};

// Makes the record and starts its monitor; null (no reports) without a callback or
// when no thread can be made.
std::shared_ptr<ProgressRecord> start_monitor(const TransferProgressCallback& callback,
                                              std::int32_t user, std::int64_t total);

// Marks the transfer gone when an operation returns, whichever way it returns.
struct ProgressGuard {
  std::shared_ptr<ProgressRecord>& slot;
  ~ProgressGuard() {
    if (slot) {
      slot->transfer_gone.store(true);
      slot->end(0);
    }
    slot.reset();
  }
};

// Percent-escapes what may not stand in a request target as it goes on the wire: blanks,
// control characters and every non-ASCII byte (after the GBK text became UTF-8).
std::string escape_path(std::string_view gbk_path);
// The same escape on bytes as they stand, without the conversion.
std::string escape_unsafe_bytes(std::string_view bytes);
bool valid_host(std::string_view host);
bool valid_method(std::string_view method);
// The lower-case name of a header line.
std::string header_name(std::string_view line);
// The Content-Length of a header block (names in any letter case, as HTTP has them);
// -1 without one, for a value that is not a plain number, and when a Transfer-Encoding
// line frames the body instead (HTTP then ignores the length).
std::int64_t content_length_of(std::string_view block);
// text without its last trim_count bytes.
std::string cut_last(std::string text, int trim_count);
// Sixteen hex digits for temporary file names.
std::string random_suffix();

}  // namespace corvane::transfer_detail
