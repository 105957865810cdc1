#pragma once
// How a failed WinInet or WinHttp call reads as a transport record. Both libraries share
// one range of error codes (12001-12200, ERROR_INTERNET_* and ERROR_WINHTTP_* name the
// same numbers), so the page fetcher and the transfer client name a failure alike.
#include <string>
#include <string_view>

#include "http/transport_status.h"

namespace corvane {

// The error a system error code (GetLastError after a failed call) stands for.
TransportError transport_error_of_system(unsigned long code);

// A short ASCII text for the code ("connection refused", "time-out", "error 12345").
std::string system_error_detail(unsigned long code);

// The status code of a status line ("HTTP/1.1 404 Not Found" gives 404); 0 when the
// line does not hold one.
long status_code_of_line(std::string_view status_line);

}  // namespace corvane
