#pragma once
// How a libcurl result reads as a transport record, shared by the page fetcher and the
// transfer client so that both name the same failure the same way.
#include <curl/curl.h>

#include <string>
#include <string_view>

#include "http/transport_status.h"

namespace corvane {

// The error a libcurl result code stands for. CURLE_WRITE_ERROR and
// CURLE_ABORTED_BY_CALLBACK come back as other: only the caller knows whether its own
// callback refused the bytes (local_io, too_large) or the caller aborted (cancelled).
TransportError transport_error_of(CURLcode code);

// The record of a request: http_status is the final answer's status (0 when no header
// block came), detail libcurl's short text of the code, or "HTTP nnn" for a whole answer
// with an error status.
TransportStatus transport_status_of(CURLcode code, long http_status);

// The status code of a status line ("HTTP/1.1 404 Not Found" gives 404); 0 when the
// line does not hold one.
long status_of_line(std::string_view status_line);

}  // namespace corvane
