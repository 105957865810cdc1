// Passwords at rest: the database holds hashes only, for the owner's password and for
// the access passwords of protected directories; a database from before, with its
// passwords in the clear, is converted when the service starts, and its logins and
// directory passwords keep working.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "tests/localservice/service_fixture.h"

namespace corvane::test {
namespace {

class PasswordStoreTest : public LocalServiceTest {
 protected:
  // Every stored password: "<table> <id>: <value>", empty directory passwords left out.
  std::vector<std::string> stored_passwords() {
    std::vector<std::string> out;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2((data.str() + "/corvane.db").c_str(), &db, SQLITE_OPEN_READONLY,
                              nullptr),
              SQLITE_OK);
    for (const char* sql : {"SELECT 'account', id, password FROM accounts",
                            "SELECT 'directory', id, password FROM directories WHERE length(password) > 0"}) {
      sqlite3_stmt* s = nullptr;
      EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), SQLITE_OK);
      while (sqlite3_step(s) == SQLITE_ROW) {
        const void* p = sqlite3_column_blob(s, 2);
        out.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))) + " " +
                      std::to_string(sqlite3_column_int64(s, 1)) + ": " +
                      std::string(static_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(s, 2))));
      }
      sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out;
  }
  void run_sql(const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((data.str() + "/corvane.db").c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
  }
  static void expect_hashes_only(const std::vector<std::string>& stored,
                                 const std::vector<std::string>& plain) {
    for (const std::string& row : stored) {
      SCOPED_TRACE(row);
      const std::string value = row.substr(row.find(": ") + 2);
      EXPECT_TRUE(value.starts_with("$argon2id$"));
      for (const std::string& p : plain) EXPECT_EQ(value.find(p), std::string::npos);
    }
  }
  // Whether a visitor gets the protected directory's listing with the password.
  bool visitor_opens(const std::string& directory_name, const std::string& password) {
    clear_cookie_store();
    SessionState state;
    ReadingPrompter prompter;
    prompter.access_passwords.push_back(password);
    ServiceClient visitor(state, prompter);
    visitor.login("demo", std::nullopt, std::nullopt, 1);
    const std::string number = directory_number(visitor, gbk(directory_name));
    TextList ids, addresses, times, names, sizes, subdirectory_files;
    std::string upload_code;
    return visitor.list_files(number, ids, addresses, times, names, sizes, subdirectory_files,
                              upload_code) >= 0;
  }
  bool owner_logs_in(const std::string& password) {
    clear_cookie_store();
    SessionState state;
    ReadingPrompter prompter;
    ServiceClient c(state, prompter);
    return c.login("demo", password) == gbk("登录成功");
  }
};

TEST_F(PasswordStoreTest, NewPasswordsAreStoredAsHashes) {
  {
    SessionState state;
    ReadingPrompter prompter;
    auto client = owner(state, prompter);
    ASSERT_TRUE(client->create_directory("locked", "s3cret-word"));
  }
  const std::vector<std::string> stored = stored_passwords();
  ASSERT_EQ(stored.size(), 3u);  // the demo account, its protected directory, the new one
  expect_hashes_only(stored, {"demo", "1234", "s3cret-word"});
  EXPECT_TRUE(visitor_opens("locked", "s3cret-word"));
  EXPECT_FALSE(visitor_opens("locked", "s3cret-wore"));
}

TEST_F(PasswordStoreTest, PlainPasswordsOfAnOlderDatabaseAreConvertedOnce) {
  service->stop();
  // As an older service kept them.
  run_sql("UPDATE accounts SET password = CAST('demo' AS BLOB) WHERE name = 'demo';"
          "UPDATE directories SET password = CAST('1234' AS BLOB) WHERE length(password) > 0;");
  ASSERT_EQ(stored_passwords(), (std::vector<std::string>{"account 1: demo", "directory 5: 1234"}));
  start();
  const std::vector<std::string> converted = stored_passwords();
  ASSERT_EQ(converted.size(), 2u);
  expect_hashes_only(converted, {"demo", "1234"});
  EXPECT_TRUE(owner_logs_in("demo"));
  EXPECT_FALSE(owner_logs_in("demp"));
  EXPECT_TRUE(visitor_opens("私密", "1234"));
  EXPECT_FALSE(visitor_opens("私密", "1235"));
  // A second start finds nothing to convert: the hashes stay as they are.
  restart();
  EXPECT_EQ(stored_passwords(), converted);
  EXPECT_TRUE(owner_logs_in("demo"));
}

}  // namespace
}  // namespace corvane::test
