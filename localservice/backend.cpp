// The main host: the back end (login, then the files deleted within five days and their
// recovery) and the registration of new spaces. These are ASP.NET-style forms: each page
// carries a view state that its post must send back, and each post needs a captcha.
#include <httplib.h>

#include "localservice/password_hash.h"
#include "localservice/site.h"
#include "localservice/texts.h"
#include "localservice/web.h"

namespace corvane::local {

namespace {

// Writes the session's current view state and event validation into hidden inputs, so the next
// post can send them back for view_state_matches to compare.
std::string hidden_state(const Session& s) {
  return "<div class=\"aspNetHidden\">\r\n"
         "<input type=\"hidden\" name=\"__VIEWSTATE\" id=\"__VIEWSTATE\" value=\"" + s.view_state +
         "\" />\r\n</div>\r\n<div class=\"aspNetHidden\">\r\n"
         "<input type=\"hidden\" name=\"__EVENTVALIDATION\" id=\"__EVENTVALIDATION\" value=\"" +
         s.event_validation + "\" />\r\n</div>\r\n";
}

std::string notice_block(const std::string& notice) {
  return "<p style=\"font-size:10pt;\"><b>" + notice + "</b></p>\r\n";
}

// Shows message in an alert, then runs then. The login uses then to move the browser on after
// success.
std::string ts_script(const std::string& message, const std::string& then = "") {
  return "<script type=\"text/javascript\">var ts = \"" + message + "\";alert(ts);" + then +
         "</script>\r\n";
}

// Allows 3 to 20 characters: a lowercase letter first, then lowercase letters or digits. "a1b"
// passes; "1ab" and "ab" fail. Names that pass are put into links and form actions as they are.
bool valid_account_name(const std::string& name) {
  if (name.size() < 3 || name.size() > 20) return false;
  if (!(name[0] >= 'a' && name[0] <= 'z')) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

bool valid_email(const std::string& email) {
  std::size_t at = email.find('@');
  if (email.size() > 100 || at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos)
    return false;
  std::size_t dot = email.find('.', at + 2);
  if (dot == std::string::npos || dot + 1 >= email.size()) return false;
  for (unsigned char c : email)
    if (c <= 0x20 || c >= 0x7F || c == '"' || c == '\'' || c == '<' || c == '>') return false;
  return true;
}

// Allows 1 to 32 bytes with no control characters. Bytes of 0x80 and above pass.
bool valid_password(const std::string& password) {
  if (password.empty() || password.size() > 32) return false;
  for (unsigned char c : password)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

}  // namespace

// Dispatches on the exact path. Every page that keeps form state gets its session from session_for
// with "main" and 0.
void Site::main_get(const Request& req, Response& res) {
  const std::string& path = req.path;
  if (path == "/ht/sjzx/cv_vf_img.aspx") {
    const std::string lx = req.get_param_value("lx");
    // Only the two captcha kinds the forms use ("htdl" for the login, "zc" for registration) are
    // served. Any other lx gets a 404 before a session is looked up.
    if (lx != "htdl" && lx != "zc") {
      send_page(res, page(texts::PAGE_MISSING, texts::PAGE_MISSING), 404);
      return;
    }
    Session session = session_for(req, res, "main", 0);
    captcha_image(session, lx, res);
    return;
  }
  if (path == "/ht/login.aspx") {
    Session session = session_for(req, res, "main", 0);
    send_page(res, backend_login_page(req.get_param_value("dlmc"), session));
    return;
  }
  if (path == "/ht/qt/hywj.aspx") {
    Session session = session_for(req, res, "main", 0);
    send_page(res, recover_page(session, ""));
    return;
  }
  if (path == "/register.aspx") {
    Session session = session_for(req, res, "main", 0);
    send_page(res, register_page(session));
    return;
  }
  // The link is shown only for a name that passes valid_account_name. Whether such an account
  // exists is not checked here.
  if (path == "/zccg.aspx") {
    const std::string name = req.get_param_value("dlmc");
    std::string body = std::string("<h3>") + texts::REGISTER_DONE + "</h3>";
    if (valid_account_name(name))
      body += "<p><a href=\"http://" + name + "." + config_.domain + "/\">http://" + name + "." +
              config_.domain + "/</a></p>";
    send_page(res, page(texts::REGISTER_DONE, body));
    return;
  }
  if (path == "/" || path == "/default.aspx") {
    send_page(res, page(texts::SITE_NAME,
                        std::string("<h2>") + texts::SITE_NAME + "</h2>\r\n<p><a href=\"/register.aspx\">" +
                            texts::REGISTER_TITLE + "</a></p>"));
    return;
  }
  send_page(res, page(texts::PAGE_MISSING, std::string("<p>") + texts::PAGE_MISSING + "</p>"), 404);
}

void Site::main_post(const Request& req, Response& res) {
  // The session is fetched before the path is matched, so even an unknown path goes through
  // session_for.
  Session session = session_for(req, res, "main", 0);
  if (req.path == "/ht/login.aspx") {
    send_page(res, backend_login_post(req.get_param_value("dlmc"), session, req.body, res));
    return;
  }
  if (req.path == "/ht/qt/hywj.aspx") {
    send_page(res, recover_post(session, req.body));
    return;
  }
  if (req.path == "/register.aspx") {
    register_post(session, req.body, res);
    return;
  }
  send_page(res, page(texts::PAGE_MISSING, std::string("<p>") + texts::PAGE_MISSING + "</p>"), 404);
}

namespace {

// A fresh view state for a page just served; its post must send the same back.
void new_view_state(Store& store, Session& session) {
  // Both tokens are random. They go into the store, which later posts are checked against, and
  // into the caller's copy, from which hidden_state renders the page. The two must agree.
  const std::string vs = "/wEPDwUK" + random_view_state(46) + "==";
  const std::string ev = "/wEW" + random_view_state(30) + "+w==";
  store.update_session(session.id, [&](Session& s) {
    s.view_state = vs;
    s.event_validation = ev;
  });
  session.view_state = vs;
  session.event_validation = ev;
}

bool view_state_matches(const Session& s, const std::map<std::string, std::string>& form) {
  // A session that never had a form page has an empty view state and never matches, whatever the
  // post sends.
  return !s.view_state.empty() && form.at("__VIEWSTATE") == s.view_state &&
         form.at("__EVENTVALIDATION") == s.event_validation;
}

}  // namespace

std::string Site::backend_login_page(const std::string& account, Session& session) {
  // keep_session comes before new_view_state, so the fresh view state lands on a session that is
  // kept.
  keep_session(session);  // the view state must be remembered
  new_view_state(store_, session);
  // An invalid account name is shown as empty rather than put into the action and field.
  const std::string shown = valid_account_name(account) ? account : std::string();
  return page(texts::BACKEND_TITLE,
              "<form name=\"form1\" method=\"post\" action=\"login.aspx?dlmc=" + shown + "\" id=\"form1\">\r\n" +
                  hidden_state(session) + "<h3>" + texts::BACKEND_TITLE + "</h3>\r\n<p>" +
                  texts::BACKEND_ACCOUNT + "<input name=\"dl1\" type=\"text\" value=\"" + shown +
                  "\" id=\"dl1\" /></p>\r\n<p>" + texts::BACKEND_PASSWORD +
                  "<input name=\"dl2\" type=\"password\" id=\"dl2\" /></p>\r\n<p>" + texts::BACKEND_CAPTCHA +
                  "<input name=\"dl3\" type=\"text\" maxlength=\"4\" id=\"dl3\" />"
                  "<img src=\"sjzx/cv_vf_img.aspx?lx=htdl&amp;sj=0\" alt=\"\" /></p>\r\n"
                  "<p><input type=\"submit\" name=\"bu1\" value=\"" + texts::LOGIN_BUTTON +
                  "\" id=\"bu1\" /></p>\r\n</form>");
}

std::string Site::backend_login_post(const std::string& account, Session& session,
                                     const std::string& body, Response& res) {
  (void)account;
  // Every reply carries the session's unchanged view state, so the same form can be posted again
  // after a refusal.
  auto answer = [&](const std::string& message, const std::string& then = "",
                    const std::string& notice = "") {
    // The page comes back with the same view state, as an ASP.NET post-back does.
    return page(texts::BACKEND_TITLE, ts_script(message, then) +
                                          (notice.empty() ? "" : notice_block(notice)) +
                                          hidden_state(session));
  };
  std::optional<std::map<std::string, std::string>> form =
      ordered_form(body, {"__VIEWSTATE", "__EVENTVALIDATION", "dl1", "dl2", "dl3", "bu1"});
  if (!form) return answer(texts::BAD_REQUEST);
  // Checks run in a fixed order: form shape, view state, captcha, then the login guard, then the
  // password. A wrong captcha is refused before any password try is counted.
  if (!view_state_matches(session, *form)) return answer(texts::PAGE_EXPIRED);
  if (!take_captcha(session, "htdl", (*form)["dl3"])) return answer(texts::BACKEND_CAPTCHA_WRONG);
  std::optional<Account> a = store_.account((*form)["dl1"]);
  // The same count as the space's own login: both check the owner's password. A name
  // that is no account counts for the address alone.
  const std::string space = a ? a->name : std::string();
  // The guard is asked before the password is compared. Once it refuses, even a correct password
  // gets the wrong-login alert, with the too-many-tries notice below it.
  if (!login_guard_.begin_try("owner", space, session.ip, now()))
    return answer(texts::BACKEND_LOGIN_WRONG, "", texts::TRIES_TOO_MANY);
  if (!a || !password_matches(a->password, (*form)["dl2"]))
    return answer(texts::BACKEND_LOGIN_WRONG);
  login_guard_.succeeded("owner", space, session.ip);
  // The session is renewed before the account id is written, so the id is stored on the renewed
  // session. It is written both to the store and to the local copy.
  renew_session(session, res);
  store_.update_session(session.id, [&](Session& s) { s.account_id = a->id; });
  session.account_id = a->id;
  return answer(texts::BACKEND_LOGIN_DONE, "location.href='qt/hywj.aspx';");
}

std::string Site::recover_page(Session& session, const std::string& notice_override) {
  // Without a logged-in account only a link to the login is shown. No view state is made, so no
  // restore can be posted from this page.
  if (session.account_id == 0)
    return page(texts::DELETED_TITLE, notice_block(texts::BACKEND_LOGIN_FIRST) +
                                          "<p><a href=\"../login.aspx\">" + texts::BACKEND_TITLE + "</a></p>");
  new_view_state(store_, session);
  // Only files deleted after now minus KEEP_DELETED_SECONDS are listed. Rows are numbered from 1.
  std::vector<File> files = store_.deleted_files(session.account_id, now() - KEEP_DELETED_SECONDS);
  std::string rows;
  int n = 0;
  for (const File& f : files)
    rows += "<tr><td>" + std::to_string(++n) + "</td><td>" + f.name +
            "</td><td></td><td style='text-align:right;'>" + std::to_string(size_in_kb(f.size)) +
            "KB</td><td style='text-align:right;'>" + format_time(f.deleted) + "</td></tr>\r\n";
  // A given notice replaces the default line, which is either "nothing deleted" or the count of
  // files in blue.
  std::string notice = notice_override;
  if (notice.empty())
    notice = files.empty() ? std::string(texts::NOTHING_DELETED)
                           : std::string("<span id=\"czts\">") + texts::DELETED_COUNT_BEFORE +
                                 "<font color=blue>" + std::to_string(files.size()) + "</font>" +
                                 texts::DELETED_COUNT_AFTER + "</span>";
  return page(texts::DELETED_TITLE,
              "<form name=\"form1\" method=\"post\" action=\"hywj.aspx\" id=\"form1\">\r\n" +
                  hidden_state(session) + "<h3>" + texts::DELETED_TITLE + "</h3>\r\n" + notice_block(notice) +
                  "<table class=\"hywj\" cellspacing=\"0\">\r\n<tr><th></th><th>" + texts::COL_NAME +
                  "</th><th></th><th>" + texts::COL_SIZE + "</th><th>" + texts::COL_DELETED +
                  "</th></tr>\r\n" + rows + "</table>\r\n<p><input type=\"submit\" name=\"bu1\" value=\"" +
                  texts::RESTORE_BUTTON + "\" id=\"bu1\" /></p>\r\n</form>");
}

std::string Site::recover_post(Session& session, const std::string& body) {
  if (session.account_id == 0) return recover_page(session, "");
  std::optional<std::map<std::string, std::string>> form =
      ordered_form(body, {"__VIEWSTATE", "__EVENTVALIDATION", "bu1"});
  // bu1 must carry the restore button's own text, or the post counts as a bad request.
  if (!form || (*form)["bu1"] != texts::RESTORE_BUTTON) return recover_page(session, texts::BAD_REQUEST);
  if (!view_state_matches(session, *form)) return recover_page(session, texts::PAGE_EXPIRED);
  // Each reply goes through recover_page, which makes a new view state. Re-posting an older copy
  // of the form therefore gets the expired notice.
  std::vector<File> restored = store_.restore_deleted(session.account_id, now() - KEEP_DELETED_SECONDS);
  if (restored.empty()) return recover_page(session, texts::NOTHING_DELETED);
  // One change is recorded for the whole restore, under the directory of the first restored file
  // only.
  if (std::optional<Account> a = store_.account_by_id(session.account_id))
    record_change(*a, "W+", restored.front().directory_id);
  return recover_page(session, std::string(texts::RESTORED_BEFORE) + std::to_string(restored.size()) +
                                   texts::RESTORED_AFTER);
}

// The two empty event fields are part of the form because register_post names them among its
// expected fields.
std::string Site::register_page(Session& session) {
  keep_session(session);  // the view state must be remembered
  new_view_state(store_, session);
  auto field = [](const char* label, const char* name, const char* type) {
    return std::string("<p>") + label + "<input name=\"" + name + "\" type=\"" + type + "\" id=\"" +
           name + "\" /></p>\r\n";
  };
  return page(texts::REGISTER_TITLE,
              "<form name=\"form1\" method=\"post\" action=\"register.aspx\" id=\"form1\">\r\n"
              "<input type=\"hidden\" name=\"__EVENTTARGET\" id=\"__EVENTTARGET\" value=\"\" />\r\n"
              "<input type=\"hidden\" name=\"__EVENTARGUMENT\" id=\"__EVENTARGUMENT\" value=\"\" />\r\n" +
                  hidden_state(session) + "<h3>" + texts::REGISTER_TITLE + "</h3>\r\n" +
                  field(texts::BACKEND_ACCOUNT, "tedlmc", "text") + "<p>" + texts::REGISTER_TYPE +
                  "<select name=\"jbxz\" id=\"jbxz\"><option selected=\"selected\" value=\"" + texts::FREE_TYPE +
                  "\">" + texts::FREE_TYPE + "</option></select></p>\r\n" +
                  field(texts::REGISTER_EMAIL, "teem", "text") + field(texts::REGISTER_CONFIRM, "teemqr", "text") +
                  field(texts::BACKEND_PASSWORD, "temm", "password") +
                  field(texts::REGISTER_CONFIRM, "temmqr", "password") + "<p>" + texts::BACKEND_CAPTCHA +
                  "<input name=\"teyzm\" type=\"text\" maxlength=\"4\" id=\"teyzm\" />"
                  "<img src=\"ht/sjzx/cv_vf_img.aspx?lx=zc&amp;sj=0\" alt=\"\" /></p>\r\n"
                  "<p><input type=\"submit\" name=\"tjxx\" value=\"" + texts::REGISTER_BUTTON +
                  "\" id=\"tjxx\" /></p>\r\n</form>");
}

void Site::register_post(Session& session, const std::string& body, Response& res) {
  // A refusal alerts the message and keeps the current view state.
  auto refuse = [&](const char* message) {
    send_page(res, page(texts::REGISTER_TITLE, alert_answer(message) + hidden_state(session)));
  };
  std::optional<std::map<std::string, std::string>> form = ordered_form(
      body, {"__EVENTTARGET", "__EVENTARGUMENT", "__VIEWSTATE", "__EVENTVALIDATION", "tedlmc", "jbxz",
             "teem", "teemqr", "temm", "temmqr", "teyzm", "tjxx"});
  if (!form) return refuse(texts::BAD_REQUEST);
  auto& f = *form;
  if (!view_state_matches(session, f)) return refuse(texts::PAGE_EXPIRED);
  if (!take_captcha(session, "zc", f["teyzm"])) return refuse(texts::CAPTCHA_WRONG);

  const std::string& name = f["tedlmc"];
  // Gives the part of a host before "." plus the domain's host name, or "" when the host is not
  // under it. For example, with domain d.test and host www2.d.test, it gives www2.
  auto first_label = [&](const std::string& host) {
    const std::string suffix = "." + host_name(config_.domain);
    const std::string h = host_name(host);
    return h.size() > suffix.size() && h.compare(h.size() - suffix.size(), suffix.size(), suffix) == 0
               ? h.substr(0, h.size() - suffix.size())
               : std::string();
  };
  const bool reserved = name == "www" || name == first_label(config_.main_host) ||
                        name == first_label(config_.shortener_host);
  // The name is checked before the reserved labels, so an empty label from first_label can never
  // reserve anything. Of the checks that follow, the first failure decides the message.
  if (!valid_account_name(name)) return refuse(texts::REGISTER_BAD_ACCOUNT);
  if (reserved || store_.account(name)) return refuse(texts::REGISTER_TAKEN);
  if (f["jbxz"] != texts::FREE_TYPE) return refuse(texts::REGISTER_BAD_TYPE);
  if (!valid_email(f["teem"])) return refuse(texts::REGISTER_BAD_EMAIL);
  if (f["teemqr"] != f["teem"]) return refuse(texts::REGISTER_EMAIL_MISMATCH);
  if (!valid_password(f["temm"])) return refuse(texts::REGISTER_BAD_PASSWORD);
  if (f["temmqr"] != f["temm"]) return refuse(texts::REGISTER_PASSWORD_MISMATCH);

  Account a;
  a.name = name;
  // Only the hash of the password is stored, and the account starts with the free quota.
  a.password = hash_password(f["temm"]);
  a.email = f["teem"];
  a.quota_mb = FREE_QUOTA_MB;
  a.upload_label = "up" + std::to_string(1 + static_cast<int>(random_token(1)[0]) % 3);
  a.created = now();
  // The check at the name test only gives an early message; this transaction decides. If the name
  // became taken meanwhile, nothing is added and the user gets the taken message.
  bool added = store_.transaction([&] {
    if (store_.account(name)) return false;  // taken by a registration running alongside
    store_.add_account(a);
    return true;
  });
  if (!added) return refuse(texts::REGISTER_TAKEN);
  // On success the browser is sent to zccg.aspx with the new name, where the link to the new space
  // is shown.
  res.set_redirect("/zccg.aspx?dlmc=" + name);
  res.set_content(page(texts::REGISTER_DONE, std::string("<p>") + texts::REGISTER_DONE + "</p>"),
                  "text/html; charset=gb2312");
}

}  // namespace corvane::local
