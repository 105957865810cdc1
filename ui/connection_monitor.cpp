#include "ui/connection_monitor.h"

#include "http/page_fetcher.h"
#include "service/endpoints.h"
#include "ui/dispatcher.h"
#include "ui/qt_text.h"

namespace corvane {

namespace {

constexpr const char* OFFLINE = "\xC0\xEB\xCF\xDF"; /* 离线 */
constexpr const char* NOT_REACHED = "\xCE\xDE\xB7\xA8\xC1\xAC\xBD\xD3\xB7\xFE\xCE\xF1\xC6\xF7"; /* 无法连接服务器 */

std::atomic<int> probe_interval_ms{5000};

}  // namespace

void ConnectionMonitor::set_probe_interval_ms(int ms) { probe_interval_ms = ms > 0 ? ms : 1; }

int ConnectionMonitor::verdict(const TransportStatus& status) {
  switch (status.error) {
    case TransportError::cancelled:
    case TransportError::local_io:
    case TransportError::too_large:
    case TransportError::bad_address:
      return -1;
    case TransportError::dns:
    case TransportError::connection_refused:
    case TransportError::timeout:
    case TransportError::tls:
      return 1;
    case TransportError::reset:
    case TransportError::other:
      // A body that broke off after its answer began still shows the service is there.
      return status.answered() ? 0 : 1;
    case TransportError::none:
      break;
  }
  if (!status.answered()) return -1;
  const long code = status.http_status;
  return code == 502 || code == 503 || code == 504 ? 1 : 0;
}

ConnectionMonitor::ConnectionMonitor(QWidget* parent_widget, StartWorker start_worker)
    : QObject(parent_widget), start_worker_(std::move(start_worker)) {
  indicator_ = new QLabel(to_qt(OFFLINE), parent_widget);
  indicator_->setObjectName(QStringLiteral("offline_indicator"));
  indicator_->setStyleSheet(QStringLiteral("QLabel { color: white; background: #c0392b; padding: 0 6px; }"));
  indicator_->hide();
  connect(&probe_timer_, &QTimer::timeout, this, &ConnectionMonitor::probe);

  set_transport_observer([this](const TransportStatus& status) {
    const int v = verdict(status);
    if (v < 0) return;
    // Only changes travel to the window thread; the monitor is alive while the
    // observer is set (its destructor removes it and waits for calls in progress).
    if (last_verdict_.exchange(v) == v) return;
    const std::string reason = v == 1 ? describe(status) : std::string();
    Dispatcher::post(this, [this, v, reason] { take(v == 0, reason); });
  });
}

ConnectionMonitor::~ConnectionMonitor() { set_transport_observer({}); }

void ConnectionMonitor::take(bool reachable, const std::string& reason) {
  const bool was_reachable = reachable_;
  reachable_ = reachable;
  reason_ = reason;
  indicator_->setVisible(!reachable);
  indicator_->setToolTip(reachable ? QString() : to_qt(std::string(NOT_REACHED) + " (" + reason + ")"));
  if (!reachable) {
    if (!probe_timer_.isActive()) probe_timer_.start(probe_interval_ms.load());
    return;
  }
  probe_timer_.stop();
  if (!was_reachable) emit reachable_again();
}

void ConnectionMonitor::probe() {
  // One probe at a time: a probe that hangs until its time-out does not pile up others.
  if (reachable_ || probing_->exchange(true)) return;
  auto probing = probing_;
  const std::string url = "http://" + current_endpoints().service_main_host + "/";
  if (!start_worker_ || !start_worker_([probing, url] {
        // What it finds reaches the monitor through the observer.
        fetch_page(url);
        probing->store(false);
      }))
    probing_->store(false);
}

}  // namespace corvane
