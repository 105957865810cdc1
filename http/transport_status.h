#pragma once
// What the transport learned about the last request made on a thread: whether an answer
// came at all, and if not, why. fetch_page keeps its byte-for-byte result (an empty body
// for a request that could not be made) and records this beside it, so the layers above
// can tell "the service said nothing" from "the service could not be reached".
//
// Every fetch_page call and every TransferClient request (a failed open, send, and the
// body operations after it) replaces the calling thread's record when it ends.
#include <functional>
#include <string>

namespace corvane {

enum class TransportError {
  none,                // an answer came whole (whatever its status; see http_status)
  bad_address,         // no usable host or port in the address
  dns,                 // the host name could not be resolved
  connection_refused,  // nothing listens there, or the connection could not be made
  timeout,             // no connection, or no answer, within the time limits
  tls,                 // the TLS handshake or the certificate check failed
  reset,               // the connection broke (before the answer, or inside its body)
  too_large,           // the answer exceeded a limit of this client
  cancelled,           // the caller aborted the request
  local_io,            // writing what arrived failed on this machine (disk full, ...)
  other,
};

struct TransportStatus {
  TransportError error = TransportError::none;
  // Status code of the final answer; 0 when no answer (no header block) came, and when
  // a page was refused whole for being too large (nothing of it reached the caller).
  long http_status = 0;
  // A short ASCII explanation of a failure ("connection refused", "HTTP 503", ...).
  std::string detail;

  // An answer's header block came, whatever happened to its body.
  bool answered() const { return http_status != 0; }
  // The request was made and answered whole with a status below 400.
  bool ok() const { return error == TransportError::none && http_status > 0 && http_status < 400; }
};

// The record of the last request of the calling thread (a default record, error none and
// status 0, before the first).
const TransportStatus& last_transport_status();
void set_last_transport_status(TransportStatus status);

// Process-wide: called with every record as it is set, on the thread whose request it
// describes (any thread). A front end learns from it whether the service can be reached
// at all, whichever of its requests found out. It must be quick and must not make
// requests itself; an empty observer removes it. Setting it waits for calls in progress.
using TransportObserver = std::function<void(const TransportStatus&)>;
void set_transport_observer(TransportObserver observer);

// One line for people: "connection refused", "time-out", "HTTP 500", ... (ASCII).
std::string describe(const TransportStatus& status);

}  // namespace corvane
