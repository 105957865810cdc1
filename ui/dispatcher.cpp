#include "ui/dispatcher.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QWidget>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <thread>
#include <vector>

#include "http/request_abandon.h"

namespace corvane {

bool Dispatcher::on_gui_thread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

void Dispatcher::post(std::function<void()> fn) { post(QCoreApplication::instance(), std::move(fn)); }

void Dispatcher::post(QObject* context, std::function<void()> fn) {
  if (!context || !fn) return;
  // Queued calls to objects of one thread are delivered in posting order.
  QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

void Dispatcher::call_blocking(const std::function<void()>& fn) {
  if (!fn) return;
  if (on_gui_thread()) {
    fn();
    return;
  }
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  QMetaObject::invokeMethod(app, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

void Dispatcher::run_on_gui(QObject* context, std::function<void()> fn) {
  if (on_gui_thread()) {
    if (fn) fn();
  } else {
    post(context, std::move(fn));
  }
}

namespace {

constexpr const char* USABLE_WHILE_WAITING = "usable_while_waiting";

struct Wait {
  std::atomic<bool> abandon{false};
  // The modal window that was active when the wait began: a dialog the command itself
  // opens is another one.
  QPointer<QWidget> modal_before;
};

// The waits in progress, innermost last (GUI thread only).
std::vector<Wait*>& waits() {
  static std::vector<Wait*> list;
  return list;
}

std::function<void(WaitEvent)>& wait_observer() {
  static std::function<void(WaitEvent)> observer;
  return observer;
}

void tell(WaitEvent event) {
  if (const auto& observer = wait_observer()) observer(event);
}

bool is_input(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
      return true;
    default:
      return false;
  }
}

bool marked_usable(const QWidget* w) {
  for (; w; w = w->parentWidget()) {
    if (w->property(USABLE_WHILE_WAITING).toBool()) return true;
    if (w->isWindow()) break;
  }
  return false;
}

// Sorts the input that arrives while a command waits.
class WaitInputFilter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (waits().empty() || !is_input(event->type())) return false;
    Wait& wait = *waits().back();
    QWidget* modal = QApplication::activeModalWidget();
    auto* widget = qobject_cast<QWidget*>(watched);
    // A dialog the command opened takes its input, Esc included.
    if (modal && modal != wait.modal_before.data()) {
      if (!widget) return false;
      return widget->window() != modal && !modal->isAncestorOf(widget) && !marked_usable(widget);
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      wait.abandon = true;
      return true;
    }
    // Shortcuts would start commands from anywhere in the window.
    if (event->type() == QEvent::Shortcut) return true;
    if (!widget) return false;  // the window system's own objects pass it on to widgets
    return !marked_usable(widget);
  }
};

}  // namespace

bool run_keeping_ui_alive(const std::function<void()>& fn) {
  if (!Dispatcher::on_gui_thread()) {
    fn();
    return true;
  }
  static WaitInputFilter filter;
  Wait wait;
  wait.modal_before = QApplication::activeModalWidget();
  const bool outermost = waits().empty();
  if (outermost) {
    qApp->installEventFilter(&filter);
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
  }
  waits().push_back(&wait);
  if (outermost) tell(WaitEvent::began);

  QEventLoop loop;
  // The helper thread is joined before loop goes out of scope, so the quit it posts
  // always finds the loop alive; a quit posted before exec() starts is kept queued.
  std::thread helper([&] {
    {
      ScopedAbandonWatch watch(wait.abandon);
      fn();
    }
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  helper.join();

  waits().pop_back();
  const bool abandoned = wait.abandon.load();
  if (abandoned) tell(WaitEvent::abandoned);
  if (outermost) {
    QGuiApplication::restoreOverrideCursor();
    qApp->removeEventFilter(&filter);
    tell(WaitEvent::ended);
  }
  return !abandoned;
}

void set_usable_while_waiting(QWidget* w) {
  if (w) w->setProperty(USABLE_WHILE_WAITING, true);
}

bool command_waiting() { return !waits().empty(); }

void abandon_waiting_command() {
  if (!waits().empty()) waits().back()->abandon = true;
}

void set_wait_observer(std::function<void(WaitEvent)> observer) { wait_observer() = std::move(observer); }

}  // namespace corvane
