/*
 * A thread-local pointer holds the flag the thread watches; each watch saves the previous pointer
 * and restores it when destroyed, so watches nest.
 */
#include "http/request_abandon.h"

namespace corvane {

namespace {
thread_local const std::atomic<bool>* watched = nullptr;
}  // namespace

ScopedAbandonWatch::ScopedAbandonWatch(const std::atomic<bool>& flag) : previous_(watched) { watched = &flag; }

ScopedAbandonWatch::~ScopedAbandonWatch() { watched = previous_; }

const std::atomic<bool>* watched_abandon_flag() { return watched; }

}  // namespace corvane
