#include "http/cookie_store.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace corvane {

namespace {

struct CookieStore {
  CURLSH* share = nullptr;
  // libcurl asks for one kind of data at a time; separate mutexes let a DNS look-up
  // proceed while another thread reads cookies.
  std::mutex locks[CURL_LOCK_DATA_LAST];
};

void lock_data(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<CookieStore*>(user)->locks[data].lock();
}

void unlock_data(CURL*, curl_lock_data data, void* user) {
  static_cast<CookieStore*>(user)->locks[data].unlock();
}

CookieStore& store() {
  // Never destroyed: worker threads are detached and may fetch during process exit.
  static CookieStore* instance = [] {
    ensure_curl_initialized();
    auto* s = new CookieStore;
    s->share = curl_share_init();
    if (s->share) {
      curl_share_setopt(s->share, CURLSHOPT_LOCKFUNC, lock_data);
      curl_share_setopt(s->share, CURLSHOPT_UNLOCKFUNC, unlock_data);
      curl_share_setopt(s->share, CURLSHOPT_USERDATA, s);
      curl_share_setopt(s->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
      curl_share_setopt(s->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    return s;
  }();
  return *instance;
}

}  // namespace

bool ensure_curl_initialized() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ok;
}

void attach_cookie_store(void* easy_handle) {
  CURL* easy = static_cast<CURL*>(easy_handle);
  CookieStore& s = store();
  if (s.share) curl_easy_setopt(easy, CURLOPT_SHARE, s.share);
  // An empty file name switches the cookie engine on without reading any file.
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
}

namespace {

struct EasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;

// A handle that sends nothing, connected to the store: the share's lock callbacks
// guard what it reads and writes there, so the store may be in use on other threads.
EasyHandle store_handle() {
  CookieStore& s = store();
  if (!s.share) return nullptr;
  EasyHandle easy(curl_easy_init());
  if (!easy) return nullptr;
  curl_easy_setopt(easy.get(), CURLOPT_SHARE, s.share);
  return easy;
}

bool is_cookie_line(const std::string& line) {
  if (line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return false;
  return std::count(line.begin(), line.end(), '\t') == 6;
}

}  // namespace

void clear_cookie_store() {
  EasyHandle easy = store_handle();
  if (!easy) return;
  curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, "ALL");
}

std::vector<std::string> export_cookies() {
  std::vector<std::string> lines;
  EasyHandle easy = store_handle();
  if (!easy) return lines;
  curl_slist* list = nullptr;
  if (curl_easy_getinfo(easy.get(), CURLINFO_COOKIELIST, &list) != CURLE_OK) return lines;
  for (curl_slist* each = list; each; each = each->next)
    if (each->data) lines.emplace_back(each->data);
  curl_slist_free_all(list);
  return lines;
}

int import_cookies(const std::vector<std::string>& lines) {
  EasyHandle easy = store_handle();
  if (!easy) return 0;
  int taken = 0;
  for (const std::string& line : lines) {
    if (!is_cookie_line(line)) continue;
    if (curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, line.c_str()) == CURLE_OK) ++taken;
  }
  return taken;
}

}  // namespace corvane
