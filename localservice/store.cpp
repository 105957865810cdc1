/*
 * Keeps the local service's persistent state in one SQLite database: accounts, directories, files,
 * download records, a change log, sessions and short links. Each public method takes the store's
 * mutex, prepares a Statement, binds values and steps it, so calls from different threads take
 * turns on the single connection. Files and directories are deleted by stamping their deleted
 * column with a time. restore_deleted clears that stamp for a time range, and purge_deleted drops
 * rows older than a cutoff and returns their blob names. open must succeed before any other call.
 */
#include "localservice/store.h"

#include <sqlite3.h>

#include <stdexcept>
#include <unordered_map>

namespace corvane::local {

namespace {

// Every table and index is created only when missing, so open runs this on every start. A deleted
// column holds 0 for a live row and the deletion time otherwise. changes uses AUTOINCREMENT, so a
// serial is never reused even after rows go, which keeps the sessions' change_seen comparisons
// valid.
constexpr const char* SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS accounts(
  id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, password BLOB NOT NULL,
  email BLOB NOT NULL, quota_mb INTEGER NOT NULL, upload_label TEXT NOT NULL,
  captcha_needed INTEGER NOT NULL DEFAULT 0, created INTEGER NOT NULL,
  used_bytes INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS directories(
  id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id),
  name BLOB NOT NULL, password BLOB NOT NULL, flags TEXT NOT NULL,
  upload_code TEXT NOT NULL UNIQUE, password_generation INTEGER NOT NULL DEFAULT 0,
  created INTEGER NOT NULL, deleted INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS files(
  id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id),
  directory_id INTEGER NOT NULL REFERENCES directories(id), subdirectory BLOB NOT NULL,
  name BLOB NOT NULL, size INTEGER NOT NULL, uploaded INTEGER NOT NULL,
  blob TEXT NOT NULL, access_key TEXT NOT NULL, deleted INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS files_by_directory ON files(directory_id, deleted);
CREATE TABLE IF NOT EXISTS downloads(
  id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL, time INTEGER NOT NULL,
  ip TEXT NOT NULL, file_name BLOB NOT NULL, amount INTEGER NOT NULL,
  millis INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS downloads_by_account ON downloads(account_id, id);
CREATE TABLE IF NOT EXISTS changes(
  serial INTEGER PRIMARY KEY AUTOINCREMENT, account_id INTEGER NOT NULL,
  code TEXT NOT NULL, directory_id INTEGER NOT NULL, time INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS changes_by_account ON changes(account_id, serial);
CREATE TABLE IF NOT EXISTS sessions(
  id TEXT PRIMARY KEY, kind TEXT NOT NULL, account_id INTEGER NOT NULL,
  owner INTEGER NOT NULL, opened TEXT NOT NULL, captcha TEXT NOT NULL,
  view_state TEXT NOT NULL, event_validation TEXT NOT NULL, ip TEXT NOT NULL,
  created INTEGER NOT NULL, last_seen INTEGER NOT NULL, change_seen INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS sessions_by_account ON sessions(account_id, last_seen);
CREATE TABLE IF NOT EXISTS short_links(
  code TEXT PRIMARY KEY, url BLOB NOT NULL UNIQUE, created INTEGER NOT NULL);
)sql";

// The space used by each account's live files, kept in the account row as files come,
// go and come back, so that pages showing the space left read one number instead of
// summing every file. Triggers keep it inside the very statement that changes a file.
constexpr const char* USED_BYTES_TRIGGERS = R"sql(
CREATE TRIGGER IF NOT EXISTS files_used_insert AFTER INSERT ON files WHEN NEW.deleted = 0
BEGIN
  UPDATE accounts SET used_bytes = used_bytes + NEW.size WHERE id = NEW.account_id;
END;
CREATE TRIGGER IF NOT EXISTS files_used_delete AFTER DELETE ON files WHEN OLD.deleted = 0
BEGIN
  UPDATE accounts SET used_bytes = used_bytes - OLD.size WHERE id = OLD.account_id;
END;
CREATE TRIGGER IF NOT EXISTS files_used_update AFTER UPDATE OF deleted, size, account_id ON files
WHEN (OLD.deleted = 0) != (NEW.deleted = 0) OR OLD.size != NEW.size OR OLD.account_id != NEW.account_id
BEGIN
  UPDATE accounts SET used_bytes = used_bytes - OLD.size
    WHERE id = OLD.account_id AND OLD.deleted = 0;
  UPDATE accounts SET used_bytes = used_bytes + NEW.size
    WHERE id = NEW.account_id AND NEW.deleted = 0;
END;
)sql";

}  // namespace

// A prepared statement with positional binding (1-based) and column reads (0-based).
class Store::Statement {
 public:
  // A statement that fails to prepare throws, so a caller either holds a ready statement or gets
  // an exception.
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("sqlite prepare: ") + sqlite3_errmsg(db));
  }
  // sqlite3_finalize accepts a null handle, which is what a moved-from Statement holds.
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  // Moving hands the handle over and nulls the source, so exactly one destructor finalizes it.
  // Copying is deleted for the same reason.
  Statement(Statement&& o) noexcept : stmt_(o.stmt_) { o.stmt_ = nullptr; }

  Statement& bind(int i, int64_t v) {
    sqlite3_bind_int64(stmt_, i, v);
    return *this;
  }
  Statement& blob(int i, std::string_view v) {
    // An empty view may carry a null pointer, and SQLite binds SQL NULL for a null blob pointer,
    // which the NOT NULL blob columns refuse. Passing "" binds a zero-length blob instead.
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need not outlive the call.
    sqlite3_bind_blob(stmt_, i, v.empty() ? "" : v.data(), static_cast<int>(v.size()),
                      SQLITE_TRANSIENT);
    return *this;
  }
  Statement& text(int i, std::string_view v) {
    // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the bound string may be a
    // temporary.
    sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // True while there is a row to read.
  bool step() {
    // Any code other than ROW and DONE throws with the connection's message. That covers busy past
    // the timeout, constraint failures and I/O errors.
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw std::runtime_error(std::string("sqlite step: ") +
                             sqlite3_errmsg(sqlite3_db_handle(stmt_)));
  }
  // For statements whose rows, if any, are not needed: it steps until DONE.
  void run() {
    while (step()) {
    }
  }
  int64_t integer(int c) const { return sqlite3_column_int64(stmt_, c); }
  std::string bytes(int c) const {
    // SQLite returns a null pointer for NULL and for zero-length values, and both read as an empty
    // string. Text columns read the same way, since the blob accessor returns their bytes.
    const void* p = sqlite3_column_blob(stmt_, c);
    int n = sqlite3_column_bytes(stmt_, c);
    return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n))
             : std::string();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

Store::Statement Store::prepare(const char* sql) { return Statement(db_, sql); }

void Store::exec(const char* sql) {
  char* message = nullptr;
  // sqlite3_exec runs each statement of sql in turn. Its message is copied and freed before the
  // throw, so nothing leaks.
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : "unknown";
    sqlite3_free(message);
    throw std::runtime_error("sqlite: " + text);
  }
}

Store::~Store() {
  if (db_) sqlite3_close(db_);
}

bool Store::open(const std::string& path, std::string* error) {
  std::lock_guard lock(mutex_);
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    // sqlite3_open_v2 can set db_ even when it fails, which is when its message is available.
    if (error) *error = db_ ? sqlite3_errmsg(db_) : "cannot open the database";
    return false;
  }
  try {
    // A statement waits up to 5000 ms for another connection's lock before failing as busy. WAL
    // lets readers run beside a writer, and foreign_keys makes SQLite enforce the REFERENCES
    // clauses.
    sqlite3_busy_timeout(db_, 5000);
    exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
    exec(SCHEMA);
    // Databases from before the kept total get the column, filled once from the files.
    bool has_used_bytes = false;
    {
      // A fresh database already has used_bytes from SCHEMA, so only an older accounts table is
      // found without it.
      auto columns = prepare("SELECT name FROM pragma_table_info('accounts')");
      while (columns.step()) has_used_bytes = has_used_bytes || columns.bytes(0) == "used_bytes";
    }
    if (!has_used_bytes) {
      // The column, its backfill and the triggers go in one immediate transaction. No file change
      // can then land between the backfill and the triggers that keep the total from then on.
      exec("BEGIN IMMEDIATE");
      exec("ALTER TABLE accounts ADD COLUMN used_bytes INTEGER NOT NULL DEFAULT 0;"
           "UPDATE accounts SET used_bytes = (SELECT COALESCE(SUM(size), 0) FROM files "
           "WHERE files.account_id = accounts.id AND files.deleted = 0);");
      exec(USED_BYTES_TRIGGERS);
      exec("COMMIT");
    }
    // IF NOT EXISTS makes this a no-op after a migration just installed the triggers.
    exec(USED_BYTES_TRIGGERS);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
  return true;
}

bool Store::transaction(const std::function<bool()>& body) {
  std::lock_guard lock(mutex_);
  // BEGIN IMMEDIATE takes the write lock at once, so no other writer runs between the body's reads
  // and writes. The body must not call transaction again, because SQLite refuses a BEGIN inside an
  // open transaction.
  exec("BEGIN IMMEDIATE");
  bool ok = false;
  try {
    ok = body();
  } catch (...) {
    exec("ROLLBACK");
    throw;
  }
  // true from the body commits and false rolls back. An exception from the body rolls back and is
  // rethrown above.
  exec(ok ? "COMMIT" : "ROLLBACK");
  return ok;
}

// Hashes each stored password that is_hash does not recognize, all in one transaction, and returns
// how many rows changed. Every account password is checked, but directory passwords only when
// non-empty, so a directory without a password stays without one.
int64_t Store::convert_plain_passwords(const std::function<bool(std::string_view)>& is_hash,
                                      const std::function<std::string(std::string_view)>& hash) {
  std::lock_guard lock(mutex_);
  int64_t changed = 0;
  transaction([&] {
    for (const char* table : {"accounts", "directories"}) {
      std::vector<std::pair<int64_t, std::string>> plain;
      {
        auto s = prepare(table == std::string_view("accounts")
                             ? "SELECT id, password FROM accounts"
                             : "SELECT id, password FROM directories WHERE length(password) > 0");
        // All rows are read and the select is finished before any update touches the table.
        while (s.step())
          if (!is_hash(s.bytes(1))) plain.emplace_back(s.integer(0), s.bytes(1));
      }
      for (const auto& [id, password] : plain) {
        auto u = prepare(table == std::string_view("accounts")
                             ? "UPDATE accounts SET password = ? WHERE id = ?"
                             : "UPDATE directories SET password = ? WHERE id = ?");
        u.blob(1, hash(password)).bind(2, id);
        u.run();
        ++changed;
      }
    }
    return true;
  });
  return changed;
}

// ---- accounts

#define CORVANE_ACCOUNT_SELECT(where) \
  ("SELECT id, name, password, email, quota_mb, upload_label, captcha_needed, created " \
   "FROM accounts WHERE " where)

// Column indexes follow CORVANE_ACCOUNT_SELECT. used_bytes is not part of Account and is read
// through used_bytes() instead.
static Account read_account(const auto& s) {
  Account a;
  a.id = s.integer(0);
  a.name = s.bytes(1);
  a.password = s.bytes(2);
  a.email = s.bytes(3);
  a.quota_mb = s.integer(4);
  a.upload_label = s.bytes(5);
  a.captcha_needed = s.integer(6) != 0;
  a.created = s.integer(7);
  return a;
}

std::optional<Account> Store::account(std::string_view name) {
  std::lock_guard lock(mutex_);
  auto s = prepare(CORVANE_ACCOUNT_SELECT("name = ?"));
  // name is a TEXT column, so it is bound as text.
  s.text(1, name);
  if (!s.step()) return std::nullopt;
  return read_account(s);
}

std::optional<Account> Store::account_by_id(int64_t id) {
  std::lock_guard lock(mutex_);
  auto s = prepare(CORVANE_ACCOUNT_SELECT("id = ?"));
  s.bind(1, id);
  if (!s.step()) return std::nullopt;
  return read_account(s);
}

int64_t Store::add_account(const Account& a) {
  std::lock_guard lock(mutex_);
  auto s = prepare(
      "INSERT INTO accounts(name, password, email, quota_mb, upload_label, captcha_needed, "
      "created) VALUES(?, ?, ?, ?, ?, ?, ?)");
  s.text(1, a.name).blob(2, a.password).blob(3, a.email).bind(4, a.quota_mb);
  s.text(5, a.upload_label).bind(6, a.captcha_needed ? 1 : 0).bind(7, a.created);
  s.run();
  // The mutex is still held, so no other insert on this connection can come between the run and
  // reading the new id.
  return sqlite3_last_insert_rowid(db_);
}

void Store::set_captcha_needed(int64_t account_id, bool needed) {
  std::lock_guard lock(mutex_);
  auto s = prepare("UPDATE accounts SET captcha_needed = ? WHERE id = ?");
  s.bind(1, needed ? 1 : 0).bind(2, account_id);
  s.run();
}

// ---- directories

#define CORVANE_DIRECTORY_SELECT(where)                                                   \
  ("SELECT id, account_id, name, password, flags, upload_code, password_generation, "    \
   "created, deleted FROM directories WHERE " where)

static Directory read_directory(const auto& s) {
  Directory d;
  d.id = s.integer(0);
  d.account_id = s.integer(1);
  d.name = s.bytes(2);
  d.password = s.bytes(3);
  d.flags = s.bytes(4);
  d.upload_code = s.bytes(5);
  d.password_generation = s.integer(6);
  d.created = s.integer(7);
  d.deleted = s.integer(8);
  return d;
}

std::vector<Directory> Store::directories(int64_t account_id) {
  std::lock_guard lock(mutex_);
  // Only live directories of the account are listed, in id order, which is creation order.
  auto s = prepare(CORVANE_DIRECTORY_SELECT("account_id = ? AND deleted = 0 ORDER BY id"));
  s.bind(1, account_id);
  std::vector<Directory> out;
  while (s.step()) out.push_back(read_directory(s));
  return out;
}

std::optional<Directory> Store::directory(int64_t account_id, int64_t id) {
  std::lock_guard lock(mutex_);
  // The account is part of the match, so an id belonging to another account finds nothing.
  auto s = prepare(CORVANE_DIRECTORY_SELECT("id = ? AND account_id = ? AND deleted = 0"));
  s.bind(1, id).bind(2, account_id);
  if (!s.step()) return std::nullopt;
  return read_directory(s);
}

std::optional<Directory> Store::directory_by_upload_code(std::string_view code) {
  std::lock_guard lock(mutex_);
  // The lookup spans all accounts; the schema keeps upload codes unique, so at most one directory
  // matches.
  auto s = prepare(CORVANE_DIRECTORY_SELECT("upload_code = ? AND deleted = 0"));
  s.text(1, code);
  if (!s.step()) return std::nullopt;
  return read_directory(s);
}

std::optional<Directory> Store::directory_named(int64_t account_id, std::string_view name) {
  std::lock_guard lock(mutex_);
  auto s = prepare(CORVANE_DIRECTORY_SELECT("account_id = ? AND name = ? AND deleted = 0"));
  // name is stored as a blob and bound as one. SQLite never counts a text value equal to a blob,
  // so a text bind here would match nothing.
  s.bind(1, account_id).blob(2, name);
  if (!s.step()) return std::nullopt;
  return read_directory(s);
}

int64_t Store::add_directory(const Directory& d) {
  std::lock_guard lock(mutex_);
  auto s = prepare(
      "INSERT INTO directories(account_id, name, password, flags, upload_code, "
      "password_generation, created) VALUES(?, ?, ?, ?, ?, 0, ?)");
  // A new directory starts at password generation 0, whatever d holds.
  s.bind(1, d.account_id).blob(2, d.name).blob(3, d.password).text(4, d.flags);
  s.text(5, d.upload_code).bind(6, d.created);
  s.run();
  return sqlite3_last_insert_rowid(db_);
}

void Store::update_directory(const Directory& d) {
  std::lock_guard lock(mutex_);
  // Only name, password, flags and generation are written; upload_code, created and deleted keep
  // their stored values. There is no account filter, so d should have been loaded for the account
  // first, as edit_directory does.
  auto s = prepare(
      "UPDATE directories SET name = ?, password = ?, flags = ?, password_generation = ? "
      "WHERE id = ?");
  s.blob(1, d.name).blob(2, d.password).text(3, d.flags).bind(4, d.password_generation);
  s.bind(5, d.id);
  s.run();
}

void Store::delete_directory(int64_t id, int64_t now) {
  std::lock_guard lock(mutex_);
  // The files go first, and both statements use the same now, so a restore from that time on
  // brings back the directory with its files. The used_bytes trigger subtracts each file.
  auto f = prepare("UPDATE files SET deleted = ? WHERE directory_id = ? AND deleted = 0");
  f.bind(1, now).bind(2, id);
  f.run();
  auto d = prepare("UPDATE directories SET deleted = ? WHERE id = ?");
  d.bind(1, now).bind(2, id);
  d.run();
}

// ---- files

#define CORVANE_FILE_SELECT(where)                                                         \
  ("SELECT id, account_id, directory_id, subdirectory, name, size, uploaded, blob, "      \
   "access_key, deleted FROM files WHERE " where)

static File read_file(const auto& s) {
  File f;
  f.id = s.integer(0);
  f.account_id = s.integer(1);
  f.directory_id = s.integer(2);
  f.subdirectory = s.bytes(3);
  f.name = s.bytes(4);
  f.size = s.integer(5);
  f.uploaded = s.integer(6);
  f.blob = s.bytes(7);
  f.access_key = s.bytes(8);
  f.deleted = s.integer(9);
  return f;
}

std::vector<File> Store::files(int64_t directory_id) {
  std::lock_guard lock(mutex_);
  // Live files of one directory in id order, sub-directory files included. The caller tells them
  // apart by their subdirectory field.
  auto s = prepare(CORVANE_FILE_SELECT("directory_id = ? AND deleted = 0 ORDER BY id"));
  s.bind(1, directory_id);
  std::vector<File> out;
  while (s.step()) out.push_back(read_file(s));
  return out;
}

std::unordered_map<int64_t, int64_t> Store::file_counts(int64_t account_id) {
  std::lock_guard lock(mutex_);
  // Counted per directory on the files index, never reading a file row.
  auto s = prepare(
      "SELECT d.id, (SELECT COUNT(*) FROM files f WHERE f.directory_id = d.id AND f.deleted = 0) "
      "FROM directories d WHERE d.account_id = ? AND d.deleted = 0");
  s.bind(1, account_id);
  std::unordered_map<int64_t, int64_t> out;
  while (s.step()) out[s.integer(0)] = s.integer(1);
  return out;
}

std::optional<File> Store::file(int64_t account_id, int64_t id) {
  std::lock_guard lock(mutex_);
  auto s = prepare(CORVANE_FILE_SELECT("id = ? AND account_id = ? AND deleted = 0"));
  s.bind(1, id).bind(2, account_id);
  if (!s.step()) return std::nullopt;
  return read_file(s);
}

int64_t Store::add_file(const File& f) {
  std::lock_guard lock(mutex_);
  auto s = prepare(
      "INSERT INTO files(account_id, directory_id, subdirectory, name, size, uploaded, blob, "
      "access_key) VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
  // deleted takes its default 0, so the insert trigger adds the size to the account's used_bytes.
  s.bind(1, f.account_id).bind(2, f.directory_id).blob(3, f.subdirectory).blob(4, f.name);
  s.bind(5, f.size).bind(6, f.uploaded).text(7, f.blob).text(8, f.access_key);
  s.run();
  return sqlite3_last_insert_rowid(db_);
}

void Store::update_file(const File& f) {
  std::lock_guard lock(mutex_);
  // Only place and name change. size, deleted and account_id stay as they are, so the used_bytes
  // trigger does not fire.
  auto s = prepare("UPDATE files SET directory_id = ?, subdirectory = ?, name = ? WHERE id = ?");
  s.bind(1, f.directory_id).blob(2, f.subdirectory).blob(3, f.name).bind(4, f.id);
  s.run();
}

void Store::delete_file(int64_t id, int64_t now) {
  std::lock_guard lock(mutex_);
  // The deleted = 0 condition keeps the first deletion time when a file is deleted twice.
  auto s = prepare("UPDATE files SET deleted = ? WHERE id = ? AND deleted = 0");
  s.bind(1, now).bind(2, id);
  s.run();
}

int64_t Store::delete_subdirectory(int64_t directory_id, std::string_view name, int64_t now) {
  std::lock_guard lock(mutex_);
  auto s = prepare(
      "UPDATE files SET deleted = ? WHERE directory_id = ? AND subdirectory = ? AND "
      "deleted = 0");
  s.bind(1, now).bind(2, directory_id).blob(3, name);
  s.run();
  // sqlite3_changes counts only rows this UPDATE changed, not the accounts rows the trigger
  // touched, so the count is files.
  return sqlite3_changes(db_);
}

int64_t Store::move_subdirectory(int64_t directory_id, std::string_view name, int64_t target_id,
                                 std::string_view new_name) {
  std::lock_guard lock(mutex_);
  auto s = prepare(
      "UPDATE files SET directory_id = ?, subdirectory = ? WHERE directory_id = ? AND "
      "subdirectory = ? AND deleted = 0");
  // target_id is not checked against the account here; edit_item checks it before calling.
  s.bind(1, target_id).blob(2, new_name).bind(3, directory_id).blob(4, name);
  s.run();
  return sqlite3_changes(db_);
}

int64_t Store::used_bytes(int64_t account_id) {
  std::lock_guard lock(mutex_);
  auto s = prepare("SELECT used_bytes FROM accounts WHERE id = ?");
  s.bind(1, account_id);
  // A missing account reads as 0 bytes used.
  return s.step() ? s.integer(0) : 0;
}

std::vector<File> Store::deleted_files(int64_t account_id, int64_t since) {
  std::lock_guard lock(mutex_);
  // deleted > 0 keeps live rows out even when since is 0. The newest deletions come first.
  auto s = prepare(
      CORVANE_FILE_SELECT("account_id = ? AND deleted >= ? AND deleted > 0 "
                          "ORDER BY deleted DESC, id"));
  s.bind(1, account_id).bind(2, since);
  std::vector<File> out;
  while (s.step()) out.push_back(read_file(s));
  return out;
}

std::vector<File> Store::restore_deleted(int64_t account_id, int64_t since) {
  std::lock_guard lock(mutex_);
  // The list is read before the stamps are cleared, so it holds exactly the files this call brings
  // back.
  std::vector<File> restored = deleted_files(account_id, since);
  // Only directories that held restored files are undeleted; a directory deleted while empty stays
  // deleted. The restored files add their sizes back through the trigger.
  auto d = prepare(
      "UPDATE directories SET deleted = 0 WHERE id IN (SELECT directory_id FROM files WHERE "
      "account_id = ? AND deleted >= ? AND deleted > 0)");
  d.bind(1, account_id).bind(2, since);
  d.run();
  auto f = prepare("UPDATE files SET deleted = 0 WHERE account_id = ? AND deleted >= ? AND deleted > 0");
  f.bind(1, account_id).bind(2, since);
  f.run();
  return restored;
}

std::vector<std::string> Store::purge_deleted(int64_t before) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> blobs;
  // Blob names are collected before the rows go, so the caller can still remove the stored
  // content.
  auto s = prepare("SELECT blob FROM files WHERE deleted > 0 AND deleted < ?");
  s.bind(1, before);
  while (s.step()) blobs.push_back(s.bytes(0));
  auto f = prepare("DELETE FROM files WHERE deleted > 0 AND deleted < ?");
  f.bind(1, before);
  f.run();
  // A directory goes once nothing it held can come back.
  auto d = prepare(
      "DELETE FROM directories WHERE deleted > 0 AND deleted < ? AND id NOT IN "
      "(SELECT directory_id FROM files)");
  d.bind(1, before);
  d.run();
  return blobs;
}

std::vector<std::string> Store::all_blobs() {
  std::lock_guard lock(mutex_);
  // Every file row is included, deleted ones too, since their content stays until a purge.
  auto s = prepare("SELECT blob FROM files");
  std::vector<std::string> out;
  while (s.step()) out.push_back(s.bytes(0));
  return out;
}

// ---- download records

void Store::add_download(int64_t account_id, const DownloadRecord& r) {
  std::lock_guard lock(mutex_);
  auto s = prepare(
      "INSERT INTO downloads(account_id, time, ip, file_name, amount, millis) "
      "VALUES(?, ?, ?, ?, ?, ?)");
  // The account is its own column, apart from the record's fields, and is what download_count and
  // downloads filter on.
  s.bind(1, account_id).bind(2, r.time).text(3, r.ip).blob(4, r.file_name);
  s.bind(5, r.amount).bind(6, r.millis);
  s.run();
}

int64_t Store::download_count(int64_t account_id) {
  std::lock_guard lock(mutex_);
  auto s = prepare("SELECT COUNT(*) FROM downloads WHERE account_id = ?");
  s.bind(1, account_id);
  return s.step() ? s.integer(0) : 0;
}

std::vector<DownloadRecord> Store::downloads(int64_t account_id, int64_t offset, int64_t limit) {
  std::lock_guard lock(mutex_);
  // Newest first by id. offset counts the rows skipped, so page 2 at 20 per page is offset 20.
  auto s = prepare(
      "SELECT time, ip, file_name, amount, millis FROM downloads WHERE account_id = ? "
      "ORDER BY id DESC LIMIT ? OFFSET ?");
  s.bind(1, account_id).bind(2, limit).bind(3, offset);
  std::vector<DownloadRecord> out;
  while (s.step())
    out.push_back({s.integer(0), s.bytes(1), s.bytes(2), s.integer(3), s.integer(4)});
  return out;
}

// ---- change log

int64_t Store::add_change(int64_t account_id, std::string_view code, int64_t directory_id,
                          int64_t now) {
  std::lock_guard lock(mutex_);
  auto s = prepare("INSERT INTO changes(account_id, code, directory_id, time) VALUES(?, ?, ?, ?)");
  s.bind(1, account_id).text(2, code).bind(3, directory_id).bind(4, now);
  s.run();
  // Returns the new serial. Serials rise across all accounts, so an account's own serials have
  // gaps.
  return sqlite3_last_insert_rowid(db_);
}

int64_t Store::last_change_serial(int64_t account_id) {
  std::lock_guard lock(mutex_);
  // An account with no changes reads as serial 0.
  auto s = prepare("SELECT COALESCE(MAX(serial), 0) FROM changes WHERE account_id = ?");
  s.bind(1, account_id);
  return s.step() ? s.integer(0) : 0;
}

std::optional<Change> Store::change_after(int64_t account_id, int64_t serial) {
  std::lock_guard lock(mutex_);
  auto s = prepare(
      "SELECT serial, code, directory_id FROM changes WHERE account_id = ? AND serial > ? "
      "ORDER BY serial DESC LIMIT 1");
  s.bind(1, account_id).bind(2, serial);
  if (!s.step()) return std::nullopt;
  return Change{s.integer(0), s.bytes(1), s.integer(2)};
}

// ---- sessions

#define CORVANE_SESSION_SELECT(where)                                                     \
  ("SELECT id, kind, account_id, owner, opened, captcha, view_state, event_validation, ip, " \
   "created, last_seen, change_seen FROM sessions WHERE " where)

static Session read_session(const auto& s) {
  Session r;
  r.id = s.bytes(0);
  r.kind = s.bytes(1);
  r.account_id = s.integer(2);
  r.owner = s.integer(3) != 0;
  r.opened = s.bytes(4);
  r.captcha = s.bytes(5);
  r.view_state = s.bytes(6);
  r.event_validation = s.bytes(7);
  r.ip = s.bytes(8);
  r.created = s.integer(9);
  r.last_seen = s.integer(10);
  r.change_seen = s.integer(11);
  // stored marks a session read from the database; status_page looks up changes only for such
  // sessions.
  r.stored = true;
  return r;
}

std::optional<Session> Store::session(std::string_view id) {
  std::lock_guard lock(mutex_);
  auto s = prepare(CORVANE_SESSION_SELECT("id = ?"));
  s.text(1, id);
  if (!s.step()) return std::nullopt;
  return read_session(s);
}

void Store::save_session(const Session& r) {
  std::lock_guard lock(mutex_);
  // INSERT OR REPLACE writes the whole row, adding a new session or overwriting every field of an
  // existing one.
  auto s = prepare(
      "INSERT OR REPLACE INTO sessions(id, kind, account_id, owner, opened, captcha, "
      "view_state, event_validation, ip, created, last_seen, change_seen) "
      "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  s.text(1, r.id).text(2, r.kind).bind(3, r.account_id).bind(4, r.owner ? 1 : 0);
  s.text(5, r.opened).text(6, r.captcha).text(7, r.view_state).text(8, r.event_validation);
  s.text(9, r.ip).bind(10, r.created).bind(11, r.last_seen).bind(12, r.change_seen);
  s.run();
}

bool Store::update_session(std::string_view id, const std::function<void(Session&)>& change) {
  std::lock_guard lock(mutex_);
  // The read, the change and the write happen under one lock, so no other store call can
  // interleave. Without a row, change is never called and the result is false.
  std::optional<Session> s = session(id);
  if (!s) return false;
  change(*s);
  save_session(*s);
  return true;
}

bool Store::rename_session(std::string_view id, std::string_view new_id) {
  std::lock_guard lock(mutex_);
  std::optional<Session> s = session(id);
  if (!s) return false;
  // The old row is deleted and the session written again under new_id, keeping every other field.
  auto drop = prepare("DELETE FROM sessions WHERE id = ?");
  drop.text(1, id);
  drop.run();
  s->id = std::string(new_id);
  save_session(*s);
  return true;
}

std::vector<Session> Store::sessions_seen(int64_t account_id, int64_t since) {
  std::lock_guard lock(mutex_);
  // Only sessions of kind "space" count. They are ordered by creation, with id breaking ties.
  auto s = prepare(CORVANE_SESSION_SELECT(
      "kind = 'space' AND account_id = ? AND last_seen >= ? ORDER BY created, id"));
  s.bind(1, account_id).bind(2, since);
  std::vector<Session> out;
  while (s.step()) out.push_back(read_session(s));
  return out;
}

int64_t Store::sessions_seen_count(int64_t account_id, int64_t since) {
  std::lock_guard lock(mutex_);
  auto s = prepare(
      "SELECT COUNT(*) FROM sessions WHERE kind = 'space' AND account_id = ? AND last_seen >= ?");
  s.bind(1, account_id).bind(2, since);
  return s.step() ? s.integer(0) : 0;
}

void Store::purge_sessions(int64_t before) {
  std::lock_guard lock(mutex_);
  // Sessions of every kind are removed here, not only space sessions.
  auto s = prepare("DELETE FROM sessions WHERE last_seen < ?");
  s.bind(1, before);
  s.run();
}

// ---- short links

std::optional<std::string> Store::short_code_for(std::string_view url) {
  std::lock_guard lock(mutex_);
  auto s = prepare("SELECT code FROM short_links WHERE url = ?");
  // url is a blob column, so it is bound as a blob to compare equal.
  s.blob(1, url);
  if (!s.step()) return std::nullopt;
  return s.bytes(0);
}

std::optional<std::string> Store::short_link(std::string_view code) {
  std::lock_guard lock(mutex_);
  auto s = prepare("SELECT url FROM short_links WHERE code = ?");
  s.text(1, code);
  if (!s.step()) return std::nullopt;
  return s.bytes(0);
}

bool Store::add_short_link(std::string_view code, std::string_view url, int64_t now) {
  std::lock_guard lock(mutex_);
  // true only when a row was inserted. A code or url already present is ignored because both are
  // unique, and the result is false.
  auto s = prepare("INSERT OR IGNORE INTO short_links(code, url, created) VALUES(?, ?, ?)");
  s.text(1, code).blob(2, url).bind(3, now);
  s.run();
  return sqlite3_changes(db_) == 1;
}

}  // namespace corvane::local
