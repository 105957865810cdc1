// Paths by name over a space with repeated names: which entry a path names, when it is
// ambiguous (and which candidates are offered), what an id picks, and what is not there.
#include "core/remote_path.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/support/gbk.h"

namespace corvane::test {
namespace {

using core::Entry;
using core::EntryKind;
using core::PathOutcome;
using core::PathTarget;

Entry directory(const char* number, const char* name) {
  Entry e;
  e.kind = EntryKind::directory;
  e.id = number;
  e.raw_id = std::string(number) + "_0";
  e.name = gbk(name);
  return e;
}

Entry file(const char* id, const char* name) {
  Entry e;
  e.kind = EntryKind::file;
  e.id = id;
  e.name = gbk(name);
  return e;
}

Entry subdirectory(const char* name, std::vector<Entry> files) {
  Entry e;
  e.kind = EntryKind::subdirectory;
  e.name = gbk(name);
  e.files = std::move(files);
  return e;
}

// A space with the names people end up with: two root directories of one name, a
// directory named like the number of another, a sub-directory and a file of one name,
// files of one name in a directory and in a sub-directory, and a directory that will not
// list.
class Space {
 public:
  Space() {
    directories = {directory("1", "文档"), directory("2", "图片"), directory("3", "文档"),
                   directory("7", "照片"), directory("8", "7"), directory("9", "锁"),
                   directory("10", "2023")};
    listings["1"] = {subdirectory("2023年", {file("11", "会议记录.txt"), file("12", "报表.xls"),
                                             file("13", "报表.xls")}),
                     subdirectory("空", {}),
                     file("14", "notes.txt"), file("15", "报表.xls"), file("16", "2023年"),
                     file("17", "dup.txt"), file("18", "dup.txt")};
    listings["2"] = {file("21", "a.png")};
    listings["3"] = {file("31", "b")};
    listings["7"] = {};
    listings["8"] = {file("81", "x")};
    listings["10"] = {};
  }

  core::ResolvedPath resolve(const std::string& utf8_path, PathTarget target,
                             std::optional<std::string> id = std::nullopt, bool list_itself = true) {
    reads.clear();
    const auto path = core::parse_remote_path(gbk(utf8_path));
    if (!path) {
      core::ResolvedPath r;
      r.outcome = PathOutcome::malformed;
      r.message = "not a path";
      return r;
    }
    core::PathQuery query;
    query.target = target;
    query.id = std::move(id);
    query.list_directory_itself = list_itself;
    return core::resolve_path(*path, query, directories, [this](const Entry& d) {
      reads.push_back(d.id);
      core::Listing listing;
      listing.directory = d.id;
      if (d.id == "9") {
        listing.outcome = core::ListingOutcome::wrong_password;
        return listing;
      }
      listing.entries = listings.at(d.id);
      listing.outcome = listing.entries.empty() ? core::ListingOutcome::empty : core::ListingOutcome::listed;
      return listing;
    });
  }

  std::vector<Entry> directories;
  std::map<std::string, std::vector<Entry>> listings;
  std::vector<std::string> reads;  // the directories whose listing was read
};

// What a resolution gave, in one comparable line: "dir=1 sub=2023年 file=12", or the
// outcome and the candidates' ids ("ambiguous 1,3"; a sub-directory candidate as "/name").
std::string summary(const core::ResolvedPath& r) {
  switch (r.outcome) {
    case PathOutcome::found: {
      std::string s = "dir=" + r.directory.id;
      if (r.subdirectory) s += " sub=" + utf8(r.subdirectory->name);
      if (r.file) s += " file=" + r.file->id;
      return s;
    }
    case PathOutcome::ambiguous: {
      std::string s = "ambiguous";
      for (std::size_t i = 0; i < r.candidates.size(); ++i)
        s += (i ? "," : " ") +
             (r.candidates[i].kind == EntryKind::subdirectory ? "/" + utf8(r.candidates[i].name) : r.candidates[i].id);
      return s;
    }
    case PathOutcome::not_found: return "not found";
    case PathOutcome::malformed: return "malformed";
    case PathOutcome::listing_failed: return "listing failed";
  }
  return "?";
}

TEST(RemotePath, PartsOfAPath) {
  struct Case {
    const char* text;
    std::vector<std::string> parts;  // empty: malformed
    bool place_marked;
  } cases[] = {
      {"文档", {"文档"}, false},
      {"/文档/", {"文档"}, true},
      {"12/2023年/报表.xls", {"12", "2023年", "报表.xls"}, false},
      {"a b/c d", {"a b", "c d"}, false},
      {"", {}, false},
      {"/", {}, false},
      {"//", {}, false},
      {"a//b", {}, false},
      {"a/b/c/d", {}, false},
      {"a/b/c/", {"a", "b", "c"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto path = core::parse_remote_path(gbk(c.text));
    if (c.parts.empty()) {
      EXPECT_FALSE(path);
      continue;
    }
    ASSERT_TRUE(path);
    std::vector<std::string> parts;
    for (const auto& p : path->parts) parts.push_back(utf8(p));
    EXPECT_EQ(parts, c.parts);
    EXPECT_EQ(path->place_marked, c.place_marked);
  }
  // A "/" is never found inside a double-byte character, and a trail byte that looks
  // like a letter or a backslash stays in its name.
  const std::string name = "\x81\x5C\x81\x40";  // two characters whose trail bytes are "\" and "@"
  const auto path = core::parse_remote_path(name + "/" + name);
  ASSERT_TRUE(path);
  EXPECT_EQ(path->parts, (std::vector<std::string>{name, name}));
}

TEST(RemotePath, WhatEachPathNames) {
  struct Case {
    const char* path;
    PathTarget target;
    std::optional<std::string> id;
    const char* expected;
  } cases[] = {
      // Root directories: numbers first, then names; a repeated name is ambiguous.
      {"2", PathTarget::place, {}, "dir=2"},
      {"图片", PathTarget::place, {}, "dir=2"},
      {"文档", PathTarget::place, {}, "ambiguous 1,3"},
      {"文档", PathTarget::directory, {}, "ambiguous 1,3"},
      {"文档", PathTarget::place, "3", "dir=3"},
      {"文档", PathTarget::place, "2", "not found"},  // the id picks among the name only
      {"1", PathTarget::place, {}, "dir=1"},
      {"7", PathTarget::place, {}, "dir=7"},        // a number before a name
      {"7", PathTarget::place, "8", "dir=8"},       // the directory named "7" by its id
      {"2023", PathTarget::place, {}, "dir=10"},    // digits that number nothing are a name
      {"99", PathTarget::place, {}, "not found"},
      {"无此目录", PathTarget::place, {}, "not found"},
      {"/图片/", PathTarget::place, {}, "dir=2"},
      // Sub-directories and files of a directory.
      {"1/2023年", PathTarget::place, {}, "dir=1 sub=2023年"},
      {"1/2023年/", PathTarget::place, {}, "dir=1 sub=2023年"},
      {"1/空", PathTarget::place, {}, "dir=1 sub=空"},
      {"1/notes.txt", PathTarget::place, {}, "not found"},
      {"1/notes.txt", PathTarget::file, {}, "dir=1 file=14"},
      {"1/notes.txt", PathTarget::entry, {}, "dir=1 file=14"},
      {"1/notes.txt", PathTarget::any, {}, "dir=1 file=14"},
      {"1/notes.txt/", PathTarget::any, {}, "not found"},
      {"1/NOTES.txt", PathTarget::file, {}, "not found"},  // case counts
      {"1/dup.txt", PathTarget::file, {}, "ambiguous 17,18"},
      {"1/dup.txt", PathTarget::file, "18", "dir=1 file=18"},
      {"1/dup.txt", PathTarget::file, "14", "not found"},  // notes.txt's id, another name
      {"1/报表.xls", PathTarget::file, {}, "dir=1 file=15"},  // not the sub-directory's
      // A sub-directory and a file of one name.
      {"1/2023年", PathTarget::entry, {}, "ambiguous /2023年,16"},
      {"1/2023年", PathTarget::any, {}, "ambiguous /2023年,16"},
      {"1/2023年/", PathTarget::entry, {}, "dir=1 sub=2023年"},
      {"1/2023年", PathTarget::entry, "16", "dir=1 file=16"},
      {"1/2023年", PathTarget::file, {}, "dir=1 file=16"},
      {"1/2023年", PathTarget::subdirectory, {}, "dir=1 sub=2023年"},
      {"1/空", PathTarget::entry, {}, "dir=1 sub=空"},
      {"1/空", PathTarget::file, {}, "not found"},
      // Files of a sub-directory.
      {"1/2023年/会议记录.txt", PathTarget::file, {}, "dir=1 sub=2023年 file=11"},
      {"1/2023年/报表.xls", PathTarget::any, {}, "ambiguous 12,13"},
      {"1/2023年/报表.xls", PathTarget::entry, "13", "dir=1 sub=2023年 file=13"},
      {"1/2023年/报表.xls", PathTarget::entry, "15", "not found"},  // the directory's own
      {"1/2023年/无", PathTarget::file, {}, "not found"},
      {"1/无/会议记录.txt", PathTarget::file, {}, "not found"},
      {"1/notes.txt/x", PathTarget::file, {}, "not found"},  // a file holds nothing
      // Through an ambiguous directory name, or past it by number.
      {"文档/notes.txt", PathTarget::file, {}, "ambiguous 1,3"},
      {"文档/notes.txt", PathTarget::file, "14", "ambiguous 1,3"},  // the id is the file's
      {"3/b", PathTarget::file, {}, "dir=3 file=31"},
      {"照片/x", PathTarget::file, {}, "not found"},
      {"7/x", PathTarget::file, {}, "not found"},  // 7 is 照片
      // What the command cannot work on.
      {"1", PathTarget::file, {}, "malformed"},
      {"1", PathTarget::entry, {}, "malformed"},
      {"1", PathTarget::subdirectory, {}, "malformed"},
      {"1/2023年", PathTarget::directory, {}, "malformed"},
      {"1/2023年/会议记录.txt", PathTarget::place, {}, "malformed"},
      {"1/2023年/会议记录.txt/", PathTarget::any, {}, "malformed"},
      {"1/2023年", PathTarget::place, "5", "malformed"},  // sub-directories have no id
      {"1/a/b/c", PathTarget::any, {}, "malformed"},
      {"", PathTarget::any, {}, "malformed"},
      // A directory that does not list.
      {"锁", PathTarget::place, {}, "listing failed"},
      {"锁/a", PathTarget::file, {}, "listing failed"},
  };
  Space space;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " target " + std::to_string(static_cast<int>(c.target)) +
                 (c.id ? " id " + *c.id : ""));
    const auto r = space.resolve(c.path, c.target, c.id);
    EXPECT_EQ(summary(r), c.expected) << utf8(r.message);
    if (r.outcome != PathOutcome::found) {
      EXPECT_FALSE(r.message.empty());
    }
  }
}

TEST(RemotePath, ListsOnlyWhatThePathNeeds) {
  Space space;
  // A root directory to delete or rename is not listed (a visitor would be asked for an
  // access password for nothing).
  auto r = space.resolve("图片", PathTarget::directory, {}, false);
  EXPECT_EQ(summary(r), "dir=2");
  EXPECT_TRUE(space.reads.empty());
  EXPECT_FALSE(r.listing);
  // A path that is ambiguous at the directory reads no directory at all.
  r = space.resolve("文档/notes.txt", PathTarget::file);
  EXPECT_TRUE(space.reads.empty());
  // Otherwise the directory is read once, and its listing comes with the result.
  r = space.resolve("1/2023年/会议记录.txt", PathTarget::file);
  EXPECT_EQ(space.reads, std::vector<std::string>{"1"});
  ASSERT_TRUE(r.listing);
  EXPECT_EQ(r.listing->entries.size(), 7u);
  ASSERT_EQ(r.rows().size(), 3u);  // the sub-directory's files
  EXPECT_EQ(r.directories.size(), space.directories.size());
  r = space.resolve("1", PathTarget::place);
  EXPECT_EQ(r.rows().size(), 7u);
  // A failed listing comes back for the caller to report.
  r = space.resolve("锁/a", PathTarget::file);
  ASSERT_TRUE(r.listing);
  EXPECT_EQ(r.listing->outcome, core::ListingOutcome::wrong_password);
}

TEST(RemotePath, MessagesNameWhatIsMissing) {
  Space space;
  struct Case {
    const char* path;
    PathTarget target;
    const char* message;
  } cases[] = {
      {"99", PathTarget::place, "no directory 99"},
      {"1/无", PathTarget::place, "no sub-directory 无 in 1"},
      {"1/notes.txt", PathTarget::place, "no sub-directory notes.txt in 1 (notes.txt is a file)"},
      {"1/空", PathTarget::file, "no file 空 in 1 (空 is a sub-directory)"},
      {"1/2023年/无", PathTarget::file, "no file 无 in 1/2023年"},
      {"文档/x", PathTarget::file, "文档 names 2 entries"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(utf8(space.resolve(c.path, c.target).message), c.message);
  }
  const auto r = space.resolve("文档/x", PathTarget::file);
  EXPECT_EQ(utf8(r.ambiguous_part), "文档");
}

TEST(RemotePath, CompletionsFollowThePath) {
  Space space;
  auto list = [&space](const Entry& d) {
    core::Listing listing;
    listing.outcome = core::ListingOutcome::listed;
    listing.entries = space.listings.count(d.id) ? space.listings.at(d.id) : std::vector<Entry>{};
    return listing;
  };
  struct Case {
    const char* prefix;
    std::vector<std::string> expected;
  } cases[] = {
      {"图", {"图片/"}},
      {"文", {"文档/", "文档/"}},  // both, for the person to see there are two
      {"/照", {"/照片/"}},
      {"1/2", {"1/2023年/", "1/2023年"}},
      {"1/2023年/报", {"1/2023年/报表.xls", "1/2023年/报表.xls"}},
      {"图片/", {"图片/a.png"}},
      {"文档/", {}},  // which of the two is not known
      {"1/2023年/会议记录.txt/", {}},
      {"无/", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    std::vector<std::string> got;
    for (const auto& s : core::path_completions(gbk(c.prefix), space.directories, list)) got.push_back(utf8(s));
    EXPECT_EQ(got, c.expected);
  }
}

}  // namespace
}  // namespace corvane::test
