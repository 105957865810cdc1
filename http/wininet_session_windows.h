#pragma once
// What the WinInet page fetcher and the WinInet cookie store share: the process-wide
// internet session, and the hosts whose cookies this process has dealt with. WinInet's
// cookie store can only be asked about one address at a time, never listed, so the
// cookie functions work through the hosts noted here.
#include <string>
#include <vector>

namespace corvane {

// The session every direct page request of the process is made on (InternetOpenA with
// the default agent, made on first use and kept until the process ends); null when
// WinInet could not be set up.
void* wininet_session();

// Notes the address "http[s]://host/" as one whose cookies export_cookies and
// clear_cookie_store look at. Safe from any thread.
void note_cookie_address(const std::string& address);

// The addresses noted so far, in the order first noted.
std::vector<std::string> noted_cookie_addresses();

}  // namespace corvane
