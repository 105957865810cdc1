// Typed browsing against the local service and against servers that fail on purpose:
// every listing says what happened, and a service that cannot be reached never looks
// like an empty space.
#include "core/browsing.h"

#include <gtest/gtest.h>

#include "localservice/texts.h"
#include "service/listing.h"
#include "tests/localservice/service_fixture.h"
#include "tests/support/gbk.h"
#include "tests/support/raw_server.h"

namespace corvane::test {
namespace {

using core::EntryKind;
using core::ListingOutcome;

TEST(BrowsingDecoding, SizeTextsBecomeBytes) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<std::int64_t> bytes;
  } cases[] = {
      {"whole kilobytes", "12KB", 12 * 1024},
      {"two decimals rounded to a byte", "13671.88KB", 14000005},
      {"zero", "0KB", 0},
      {"a half", "0.5KB", 512},
      {"no number", "KB", std::nullopt},
      {"no unit", "12", std::nullopt},
      {"a sub-directory marker", "-", std::nullopt},
      {"two dots", "1.2.3KB", std::nullopt},
      {"a sign", "-1KB", std::nullopt},
      {"a blank inside", "1 2KB", std::nullopt},
      {"absurdly long", "99999999999999999999999KB", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(core::size_in_bytes(c.text), c.bytes);
  }
}

// The part before _ is the number, and anything but 0 after it marks protection. 7_3 is protected,
// a key with no _ has an empty number and no protection, and _1 has an empty number but is
// protected.
TEST(BrowsingDecoding, DirectoryKeysGiveNumberAndProtection) {
  struct Case {
    const char* key;
    const char* number;
    bool protected_directory;
  } cases[] = {
      {"12_0", "12", false}, {"12_1", "12", true}, {"7_3", "7", true}, {"12", "", false}, {"_1", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const core::Entry e = core::directory_entry(c.key, "x");
    EXPECT_EQ(e.kind, EntryKind::directory);
    EXPECT_EQ(e.id, c.number);
    EXPECT_EQ(e.protected_directory, c.protected_directory);
    // raw_id always keeps the whole key as given.
    EXPECT_EQ(e.raw_id, c.key);
  }
}

// Each record is fields joined by | and ended by =|=. The last _ part of the first field is the
// id, followed by address, time, name and size. The name a|b.txt comes back whole, so fields are
// not split at every bar.
TEST(BrowsingDecoding, SubdirectoryRecordsKeepNamesWithBars) {
  // 億 (83 7C) ends in the byte of "|": the name still comes back whole.
  const std::string yi = gbk("億");
  const std::string records = "u_5_31|http://a/1|2024-01-02 03:04|a|b.txt|1.5KB=|=" "u_5_32|http://a/2|t2|" +
                              yi + ".doc|2KB=|=";
  const std::vector<core::Entry> files = core::subdirectory_entries(records);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "a|b.txt");
  EXPECT_EQ(files[0].id, "31");
  EXPECT_EQ(files[0].raw_id, "u_5_31");
  EXPECT_EQ(files[0].address, "http://a/1");
  EXPECT_EQ(files[0].time, "2024-01-02 03:04");
  EXPECT_EQ(files[0].size, 1536);
  // raw_size keeps the text without the terminator, and size is its byte value, 1.5 × 1024 = 1536.
  EXPECT_EQ(files[0].raw_size, "1.5KB");
  EXPECT_EQ(files[1].kind, EntryKind::file);
  EXPECT_EQ(files[1].size, 2048);
  EXPECT_TRUE(core::subdirectory_entries("").empty());
  // Empty input gives no entries, and a record with too few fields is dropped rather than half
  // filled.
  EXPECT_TRUE(core::subdirectory_entries("too|few=|=").empty());
}

class BrowsingTest : public LocalServiceTest {};

TEST_F(BrowsingTest, OwnerSeesTypedDirectoriesAndFiles) {
  SessionState state;
  ReadingPrompter prompter;
  auto client = owner(state, prompter);

  // Each listing carries an outcome, and core::describe turns it into text for the failure
  // message.
  const core::Listing root = core::list_directories(*client);
  ASSERT_EQ(root.outcome, ListingOutcome::listed) << core::describe(root);
  const core::Entry* documents = nullptr;
  const core::Entry* secret = nullptr;
  for (const core::Entry& e : root.entries) {
    EXPECT_EQ(e.kind, EntryKind::directory);
    if (e.name == local::texts::DEMO_DOCUMENTS) documents = &e;
    if (e.name == local::texts::DEMO_PRIVATE) secret = &e;
  }
  ASSERT_TRUE(documents && secret);
  EXPECT_FALSE(documents->protected_directory);
  EXPECT_TRUE(secret->protected_directory);

  const core::Listing files = core::list_directory(*client, documents->id);
  ASSERT_EQ(files.outcome, ListingOutcome::listed) << core::describe(files);
  EXPECT_EQ(files.directory, documents->id);
  EXPECT_FALSE(files.upload_code.empty());
  ASSERT_FALSE(files.entries.empty());
  // Sub-directories first, then files.
  EXPECT_EQ(files.entries.front().kind, EntryKind::subdirectory);
  const core::Entry* sub = files.subdirectory(local::texts::DEMO_SUB_2023);
  ASSERT_TRUE(sub);
  ASSERT_NE(sub->files.size(), 0u);
  bool notes = false;
  for (const core::Entry& f : sub->files) notes |= f.name == local::texts::DEMO_NOTES;
  EXPECT_TRUE(notes);
  const core::Entry* readme = files.file(local::texts::DEMO_README);
  ASSERT_TRUE(readme);
  EXPECT_FALSE(readme->address.empty());
  EXPECT_FALSE(readme->id.empty());
  // This service states sizes in whole kilobytes, rounded up.
  const std::int64_t real = static_cast<std::int64_t>(std::string(local::texts::DEMO_README_TEXT).size());
  // Rounded up to whole kilobytes, so the size is at least the text's length and less than 1024
  // bytes above it.
  EXPECT_GE(readme->size, real);
  EXPECT_LT(readme->size, real + 1024);
  EXPECT_TRUE(readme->raw_size.ends_with("KB"));
}

TEST_F(BrowsingTest, AccessPasswordOutcomes) {
  SessionState state;
  ReadingPrompter prompter;
  ServiceClient client(state, prompter);
  // Logs in as demo without a password; the answer is the GBK text compared here.
  ASSERT_EQ(client.login("demo", std::nullopt, std::nullopt, 1), gbk("游客身份"));
  const core::Listing root = core::list_directories(client);
  ASSERT_EQ(root.outcome, ListingOutcome::listed);
  std::string secret;
  for (const core::Entry& e : root.entries)
    if (e.name == local::texts::DEMO_PRIVATE) secret = e.id;
  ASSERT_FALSE(secret.empty());

  // access_passwords holds the answer typed when the directory asks for its password: empty
  // cancels, 9999 is wrong and 1234 opens it.
  struct Case {
    const char* name;
    const char* answer;
    ListingOutcome outcome;
  } cases[] = {
      {"question left without a password", "", ListingOutcome::cancelled},
      {"a wrong password", "9999", ListingOutcome::wrong_password},
      {"the right password", "1234", ListingOutcome::listed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prompter.access_passwords = {c.answer};
    const core::Listing l = core::list_directory(client, secret);
    EXPECT_EQ(l.outcome, c.outcome) << core::describe(l);
    // Every outcome but listed leaves the entries empty.
    if (c.outcome != ListingOutcome::listed) {
      EXPECT_TRUE(l.entries.empty());
    }
  }
}

TEST_F(BrowsingTest, EmptyProtectedDirectoryOpenedWithItsPasswordIsEmptyNotRefused) {
  {
    SessionState owner_state;
    ReadingPrompter owner_prompter;
    auto o = owner(owner_state, owner_prompter);
    // Created by the owner with access password k; it has no files.
    ASSERT_TRUE(o->create_directory(gbk("锁"), "k"));
  }
  clear_cookie_store();  // the owner's session cookie would open it without a password
  SessionState state;
  ReadingPrompter prompter;
  ServiceClient client(state, prompter);
  ASSERT_EQ(client.login("demo", std::nullopt, std::nullopt, 1), gbk("游客身份"));
  std::string locked;
  for (const core::Entry& e : core::list_directories(client).entries)
    if (e.name == gbk("锁")) locked = e.id;
  ASSERT_FALSE(locked.empty());
  prompter.access_passwords = {"k"};
  const core::Listing l = core::list_directory(client, locked);
  // The right password on an empty directory gives empty, not wrong_password or refused, and the
  // password is asked for only once.
  EXPECT_EQ(l.outcome, ListingOutcome::empty) << core::describe(l);
  EXPECT_EQ(prompter.access_requests(), 1);
}

TEST_F(BrowsingTest, ServiceDownIsNotAnEmptySpace) {
  SessionState state;
  ReadingPrompter prompter;
  auto client = owner(state, prompter);
  const core::Listing before = core::list_directories(*client);
  ASSERT_EQ(before.outcome, ListingOutcome::listed);
  const std::string directory = before.entries.front().id;
  // The service stops after a good listing, so the same client now meets a closed port.
  service->stop();

  const core::Listing root = core::list_directories(*client);
  EXPECT_EQ(root.outcome, ListingOutcome::not_reached);
  // The outcome is not_reached with the transport error kept, never an empty listing, and
  // describe() names the refused connection.
  EXPECT_EQ(root.transport.error, TransportError::connection_refused) << core::describe(root);
  EXPECT_TRUE(root.entries.empty());

  const core::Listing files = core::list_directory(*client, directory);
  EXPECT_EQ(files.outcome, ListingOutcome::not_reached);
  EXPECT_EQ(files.transport.error, TransportError::connection_refused);
  EXPECT_NE(core::describe(files).find("connection refused"), std::string::npos);
}

// A content frame scripted by a test: the client is pointed straight at it.
struct ScriptedFrame {
  // logged_in is set and frame_url points at the raw server, so listings go there without a login;
  // state and prompter are declared before client, so they exist when client is built from them.
  explicit ScriptedFrame(RawServer::Responder responder) : server(std::move(responder)) {
    client.logged_in = 1;
    client.frame_url = server.base_url() + "/frame.asp";
  }
  SessionState state;
  ReadingPrompter prompter;
  RawServer server;
  ServiceClient client{state, prompter};
};

// A non-200 status gives not_reached for both listings, and describe() names the status. A 200
// with no entries gives empty. The refusal text gives refused for a directory's files but only
// empty at the top.
TEST(BrowsingOutcomes, AnswersThatAreNotListings) {
  struct Case {
    const char* name;
    std::string answer;
    ListingOutcome directories, files;
    long status;
  } cases[] = {
      {"an error status", RawServer::response("<html>oops</html>", "", "500 Internal Server Error"),
       ListingOutcome::not_reached, ListingOutcome::not_reached, 500},
      {"not found", RawServer::response("gone", "", "404 Not Found"), ListingOutcome::not_reached,
       ListingOutcome::not_reached, 404},
      {"an answer without entries", RawServer::response("<html></html>"), ListingOutcome::empty,
       ListingOutcome::empty, 200},
      {"the service refuses the listing", RawServer::response(std::string(LISTING_REFUSED)),
       ListingOutcome::empty, ListingOutcome::refused, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedFrame frame([&](const RawRequest&) { return c.answer; });
    const core::Listing root = core::list_directories(frame.client);
    EXPECT_EQ(root.outcome, c.directories) << core::describe(root);
    const core::Listing files = core::list_directory(frame.client, "3");
    EXPECT_EQ(files.outcome, c.files) << core::describe(files);
    // The HTTP status is kept only when the listing was not reached.
    if (c.files == ListingOutcome::not_reached) {
      EXPECT_EQ(files.transport.http_status, c.status);
      EXPECT_NE(core::describe(files).find(std::to_string(c.status)), std::string::npos);
    }
  }
}

// Without logged_in set, both listings are refused before any request is sent, so the server
// counts none.
TEST(BrowsingOutcomes, NotLoggedInIsRefusedWithoutARequest) {
  SessionState state;
  ReadingPrompter prompter;
  RawServer server([](const RawRequest&) { return RawServer::response("x"); });
  ServiceClient client(state, prompter);
  client.frame_url = server.base_url() + "/frame.asp";
  EXPECT_EQ(core::list_directories(client).outcome, ListingOutcome::refused);
  EXPECT_EQ(core::list_directory(client, "3").outcome, ListingOutcome::refused);
  EXPECT_EQ(server.request_count(), 0u);
}

}  // namespace
}  // namespace corvane::test
