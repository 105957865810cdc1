// Worker threads and the GUI thread: posted updates keep their order, blocking calls run
// on the GUI thread, the GUI thread keeps serving events while a command waits, and the
// prompter's dialogs answer workers through SessionState.
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <atomic>
#include <future>
#include <thread>

#include "http/page_fetcher.h"
#include "http/transport_status.h"
#include "tests/support/raw_server.h"
#include "tests/ui/ui_fixture.h"
#include "ui/dialogs/access_password_window.h"
#include "ui/dispatcher.h"
#include "ui/gui_prompter.h"

namespace corvane::test {
namespace {

// One worker posts 1000 closures; each must run on the thread that ran the test, and `seen` must
// come out as 0..999 in posting order.
TEST(DispatcherTest, PostsFromAWorkerArriveInOrderOnTheGuiThread) {
  std::vector<int> seen;
  std::atomic<bool> all_on_gui{true};
  QThread* gui = QThread::currentThread();
  std::thread worker([&] {
    EXPECT_FALSE(Dispatcher::on_gui_thread());
    for (int i = 0; i < 1000; ++i)
      Dispatcher::post([&, i] {
        if (QThread::currentThread() != gui) all_on_gui = false;
        seen.push_back(i);
      });
  });
  // Joining first means every post is already queued, so the wait below only covers their
  // delivery.
  worker.join();
  ASSERT_TRUE(wait_until([&] { return seen.size() == 1000; }));
  EXPECT_TRUE(all_on_gui);
  // ASSERT stops at the first misplaced index instead of reporting up to a thousand failures.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(seen[static_cast<std::size_t>(i)], i);
}

// A post tied to a context object must be dropped if that object is deleted before the post is
// delivered.
TEST(DispatcherTest, PostsToAnObjectThatIsGoneAreDropped) {
  auto* context = new QObject;
  std::atomic<int> ran{0};
  // The post comes from another thread and is queued before the delete; `join` guarantees that
  // order.
  std::thread([&] { Dispatcher::post(context, [&] { ++ran; }); }).join();
  delete context;
  // Delivers anything still pending; `ran` stays 0 only if the post was discarded along with
  // `context`.
  QApplication::processEvents();
  EXPECT_EQ(ran, 0);
}

TEST(DispatcherTest, CallBlockingRunsOnTheGuiThreadAndWaits) {
  EXPECT_TRUE(Dispatcher::on_gui_thread());
  bool inline_ran = false;
  Dispatcher::call_blocking([&] { inline_ran = true; });  // on the GUI thread: at once
  EXPECT_TRUE(inline_ran);

  QThread* gui = QThread::currentThread();
  std::atomic<bool> done{false};
  QThread* ran_on = nullptr;
  // Both closures run on the GUI thread and number themselves from `order`, so 1 for the post and
  // 2 for the blocking call show that `call_blocking` queues behind an earlier post.
  int order = 0, posted_at = 0, blocking_at = 0;
  std::thread worker([&] {
    Dispatcher::post([&] { posted_at = ++order; });
    Dispatcher::call_blocking([&] {
      ran_on = QThread::currentThread();
      blocking_at = ++order;
    });
    // call_blocking returned: its work is done.
    EXPECT_EQ(blocking_at, 2);
    // Set only after `call_blocking` returned, so seeing `done` means the blocking closure has
    // finished.
    done = true;
  });
  // Both closures can only run while the GUI thread serves events during this wait; a wait that
  // did not would leave the worker blocked in `call_blocking`.
  ASSERT_TRUE(wait_until([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(ran_on, gui);
  EXPECT_EQ(posted_at, 1);  // behind the earlier post
}

// The work runs off the GUI thread, as `worker_saw_gui` shows, while a 1 ms timer on the GUI
// thread keeps ticking.
TEST(DispatcherTest, RunKeepingUiAliveServesEventsUntilTheWorkIsDone) {
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(1);
  std::atomic<bool> release{false};
  bool worker_saw_gui = true;
  int result = 0;
  run_keeping_ui_alive([&] {
    worker_saw_gui = Dispatcher::on_gui_thread();
    // Hold the work until the GUI thread has demonstrably served its timer.
    Dispatcher::call_blocking([&] {});
    // `ticks` is read only inside `call_blocking`, on the GUI thread where the timer increments
    // it, so the plain int needs no lock; `release` is atomic because the worker reads it.
    while (!release) {
      Dispatcher::call_blocking([&] { release = ticks >= 3; });
      std::this_thread::yield();
    }
    result = 42;
  });
  EXPECT_FALSE(worker_saw_gui);
  EXPECT_EQ(result, 42);
  EXPECT_GE(ticks, 3);
}

// While a command waits for a service that says nothing: the controls marked usable
// take clicks, the others do not, a busy cursor shows, and Esc ends the wait with the
// request abandoned.
TEST(DispatcherTest, AWaitingCommandLeavesMarkedControlsUsableAndEscAbandonsIt) {
  // The handler signals the first request once, then holds the connection open without answering
  // for as long as `c.pause(50)` returns true.
  std::promise<void> got_request;
  std::atomic<bool> told{false};
  RawServer silent(
      [&](RawConnection& c) {
        // `exchange` makes only the first connection call `set_value`; calling it a second time on
        // a promise throws.
        if (!told.exchange(true)) got_request.set_value();
        while (c.pause(50)) {
        }
      },
      0);
  std::shared_future<void> request_seen = got_request.get_future().share();

  QWidget window;
  auto* usable = new QPushButton(QStringLiteral("usable"), &window);
  auto* blocked = new QPushButton(QStringLiteral("blocked"), &window);
  blocked->move(0, 40);
  // Only `usable` is registered; `blocked` must ignore both mouse and keyboard while the command
  // waits.
  set_usable_while_waiting(usable);
  int usable_clicks = 0, blocked_clicks = 0;
  QObject::connect(usable, &QPushButton::clicked, [&] { ++usable_clicks; });
  QObject::connect(blocked, &QPushButton::clicked, [&] { ++blocked_clicks; });
  window.show();

  std::vector<WaitEvent> events;
  // The observer refers to the local `events`, so it is cleared again below before the vector goes
  // out of scope.
  set_wait_observer([&](WaitEvent e) { events.push_back(e); });
  bool cursor_was_busy = false, waiting_seen = false;
  // The test acts from inside the wait, once the request is at the server.
  QTimer actor;
  actor.setInterval(5);
  QObject::connect(&actor, &QTimer::timeout, [&] {
    // Polled with a zero timeout so the timer callback never blocks the GUI thread; it acts once
    // the server has the request.
    if (request_seen.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    actor.stop();
    waiting_seen = command_waiting();
    // `overrideCursor` can be null, so it is checked before its shape is read.
    cursor_was_busy = QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::BusyCursor;
    QTest::mouseClick(usable, Qt::LeftButton);
    QTest::mouseClick(blocked, Qt::LeftButton);
    QTest::keyClick(blocked, Qt::Key_Space);
    // Esc on the window ends the wait and abandons the request.
    QTest::keyClick(&window, Qt::Key_Escape);
  });
  actor.start();

  std::string body = "unchanged";
  TransportError error = TransportError::none;
  // `completed` is false because the wait was abandoned rather than finished.
  const bool completed = run_keeping_ui_alive([&] {
    body = fetch_page(silent.base_url() + "/");
    error = last_transport_status().error;
  });
  set_wait_observer({});

  EXPECT_FALSE(completed);
  EXPECT_TRUE(waiting_seen);
  EXPECT_FALSE(command_waiting());
  EXPECT_TRUE(cursor_was_busy);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(usable_clicks, 1);
  EXPECT_EQ(blocked_clicks, 0);
  EXPECT_EQ(body, "");
  // The abandoned request leaves `body` empty and records `cancelled` as its transport error.
  EXPECT_EQ(error, TransportError::cancelled);
  // The wait began, was abandoned, then ended, in exactly that order.
  EXPECT_EQ(events, (std::vector<WaitEvent>{WaitEvent::began, WaitEvent::abandoned, WaitEvent::ended}));

  // Once the wait is over the blocked control works again.
  QTest::mouseClick(blocked, Qt::LeftButton);
  EXPECT_EQ(blocked_clicks, 1);
}

// A dialog the waiting command opens takes its input, Esc included, without abandoning
// the command.
TEST(DispatcherTest, ADialogOpenedByTheWaitingCommandTakesInput) {
  // Esc here closes the dialog; unlike the previous test, it does not abandon the waiting command,
  // so `completed` is true.
  bool completed = false;
  std::string typed;
  ModalScript script;
  script.then([](QWidget* w) {
    auto* box = w->findChild<QLineEdit*>();
    ASSERT_NE(box, nullptr);
    QTest::keyClicks(box, QStringLiteral("abc"));
    QTest::keyClick(box, Qt::Key_Escape);  // closes the dialog
  });
  completed = run_keeping_ui_alive([&] {
    Dispatcher::call_blocking([&] {
      QDialog dialog;
      auto* box = new QLineEdit(&dialog);
      // `exec` runs a nested event loop on the GUI thread, inside the worker's `call_blocking`,
      // where the script types into the box.
      dialog.exec();
      typed = box->text().toStdString();
    });
  });
  EXPECT_TRUE(completed);
  EXPECT_EQ(typed, "abc");
  EXPECT_TRUE(script.done());
}

// The access-password dialog, opened for a worker through the prompter.
class PrompterTest : public ::testing::Test {
 protected:
  // Runs ask_access_password on a worker while the script answers the dialog.
  std::string ask(std::function<void(AccessPasswordWindow*)> answer, std::string before = "old") {
    // Seeding `before` shows whether the dialog overwrote the password: every case that ends
    // without a typed value expects "".
    state.set_access_password(before);
    ModalScript script;
    script.then([answer](QWidget* w) {
      auto* dialog = qobject_cast<AccessPasswordWindow*>(w);
      // `qobject_cast` yields null when the modal widget is some other kind; the class name then
      // appears in the failure.
      ASSERT_NE(dialog, nullptr) << w->metaObject()->className();
      EXPECT_EQ(dialog->windowTitle(), qt(" 请输入访问密码"));
      EXPECT_EQ(dialog->编辑框1->echoMode(), QLineEdit::Normal);
      answer(dialog);
    });
    std::atomic<bool> done{false};
    std::thread worker([&] {
      // The worker stays blocked in `ask_access_password` until the scripted answer closes the
      // dialog.
      prompter.ask_access_password(state);
      done = true;
    });
    EXPECT_TRUE(wait_until([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(script.done());
    return state.access_password();
  }

  SessionState state;
  GuiPrompter prompter;
};

// OK and Enter store the typed text, in GBK (e.g. "密码"); an empty OK, Cancel and the close box all
// leave "".
TEST_F(PrompterTest, AccessPasswordDialogAnswers) {
  struct Case {
    const char* name;
    std::function<void(AccessPasswordWindow*)> answer;
    std::string expected;
  } cases[] = {
      {"typed and OK", [](AccessPasswordWindow* d) { d->编辑框1->setText(qt("pw1")); d->按钮1->click(); }, "pw1"},
      {"typed and Enter",
       [](AccessPasswordWindow* d) {
         d->编辑框1->setText(qt("密码"));
         QTest::keyClick(d->编辑框1, Qt::Key_Return);
       },
       gbk("密码")},
      {"empty and OK", [](AccessPasswordWindow* d) { d->按钮1->click(); }, ""},
      {"cancel", [](AccessPasswordWindow* d) { d->编辑框1->setText(qt("x")); d->按钮2->click(); }, ""},
      {"close box", [](AccessPasswordWindow* d) { d->编辑框1->setText(qt("x")); d->close(); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ask(c.answer), c.expected);
  }
}

// An empty title shows "信息："; the result is true for OK or Yes and false for No.
TEST_F(PrompterTest, MessageBoxesFromAWorker) {
  struct Case {
    const char* name;
    std::string title;  // GBK
    MessageButtons buttons;
    bool click_yes;
    const char* expected_title;
    bool expected;
  } cases[] = {
      {"OK box without a title", "", MessageButtons::ok, true, "信息：", true},
      {"question answered No", gbk("标题"), MessageButtons::yes_no, false, "标题", false},
      {"question answered Yes", "", MessageButtons::yes_no, true, "信息：", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModalScript script;
    std::string title;
    script.then([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      title = box->windowTitle().toStdString();
      EXPECT_EQ(box->text(), qt("验证码不准确"));
      if (c.buttons == MessageButtons::ok)
        box->button(QMessageBox::Ok)->click();
      else
        box->button(c.click_yes ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    std::atomic<int> result{-1};
    // `result` stays -1 until the worker stores 1 or 0, which is what the wait below watches for.
    std::thread worker([&] { result = prompter.show_message(gbk("验证码不准确"), c.title, c.buttons) ? 1 : 0; });
    EXPECT_TRUE(wait_until([&] { return result.load() >= 0; }));
    worker.join();
    EXPECT_EQ(title, c.expected_title);
    EXPECT_EQ(result.load() == 1, c.expected);
  }
}

}  // namespace
}  // namespace corvane::test
