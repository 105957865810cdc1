#pragma once
// Abandoning the page requests of a thread from another one. A command that waits for
// its requests on a helper thread lets the user give up on a service that does not
// answer: the helper watches a flag, and every fetch_page it makes while the flag is set
// ends soon (libcurl looks at least once a second, also while nothing arrives), with
// the record TransportError::cancelled and an empty result like any request that could
// not be made.
#include <atomic>

namespace corvane {

class ScopedAbandonWatch {
 public:
  // The calling thread's requests watch flag until this goes out of scope; flag must
  // outlive it. Watches nest: the innermost one counts.
  explicit ScopedAbandonWatch(const std::atomic<bool>& flag);
  ~ScopedAbandonWatch();
  ScopedAbandonWatch(const ScopedAbandonWatch&) = delete;
  ScopedAbandonWatch& operator=(const ScopedAbandonWatch&) = delete;

 private:
  const std::atomic<bool>* previous_;
};

// The flag the calling thread's requests watch, null when none.
const std::atomic<bool>* watched_abandon_flag();

}  // namespace corvane
