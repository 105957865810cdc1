#pragma once
// The process-wide cookie store of the page fetcher. The service keeps its session in a
// cookie set at login, and no caller handles cookies itself, so every page request of
// the process shares one store: cookies set by any answer go out with later requests to
// matching hosts, from whichever thread. (File transfers keep their own cookies.)
//
// Behind it is one libcurl share handle holding the cookies and the DNS cache, guarded
// by a mutex per kind of shared data. It lives until the process ends, since detached
// worker threads may still be fetching while the process exits.

#include <string>
#include <vector>

namespace corvane {

// Runs curl_global_init exactly once per process; safe to call from any thread.
// Returns false when libcurl could not be initialised.
bool ensure_curl_initialized();

// Connects a libcurl easy handle (a CURL*) to the store and switches its cookie engine
// on. A handle that is not attached neither sends nor keeps stored cookies.
void attach_cookie_store(void* easy_handle);

// Forgets every stored cookie. Tests use it to start from an empty store.
void clear_cookie_store();

// Every stored cookie as one line of the Netscape cookie-file format (domain, subdomain
// flag, path, secure flag, expiry, name, value, separated by tabs; a host-only HttpOnly
// cookie's line starts with "#HttpOnly_"), as libcurl writes a cookie jar. Session
// cookies (no expiry) have expiry 0. A process keeps its session across runs by saving
// these lines and giving them to import_cookies in the next run.
std::vector<std::string> export_cookies();

// Adds cookies given as lines in the form export_cookies gives them; each replaces a
// stored cookie of the same name, domain and path. Lines that are not cookie lines
// (not seven tab-separated fields, or with a line break or zero byte in them) are
// skipped, since libcurl would read some of them as commands ("ALL" forgets every
// cookie). Returns the number of lines taken.
int import_cookies(const std::vector<std::string>& lines);

}  // namespace corvane
