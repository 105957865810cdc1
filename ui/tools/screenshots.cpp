// corvane-screenshots [--no-skin] [DIR]: opens each window of the client against the local service
// (in-process, on a fresh data directory, demo / demo) and saves a picture of it as PNG
// into DIR (default docs/screenshots). Run it under a real X server (make screenshots
// uses Xvfb) or with QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "app/session_state.h"
#include "app/skin.h"
#include "app/threads.h"
#include "core/result_texts.h"
#include "localservice/local_service.h"
#include "service/captcha.h"
#include "service/endpoints.h"
#include "ui/dialogs/access_password_window.h"
#include "ui/dialogs/captcha_window.h"
#include "ui/dialogs/deleted_files_window.h"
#include "ui/dialogs/download_records_window.h"
#include "ui/dialogs/edit_window.h"
#include "ui/dialogs/login_window.h"
#include "ui/dialogs/online_list_window.h"
#include "ui/dialogs/register_window.h"
#include "ui/dialogs/settings_window.h"
#include "ui/dialogs/update_log_window.h"
#include "ui/icons.h"
#include "ui/main/main_window.h"
#include "ui/main/rows.h"
#include "ui/process_objects.h"
#include "ui/qt_text.h"
#include "ui/skin_style.h"

namespace {

// Pumps events in 20 ms slices with 5 ms sleeps until condition holds. It returns false once more
// than ms milliseconds (60 s by default) have passed, so a stuck step fails instead of hanging.
bool wait_for(const std::function<bool()>& condition, int ms = 60000) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

// Ten rounds of event processing with 10 ms pauses, about 100 ms, let layouts, repaints and posted
// events land before a grab.
void settle() {
  for (int i = 0; i < 10; ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(10);
  }
}

// Saves name.png into dir after settling. Each outcome is logged to stderr, and the result feeds
// the tool's exit code.
bool save(QWidget& widget, const QDir& dir, const char* name) {
  settle();
  const QString path = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
  // grab() renders the widget into a pixmap itself, so it also works on the offscreen platform.
  const bool ok = widget.grab().save(path);
  std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
  return ok;
}

// Every look of the picture buttons, normal and hot, side by side.
bool save_button_sheet(const QDir& dir) {
  QWidget sheet;
  sheet.setAutoFillBackground(true);
  auto* grid = new QGridLayout(&sheet);
  grid->setSpacing(6);
  // One row per look: column 0 keeps the normal look and column 1 is made hot.
  const corvane::PictureLook looks[] = {corvane::login_look(), corvane::logout_look(),
                                        corvane::file_list_look(), corvane::task_list_look()};
  int row = 0;
  std::vector<corvane::PictureButton*> hot;
  for (const corvane::PictureLook& look : looks) {
    for (int column = 0; column < 2; ++column) {
      auto* b = new corvane::PictureButton(&sheet);
      b->set_look(look);
      b->setFixedSize(55, 25);
      grid->addWidget(b, row, column);
      if (column == 1) hot.push_back(b);
    }
    ++row;
  }
  sheet.show();
  settle();
  for (corvane::PictureButton* b : hot) {
    // A synthetic enter event gives the button its hover look without a real pointer. It is sent
    // after show and settle, once the buttons are laid out.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(b, &enter);
  }
  return save(sheet, dir, "picture_buttons");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  corvane::init_pictures();
  corvane::set_message_pump([] { QCoreApplication::processEvents(); });
  bool skinned = true;
  QString out_path = QStringLiteral("docs/screenshots");
  for (int i = 1; i < argc; ++i) {
    // Any argument other than --no-skin is taken as the output directory, and the last one wins.
    if (QByteArray(argv[i]) == "--no-skin") skinned = false;
    else out_path = QString::fromLocal8Bit(argv[i]);
  }
  const QDir out(out_path);
  // mkpath creates the whole path and also succeeds when it already exists.
  if (!QDir().mkpath(out.path())) {
    std::fprintf(stderr, "corvane-screenshots: cannot make %s\n", qPrintable(out.path()));
    return 1;
  }

  // A service of its own and a settings file of its own: nothing of the user's is read
  // or changed.
  QTemporaryDir work;
  // These variables point into the temporary directory before any client object is made, so
  // temporary and settings files land there.
  qputenv("TMPDIR", work.path().toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (work.path() + QStringLiteral("/config")).toLocal8Bit());
  corvane::LocalService::Options options;
  options.data_dir = (work.path() + QStringLiteral("/service")).toStdString();
  options.seed_demo = true;
  std::string error;
  std::unique_ptr<corvane::LocalService> service = corvane::LocalService::start(options, &error);
  if (!service) {
    std::fprintf(stderr, "corvane-screenshots: the local service did not start: %s\n", error.c_str());
    return 1;
  }
  // The client's endpoints are set to the in-process service's hosts before the process objects
  // and main window are created.
  corvane::set_endpoints({service->domain(), service->main_host(), service->shortener_host()});

  // Never deleted, since the run ends with std::_Exit, which skips teardown.
  auto* objects = new corvane::ProcessObjects;  // lives until the process ends, as in corvane
  corvane::MainWindow::Hooks hooks;
  // The skin goes through the window's hook only when the engine loads. Otherwise the run
  // continues unskinned, with a note on stderr.
  if (skinned && corvane::load_skin_engine()) hooks.apply_skin = [] { corvane::apply_carried_skin(); };
  else if (skinned) std::fprintf(stderr, "corvane-screenshots: no skin engine; the pictures are unskinned\n");
  auto* window = new corvane::MainWindow(*objects, hooks);
  window->show();
  // ok collects every save's result. A failed save does not stop the run, but it makes the exit
  // code 1.
  bool ok = save(*window, out, "main_window");

  window->编辑框_隐藏账号->setText(QStringLiteral("demo"));
  window->编辑框_隐藏密码->setText(QStringLiteral("demo"));
  window->图形按钮_登录->setEnabled(false);
  // The login is started directly and given up to 60 s to open a session. Failing that, the tool
  // exits 1.
  window->start_login_flow();
  if (!wait_for([&] { return window->session_open(); })) {
    std::fprintf(stderr, "corvane-screenshots: the demo login did not finish\n");
    return 1;
  }
  window->超级列表框->select_row(0);
  ok &= save(*window, out, "main_window_session");
  // The pictures show the windows, not the poll's reloads.
  window->end_status_poller();

  // A directory's files (the first directory), one of them selected, and its menu.
  corvane::ListModel& list = window->超级列表框->list();
  // Column 3 of the first row is taken as the directory to open. The listing is loaded on a worker
  // through start_worker.
  const std::string directory = list.cell(0, 3);
  window->start_worker([window, directory] { window->load_file_list(directory); });
  // The directory counts as open once there is more than one row, the GO_UP entry is first and no
  // worker is running.
  if (!wait_for([&] { return list.row_count() > 1 && list.cell(0, 0) == corvane::GO_UP && window->running_workers() == 0; })) {
    std::fprintf(stderr, "corvane-screenshots: the directory did not open\n");
    return 1;
  }
  // Starting past the GO_UP row, rows whose column 1 holds NO_VALUE are skipped. file_row lands on
  // the first row with a value there, or on row_count when there is none.
  int file_row = 1;
  while (file_row < list.row_count() && list.cell(file_row, 1) == corvane::NO_VALUE) ++file_row;
  window->超级列表框->select_row(file_row);
  ok &= save(*window, out, "main_window_directory");
  // The menu's entries are brought up to date for the selection before it pops up at a fixed point
  // in the window.
  window->update_context_menu();
  window->右键菜单->popup(window->mapToGlobal(QPoint(220, 160)));
  ok &= save(*window->右键菜单, out, "context_menu");
  window->右键菜单->hide();

  // Two finished downloads in the task list.
  qputenv("HOME", work.path().toLocal8Bit());
  int downloads = 0;
  // At most two rows from file_row are queued as downloads, and downloads counts how many were
  // queued.
  for (int row = file_row; row < list.row_count() && row < file_row + 2; ++row, ++downloads) {
    const std::string name = list.cell(row, 0);
    const std::string address = corvane::address_of_row(objects->state.download_addresses(), row);
    window->transfer_engine().add_download({address, corvane::download_directory(), name});
  }
  // Even after wait_all, the engine's last reports still travel through the event queue. Hence the
  // wait below for every task row's state column to read TEXT_DOWNLOAD_DONE.
  window->transfer_engine().wait_all();
  // The engine's last reports are posted to the window; let them arrive.
  const corvane::TaskModel& tasks = window->超级列表框_任务列表->list();
  // The result is not checked: after 60 s the picture is taken of the list as it stands.
  wait_for([&] {
    if (tasks.row_count() < downloads) return false;
    for (int r = 0; r < tasks.row_count(); ++r)
      if (tasks.cell(r, 3) != corvane::core::TEXT_DOWNLOAD_DONE) return false;
    return true;
  });
  window->图形按钮_任务列表->click();
  ok &= save(*window, out, "main_window_tasks");
  window->图形按钮_任务列表->click();

  {
    // The edit window is built on the shared session state, so caption, mode, name and value are
    // set in it first. Each window lives only for its block.
    corvane::SessionState& state = objects->state;
    state.set_edit_caption("\xB1\xE0\xBC\xAD\xCE\xC4\xBC\xFE\xCA\xFD\xBE\xDD" /* 编辑文件数据 */);
    state.set_edit_mode(corvane::edit_mode::RENAME_FILE);
    state.set_edit_name(list.cell(file_row, 0));
    state.set_edit_value(directory);
    corvane::EditWindow edit(state, window);
    edit.show();
    ok &= save(edit, out, "edit_window_file");
  }
  {
    corvane::SessionState& state = objects->state;
    state.set_edit_caption("\xC7\xEB\xCA\xE4\xC8\xEB\xB4\xB4\xBD\xA8\xC4\xBF\xC2\xBC\xC3\xFB\xB3\xC6" /* 请输入创建目录名称 */);
    state.set_edit_mode(corvane::edit_mode::CREATE_DIRECTORY);
    state.set_edit_name("");
    corvane::EditWindow edit(state, window);
    edit.show();
    ok &= save(edit, out, "edit_window_create");
  }

  window->add_update_notice(" \xD0\xC2\xD4\xF6\xCE\xC4\xBC\xFE,\xCE\xBB\xD3\xDA:" /* 新增文件,位于: */ + list.cell(file_row, 0));
  window->add_update_notice(" \xD0\xC2\xD4\xF6\xC4\xBF\xC2\xBC" /* 新增目录 */);
  // The notices wait behind the status bar's button, which shows the log.
  settle();
  // The log window is given up to 10 s to appear. If it does not, its picture is skipped without
  // failing the run.
  window->show_update_log();
  if (wait_for([&] { return window->update_log_window() && window->update_log_window()->isVisible(); }, 10000))
    ok &= save(*window->update_log_window(), out, "update_log_window");
  {
    corvane::SettingsWindow settings(2, window);
    settings.show();
    ok &= save(settings, out, "settings_window");
  }

  {
    corvane::TextList ips, entered, online;
    // The three lists are filled from the running service and handed to the window as its columns.
    objects->service_client.list_online(ips, entered, online);
    corvane::OnlineListWindow w({ips, entered, online}, window);
    w.show();
    ok &= save(w, out, "online_list_window");
  }
  {
    corvane::TextList times, ips, files, amounts, speeds, taken;
    objects->service_client.list_download_records(times, ips, files, amounts, speeds, taken);
    corvane::DownloadRecordsWindow w({times, ips, files, amounts, speeds, taken}, window);
    w.show();
    ok &= save(w, out, "download_records_window");
  }
  {
    // As the list of files deleted within five days shows them.
    const corvane::TextTable deleted = {{list.cell(file_row, 0)}, {list.cell(file_row, 1)}, {list.cell(file_row, 2)}};
    // The window gets the selected file's columns 0, 1 and 2 as a one-row table and a callback
    // that returns an empty string.
    corvane::DeletedFilesWindow w("\xB9\xB2\xD3\xD0" /* 共有 */ "1" "\xB8\xF6\xCE\xC4\xBC\xFE" /* 个文件 */, deleted,
                                  [] { return std::string(); }, window);
    w.show();
    ok &= save(w, out, "deleted_files_window");
  }
  {
    QLineEdit account, password;
    corvane::LoginWindow login(account, password, window);
    // The register window is opened over a login window whose account and password fields are
    // locals. Its callback returns an empty string.
    corvane::RegisterWindow w([](const std::string&, const std::string&, const std::string&) { return std::string(); }, &login);
    w.编辑框1->setText(QStringLiteral("newspace"));
    w.编辑框3->setText(QStringLiteral("me@example.com"));
    w.show();
    ok &= save(w, out, "register_window");
  }

  {
    QLineEdit account, password;
    corvane::LoginWindow login(account, password, window);
    login.show();
    ok &= save(login, out, "login_window");
  }
  {
    // The captcha purpose is set in the state before the window is built on it.
    objects->state.set_captcha_purpose(corvane::CAPTCHA_SPACE_LOGIN);
    corvane::CaptchaWindow captcha(objects->state, window);
    captcha.show();
    ok &= save(captcha, out, "captcha_window");
  }
  {
    corvane::AccessPasswordWindow access(objects->state, window);
    access.show();
    ok &= save(access, out, "access_password_window");
  }
  // The service goes away: the listing says so and the status bar shows the offline
  // indicator (last, as the windows above need the service).
  service->stop();
  // The listing is refreshed against the stopped service. The wait's result is ignored, so the
  // picture is taken even if the indicator never shows.
  window->refresh_listing();
  wait_for([&] {
    auto* indicator = window->findChild<QLabel*>(QStringLiteral("offline_indicator"));
    return indicator && indicator->isVisible() && window->running_workers() == 0;
  });
  settle();
  ok &= save(*window, out, "main_window_offline");
  ok &= save_button_sheet(out);

  // Workers may still be running after the last picture, so they get up to 60 s to finish.
  wait_for([&] { return window->running_workers() == 0; });
  // std::_Exit need not flush streams, so output is flushed by hand first.
  std::fflush(nullptr);
  // As the client does: end without tearing down what workers might still hold.
  std::_Exit(ok ? 0 : 1);
}
