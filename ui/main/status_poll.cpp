// The status poll: every five seconds the space's size, free space and visitors online
// into status part 4, and on a change of the space a notice in the update log and a
// reload of what the list shows.
//
// One poller per session: every directory load asks for one, and a poller already
// running for the session is kept, so the status is read once per five seconds however
// often the top level was reloaded.
#include "app/threads.h"
#include "http/transport_status.h"
#include "service/service_client.h"
#include "ui/main/main_window.h"
#include "ui/process_objects.h"
#include "ui/status_bar.h"

namespace corvane {

namespace {

constexpr int POLL_INTERVAL_MS = 5000;
// The wait between two reads is cut into steps this long, so that a logout or the
// window going away ends the poller promptly.
constexpr int POLL_STEP_MS = 50;

}  // namespace

void MainWindow::start_status_poller() {
  const int generation = session_generation();
  int running = poller_generation_.load();
  do {
    if (running == generation) return;  // this session's poller runs
  } while (!poller_generation_.compare_exchange_weak(running, generation));
  const int stamp = ++poller_stamp_;
  if (!start_worker([this, generation, stamp] {
        if (poller_stamp_.load() == stamp) poll_space_status(generation);
        // Leave the slot to the next poller unless a newer one took it meanwhile.
        int own = generation;
        if (poller_stamp_.load() == stamp) poller_generation_.compare_exchange_strong(own, -1);
      })) {
    int own = generation;
    poller_generation_.compare_exchange_strong(own, -1);
  }
}

void MainWindow::end_status_poller() {
  poller_generation_.store(-1);
  ++poller_stamp_;
}

void MainWindow::poll_space_status(int generation) {
  const int stamp = poller_stamp_.load();
  auto session_goes_on = [&] {
    return session_generation() == generation && objects_.state.session_active() == 1 &&
           poller_stamp_.load() == stamp;
  };
  std::string status, notice;
  for (;;) {
    // Emptied before every read: the operation leaves it alone when it has nothing to
    // say (not logged in), and an old notice must not be handled again each cycle.
    notice.clear();
    objects_.service_client.read_space_status(status, notice);
    // A read that ended after the logout would overwrite the logged-out status text. The
    // logout can also come between this check and the window taking the text, so the
    // window checks again when it does.
    if (session_generation() != generation) break;
    // Without an answer the figures are made of nothing ("空间:M 剩余:M ..."): the
    // last figures the service gave stay, and the offline indicator tells the rest.
    const bool answered = last_transport_status().ok();
    if (answered)
      post_to_window([this, generation, status] {
        if (session_generation() == generation) 状态条->set_part(STATUS_SPACE_PART, status);
      });
    if (!notice.empty()) {
      refresh_listing();
      add_update_notice(notice);
    }
    for (int waited = 0; waited < POLL_INTERVAL_MS && session_goes_on(); waited += POLL_STEP_MS)
      wait_with_messages(POLL_STEP_MS);
    if (!session_goes_on()) break;
  }
}

}  // namespace corvane
