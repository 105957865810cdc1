// The page fetcher's cookie store on Windows is WinInet's own, which every WinInet
// request of the process shares (and which keeps cookies with an expiry date in the
// user's profile, across processes, as a browser does). WinInet answers for one
// address at a time and cannot list what it holds, so export and clearing cover the
// hosts this process has requested pages from or imported cookies for. What WinInet
// hands back per address is "name=value" alone: an exported line says the host as its
// domain, "/" as its path and 0 as its expiry, whatever the cookie had.
#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <mutex>

#include "http/cookie_store.h"
#include "http/page_fetcher.h"
#include "http/wininet_session_windows.h"
#include "text/gbk_text.h"

namespace corvane {

namespace {

std::mutex addresses_mutex;
std::vector<std::string>& addresses() {
  static auto* list = new std::vector<std::string>;  // lives as long as the process
  return *list;
}

// Every cookie WinInet sends to address, HttpOnly ones included, as "a=1; b=2".
std::string cookies_for(const std::string& address) {
  DWORD size = 0;
  if (!InternetGetCookieExA(address.c_str(), nullptr, nullptr, &size, INTERNET_COOKIE_HTTPONLY, nullptr) ||
      size == 0)
    return {};
  std::string text(size, '\0');
  if (!InternetGetCookieExA(address.c_str(), nullptr, text.data(), &size, INTERNET_COOKIE_HTTPONLY, nullptr))
    return {};
  text.resize(std::min<std::size_t>(size, text.size()));
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

// The host of "http[s]://host/".
std::string host_of_address(const std::string& address) {
  std::size_t from = address.find("://");
  from = from == std::string::npos ? 0 : from + 3;
  return address.substr(from, address.find('/', from) - from);
}

// "Thu, 01 Jan 1970 00:00:00 GMT" for a time in seconds since 1970.
std::string http_date(long long seconds) {
  // 116444736000000000 is 1970-01-01 in FILETIME units (100 ns since 1601).
  ULARGE_INTEGER t;
  t.QuadPart = static_cast<ULONGLONG>(seconds) * 10000000ULL + 116444736000000000ULL;
  FILETIME ft{t.LowPart, t.HighPart};
  SYSTEMTIME st;
  if (!FileTimeToSystemTime(&ft, &st)) return {};
  static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char out[40];
  wsprintfA(out, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[st.wDayOfWeek], st.wDay,
            months[st.wMonth - 1], st.wYear, st.wHour, st.wMinute, st.wSecond);
  return out;
}

bool clean_field(std::string_view field) {
  return field.find_first_of(std::string_view("\r\n;\0", 4)) == std::string_view::npos;
}

}  // namespace

void* wininet_session() {
  static HINTERNET session = [] {
    return InternetOpenA(DEFAULT_USER_AGENT, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  }();
  return session;
}

void note_cookie_address(const std::string& address) {
  std::lock_guard lock(addresses_mutex);
  auto& list = addresses();
  if (std::find(list.begin(), list.end(), address) == list.end()) list.push_back(address);
}

std::vector<std::string> noted_cookie_addresses() {
  std::lock_guard lock(addresses_mutex);
  return addresses();
}

void clear_cookie_store() {
  // Session cookies end with the browser session; the stored ones are expired one by
  // one, for every host this process knows of.
  InternetSetOptionA(nullptr, INTERNET_OPTION_END_BROWSER_SESSION, nullptr, 0);
  const std::string past = "; expires=" + http_date(0) + "; path=/";
  for (const std::string& address : noted_cookie_addresses()) {
    for (const std::string& entry : split(cookies_for(address), ";")) {
      std::string name = trim(std::string_view(entry).substr(0, entry.find('=')));
      if (name.empty()) continue;
      const std::string data = name + "=" + past;
      InternetSetCookieExA(address.c_str(), nullptr, data.c_str(), INTERNET_COOKIE_HTTPONLY, 0);
    }
  }
}

std::vector<std::string> export_cookies() {
  std::vector<std::string> lines;
  for (const std::string& address : noted_cookie_addresses()) {
    const std::string host = host_of_address(address);
    const bool secure = address.starts_with("https:");
    for (const std::string& raw : split(cookies_for(address), ";")) {
      const std::string entry = trim(raw);
      if (entry.empty()) continue;
      const std::size_t eq = entry.find('=');
      const std::string name = entry.substr(0, eq);
      const std::string value = eq == std::string::npos ? std::string() : entry.substr(eq + 1);
      std::string line = host + "\tFALSE\t/\t" + (secure ? "TRUE" : "FALSE") + "\t0\t" + name + "\t" + value;
      // The same cookie reaches the http and the https address of a host.
      if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
    }
  }
  return lines;
}

int import_cookies(const std::vector<std::string>& lines) {
  int taken = 0;
  for (const std::string& line : lines) {
    if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) continue;
    std::vector<std::string> fields;
    for (std::size_t at = 0;;) {
      std::size_t tab = line.find('\t', at);
      fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    if (fields.size() != 7) continue;
    std::string domain = fields[0];
    bool http_only = false;
    if (domain.starts_with("#HttpOnly_")) {
      http_only = true;
      domain.erase(0, 10);
    } else if (domain.starts_with("#")) {
      continue;
    }
    const bool subdomains = fields[1] == "TRUE";
    const std::string& path = fields[2];
    const bool secure = fields[3] == "TRUE";
    const long long expiry = to_integer(fields[4]);
    const std::string& name = fields[5];
    const std::string& value = fields[6];
    const std::string host = domain.starts_with(".") ? domain.substr(1) : domain;
    if (host.empty() || name.empty() || !path.starts_with("/") || !clean_field(host) ||
        !clean_field(path) || !clean_field(name) || !clean_field(value) ||
        host.find_first_of("/ ") != std::string::npos)
      continue;
    const std::string address = (secure ? "https://" : "http://") + host + "/";
    std::string data = name + "=" + value + "; path=" + path;
    if (subdomains) data += "; domain=" + domain;
    if (expiry > 0) data += "; expires=" + http_date(expiry);
    if (secure) data += "; secure";
    if (http_only) data += "; httponly";
    const std::string target = (secure ? "https://" : "http://") + host + path;
    if (InternetSetCookieExA(target.c_str(), nullptr, data.c_str(),
                             http_only ? INTERNET_COOKIE_HTTPONLY : 0, 0) == 0)
      continue;
    note_cookie_address(address);
    ++taken;
  }
  return taken;
}

}  // namespace corvane
