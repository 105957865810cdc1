#include "http/transport_status.h"

namespace corvane {

namespace {
thread_local TransportStatus last_status;
}  // namespace

const TransportStatus& last_transport_status() { return last_status; }

void set_last_transport_status(TransportStatus status) { last_status = std::move(status); }

std::string describe(const TransportStatus& status) {
  switch (status.error) {
    case TransportError::none:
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
  return status.detail.empty() ? "transfer failed" : status.detail;
}

}  // namespace corvane
