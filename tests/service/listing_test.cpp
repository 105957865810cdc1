/*
 * Tests the directory and file listing parsers and the client operations built on them. Small
 * fixtures build pages holding only the markers the parsers read. Pages in the local service's
 * markup are compared with `plain_parse`, a step-by-step reading that runs each pattern through
 * the regular-expression engine and removes texts one after another. Other tests check that direct
 * matching of the listing patterns on GBK bytes agrees with the engine, and that
 * `remove_subdirectory_blocks` agrees with one-by-one removal, on chosen and random inputs.
 * `ListingTest` then runs `list_directories` and `list_files` against a loopback server, including
 * access-password round trips.
 */
#include <atomic>
#include <random>

#include <gtest/gtest.h>

#include "service/endpoints.h"
#include "service/listing.h"
#include "service/regex_matcher.h"
#include "service/service_client.h"
#include "tests/support/gbk.h"
#include "tests/support/scripted_prompter.h"
#include "tests/support/scripted_space.h"

namespace corvane {
namespace {

using test::gbk;

// ---- Page fixtures: only the markers the parsers read. ----

std::string directory_row(const std::string& key, const std::string& name) {
  // The key sits between "x" and "|r" in the li id and the name in the "ml" link; the label text
  // is the same in every row.
  return "<li id='x" + key + "|r'><table cellspacing=0><tr><td><a href='javascript:;' class='ml'>" +
         name + "</a><label>" + gbk("3个文件") + "</label></td></tr></table></li>";
}

std::string directory_page(const std::string& rows) {
  // The rows travel inside the value of the hidden "ml" input, which is where the parser looks for
  // them.
  return "<html><input type=\"hidden\" id=\"ml\" value=\"" + rows + "\"/></html>";
}

std::string file_row(const std::string& element_id, const std::string& address,
                     const std::string& time, const std::string& label) {
  // The element id, the address in href, the time after the upload-time title prefix, and the
  // label ("name size") followed by "KB" are what the file parser reads.
  return "<li><img src='/i/f.gif' id=" + element_id + " onclick='xz(this)'><a href='" + address +
         "' title='" + gbk("上传时间:") + time + "' class=wj>" + label + "KB</a></li>";
}

std::string folder(const std::string& block_id, const std::string& files) {
  // A sub-directory block: its head starts at "src=" and its body is the ul that carries block_id
  // and the files.
  return "<li><img src='/i/d.gif'><ul id='" + block_id + "'>" + files + "</ul></li>";
}

// rows must start with "<li><img ", which the list marker takes.
std::string files_page(const std::string& rows, const std::string& domain = "corvane.example",
                       const std::string& script = "Q.sc(12,0,'K7x');") {
  // With the defaults, Q.f_s gives upload server "up3" for label "corvane" and the script gives
  // upload code "K7x" for directory 12.
  return "<html><script>Q.f_s='cv-Up3." + domain + "';" + script +
         "</script><form><input type=\"hidden\" id=\"Yz1\" name=\"Yz1\" value=\"" + rows +
         "\"/></form></html>";
}

// ---- Root directories. ----

TEST(ParseDirectoryList, KeysNamesAndTable) {
  // The third key "7" has no "_", so its number comes out empty.
  const std::string page = directory_page(directory_row("12_0", gbk("文档")) +
                                          directory_row("15_1", "a|b") + directory_row("7", "c"));
  int rows = 0;
  // The callback runs once per row, counted in `rows`.
  DirectoryListing d = parse_directory_list(page, [&] { ++rows; });
  EXPECT_EQ(d.keys, (TextList{"12_0", "15_1", "7"}));
  // A "|" in a name comes back as "&", and a key without "_" gives an empty number.
  EXPECT_EQ(d.names, (TextList{gbk("文档"), "a&b", "c"}));
  // One "number|name|" per row: "12_0" gives "12|文档|", "15_1" gives "15|a&b|" and "7" gives "|c|".
  EXPECT_EQ(d.directory_table, "12|" + gbk("文档") + "|15|a&b||c|");
  EXPECT_EQ(rows, 3);
}

TEST(ParseDirectoryList, TrailBytePipeInANameStays) {
  // 詜 is D4 7C: its trail byte is "|", which is part of the character, not a separator.
  const std::string name = gbk("詜");
  // Guards the fixture: if gbk() gave other bytes, the trail-byte case would not be exercised at
  // all.
  ASSERT_EQ(name, "\xD4\x7C");
  DirectoryListing d = parse_directory_list(directory_page(directory_row("3_0", name)));
  EXPECT_EQ(d.names, TextList{name});
}

TEST(ParseDirectoryList, MissingMarkersGiveNothing) {
  // No page, no ml marker, and a row cut off before its end all give empty keys, names and table.
  for (const std::string& page : {std::string(), std::string("<html>nothing</html>"),
                                  directory_page("<li id='x1_0|r'><table>broken")}) {
    DirectoryListing d = parse_directory_list(page);
    EXPECT_TRUE(d.keys.empty());
    EXPECT_TRUE(d.names.empty());
    EXPECT_EQ(d.directory_table, "");
  }
}

// ---- A directory's files: the parser alone. ----

TEST(ParseFileList, SubdirectoriesFirstThenFiles) {
  // Two blocks, one of them empty, then three own files; two addresses carry the "/note/fd.htm?"
  // prefix.
  const std::string rows =
      folder("z_12_docs",
             file_row("w_12_1", "/note/fd.htm?http://dl/1", "2024-01-02 10:11", "a.txt 3") +
                 file_row("w_12_2", "http://dl/2", "t2", "b c.txt 40")) +
      folder("z_12_" + gbk("空的"), "") +
      file_row("w_12_3", "http://dl/3", "t3", "x.txt 1") +
      file_row("w_12_4", "/note/fd.htm?http://dl/4", "t4", gbk("报告 终稿.doc 12")) +
      file_row("w_12_5", "http://dl/5", "t5", "y.bin 0");
  int rows_seen = 0;
  FileListing f = parse_file_list(files_page(rows), "12", "corvane", [&] { ++rows_seen; });

  // Sub-directories come first with "-" in id, address, time and size. Own file ids are the part
  // after the last "_", so "w_12_3" gives "3".
  EXPECT_EQ(f.ids, (TextList{"-", "-", "3", "4", "5"}));
  EXPECT_EQ(f.addresses, (TextList{"-", "-", "http://dl/3", "http://dl/4", "http://dl/5"}));
  EXPECT_EQ(f.times, (TextList{"-", "-", "t3", "t4", "t5"}));
  EXPECT_EQ(f.names, (TextList{"docs", gbk("空的"), "x.txt", gbk("报告 终稿.doc"), "y.bin"}));
  EXPECT_EQ(f.sizes, (TextList{"-", "-", "1KB", "12KB", "0KB"}));
  ASSERT_EQ(f.subdirectory_files.size(), 2u);
  // Each sub-directory file keeps its full element id and becomes
  // "id|address|time|name|sizeKB=|="; the empty block gives "".
  EXPECT_EQ(f.subdirectory_files[0],
            "w_12_1|http://dl/1|2024-01-02 10:11|a.txt|3KB=|=w_12_2|http://dl/2|t2|b c.txt|40KB=|=");
  EXPECT_EQ(f.subdirectory_files[1], "");
  EXPECT_EQ(f.upload_code, "K7x");
  EXPECT_EQ(f.upload_server, "up3");
  // Two sub-directory rows, two sub-directory files, one per body, three own files.
  EXPECT_EQ(rows_seen, 2 + 2 + 2 + 3);
}

TEST(ParseFileList, FileLabels) {
  struct Case {
    const char* name;
    std::string label, file_name, size;
  };
  // The size is the text after the last space, and the name is the label with every " " + size
  // removed. "report 7 copy 7" gives size "7" and name "report copy". "x y " gives size "" and
  // removes every space, so "xy". "a 1b 1 1" gives size "1" and removing " 1" leaves "ab".
  const Case cases[] = {
      {"name, space, size", "a.txt 3", "a.txt", "3KB"},
      {"no space: empty size, whole label as name", "readme", "readme", "KB"},
      {"every space-size goes", "report 7 copy 7", "report copy", "7KB"},
      {"a trailing space: empty size, every space goes", "x y ", "xy", "KB"},
      {"double-byte name", gbk("新 建.txt 5"), gbk("新 建.txt"), "5KB"},
      {"a byte that forms no character comes back as ?", "\x81 5", "?", "5KB"},
      {"the size text also inside the name", "a 1b 1 1", "ab", "1KB"},
      {"trail bytes | and \\ in the name", gbk("億") + "|" + gbk("乗") + "\\ 9",
       gbk("億") + "|" + gbk("乗") + "\\", "9KB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileListing f =
        parse_file_list(files_page(file_row("w_1_9", "http://dl/9", "t", c.label)), "1", "corvane");
    EXPECT_EQ(f.names, TextList{c.file_name});
    EXPECT_EQ(f.sizes, TextList{c.size});
    // The id "9" is the part of "w_1_9" after the last "_".
    EXPECT_EQ(f.ids, TextList{"9"});
  }
}

TEST(ParseFileList, MarkerCases) {
  struct Case {
    const char* name;
    std::string page, directory;
    std::string upload_code, upload_server;
    TextList names;
  };
  const std::string one = file_row("w_1_1", "http://dl/1", "t", "a.txt 1");
  // The upload code is read after the first occurrence of the directory + ",0,'", so "112,0,'"
  // already matches for directory 12. The server is the lower-cased text between "Q.f_s='cv-" and
  // "." + label. Without the list markers there are no rows, but the code and server are still
  // read from the script.
  const Case cases[] = {
      {"the upload code follows the first number,0,' anywhere, also inside 112",
       files_page(one, "corvane.example", "Q.a(112,0,'first');Q.b(12,0,'second');"), "12", "first",
       "up3", {"a.txt"}},
      {"no upload code", files_page(one, "corvane.example", ""), "12", "", "up3", {"a.txt"}},
      {"a number whose first digit is the trail byte of a character does not count",
       files_page(one, "corvane.example", "x='\xB0" "12,0,'trail';Q.b(12,0,'real');"), "12", "real",
       "up3", {"a.txt"}},
      {"upload server of another domain label is not found", files_page(one, "other.example"), "12",
       "K7x", "", {"a.txt"}},
      {"no list marker: no rows", "<html>Q.sc(12,0,'K7x');</html>", "12", "K7x", "", {}},
      {"an empty page", "", "12", "", "", {}},
      {"a list without its end marker", files_page(one).substr(0, files_page(one).size() - 20),
       "12", "K7x", "up3", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileListing f = parse_file_list(c.page, c.directory, "corvane");
    EXPECT_EQ(f.upload_code, c.upload_code);
    EXPECT_EQ(f.upload_server, c.upload_server);
    EXPECT_EQ(f.names, c.names);
  }
}

TEST(ParseFileList, HiddenIdPrefixIsRemovedBeforeTheBlockIdIsRead) {
  // Without the removal, the block id would be u_9_old and the name "old".
  const std::string rows = "<li><img src='/i/d.gif'><ul id='u_9_old' id='z_12_docs'></ul></li>";
  // "id='u_" is taken out before the block id is read, so the first id left in the block is
  // z_12_docs.
  FileListing f = parse_file_list(files_page(rows), "12", "corvane");
  EXPECT_EQ(f.names, TextList{"docs"});
  EXPECT_EQ(f.ids, TextList{"-"});
}

TEST(ParseFileList, ABodyThatAlsoOccursElsewhereTakesThatCopyAlong) {
  const std::string inner = file_row("w_1_1", "http://dl/1", "t1", "in.txt 1");
  // The span copies the body text and its id, outside any block.
  const std::string rows = folder("z_1_a", inner) +
                           // The same text as the block's body, outside any block.
                           "<li><span id='z_1_a'>" + inner + "</span></li>" +
                           file_row("w_1_2", "http://dl/2", "t2", "own.txt 2");
  FileListing f = parse_file_list(files_page(rows), "1", "corvane");
  // Removing the block's body also removes its copy, so in.txt is not read again as an own file.
  EXPECT_EQ(f.names, (TextList{"a", "own.txt"}));
  EXPECT_EQ(f.subdirectory_files, TextList{"w_1_1|http://dl/1|t1|in.txt|1KB=|="});
}

TEST(ParseFileList, FilesBetweenBlocksBelongToTheNextHead) {
  // The head runs from the first "src=" after the previous block, so a file listed between
  // two blocks is part of the second block's head and goes with it; unless an earlier
  // head's text occurs inside that head and cut it apart first.
  struct Case {
    const char* name;
    std::string first_icon, second_icon;
    TextList names;
  };
  // With distinct icons, between.txt lies inside b's head and goes with it. With the same icon,
  // a's head "'/i/d.gif'>" is removed everywhere first, including the end of b's head. That cuts
  // b's head apart, so between.txt stays and is read as an own file.
  const Case cases[] = {
      {"distinct heads", "d1.gif", "d2.gif", {"a", "b", "kept.txt"}},
      {"the first head recurs at the end of the second", "d.gif", "d.gif",
       {"a", "b", "between.txt", "kept.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string rows =
        "<li><img src='/i/" + c.first_icon + "'><ul id='z_1_a'></ul></li>" +
        file_row("w_1_1", "http://dl/1", "t", "between.txt 1") + "<li><img src='/i/" +
        c.second_icon + "'><ul id='z_1_b'></ul></li>" +
        file_row("w_1_2", "http://dl/2", "t", "kept.txt 2");
    FileListing f = parse_file_list(files_page(rows), "1", "corvane");
    EXPECT_EQ(f.names, c.names);
  }
}

// ---- Pages in the local service's own markup, against a plain reading of them. ----

// The listing patterns wrapped so that the matcher hands them to the regular-expression
// engine instead of matching their literals directly; the groups stay the same.
std::string through_engine(std::string_view pattern) { return "(?:" + std::string(pattern) + ")"; }

// The steps of a files listing done the plain way: the engine for every pattern, and the
// texts removed one after the other.
FileListing plain_parse(const std::string& page, const std::string& d, const std::string& label) {
  FileListing r;
  // The upload code: the text between directory + ",0,'" and the next "'".
  r.upload_code = text_between(page, d + ",0,'", "'");
  // The upload server is lower-cased, so "Up3" on a page comes back as "up3".
  r.upload_server = ascii_lower(text_between(page, "Q.f_s='cv-", "." + label));
  // The list starts after the first "<li><img ", so it begins at the first row's "src=".
  std::string list =
      text_between(page, "id=\"Yz1\" name=\"Yz1\" value=\"<li><img ", "\"/>");
  // Both texts are removed from the whole list before any pattern runs, so addresses lose the
  // prefix and the hidden "u_" ids cannot be read as block ids.
  list = replace_all(replace_all(list, "/note/fd.htm?", ""), "id='u_", "");
  // Groups 1 to 4 give id, address, time and label, and the label is split into name and size as
  // in the FileLabels cases.
  auto fields = [](const RegexMatcher& m, int k, std::string& id, std::string& address,
                   std::string& time, std::string& name, std::string& size) {
    id = m.submatch(k, 1);
    address = m.submatch(k, 2);
    time = m.submatch(k, 3);
    const std::string label_text = m.submatch(k, 4);
    size = text_after_last(label_text, " ");
    name = replace_all(label_text, " " + size, "");
  };
  RegexMatcher blocks, files;
  // Group 1 of each block is its head and group 2 its body.
  blocks.create(through_engine(SUBDIRECTORY_PATTERN), list);
  std::vector<std::string> heads, bodies;
  for (int k = 1; k <= blocks.count(); ++k) {
    heads.push_back(blocks.submatch(k, 1));
    bodies.push_back(blocks.submatch(k, 2));
    // Sub-directory rows carry "-" in every column but the name.
    for (TextList* l : {&r.ids, &r.addresses, &r.times, &r.sizes}) l->push_back("-");
    // The name is what follows the last "_" of the first id in the body, so "z_12_docs" gives
    // "docs".
    r.names.push_back(text_after_last(text_between(bodies.back(), "id='", "'"), "_"));
  }
  // Bodies before heads, the same order removed_one_by_one uses.
  std::vector<std::string_view> texts(bodies.begin(), bodies.end());
  texts.insert(texts.end(), heads.begin(), heads.end());
  // Each text is removed wherever it occurs, leaving only the rows outside the blocks.
  list = remove_each_in_order(list, texts);
  std::string id, address, time, name, size;
  for (const std::string& body : bodies) {
    // The files of each block are read from its body as matched, before any removal.
    files.create(through_engine(FILE_ROW_PATTERN), body);
    std::string records;
    for (int k = 1; k <= files.count(); ++k) {
      fields(files, k, id, address, time, name, size);
      records += id + "|" + address + "|" + time + "|" + name + "|" + size + "KB=|=";
    }
    r.subdirectory_files.push_back(records);
  }
  files.create(through_engine(FILE_ROW_PATTERN), list);
  for (int k = 1; k <= files.count(); ++k) {
    fields(files, k, id, address, time, name, size);
    // Own ids keep only the part after the last "_"; sub-directory records keep the whole id.
    r.ids.push_back(text_after_last(id, "_"));
    r.addresses.push_back(address);
    r.times.push_back(time);
    r.names.push_back(name);
    // The unit is appended here, so an empty size comes back as "KB".
    r.sizes.push_back(size + "KB");
  }
  return r;
}

// One sub-directory block: its name and the names of the files inside it.
struct ServiceFolder {
  std::string name;
  std::vector<std::string> files;
};

// A file row and a sub-directory block as the local service writes them.
std::string service_item(int id, const std::string& name) {
  // The address keeps the "/note/fd.htm?" prefix, and the size is id % 7 + 1 KB, so id 7 is
  // written as "1KB".
  return "<li><img src='/img/ico/txt.gif' id=w_" + std::to_string(id) +
         " onclick='Q.xz(this)'><a href='/note/fd.htm?http://demo.corvane.localhost/xz/" +
         std::to_string(id) + "/k3J9/f.txt' title='" + gbk("上传时间:") +
         "2024-05-01 12:34:56' class='wj' target='_blank'>" + name + " " +
         std::to_string(id % 7 + 1) + "KB</a></li>";
}

// Ids run from 1 across all folders and then the own files. Each block id is "m_12_" + name, and
// `extra` goes between the blocks and the own files. The script gives upload server "up3" for
// label "corvane" and code "K7x" for directory 12.
std::string service_page(const std::vector<ServiceFolder>& folders,
                         const std::vector<std::string>& own, const std::string& extra = "") {
  std::string list;
  int id = 1;
  for (const ServiceFolder& f : folders) {
    list += "<li><img src='/img/ico/ml.gif' onclick='Q.zk(this)'/><a href='javascript:;' class='zml'>" +
            f.name + "</a><ul id='m_12_" + f.name + "' class='zwj'>";
    for (const std::string& file : f.files) list += service_item(id++, file);
    list += "</ul></li>";
  }
  list += extra;
  for (const std::string& file : own) list += service_item(id++, file);
  return "<input type=\"hidden\" id=\"Yz0\" name=\"Yz0\" value=\"dq\"/>\r\n"
         "<input type=\"hidden\" id=\"Yz1\" name=\"Yz1\" value=\"" + list + "\"/>\r\n"
         "<script type=\"text/javascript\">Q.f_s='cv-up3.corvane.localhost:18080';Q.sc(12,0,'K7x');"
         "</script>\r\n";
}

TEST(ParseFileList, ServicePagesReadAsThePlainStepsReadThem) {
  const std::string yi = gbk("億");  // 83 7C: its trail byte is "|"
  const std::string cheng = gbk("乗");  // 81 5C: its trail byte is "\"
  // Guards that the fixture bytes really put "|" and "\" on trail bytes.
  ASSERT_EQ(yi, "\x83\x7C");
  ASSERT_EQ(cheng, "\x81\x5C");
  const std::string long_prefix = "Quarterly reports of the regional offices, archived copy ";
  // `count` folders named prefix + index, each holding `files` files.
  auto folders = [](int count, const std::string& prefix, int files) {
    std::vector<ServiceFolder> out;
    for (int k = 0; k < count; ++k) {
      ServiceFolder f{prefix + std::to_string(k), {}};
      for (int n = 0; n < files; ++n) f.files.push_back("f" + std::to_string(k) + "_" + std::to_string(n) + ".txt");
      out.push_back(f);
    }
    return out;
  };
  struct Case {
    const char* name;
    std::string page;
    std::size_t rows;
  };
  // `rows` is the number of folders plus own files; 0 leaves the count unchecked and keeps only
  // the comparison with plain_parse.
  const Case cases[] = {
      {"sub-directories and own files", service_page(folders(3, "d", 2), {"a.txt", "b c.txt"}), 5},
      {"many headers alike up to the name", service_page(folders(120, "d", 1), {"own.txt"}), 121},
      {"names alike for longer than any filter window",
       service_page(folders(80, long_prefix, 2), {"x.txt"}), 81},
      {"names whose trail bytes are | and \\",
       service_page({{yi + "|" + cheng, {yi + ".txt", cheng + "\\x.txt"}}, {cheng, {}}},
                    {yi + " " + cheng + ".doc", "a|b\\c.txt"}),
       4},
      {"a body that also stands outside its block",
       service_page({{"a", {"in.txt"}}, {"b", {}}}, {"own.txt"},
                    "<li><span>id='m_12_a' class='zwj'>" + service_item(1, "in.txt") + "</span></li>"),
       3},
      {"a sub-directory name that holds an upper-case block literal",
       service_page({{"x<UL y", {"in.txt"}}, {"z", {"a.txt"}}}, {"own.txt"}), 0},
      {"no sub-directories", service_page({}, {"a.txt", "b.txt"}), 2},
      // A byte that is no GBK character comes back from UTF-16 as something else, so
      // the texts cannot be read where they stand in the list. The changed body no
      // longer occurs in the list, so its files stay there and are read as own files too.
      {"a sub-directory file whose name does not survive the code page",
       service_page({{"d", {"bad\xFF.txt", "ok.txt"}}, {"e", {"x.txt"}}}, {"own.txt"}), 5},
      {"an own file whose name does not survive the code page",
       service_page({{"d", {"ok.txt"}}}, {"bad\xFF.txt", "own.txt"}), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileListing expected = plain_parse(c.page, "12", "corvane");
    const FileListing f = parse_file_list(c.page, "12", "corvane");
    // Skipped for rows 0, where only agreement with plain_parse is checked.
    if (c.rows) {
      EXPECT_EQ(f.ids.size(), c.rows);
    }
    EXPECT_EQ(f.ids, expected.ids);
    EXPECT_EQ(f.addresses, expected.addresses);
    EXPECT_EQ(f.times, expected.times);
    EXPECT_EQ(f.names, expected.names);
    EXPECT_EQ(f.sizes, expected.sizes);
    EXPECT_EQ(f.subdirectory_files, expected.subdirectory_files);
    // Every service page carries the same script, so code and server never change.
    EXPECT_EQ(f.upload_code, "K7x");
    EXPECT_EQ(f.upload_server, "up3");
  }
}

// The row callback may start another listing (the message pump runs in it): each one
// reads its own page, whatever the thread's other listing holds at the time.
TEST(ParseFileList, AListingStartedFromTheRowCallbackLeavesTheOuterOneWhole) {
  const std::string outer_page =
      service_page({{"d", {"a.txt", "b.txt"}}}, {"own1.txt", "own2.txt", "own3.txt"});
  const std::string inner_page = service_page({{"z", {"q.txt"}}}, {"other.txt"});
  // Standalone results, to compare the nested runs with.
  const FileListing expected_outer = parse_file_list(outer_page, "12", "corvane");
  const FileListing expected_inner = parse_file_list(inner_page, "12", "corvane");
  std::vector<FileListing> inner;
  // The callback runs once per row of the outer page; three inner listings are enough, and the
  // limit keeps the inner callbacks from recursing further.
  const FileListing outer = parse_file_list(outer_page, "12", "corvane", [&] {
    if (inner.size() < 3) inner.push_back(parse_file_list(inner_page, "12", "corvane"));
  });
  // The outer listing must equal its standalone run, even with inner listings run in the middle.
  EXPECT_EQ(outer.names, expected_outer.names);
  EXPECT_EQ(outer.addresses, expected_outer.addresses);
  EXPECT_EQ(outer.subdirectory_files, expected_outer.subdirectory_files);
  ASSERT_EQ(inner.size(), 3u);
  for (const FileListing& f : inner) {
    EXPECT_EQ(f.names, expected_inner.names);
    EXPECT_EQ(f.subdirectory_files, expected_inner.subdirectory_files);
  }
}

// The listing patterns are matched on the GBK bytes directly; the engine over the UTF-16
// form must find the very same matches and groups, wherever characters start and lines
// end.
void expect_same_matches(std::string_view pattern, const std::string& subject) {
  // `direct` takes the pattern as it stands, while `engine` gets the wrapped form that goes to the
  // regular-expression engine.
  RegexMatcher direct, engine;
  ASSERT_TRUE(direct.create(pattern, subject));
  ASSERT_TRUE(engine.create(through_engine(pattern), subject));
  ASSERT_EQ(direct.count(), engine.count());
  ASSERT_EQ(direct.submatch_count(), engine.submatch_count());
  for (int m = 1; m <= engine.count(); ++m) {
    long a = 0, b = 0;
    // Both the matched text and the long that match_value fills must agree for each match.
    EXPECT_EQ(direct.match_value(m, &a), engine.match_value(m, &b)) << "match " << m;
    EXPECT_EQ(a, b) << "match " << m;
    for (int g = 1; g <= engine.submatch_count(); ++g)
      EXPECT_EQ(direct.submatch(m, g), engine.submatch(m, g)) << "match " << m << " group " << g;
  }
}

TEST(ListingPatterns, MatchedDirectlyAsTheEngineMatchesThem) {
  const std::string row = service_item(7, gbk("报告") + ".txt");
  struct Case {
    const char* name;
    std::string_view pattern;
    std::string subject;
  };
  // Rows whole, rows split by a line break, upper-case literals, literals on trail bytes, names
  // with "|" and "\" trail bytes, bytes that form no character, and then blocks and directory
  // rows.
  const Case cases[] = {
      {"file rows", FILE_ROW_PATTERN, row + row + row},
      {"a line break inside a row ends that row's chance", FILE_ROW_PATTERN,
       row.substr(0, 60) + "\r\n" + row.substr(60) + row},
      {"letters in any case", FILE_ROW_PATTERN,
       "GIF' ID=w_1 ONCLICK='x'><A HREF='a' TITLE='" + gbk("上传时间:") + "t' CLASS=wj>n 1kb<"},
      {"a literal on the trail byte of a character is no literal", FILE_ROW_PATTERN,
       "\x83gif' id=w_1 onclick='x'><a href='a' title='" + gbk("上传时间:") + "t' class=wj>n 1KB<" +
           row},
      {"names with | and \\ as trail bytes", FILE_ROW_PATTERN,
       service_item(3, gbk("億") + "|" + gbk("乗") + "\\.txt") + row},
      {"bytes that form no character", FILE_ROW_PATTERN,
       service_item(4, "\x80\xFF\x81" "a\xAA") + "\xFE" + row + "\x81"},
      {"sub-directory blocks", SUBDIRECTORY_PATTERN,
       "src='ml.gif'>a</a><ul id='m_1_a'>" + row + "</ul></li><li><img src='x'><ul id='m_1_b'></ul>"},
      {"a block cut by a line break", SUBDIRECTORY_PATTERN,
       "src=a<ul b\n</ul>src=c<ul d</ul>src=e\r<ul f</ul>"},
      {"block literals in other cases and a start without an end", SUBDIRECTORY_PATTERN,
       "SRC=a<UL b</Ul>src=c<ul d src=e<ul f</ul>src=g<ul h"},
      {"directory rows", DIRECTORY_ROW_PATTERN,
       "<li id='x12_0&ml'><table cellspacing=0><tr><td><a href='javascript:;' class='ml'>" +
           gbk("文档") + "</a><label>(3)</label></td></tr></table></li><li id='x3_1&ml'>"
           "<table cellspacing=0><a href='javascript:;' class='m'>b</a><label></label>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_same_matches(c.pattern, c.subject);
  }
}

TEST(ListingPatterns, MatchedDirectlyAsTheEngineMatchesThemOnRandomText) {
  // Fragments of all three patterns in both letter cases, plus line breaks, double-byte
  // characters, lone lead bytes and bytes that form no character.
  const std::vector<std::string> pieces = {
      "src=", "SRC=", "<ul ", "<UL ", "</ul>", "</uL>", "gif' id=", " onclick='", "'><a href='",
      "' title='" + gbk("上传时间:"), "' class=", ">", "KB<", "kb<", "a", " ", "'", "\n", "\r",
      "\xB0\xA1", "\x83\x7C", "\x81\x5C", "\xB0", "\x80", "\xFF", "\xC9", "\xCF", "id='x", "&",
      "'><table cellspacing=", "javascript:;' class='", "</a><label>", "</label>"};
  const std::string_view patterns[] = {SUBDIRECTORY_PATTERN, FILE_ROW_PATTERN, DIRECTORY_ROW_PATTERN};
  // A fixed seed, so a failing subject comes back on every run.
  std::mt19937 random(20240602);
  for (int round = 0; round < 1500; ++round) {
    std::string subject;
    const int n = 1 + static_cast<int>(random() % 60);
    for (int k = 0; k < n; ++k) subject += pieces[random() % pieces.size()];
    for (std::string_view pattern : patterns) {
      // The trace prints the pattern and the subject of a failing round.
      SCOPED_TRACE(testing::Message() << pattern << " over " << subject);
      expect_same_matches(pattern, subject);
      // Stops at the first disagreement rather than repeating it through the remaining rounds.
      if (testing::Test::HasFailure()) return;
    }
  }
}

// ---- Removing the blocks: the one-pass form against the one-by-one form. ----

std::vector<SubdirectoryBlock> blocks_of(std::string_view list) {
  // Read with the direct matcher: for each block its match value, its head (group 1) and its body
  // (group 2).
  RegexMatcher m;
  m.create(SUBDIRECTORY_PATTERN, list);
  std::vector<SubdirectoryBlock> blocks;
  for (int k = 1; k <= m.count(); ++k)
    blocks.push_back({m.match_value(k), m.submatch(k, 1), m.submatch(k, 2)});
  return blocks;
}

std::string removed_one_by_one(std::string_view list, const std::vector<SubdirectoryBlock>& blocks) {
  // Bodies first, then heads, each removed wherever it occurs.
  std::vector<std::string_view> texts;
  for (const auto& b : blocks) texts.push_back(b.body);
  for (const auto& b : blocks) texts.push_back(b.head);
  return remove_each_in_order(list, texts);
}

TEST(RemoveSubdirectoryBlocks, AgreesWithOneByOneRemovalOnAwkwardLists) {
  struct Case {
    const char* name;
    std::string list;
    std::string expected;
  };
  // "a body inside a later body": removing "b" turns "abc" into "ac". "a body copy outside the
  // blocks": " b " becomes two spaces. An empty expected string leaves only the agreement check.
  const Case cases[] = {
      {"plain blocks", "src=h1<ul b1</ul>xsrc=h2<ul b2</ul>y", "src=<ul </ul>xsrc=<ul </ul>y"},
      {"the same body twice", "src=h<ul b</ul>src=h<ul b</ul>", "src=<ul </ul>src=<ul </ul>"},
      {"a body inside a later body", "src=1<ul b</ul>src=2<ul abc</ul>",
       "src=<ul </ul>src=<ul ac</ul>"},
      {"a body copy outside the blocks", "src=1<ul b</ul> b ", "src=<ul </ul>  "},
      {"a removal joins a later body", "src=1<ul x</ul>src=2<ul  <</ul>", ""},
      {"a head copy in the rest", "src=h<ul b</ul>h", "src=<ul </ul>"},
      {"a head that ends like the block literal", "src=a<<ul b</ul>src=a<ul c</ul>", ""},
      {"empty groups", "src=<ul </ul>src=<ul x</ul>", "src=<ul </ul>src=<ul </ul>"},
      {"letter case of the literals", "SRC=h<UL b</Ul>", "SRC=<UL </Ul>"},
      {"an occurrence on a trail byte is not one", "src=A<ul b</ul>\xB0" "A", "src=<ul </ul>\xB0" "A"},
      {"overlapping copies", "src=h<ul aa</ul>aaa", ""},
      {"no blocks", "src=h nothing here", "src=h nothing here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto blocks = blocks_of(c.list);
    const std::string reference = removed_one_by_one(c.list, blocks);
    // Cases with an empty expected string only check that the two forms agree.
    if (!c.expected.empty()) {
      EXPECT_EQ(reference, c.expected);
    }
    EXPECT_EQ(remove_subdirectory_blocks(c.list, blocks), reference);
  }
}

// Lists with many blocks whose heads (and bodies) begin with the same long text, as every
// sub-directory head of a real page does: icon, handler and link markup before the name.
TEST(RemoveSubdirectoryBlocks, AgreesWithOneByOneRemovalWhenBlocksBeginAlike) {
  // The text every head shares before the folder name.
  const std::string head_start =
      "'/img/ico/ml.gif' onclick='Q.zk(this)'/><a href='javascript:;' class='zml'>";
  const std::string long_name = "Quarterly reports of the regional offices, archived copy ";
  // Each block ends with "<li><img " so the next "src=" starts the next head.
  auto block = [&](const std::string& name, const std::string& files) {
    return "src=" + head_start + name + "</a><ul id='m_12_" + name + "' class='zwj'>" + files +
           "</ul></li><li><img ";
  };
  auto own_file = [](int n) {
    return "src='/img/ico/txt.gif' id=w_" + std::to_string(n) + " onclick='Q.xz(this)'>f" +
           std::to_string(n) + " 1KB</a></li><li><img ";
  };
  auto many = [&](int count, const std::string& prefix) {
    std::string list;
    for (int k = 0; k < count; ++k) list += block(prefix + std::to_string(k), own_file(k));
    return list;
  };
  struct Case {
    const char* name;
    std::string list;
  };
  // Many heads alike, names longer than a filter window, a head that begins another, a body copied
  // outside its block, trail-byte names, and head copies starting on a trail byte.
  const Case cases[] = {
      {"300 heads alike up to the name", many(300, "d") + own_file(1000)},
      {"names alike for longer than the filter window", many(200, long_name) + own_file(1000)},
      {"a head that begins another head",
       block("ab", "") + block("a", "") + block("abc", own_file(1)) + many(50, "x")},
      {"a body that recurs outside its block",
       many(100, long_name) + "<span>id='m_12_" + long_name + "7' class='zwj'>" + own_file(7) +
           "</span>"},
      {"names whose trail bytes are | and \\",
       many(40, gbk("億") + "|") + block(gbk("乗") + "\\", own_file(1)) + own_file(2)},
      {"a head copy that starts on the trail byte of a character",
       "src=|x<ul a</ul>" + many(30, "n") + "\x83|x<ul a</ul>"},
      {"heads alike whose copy starts on the trail byte of a character",
       "src=|shared beginning a<ul 1</ul>src=|shared beginning b<ul 2</ul>"
       "\x83|shared beginning a\x83|shared beginning b"},
      {"heads alike, one copied whole outside the blocks",
       "src=|shared beginning a<ul 1</ul>src=|shared beginning b<ul 2</ul>|shared beginning b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto blocks = blocks_of(c.list);
    // Every case must hold blocks, or the comparison would check nothing.
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(remove_subdirectory_blocks(c.list, blocks), removed_one_by_one(c.list, blocks));
  }
}

TEST(RemoveSubdirectoryBlocks, AgreesWithOneByOneRemovalOnRandomLists) {
  // Pieces that make blocks, near-blocks, copies of each other, line breaks and
  // double-byte characters (including one whose trail byte is "|" and a lone lead byte).
  const std::vector<std::string> pieces = {
      "src=", "src=", "<ul ", "<ul ", "</ul>", "</ul>", "SRC=", "<UL ", "</UL>", "a", "b",
      "ab", " ", "<", "</", "u", "l", ">", "\n", "\r", "\xB0\xA1", "\xD4\x7C", "\xB0", "'",
      "id='", "gif' id="};
  // A fixed seed, so a failing list comes back on every run.
  std::mt19937 random(20240601);
  for (int round = 0; round < 3000; ++round) {
    std::string list;
    const int n = 1 + static_cast<int>(random() % 40);
    for (int k = 0; k < n; ++k) list += pieces[random() % pieces.size()];
    SCOPED_TRACE(list);
    const auto blocks = blocks_of(list);
    // ASSERT stops at the first failing list, which the trace above prints.
    ASSERT_EQ(remove_subdirectory_blocks(list, blocks), removed_one_by_one(list, blocks));
  }
}

// ---- The operations against a loopback space. ----

class ListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_endpoints(default_endpoints(server.domain()));
    // The handler answers by the first form field: "ml_dq" gets `directories`, and "kqmmpd" sets
    // `unlocked` only when the third field is "secret". "dq" gets `refused` while locked and not
    // yet unlocked, and `files` otherwise.
    server.set_handler([this](const test::ScriptedRequest& r) -> std::optional<std::string> {
      if (r.method != "POST") return std::nullopt;
      const auto f = test::form_fields(r.body);
      if (f[0] == "ml_dq") return directories;
      if (f[0] == "kqmmpd") {
        if (f[2] == "secret") unlocked = true;
        return std::string("<script>parent.ok();</script>");
      }
      if (f[0] == "dq") return (locked && !unlocked) ? refused : files;
      return std::nullopt;
    });
  }
  void TearDown() override { set_endpoints(default_endpoints()); }

  void login_owner() { ASSERT_EQ(client.login("demo", std::string("pw")), gbk("登录成功")); }
  void login_visitor() {
    // A visitor login: no passwords, with 1 as the last argument.
    ASSERT_EQ(client.login("demo", std::nullopt, std::nullopt, 1), gbk("游客身份"));
  }
  // The frame posts after the login.
  std::vector<std::string> bodies() const {
    std::vector<std::string> out;
    for (const auto& r : server.posts())
      if (test::form_fields(r.body)[0] != "gly_dl") out.push_back(r.body);
    return out;
  }

  // Fills the fixture's lists and upload code and returns the client's result.
  int list(const std::string& d) {
    return client.list_files(d, ids, addresses, times, names, sizes, subfiles, upload_code);
  }

  test::ScriptedSpaceServer server;
  SessionState state;
  test::ScriptedPrompter prompter;
  ServiceClient client{state, prompter};

  // Both start empty, so a test that sets neither gets empty answers.
  std::string directories, files;
  std::string refused = "<script>alert('" + gbk("无查看文件列表权限") + "');</script>";
  std::atomic<bool> locked{false}, unlocked{false};

  // "stale" and "keep" show whether an operation cleared the outputs or never touched them.
  TextList ids{"stale"}, addresses{"stale"}, times{"stale"}, names{"stale"}, sizes{"stale"},
      subfiles{"stale"};
  std::string upload_code = "keep";
};

TEST_F(ListingTest, ListDirectoriesPostsTheFormAndFillsTheTable) {
  directories = directory_page(directory_row("12_0", gbk("文档")) + directory_row("15_1", "pics"));
  login_owner();
  // Set beforehand to show that listing directories empties it.
  client.upload_server = std::string("up3");
  TextList keys{"old"}, dir_names{"old"};
  EXPECT_EQ(client.list_directories(keys, dir_names), 2);
  EXPECT_EQ(keys, (TextList{"12_0", "15_1"}));
  EXPECT_EQ(dir_names, (TextList{gbk("文档"), "pics"}));
  // The table is rebuilt from the keys and names as in ParseDirectoryList.
  EXPECT_EQ(client.directory_table.get(), "12|" + gbk("文档") + "|15|pics|");
  EXPECT_EQ(client.upload_server.get(), "");
  EXPECT_EQ(bodies(), std::vector<std::string>{"Yz0=ml_dq&Yz1=&Yz2=&Yz3=&Yz4="});
}

TEST_F(ListingTest, ListFilesPostsTheDirectoryAndDeliversRowsAndUploadValues) {
  files = files_page(folder("z_12_docs", file_row("w_12_1", "http://dl/1", "t1", "a.txt 3")) +
                         file_row("w_12_2", "http://dl/2", "t2", "b.txt 4"),
                     server.domain());
  login_owner();
  EXPECT_EQ(list("12"), 2);
  EXPECT_EQ(ids, (TextList{"-", "2"}));
  EXPECT_EQ(names, (TextList{"docs", "b.txt"}));
  EXPECT_EQ(addresses, (TextList{"-", "http://dl/2"}));
  EXPECT_EQ(times, (TextList{"-", "t2"}));
  EXPECT_EQ(sizes, (TextList{"-", "4KB"}));
  EXPECT_EQ(subfiles, TextList{"w_12_1|http://dl/1|t1|a.txt|3KB=|="});
  EXPECT_EQ(upload_code, "K7x");
  // The page names "cv-Up3." + the domain; the first label ("corvane") ends the name.
  EXPECT_EQ(client.upload_server.get(), "up3");
  EXPECT_EQ(bodies(), std::vector<std::string>{"Yz0=dq&Yz1=12&Yz2=&Yz3=&Yz4="});
}

// Without a session both listings return 0, and so does an empty directory after login; nothing is
// posted.
TEST_F(ListingTest, NothingIsSentWithoutASessionOrADirectory) {
  TextList keys, dir_names;
  EXPECT_EQ(client.list_directories(keys, dir_names), 0);
  EXPECT_EQ(list("12"), 0);
  login_owner();
  EXPECT_EQ(list(""), 0);
  EXPECT_TRUE(bodies().empty());
  EXPECT_EQ(ids, TextList{"stale"});  // returned before the lists were touched
  EXPECT_EQ(upload_code, "keep");
}

TEST_F(ListingTest, AFailedRequestGivesNoRowsAndEmptyUploadValues) {
  // An empty answer is a failed listing: 0 rows, the lists cleared, and code and server emptied.
  files = "";
  login_owner();
  client.upload_server = std::string("up3");
  EXPECT_EQ(list("12"), 0);
  EXPECT_TRUE(ids.empty());
  EXPECT_TRUE(subfiles.empty());
  EXPECT_EQ(upload_code, "");
  EXPECT_EQ(client.upload_server.get(), "");
}

TEST_F(ListingTest, AnOwnerWhoIsRefusedGetsZeroAndNoDialog) {
  // The owner gets the refusal, because `locked` holds and nothing unlocks it.
  locked = true;
  login_owner();
  EXPECT_EQ(list("12"), 0);
  // An owner is never asked for the access password; the refusal ends the listing after one post.
  EXPECT_EQ(prompter.access_password_requests(), 0);
  // The rows are cleared, but the upload code keeps its old value.
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(upload_code, "keep");
  EXPECT_EQ(bodies().size(), 1u);
}

TEST_F(ListingTest, AccessPasswordRoundTrip) {
  struct Case {
    const char* name;
    std::deque<std::string> passwords;
    int result;
    std::vector<std::string> bodies;
  };
  const std::string listing = "Yz0=dq&Yz1=12&Yz2=&Yz3=&Yz4=";
  // Cancelling gives -2 after the one listing post. A wrong password gives -1 and a right one 1,
  // and after sending the password the client posts the listing again.
  const Case cases[] = {
      {"cancelled", {}, -2, {listing}},
      {"wrong password", {"nope"}, -1,
       {listing, "Yz0=kqmmpd&Yz1=12&Yz2=nope&Yz3=&Yz4=", listing}},
      {"right password, sent raw", {"secret"}, 1,
       {listing, "Yz0=kqmmpd&Yz1=12&Yz2=secret&Yz3=&Yz4=", listing}},
  };
  files = files_page(file_row("w_12_1", "http://dl/1", "t1", "a.txt 3"), server.domain());
  locked = true;
  login_visitor();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = bodies().size();
    // Each case starts locked again, so every case sees the refusal first.
    unlocked = false;
    upload_code = "keep";
    prompter.access_passwords = c.passwords;
    EXPECT_EQ(list("12"), c.result);
    const auto all = bodies();
    // Only the bodies this case posted are compared.
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()), c.bodies);
    if (c.result < 0) {
      EXPECT_TRUE(ids.empty());
      EXPECT_TRUE(names.empty());
      EXPECT_EQ(upload_code, "keep");
    } else {
      EXPECT_EQ(names, TextList{"a.txt"});
      EXPECT_EQ(upload_code, "K7x");
    }
  }
  // The password is not remembered: every refused listing asked again.
  EXPECT_EQ(prompter.access_password_requests(), 3);
}

}  // namespace
}  // namespace corvane
