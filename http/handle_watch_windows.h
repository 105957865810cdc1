#pragma once
// Ends a blocking WinInet or WinHttp call from outside: both libraries, used
// synchronously, return from a call blocked on a request handle when another thread
// closes that handle. A watch thread closes the handed-over handle when an overall time
// limit passes or a flag is set. The calling thread hands each handle over before its
// blocking calls and takes it back (close) when done with it; once the watch has fired,
// it makes no further call on the handle, which is gone.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace corvane {

template <class CloseHandleFn>
class HandleWatch {
 public:
  enum class Fired { no, deadline, flag };

  // deadline_ms <= 0: no time limit; flag null: nothing to watch. Without either no
  // thread is started. The flag is looked at every poll_ms.
  HandleWatch(CloseHandleFn close, long deadline_ms, const std::atomic<bool>* flag, int poll_ms = 50)
      : close_(close), flag_(flag) {
    if (deadline_ms <= 0 && !flag) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
    thread_ = std::thread([this, deadline_ms, until, poll_ms] {
      std::unique_lock lock(mutex_);
      while (!done_) {
        if (flag_ && flag_->load()) {
          fire(Fired::flag, lock);
          break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (deadline_ms > 0 && now >= until) {
          fire(Fired::deadline, lock);
          break;
        }
        auto wait = std::chrono::milliseconds(poll_ms);
        if (deadline_ms > 0)
          wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(until - now) +
                                    std::chrono::milliseconds(1));
        wake_.wait_for(lock, wait);
      }
    });
  }
  ~HandleWatch() { stop(); }
  HandleWatch(const HandleWatch&) = delete;
  HandleWatch& operator=(const HandleWatch&) = delete;

  // Ends the watch; a handle still handed over stays open and the caller's again.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // The handle the watch may close; false, and the handle closed, when it already fired.
  bool hand_over(void* handle) {
    std::lock_guard lock(mutex_);
    if (fired_ != Fired::no) {
      close_(handle);
      return false;
    }
    handle_ = handle;
    return true;
  }
  // Closes the handed-over handle, unless the watch closed it already.
  void close_handle() {
    std::lock_guard lock(mutex_);
    if (handle_) close_(handle_);
    handle_ = nullptr;
  }
  // Gives the handle back without closing it: null when the watch closed it.
  void* take_back() {
    std::lock_guard lock(mutex_);
    void* h = handle_;
    handle_ = nullptr;
    return h;
  }
  Fired fired() {
    std::lock_guard lock(mutex_);
    return fired_;
  }

 private:
  // Called with the lock held, which it gives up around the close: a library may hold
  // the close until the blocked call has let go of the handle.
  void fire(Fired why, std::unique_lock<std::mutex>& lock) {
    fired_ = why;
    void* handle = handle_;
    handle_ = nullptr;
    if (!handle) return;
    lock.unlock();
    close_(handle);
    lock.lock();
  }

  CloseHandleFn close_;
  const std::atomic<bool>* flag_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  Fired fired_ = Fired::no;
  void* handle_ = nullptr;
  std::thread thread_;
};

}  // namespace corvane
