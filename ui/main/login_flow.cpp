// The session: the login flow on its worker thread, the login/logout button, logout.
#include <QLineEdit>
#include <QTabWidget>

#include "app/settings.h"
#include "core/result_texts.h"
#include "service/service_client.h"
#include "ui/dialogs/login_window.h"
#include "ui/main/file_pane.h"
#include "ui/main/main_window.h"
#include "ui/message_box.h"
#include "ui/process_objects.h"
#include "ui/qt_text.h"
#include "ui/ui_texts.h"

namespace corvane {

void MainWindow::start_login_flow() {
  // The flow reads the boxes as they are now; the login button stays disabled until it
  // ends, so nothing changes them meanwhile.
  const std::string account = from_qt(编辑框_隐藏账号->text());
  const std::string password = from_qt(编辑框_隐藏密码->text());
  // A visit leaves the password box empty; whoever fills both boxes (a saved login put
  // back after the service returned) means the owner's login, whatever came before.
  const bool visitor = visitor_login_ && password.empty();
  visitor_login_ = visitor;
  if (!start_worker([this, account, password, visitor] { login_flow(account, password, visitor); })) {
    // Without a thread there is no flow to end the logging-in state.
    图形按钮_登录->setEnabled(true);
    透明标签_加载提示->hide();
  }
}

void MainWindow::login_flow(const std::string& account, const std::string& password, bool visitor) {
  set_status(STATUS_MESSAGE_PART, ui_text::LOGGING_IN);
  const std::string result = visitor ? objects_.service_client.login(account, std::nullopt, std::nullopt, 1)
                                     : objects_.service_client.login(account, password);
  // The service's texts also stand for an empty answer: a login that got no usable
  // answer (nothing listens, an error page, a stall) is reported as such, and the saved
  // login stays for the next start; only the service's own refusal forgets it.
  if (const TransportStatus& transport = last_login_transport(); !transport.ok()) {
    objects_.service_client.logged_in = 0;
    set_status(STATUS_MESSAGE_PART,
               std::string(core::TEXT_NOT_REACHED) + " (" + describe(transport) + ")");
    set_control_enabled(图形按钮_登录, true);
    set_control_visible(透明标签_加载提示, false);
    return;
  }
  if (result == login_result::OK || result == login_result::VISITOR) {
    set_status(STATUS_IDENTITY_PART,
               result == login_result::OK ? ui_text::IDENTITY_OWNER : ui_text::IDENTITY_VISITOR);
    load_directory_list();
    return;
  }
  set_status(STATUS_MESSAGE_PART, result);
  // A failed login is never retried with the same saved values. A visit did not come
  // from them: the owner's saved login stays.
  if (!visitor) clear_saved_login();
  set_control_enabled(图形按钮_登录, true);
  set_control_visible(透明标签_加载提示, false);
}

void MainWindow::on_login_clicked() {
  if (session_open()) {
    const std::string question = std::string(ui_text::LOGOUT_QUESTION_HEAD) +
                                 objects_.state.account_name() + ui_text::LOGOUT_QUESTION_TAIL;
    if (!ask_yes_no(this, question)) return;
    logout();
  }

  LoginWindow dialog(*编辑框_隐藏账号, *编辑框_隐藏密码, this);
  connect(&dialog, &LoginWindow::register_requested, this, [this, &dialog] { open_register_window(dialog); });
  if (dialog.exec() == QDialog::Accepted) visitor_login_ = dialog.visitor_chosen();

  // A visit has no password; a dialog closed otherwise retries what the boxes hold, in
  // the way they were last filled.
  if (编辑框_隐藏账号->text().isEmpty() || (!visitor_login_ && 编辑框_隐藏密码->text().isEmpty())) {
    状态条->set_part(STATUS_MESSAGE_PART, ui_text::LOGIN_CANCELLED);
    return;
  }
  图形按钮_登录->setEnabled(false);
  透明标签_加载提示->show();
  start_login_flow();
}

void MainWindow::logout() {
  超级列表框->list().clear();
  超级列表框->setEnabled(false);
  objects_.state.clear_for_logout();
  编辑框_隐藏账号->clear();
  编辑框_隐藏密码->clear();
  visitor_login_ = false;
  透明标签_用户显示->clear();
  clear_saved_login();

  状态条->set_part(STATUS_MESSAGE_PART, ui_text::LOGOUT_DONE);
  状态条->set_part(STATUS_SPACE_PART, ui_text::STATUS_SPACE_PLACEHOLDER);
  超级列表框->list().set_column_title(0, ui_text::COLUMN_FILE_NAME);
  file_pane()->show_path({}, {}, {});
  图形按钮_登录->set_look(login_look());

  // The poller of the ended session sees the new generation (or session_active = 2)
  // and stops, although session_active is 1 again before it looks.
  ++session_generation_;
  objects_.state.set_session_active(2);
  destroy_update_log_window();

  disable_session_commands();

  create_update_log_window();
  objects_.state.set_session_active(1);
}

}  // namespace corvane
