// The operations of a space's five-field form (Yz0 names the operation, Yz1 to Yz4
// carry its values): the owner's login, listings, access passwords, and the owner's
// changes to the tree. Each answer is a script fragment; changes succeed with a
// "parent.Q.f_s=" statement and fail with an alert.
#include "localservice/password_hash.h"
#include "localservice/site.h"
#include "localservice/texts.h"
#include "localservice/web.h"

namespace corvane::local {

namespace {

// Sent alone when a login needs a captcha and none came with it. The script calls the home page's
// _CK.yzck.z.a, which shows the hidden captcha image so the owner can try again with one.
constexpr const char* CAPTCHA_REQUEST = "<script type=\"text/javascript\">parent._CK.yzck.z.a();</script>";
// What the edit dialog shows in place of a directory's password: sent back unchanged,
// it means the password stays.
constexpr const char* PASSWORD_UNCHANGED = "~~~~~~";
// Upper bound on live directories per account. create_directory checks it inside the same
// transaction as the insert.
constexpr std::size_t MAX_DIRECTORIES = 200;

// The mark that open_directory appends to Session::opened, for example ",7.2," for directory 7 at
// password generation 2. The commas on both sides keep a search for ",7.2," from matching inside
// ",17.2,". A new password raises the generation, so marks made before it stop matching.
std::string opened_mark(const Directory& d) {
  return "," + std::to_string(d.id) + "." + std::to_string(d.password_generation) + ",";
}

// "<current>,ZMm_<target>": the directory shown and the one chosen as the new home.
bool parse_move(const std::string& value, int64_t& current, int64_t& target) {
  // Example: "12,ZMm_34" gives current 12 and target 34. A value without ",ZMm_", or with either
  // side not an id, is refused and the outputs are left untouched.
  std::size_t comma = value.find(",ZMm_");
  if (comma == std::string::npos) return false;
  std::optional<int64_t> c = parse_id(value.substr(0, comma));
  std::optional<int64_t> t = parse_id(value.substr(comma + 5));
  if (!c || !t) return false;
  current = *c;
  target = *t;
  return true;
}

// "z_<directory>_<name>_i": a sub-directory, named by its directory and its name.
bool parse_subdirectory(const std::string& id, int64_t& directory, std::string& name) {
  // Ids shorter than six characters, or lacking the "z_" start or the "_i" end, are rejected
  // before anything is cut, so the substr calls below stay inside the string.
  if (id.size() < 6 || id.compare(0, 2, "z_") != 0 || id.compare(id.size() - 2, 2, "_i") != 0)
    return false;
  std::string inner = id.substr(2, id.size() - 4);
  // Example: "z_5_photos_i" leaves inner "5_photos". That is cut at the first "_" into directory 5
  // and name "photos". An empty name after the cut fails.
  std::size_t cut = inner.find('_');
  if (cut == std::string::npos) return false;
  std::optional<int64_t> d = parse_id(inner.substr(0, cut));
  if (!d) return false;
  directory = *d;
  name = inner.substr(cut + 1);
  return !name.empty();
}

}  // namespace

// Dispatches on Yz0. Login, listing, opening and the online list are open to any session. The six
// owner operations are refused to a session without the owner flag, and any other name gets an
// alert.
std::string Site::form_operation(const Account& account, Session& session,
                                 const std::string (&f)[5], Response& res) {
  const std::string& op = f[0];
  if (op == "gly_dl") return login_operation(account, session, f[1], f[2], res);
  if (op == "ml_dq") return directory_list_page(account);
  if (op == "dq") {
    std::optional<int64_t> id = parse_id(f[1]);
    // The directory must be live and belong to this account. An unreadable id skips the lookup and
    // is answered as missing.
    std::optional<Directory> d = id ? store_.directory(account.id, *id) : std::nullopt;
    if (!d) return alert_answer(texts::DIRECTORY_MISSING);
    // A protected directory lists only for the owner, or for a session whose opened string holds
    // the directory's current mark from open_directory.
    if (!d->password.empty() && !session.owner &&
        session.opened.find(opened_mark(*d)) == std::string::npos)
      return alert_answer(texts::NO_LIST_RIGHT);
    return file_list_page(account, *d, session.owner);
  }
  if (op == "kqmmpd") return open_directory(account, session, f);
  if (op == "xszxlb") return online_page(account, session);

  const bool owner_operation = op == "scjl" || op == "scml" || op == "xzml" || op == "xgml" ||
                               op == "xgsj" || op == "xsdllb";
  if (!owner_operation) return alert_answer(texts::UNKNOWN_OPERATION);
  if (!session.owner) return alert_answer(texts::NOT_OWNER);
  // Yz1 is the page number. An unreadable one means page 1, and download_records_page clamps
  // numbers that are out of range.
  if (op == "xsdllb") {
    std::optional<int64_t> p = parse_id(f[1]);
    return download_records_page(account, p ? *p : 1);
  }
  if (op == "xzml") return create_directory(account, f);
  if (op == "xgml") return edit_directory(account, f);
  if (op == "xgsj") return edit_item(account, f);
  if (op == "scjl") return delete_item(account, f);
  // By this point only "scml" is left, since owner_operation allowed exactly six names and five
  // were handled above.
  return delete_directory(account, f);
}

std::string Site::login_operation(const Account& account, Session& session,
                                  const std::string& password, const std::string& captcha,
                                  Response& res) {
  // After a wrong password every login of the space needs a captcha until one succeeds.
  std::optional<Account> current = store_.account_by_id(account.id);
  // The flag is read fresh from the store instead of from the account argument, so a wrong
  // password from another session counts at once.
  if (current && current->captcha_needed) {
    if (captcha.empty()) return CAPTCHA_REQUEST;
    if (!take_captcha(session, "ly", captcha))
      return std::string("<script type=\"text/javascript\">alert('") + texts::CAPTCHA_WRONG +
             "');parent._CK.yzck.z.a();</script>";
  }
  // A refused try answers as a wrong password does: the client takes any other answer
  // for a login that worked.
  if (!login_guard_.begin_try("owner", account.name, session.ip, now()))
    return alert_answer(texts::PASSWORD_WRONG) + texts::TRIES_TOO_MANY;
  // A wrong password turns the captcha on for every later try; the success path below turns it off
  // again.
  if (!password_matches(account.password, password)) {
    store_.set_captcha_needed(account.id, true);
    return alert_answer(texts::PASSWORD_WRONG);
  }
  login_guard_.succeeded("owner", account.name, session.ip);
  store_.set_captcha_needed(account.id, false);
  renew_session(session, res);
  // The owner flag goes both to the stored session and to this request's copy, so later requests
  // and the rest of this one both see it.
  store_.update_session(session.id, [](Session& s) { s.owner = true; });
  session.owner = true;
  // The script sets parent.Q.gly and reloads the page, which builds the frame again with its gly
  // taken from the now-owner session.
  return std::string("<script type=\"text/javascript\">parent.Q.gly=1;parent.location.reload();</script>") +
         texts::LOGIN_DONE;
}

std::string Site::open_directory(const Account& account, Session& session,
                                 const std::string (&f)[5]) {
  std::optional<int64_t> id = parse_id(f[1]);
  std::optional<Directory> d = id ? store_.directory(account.id, *id) : std::nullopt;
  if (!d) return alert_answer(texts::DIRECTORY_MISSING);
  // A directory without a password opens for anyone. Only protected ones pass through the try
  // guard and the password check.
  if (!d->password.empty()) {
    // Counted per directory: a visitor who knows one directory's password gains no
    // tries on another.
    const std::string guarded = account.name + "/" + std::to_string(d->id);
    if (!login_guard_.begin_try("access", guarded, session.ip, now()))
      return alert_answer(texts::ACCESS_PASSWORD_WRONG) + texts::TRIES_TOO_MANY;
    if (!password_matches(d->password, f[2])) return alert_answer(texts::ACCESS_PASSWORD_WRONG);
    login_guard_.succeeded("access", guarded, session.ip);
  }
  const std::string mark = opened_mark(*d);
  keep_session(session);
  // update_session reads the stored row and appends the mark only when it is missing, so opening
  // again does not grow the string. It then copies the result into this request's session. When
  // the session has no stored row, the lambda does not run.
  store_.update_session(session.id, [&](Session& s) {
    if (s.opened.find(mark) == std::string::npos) s.opened += mark;
    session.opened = s.opened;
  });
  // The answer makes the client list the opened directory through parent.Q.dq.
  return "<script type=\"text/javascript\">parent.Q.dq(" + std::to_string(d->id) + ");</script>" +
         texts::ACCESS_OPENED;
}

namespace {

std::string success_answer(const std::string& upload_host) {
  return std::string("<script type=\"text/javascript\">parent.Q.f_s='") + upload_host +
         "';parent.Q.sx('" + texts::DONE + "');</script>";
}

// Returns the message for the first problem found, or nullptr when the name passes. The checks run
// in order: empty, longer than 100 bytes (size counts bytes, not characters), then valid_name.
const char* name_problem(const std::string& name) {
  if (name.empty()) return texts::NAME_EMPTY;
  if (name.size() > 100) return texts::NAME_TOO_LONG;
  if (!valid_name(name)) return texts::NAME_INVALID;
  return nullptr;
}

// Sub-directory names also leave out "_", which separates the parts of the ids that
// name a sub-directory ("z_<directory>_<name>_i") and its block on the listing.
const char* subdirectory_name_problem(const std::string& name) {
  if (const char* p = name_problem(name)) return p;
  if (name.find('_') != std::string::npos) return texts::NAME_INVALID;
  return nullptr;
}

}  // namespace

std::string Site::create_directory(const Account& account, const std::string (&f)[5]) {
  const std::string& name = f[1];
  if (const char* problem = name_problem(name)) return alert_answer(problem);
  const std::string password = hash_password(f[3]);  // outside the transaction: it takes a while
  int64_t id = 0;
  const char* refusal = nullptr;
  // The duplicate-name and count checks run in the same transaction as the insert, so two
  // creations at once cannot both pass them. Returning false rolls back and leaves refusal set for
  // the alert below.
  store_.transaction([&] {
    if (store_.directory_named(account.id, name)) {
      refusal = texts::DIRECTORY_EXISTS;
      return false;
    }
    // With MAX_DIRECTORIES at 200, an account that already holds 200 live directories is refused.
    if (store_.directories(account.id).size() >= MAX_DIRECTORIES) {
      refusal = texts::BAD_REQUEST;
      return false;
    }
    Directory d;
    d.account_id = account.id;
    d.name = name;
    d.password = password;
    d.flags = f[4];
    // The upload code is unique in the schema. file_list_page hands it out only to the owner.
    d.upload_code = random_token(16);
    d.created = now();
    id = store_.add_directory(d);
    return true;
  });
  if (refusal) return alert_answer(refusal);
  // Logged only after the commit, as "M+" with the new id, so status_page polls report the new
  // directory.
  record_change(account, "M+", id);
  return success_answer(upload_host(account));
}

std::string Site::edit_directory(const Account& account, const std::string (&f)[5]) {
  std::optional<int64_t> id = parse_id(f[1]);
  const std::string& name = f[2];
  if (const char* problem = name_problem(name)) return alert_answer(problem);
  // Yz4 is the password, "|" and the directory's flags.
  const std::size_t bar = f[4].rfind('|');
  // Example: "abc|x|1" splits at the last bar into password "abc|x" and flags "1". "abc" with no
  // bar is all password and leaves the flags unchanged.
  const std::string password = bar == std::string::npos ? f[4] : f[4].substr(0, bar);
  const std::string flags = bar == std::string::npos ? std::string() : f[4].substr(bar + 1);
  // refusal starts as DIRECTORY_MISSING. A missing directory returns false without touching it and
  // is answered with that message; only a finished update clears it.
  const char* refusal = texts::DIRECTORY_MISSING;
  store_.transaction([&] {
    std::optional<Directory> d = id ? store_.directory(account.id, *id) : std::nullopt;
    if (!d) return false;
    std::optional<Directory> same = store_.directory_named(account.id, name);
    // Keeping the directory's own name is allowed. Only another live directory already holding the
    // name blocks the edit.
    if (same && same->id != d->id) {
      refusal = texts::DIRECTORY_EXISTS;
      return false;
    }
    d->name = name;
    // The hash is replaced only when the password really changes. That excludes the placeholder,
    // both sides being empty, and the password the stored hash already matches. So typing the
    // current password again keeps the generation and every visitor's mark.
    if (password != PASSWORD_UNCHANGED && !(password.empty() && d->password.empty()) &&
        !(!password.empty() && password_matches(d->password, password))) {
      d->password = hash_password(password);
      ++d->password_generation;  // visitors who opened it must give the new one
    }
    // Empty flags keep the directory's old flags.
    if (!flags.empty()) d->flags = flags;
    store_.update_directory(*d);
    refusal = nullptr;
    return true;
  });
  if (refusal) return alert_answer(refusal);
  // id is set here: without it the transaction returned false with refusal still set.
  record_change(account, "M.", *id);
  return success_answer(upload_host(account));
}

std::string Site::edit_item(const Account& account, const std::string (&f)[5]) {
  int64_t current = 0, target = 0;
  // Yz4 names the target as "<current>,ZMm_<target>". The target must be a live directory of this
  // account before either branch runs.
  if (!parse_move(f[4], current, target)) return alert_answer(texts::BAD_REQUEST);
  if (!store_.directory(account.id, target)) return alert_answer(texts::DIRECTORY_MISSING);

  // An id starting with "w_" names a file. Anything else is read as a sub-directory id.
  if (f[1].rfind("w_", 0) == 0) {
    std::optional<int64_t> id = parse_id(f[1].substr(2));
    std::optional<File> file = id ? store_.file(account.id, *id) : std::nullopt;
    if (!file) return alert_answer(texts::FILE_MISSING);
    if (const char* problem = name_problem(f[2])) return alert_answer(problem);
    file->name = f[2];
    // A file moved to another directory leaves its sub-directory and lands at the target's top
    // level. A file renamed in place keeps its sub-directory.
    if (file->directory_id != target) {
      file->directory_id = target;
      file->subdirectory.clear();
    }
    store_.update_file(*file);
    record_change(account, "W.", target);
    return success_answer(upload_host(account));
  }

  int64_t directory = 0;
  std::string old_name;
  if (!parse_subdirectory(f[1], directory, old_name)) return alert_answer(texts::BAD_REQUEST);
  if (!store_.directory(account.id, directory)) return alert_answer(texts::DIRECTORY_MISSING);
  // A sub-directory's new name comes from Yz3, while a file's new name came from Yz2.
  const std::string& new_name = f[3];
  if (const char* problem = subdirectory_name_problem(new_name)) return alert_answer(problem);
  // A sub-directory has no row of its own. move_subdirectory rewrites the directory and
  // sub-directory of every live file carrying the old pair. A count of 0 means no live file had
  // it, which is answered as a missing directory.
  if (store_.move_subdirectory(directory, old_name, target, new_name) == 0)
    return alert_answer(texts::DIRECTORY_MISSING);
  record_change(account, "W.", target);
  return success_answer(upload_host(account));
}

std::string Site::delete_item(const Account& account, const std::string (&f)[5]) {
  // The id tells what goes; the kind in Yz1 only repeats it (and can be wrong).
  const std::string& id = f[2];
  if (id.rfind("w_", 0) == 0) {
    std::optional<int64_t> file_id = parse_id(id.substr(2));
    std::optional<File> file = file_id ? store_.file(account.id, *file_id) : std::nullopt;
    if (!file) return alert_answer(texts::FILE_MISSING);
    // The deletion time is stored in the file row, which is what restore_deleted and purge_deleted
    // later select on.
    store_.delete_file(file->id, now());
    record_change(account, "W-", file->directory_id);
    return success_answer(upload_host(account));
  }
  int64_t directory = 0;
  std::string name;
  if (!parse_subdirectory(id, directory, name)) return alert_answer(texts::BAD_REQUEST);
  if (!store_.directory(account.id, directory)) return alert_answer(texts::DIRECTORY_MISSING);
  // Every live file of the sub-directory is marked deleted. A count of 0 means the sub-directory
  // had no live files.
  if (store_.delete_subdirectory(directory, name, now()) == 0)
    return alert_answer(texts::DIRECTORY_MISSING);
  record_change(account, "W-", directory);
  return success_answer(upload_host(account));
}

std::string Site::delete_directory(const Account& account, const std::string (&f)[5]) {
  std::optional<int64_t> id = parse_id(f[1]);
  // The check and the deletion share one transaction, so the directory cannot vanish between them.
  // delete_directory stamps its live files and itself with the same time.
  bool done = store_.transaction([&] {
    if (!id || !store_.directory(account.id, *id)) return false;
    store_.delete_directory(*id, now());
    return true;
  });
  if (!done) return alert_answer(texts::DIRECTORY_MISSING);
  record_change(account, "M-", *id);
  return success_answer(upload_host(account));
}

}  // namespace corvane::local
