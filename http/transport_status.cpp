/*
 * Keeps each thread's record of how its last request ended, and lets one process-wide observer see
 * every record as it is set; describe turns a record into a short line for people.
 */
#include "http/transport_status.h"

#include <mutex>
#include <shared_mutex>

namespace corvane {

namespace {
// thread_local, so each thread reads and replaces only its own record.
thread_local TransportStatus last_status;

// Readers share the lock while they call the observer, so a replacement waits until no
// call of the old observer runs.
std::shared_mutex observer_mutex;
TransportObserver observer;
}  // namespace

const TransportStatus& last_transport_status() { return last_status; }

void set_last_transport_status(TransportStatus status) {
  last_status = std::move(status);
  // The observer gets a reference to the thread's own stored copy. Observers on several threads
  // may run at once, since the lock is shared.
  std::shared_lock lock(observer_mutex);
  if (observer) observer(last_status);
}

void set_transport_observer(TransportObserver new_observer) {
  // The exclusive lock waits until every running observer call has returned.
  std::unique_lock lock(observer_mutex);
  observer = std::move(new_observer);
}

std::string describe(const TransportStatus& status) {
  switch (status.error) {
    case TransportError::none:
      // For example, 503 gives "HTTP 503", 200 gives "ok", and 0 gives "no request made".
      if (status.http_status >= 400) return "HTTP " + std::to_string(status.http_status);
      return status.http_status > 0 ? "ok" : "no request made";
    case TransportError::bad_address: return "no usable address";
    case TransportError::dns: return "host name not found";
    case TransportError::connection_refused: return "connection refused";
    case TransportError::timeout: return "time-out";
    case TransportError::tls: return "TLS failure";
    case TransportError::reset: return "connection broken";
    case TransportError::too_large: return "answer too large";
    case TransportError::cancelled: return "cancelled";
    case TransportError::local_io: return "cannot write the file";
    case TransportError::other: break;
  }
  // Reached for other, and for any error the switch does not return on. It falls back to the
  // record's own detail.
  return status.detail.empty() ? "transfer failed" : status.detail;
}

}  // namespace corvane
