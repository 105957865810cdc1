// The store's kept figures: the space used by each account, kept as files come, go,
// move and come back (and filled in for databases from before it was kept), the file
// count of every root directory, and the sessions seen lately.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

#include "localservice/store.h"
#include "tests/support/temp_dir.h"

namespace corvane::local {
namespace {

// Fixture that keeps one Store on corvane.db in a temporary directory; each test opens it in
// SetUp, and tests may call open() again to get a new Store on the same file.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override { open(); }
  // Replaces the current Store, so the old one is released before the new one opens the same path;
  // the ASSERT only leaves this helper, so callers carry on after a failed open.
  void open() {
    store = std::make_unique<Store>();
    std::string error;
    ASSERT_TRUE(store->open(path(), &error)) << error;
  }
  std::string path() const { return (data.path() / "corvane.db").string(); }

  int64_t add_account(const std::string& name) {
    Account a;
    a.name = name;
    a.quota_mb = 1000;
    a.upload_label = name;
    return store->add_account(a);
  }
  int64_t add_directory(int64_t account, const std::string& name) {
    Directory d;
    d.account_id = account;
    d.name = name;
    d.upload_code = "code-" + name;
    return store->add_directory(d);
  }
  // Each call gets a new name (f1, f2, …) from files_added, so no two files in a test share a
  // name; the blob takes the same name.
  int64_t add_file(int64_t account, int64_t directory, const std::string& sub, int64_t size) {
    File f;
    f.account_id = account;
    f.directory_id = directory;
    f.subdirectory = sub;
    f.name = "f" + std::to_string(++files_added);
    f.size = size;
    f.blob = f.name;
    f.access_key = "k";
    return store->add_file(f);
  }
  // The same figure summed from the rows, as the pages used to get it.
  int64_t summed(int64_t account) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT COALESCE(SUM(size), 0) FROM files WHERE account_id = ? AND deleted = 0",
                       -1, &s, nullptr);
    sqlite3_bind_int64(s, 1, account);
    const int64_t sum = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return sum;
  }

  test::TempDir data;
  std::unique_ptr<Store> store;
  int files_added = 0;
};

// The steps are cumulative: 100+20+3000+40000 = 43120 for a; deleting the 20 gives 43100; moving
// "sub" (3000) keeps the total; deleting it at 2000 gives 40100; deleting media (40000) at 3000
// leaves 100; restoring from 2000 brings back both later deletions but not the file deleted at
// 1000.
TEST_F(StoreTest, UsedSpaceFollowsEveryChange) {
  const int64_t a = add_account("a"), b = add_account("b");
  const int64_t docs = add_directory(a, "docs"), media = add_directory(a, "media");
  const int64_t other = add_directory(b, "other");
  int64_t doomed = 0;
  struct Step {
    const char* name;
    std::function<void()> change;
    int64_t used_a, used_b;
  };
  const Step steps[] = {
      {"nothing yet", [] {}, 0, 0},
      {"files added", [&] {
         add_file(a, docs, "", 100);
         doomed = add_file(a, docs, "", 20);
         add_file(a, docs, "sub", 3000);
         add_file(a, media, "", 40000);
         add_file(b, other, "", 7);
       }, 43120, 7},
      {"a file deleted", [&] { store->delete_file(doomed, 1000); }, 43100, 7},
      {"deleting it again changes nothing", [&] { store->delete_file(doomed, 1001); }, 43100, 7},
      {"a sub-directory moved", [&] { store->move_subdirectory(docs, "sub", media, "moved"); }, 43100, 7},
      {"a sub-directory deleted", [&] { store->delete_subdirectory(media, "moved", 2000); }, 40100, 7},
      {"a directory deleted", [&] { store->delete_directory(media, 3000); }, 100, 7},
      {"deletions since 2000 restored", [&] { store->restore_deleted(a, 2000); }, 43100, 7},
      {"deletions purged", [&] {
         store->delete_directory(media, 4000);
         store->purge_deleted(5000);
       }, 100, 7},
      {"an empty file", [&] { add_file(a, docs, "", 0); }, 100, 7},
  };
  // Each step checks the kept figure against both expected values and against the sum recomputed
  // from the rows, so a figure that only drifts from the rows is caught too.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    EXPECT_EQ(store->used_bytes(a), step.used_a);
    EXPECT_EQ(store->used_bytes(b), step.used_b);
    EXPECT_EQ(store->used_bytes(a), summed(a));
  }
  // Kept in the database, not in memory.
  open();
  EXPECT_EQ(store->used_bytes(a), 100);
}

// Live rows add to 1000+234 = 1234, and the deleted 5-byte file must not count; the 66 added after
// reopening shows the figure is kept up again (1300).
TEST_F(StoreTest, DatabasesFromBeforeTheKeptTotalGetIt) {
  const int64_t a = add_account("a");
  const int64_t docs = add_directory(a, "docs");
  add_file(a, docs, "", 1000);
  store->delete_file(add_file(a, docs, "", 5), 10);
  add_file(a, docs, "sub", 234);
  // Closes the store so the schema can be changed through a separate connection.
  store.reset();
  {
    // The database as an older service left it: no column, no triggers.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "DROP TRIGGER files_used_insert; DROP TRIGGER files_used_delete; "
                           "DROP TRIGGER files_used_update; ALTER TABLE accounts DROP COLUMN used_bytes;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  open();
  EXPECT_EQ(store->used_bytes(a), 1234);
  add_file(a, docs, "", 66);
  EXPECT_EQ(store->used_bytes(a), 1300);
}

// docs counts 2, because its root file and its "sub" file both count and the deleted one does not;
// the deleted directory "gone" and b's directory must be missing from the map, while "empty"
// appears with 0.
TEST_F(StoreTest, FileCountsOfRootDirectories) {
  const int64_t a = add_account("a"), b = add_account("b");
  const int64_t docs = add_directory(a, "docs"), empty = add_directory(a, "empty");
  const int64_t gone = add_directory(a, "gone"), other = add_directory(b, "other");
  add_file(a, docs, "", 1);
  add_file(a, docs, "sub", 1);
  store->delete_file(add_file(a, docs, "", 1), 10);
  add_file(a, gone, "", 1);
  store->delete_directory(gone, 20);
  add_file(b, other, "", 1);
  const std::unordered_map<int64_t, int64_t> counts = store->file_counts(a);
  EXPECT_EQ(counts, (std::unordered_map<int64_t, int64_t>{{docs, 2}, {empty, 0}}));
}

// For a at 500 only "late" (900) and "early" (800) qualify: "stale" was last seen at 100, "other"
// is b's and "main" is of kind main; with no time limit "stale" joins them, giving 3.
TEST_F(StoreTest, SessionsSeenInOneQuery) {
  const int64_t a = add_account("a"), b = add_account("b");
  struct Row {
    const char* id;
    const char* kind;
    int64_t account, created, last_seen;
  };
  const Row rows[] = {
      {"late", "space", a, 300, 900},  {"early", "space", a, 100, 800},
      {"stale", "space", a, 50, 100},  {"other", "space", b, 10, 900},
      {"main", "main", a, 10, 900},
  };
  for (const Row& r : rows) {
    Session s;
    s.id = r.id;
    s.kind = r.kind;
    s.account_id = r.account;
    s.ip = std::string("10.0.0.") + r.id;
    s.created = r.created;
    s.last_seen = r.last_seen;
    s.change_seen = r.created + 1;
    store->save_session(s);
  }
  const std::vector<Session> seen = store->sessions_seen(a, 500);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].id, "early");
  EXPECT_EQ(seen[1].id, "late");
  EXPECT_EQ(seen[1].ip, "10.0.0.late");
  // created 300 + 1, so the whole row is read back and not just the id.
  EXPECT_EQ(seen[1].change_seen, 301);
  EXPECT_EQ(store->sessions_seen_count(a, 500), 2);
  EXPECT_EQ(store->sessions_seen_count(a, 0), 3);
}

}  // namespace
}  // namespace corvane::local
