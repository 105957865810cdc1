/*
 * Counts wrong password tries in one mutex-guarded table keyed by scope and space, and by scope,
 * space and client address. begin_try refuses while either key's wait window is open, otherwise
 * sweeps old entries and counts the try wrong against both keys before the password is even
 * checked; succeeded erases both entries afterwards.
 */
#include "localservice/login_guard.h"

#include <algorithm>

namespace corvane::local {

namespace {

// Entries kept before old ones are swept out; a client making up addresses or account
// names must not grow the table without end.
constexpr std::size_t SWEEP_ABOVE = 4096;

std::string space_key(std::string_view scope, std::string_view space) {
  return std::string(scope) + ":" + std::string(space);
}

std::string address_key(std::string_view scope, std::string_view space, std::string_view address) {
  return space_key(scope, space) + "@" + std::string(address);
}

}  // namespace

bool LoginGuard::waiting(const std::string& key, int64_t now) const {
  const auto it = tries_.find(key);
  return it != tries_.end() && now < it->second.wait_until;
}

void LoginGuard::count_wrong(const std::string& key, int free_tries, int64_t now) {
  Tries& t = tries_[key];
  // A gap of an hour or more since the last wrong try starts the count over. A new entry has
  // last_wrong 0, so it resets as well.
  if (now - t.last_wrong >= FORGET_TRIES_SECONDS) t = Tries{};
  ++t.wrong;
  t.last_wrong = now;
  if (t.wrong < free_tries) return;
  // With 5 free tries, the 5th wrong one waits 1 s (1 << 0), the 6th 2 s, the 7th 4 s, up to 300
  // s. The cap of 20 keeps the shift small however many tries pile up.
  const int64_t doublings = std::min<int64_t>(t.wrong - free_tries, 20);
  t.wait_until = now + std::min<int64_t>(int64_t{1} << doublings, LONGEST_WAIT_SECONDS);
}

// A sweep runs only above 4096 entries. It first drops the entries that are both forgotten and not
// waiting; if the table is still over the limit, it drops every entry that is not waiting.
void LoginGuard::forget_old(int64_t now) {
  if (tries_.size() <= SWEEP_ABOVE) return;
  std::erase_if(tries_, [&](const auto& entry) {
    return now - entry.second.last_wrong >= FORGET_TRIES_SECONDS && now >= entry.second.wait_until;
  });
  // Still full of recent tries: those that make nobody wait yet go first.
  if (tries_.size() > SWEEP_ABOVE)
    std::erase_if(tries_, [&](const auto& entry) { return now >= entry.second.wait_until; });
}

bool LoginGuard::begin_try(std::string_view scope, std::string_view space,
                           std::string_view address, int64_t now) {
  std::lock_guard lock(mutex_);
  const std::string by_address = address_key(scope, space, address);
  const std::string by_space = space_key(scope, space);
  if (waiting(by_address, now)) return false;
  // An empty space means the account does not exist, so only the per-address count applies.
  if (!space.empty() && waiting(by_space, now)) return false;
  forget_old(now);
  count_wrong(by_address, ADDRESS_FREE_TRIES, now);
  if (!space.empty()) count_wrong(by_space, ACCOUNT_FREE_TRIES, now);
  return true;
}

void LoginGuard::succeeded(std::string_view scope, std::string_view space,
                           std::string_view address) {
  std::lock_guard lock(mutex_);
  tries_.erase(address_key(scope, space, address));
  if (!space.empty()) tries_.erase(space_key(scope, space));
}

}  // namespace corvane::local
