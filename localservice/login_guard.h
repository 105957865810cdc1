#pragma once
// Limits on guessing passwords: the owner's password (space login and back end) and the
// access passwords of protected directories. Tries are counted per space and per client
// address within the space; past a number of wrong ones, each further try must wait for
// a window that doubles with every wrong try (1 s, 2 s, 4 s ... at most 5 minutes) and
// is refused unchecked inside it. The per-address count stops one client early; the
// per-space count, with a higher threshold, stops many addresses guessing together.
//
// A try counts as wrong the moment it starts and is taken back only when the password
// proves right, so that tries running side by side cannot all slip in before the first
// one is counted. Times are the service's clock, in seconds.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace corvane::local {

inline constexpr int ADDRESS_FREE_TRIES = 5;   // wrong tries of one address before waiting
inline constexpr int ACCOUNT_FREE_TRIES = 20;  // wrong tries of all addresses together
inline constexpr int64_t LONGEST_WAIT_SECONDS = 5 * 60;
// Wrong tries this long ago are forgotten, so a mistake now and then never adds up.
inline constexpr int64_t FORGET_TRIES_SECONDS = 60 * 60;

class LoginGuard {
 public:
  // Whether a password of the scope ("owner", "access") for the space may be checked now
  // for the address. When it may, the try is counted as wrong until succeeded() says
  // otherwise. An empty space counts the address alone (an account that does not exist).
  bool begin_try(std::string_view scope, std::string_view space, std::string_view address,
                 int64_t now);
  // The password was right: the space's and the address's wrong tries are forgotten.
  void succeeded(std::string_view scope, std::string_view space, std::string_view address);

 private:
  struct Tries {
    int64_t wrong = 0;
    int64_t last_wrong = 0;
    int64_t wait_until = 0;
  };
  bool waiting(const std::string& key, int64_t now) const;
  void count_wrong(const std::string& key, int free_tries, int64_t now);
  void forget_old(int64_t now);

  std::mutex mutex_;
  std::unordered_map<std::string, Tries> tries_;
};

}  // namespace corvane::local
