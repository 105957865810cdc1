#pragma once
// Whether the service can be reached, as every request of the program finds out: an
// indicator for the status bar that shows while the service cannot be reached (its
// tooltip says why), and probes that find out by themselves when it is back.
//
// Any request that got no answer because of the network (nothing listens, time-out,
// host not found, broken connection, TLS, a gateway's 502/503/504) makes the service
// unreachable; any other answer makes it reachable. Requests abandoned by the user, and
// failures on this machine, say nothing about the service. While it is unreachable a
// probe (a plain GET of the main host's home page) runs every probe interval on a
// worker; the first answer, the probe's or any other request's, hides the indicator
// and emits reachable_again().
#include <QLabel>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "http/transport_status.h"

namespace corvane {

class ConnectionMonitor : public QObject {
  Q_OBJECT

 public:
  // Starts a routine on a counted worker thread; false when none could be made.
  using StartWorker = std::function<bool(std::function<void()>)>;

  // Watches every request of the process from now on (one monitor at a time). The
  // indicator is made as a child of parent_widget and starts hidden.
  ConnectionMonitor(QWidget* parent_widget, StartWorker start_worker);
  ~ConnectionMonitor() override;

  QLabel* indicator() const { return indicator_; }
  bool reachable() const { return reachable_; }
  // The transport's reason of the last failure, "" while reachable (ASCII).
  const std::string& reason() const { return reason_; }

  // What counts as "cannot be reached" (any thread): 1 unreachable, 0 reachable, -1
  // says nothing.
  static int verdict(const TransportStatus& status);

  // The time between probes (tests shorten it); applies to probes planned afterwards.
  static void set_probe_interval_ms(int ms);

 signals:
  void reachable_again();

 private:
  void take(bool reachable, const std::string& reason);
  void probe();

  QLabel* indicator_;
  StartWorker start_worker_;
  QTimer probe_timer_;
  bool reachable_ = true;
  std::string reason_;
  // The observer's last verdict, so that it posts only changes.
  std::atomic<int> last_verdict_{0};
  std::shared_ptr<std::atomic<bool>> probing_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace corvane
