#pragma once
// Worker threads never touch widgets: they hand their updates to the GUI thread here.
// Updates posted from one thread run on the GUI thread in the order they were posted.
#include <functional>

class QObject;
class QWidget;

namespace corvane {

class Dispatcher {
 public:
  // Whether the caller runs on the GUI thread (the thread of the QApplication).
  static bool on_gui_thread();

  // Queues fn to run on the GUI thread and returns at once. With a context object, fn
  // is dropped when the object is destroyed before its turn comes (a window that went
  // away meanwhile). Without a running QApplication fn is dropped.
  static void post(std::function<void()> fn);
  static void post(QObject* context, std::function<void()> fn);

  // Runs fn on the GUI thread: at once when already there, else queued behind earlier
  // posts, and waits until it returned. Workers use it for modal dialogs and for
  // reading controls. The GUI thread must not block waiting for such a worker (it
  // spins its event loop instead, see run_keeping_ui_alive).
  static void call_blocking(const std::function<void()>& fn);

  // fn inline on the GUI thread, else post(context, fn).
  static void run_on_gui(QObject* context, std::function<void()> fn);
};

// Runs fn on a helper thread and spins a local event loop on the calling (GUI) thread
// until it has returned, so the windows keep repainting and dialogs that fn opens
// through call_blocking work. Called off the GUI thread it simply runs fn.
//
// While it waits the program stays usable without letting a second command start in the
// middle of the first: a busy cursor shows; clicks and keys reach only dialogs that fn
// opened and the controls marked usable_while_waiting (tab headers, the task list, ...);
// everything else (the toolbar, the file list, the window or dialog that started the
// command, shortcuts) ignores input until the command goes on. Esc abandons the wait:
// fn's page requests end at once as cancelled (http/request_abandon.h), fn returns
// with their failures, and run_keeping_ui_alive returns false. Waits nest.
bool run_keeping_ui_alive(const std::function<void()>& fn);

// Marks w (with its children) as a control that takes input while a command waits.
void set_usable_while_waiting(QWidget* w);

// Whether a command waits (GUI thread).
bool command_waiting();
// Abandons the innermost waiting command, as Esc does (GUI thread).
void abandon_waiting_command();

// Told on the GUI thread when the outermost wait begins and ends, and when a wait that
// was abandoned ends (before the end of the outermost one), for a status text. One
// observer; an empty function removes it.
enum class WaitEvent { began, ended, abandoned };
void set_wait_observer(std::function<void(WaitEvent)> observer);

}  // namespace corvane
