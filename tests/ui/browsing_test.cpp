// Browsing the demo space through the real main window: the directory list, a
// directory's files and sub-directories, a sub-directory's files, going up, the
// protected directory, refreshing, loads that overtake each other, and the status poll.
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "app/threads.h"
#include "tests/support/scripted_prompter.h"
#include "tests/ui/ui_fixture.h"
#include "ui/dialogs/access_password_window.h"
#include "ui/dispatcher.h"
#include "ui/main/rows.h"

namespace corvane::test {
namespace {

// A row of the file list in UTF-8, with its icon.
struct Row {
  std::vector<std::string> cells;
  int icon;
  bool operator==(const Row&) const = default;
};

// Another client of the same space, with values of its own: it changes the space while
// the window watches.
struct OtherClient {
  SessionState state;
  ScriptedPrompter prompter;
  ServiceClient client{state, prompter};

  bool log_in() { return client.login("demo", std::string("demo")) == gbk("登录成功"); }
  // Uploads a small file into directory (a number), in sub-directory sub when given.
  bool upload(const std::string& directory, const std::string& utf8_name, const std::string& sub,
              const TempDir& dir) {
    TextList ids, addresses, times, names, sizes, subdirectories;
    std::string upload_code;
    if (client.list_files(directory, ids, addresses, times, names, sizes, subdirectories, upload_code) < 0)
      return false;
    const std::string path = dir.str() + "/" + utf8_name;
    std::ofstream(path, std::ios::binary) << "content of " << utf8_name;
    return client.upload_file(gbk(path), upload_code, nullptr, 0, gbk(sub));
  }
};

class BrowsingTest : public GuiTest {
 protected:
  void TearDown() override {
    // The poller runs for as long as the session; the window may only go once it ended.
    if (window_) window_->end_status_poller();
    GuiTest::TearDown();
  }

  MainWindow& open_session() {
    save_login("demo", "demo");
    MainWindow& w = open_window();
    EXPECT_TRUE(wait_for_session());
    return w;
  }

  // Protected directories ask visitors for their access password (the owner opens them).
  MainWindow& open_visitor_session() {
    MainWindow& w = open_window();
    EXPECT_EQ(objects_->service_client.login("demo", std::nullopt, std::nullopt, 1), login_result::VISITOR);
    w.set_status(STATUS_IDENTITY_PART, gbk("游客身份"));
    w.start_worker([&w] { w.load_directory_list(); });
    EXPECT_TRUE(wait_for_session());
    return w;
  }

  const ListModel& list() const { return window().超级列表框->list(); }

  std::vector<Row> rows() const {
    std::vector<Row> out;
    for (int r = 0; r < list().row_count(); ++r) {
      Row row{{}, list().icon(r)};
      for (int c = 0; c < FILE_COLUMNS; ++c) row.cells.push_back(utf8(list().cell(r, c)));
      out.push_back(row);
    }
    return out;
  }
  std::string title() const { return utf8(list().column_title(0)); }
  int row_named(const std::string& utf8_name) const {
    for (int r = 0; r < list().row_count(); ++r)
      if (utf8(list().cell(r, 0)) == utf8_name) return r;
    return -1;
  }
  // The number of a top-level directory, read from the directory list.
  std::string number_of(const std::string& utf8_name) const {
    const int r = row_named(utf8_name);
    return r < 0 ? "" : list().cell(r, 3);
  }

  // Activates a row as a double-click or Enter does; waits until the load it started
  // has written final_status into status part 1 (none for a row that loads nothing).
  bool activate(int row, const std::string& final_status) {
    window().状态条->set_part(STATUS_MESSAGE_PART, "");
    window().超级列表框->select_row(row);
    emit window().超级列表框->activated(window().超级列表框->model()->index(row, 0));
    if (final_status.empty()) return true;
    return wait_until([&] { return status(1) == final_status; });
  }
  bool activate(const std::string& utf8_name, const std::string& final_status) {
    const int r = row_named(utf8_name);
    EXPECT_GE(r, 0) << utf8_name;
    return r >= 0 && activate(r, final_status);
  }
  // Lets the window run what workers posted before now.
  void flush_posts() {
    bool done = false;
    Dispatcher::post(window_.get(), [&] { done = true; });
    EXPECT_TRUE(wait_until([&] { return done; }));
  }
  bool refresh(const std::string& final_status) {
    window().状态条->set_part(STATUS_MESSAGE_PART, "");
    window().refresh_listing();
    return wait_until([&] { return status(1) == final_status; });
  }

  std::vector<std::string> address_lines() const {
    std::vector<std::string> lines;
    const std::string addresses = objects_->state.download_addresses();
    for (int n = 1; !address_of_row(addresses, n).empty(); ++n) lines.push_back(address_of_row(addresses, n));
    return lines;
  }

  static bool is_number(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  }

  // Checks a file row as the commands expect it: size in KB, a time, a numeric id.
  static void expect_file_row(const Row& row, int icon) {
    SCOPED_TRACE(row.cells[0]);
    EXPECT_TRUE(row.cells[1].size() > 2 && row.cells[1].ends_with("KB")) << row.cells[1];
    EXPECT_NE(row.cells[2], "-");
    EXPECT_FALSE(row.cells[2].empty());
    EXPECT_TRUE(is_number(row.cells[3])) << row.cells[3];
    EXPECT_EQ(row.cells[4], "-");
    EXPECT_EQ(row.icon, icon);
  }

  const std::string dash = "-";
};

const Row GO_UP_ROW{{"返回上一级", "-", "-", "-", "-"}, 4};
const Row GO_UP_SUBDIRECTORY_ROW{{"返回上一级.", "-", "-", "-", "-"}, 4};

TEST_F(BrowsingTest, DirectoryListAfterLogin) {
  open_session();
  const std::vector<Row> shown = rows();
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(title(), "文件名称   (共5个目录)");
  const std::vector<std::string> names = {"文档", "照片", "音乐视频", "软件", "私密"};
  TextList expected_index;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const Row& row = shown[i];
    SCOPED_TRACE(row.cells[0]);
    EXPECT_EQ(row.cells[0], names[i]);
    EXPECT_EQ(row.cells[1], "-");
    EXPECT_EQ(row.cells[2], "-");
    EXPECT_TRUE(is_number(row.cells[3])) << row.cells[3];
    EXPECT_EQ(row.cells[4], row.cells[0] == "私密" ? "加密文件夹" : "-");
    EXPECT_EQ(row.icon, 10);
    expected_index.push_back(gbk(row.cells[0] + "|" + row.cells[3] + "|"));
  }
  EXPECT_EQ(objects_->state.directory_index(), expected_index);
  EXPECT_EQ(objects_->state.current_directory(), "");
}

TEST_F(BrowsingTest, EnteringADirectoryShowsItsSubdirectoriesThenItsFiles) {
  struct Case {
    const char* directory;
    std::vector<std::string> subdirectories;
    std::map<std::string, int> file_icons;
  } cases[] = {
      {"文档", {"2023年"}, {{"说明.txt", 5}, {"合同.doc", 6}, {"预算.xlsx", 7}, {"notes.txt", 5}}},
      {"照片", {"截图"}, {{"风景.bmp", 3}}},
      {"音乐视频", {}, {{"歌曲.mp3", 8}, {"短片.mp4", 9}, {"voice.wma", 0}}},  // no .wma here
      {"软件", {}, {{"安装程序.exe", 2}, {"资料.rar", 1}, {"backup.zip", 1}, {"README", 10}}},
  };
  MainWindow& w = open_session();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory);
    const std::string number = number_of(c.directory);
    ASSERT_TRUE(activate(c.directory, "文件获取完成"));
    EXPECT_EQ(objects_->state.current_directory(), number);
    EXPECT_FALSE(objects_->state.directory_upload_code().empty());

    const std::vector<Row> shown = rows();
    const std::size_t d = c.subdirectories.size(), files = c.file_icons.size();
    ASSERT_EQ(shown.size(), 1 + d + files);
    EXPECT_EQ(shown[0], GO_UP_ROW);
    EXPECT_EQ(title(), d > 0 ? "文件名称   (共" + std::to_string(d) + "个目录和" + std::to_string(files) + "个文件)"
                             : "文件名称   (共" + std::to_string(files) + "个文件)");
    for (std::size_t r = 1; r <= d; ++r)
      EXPECT_EQ(shown[r], (Row{{c.subdirectories[r - 1], "-", "-", "-", "-"}, type_icon(gbk(c.subdirectories[r - 1]))}));
    for (std::size_t r = 1 + d; r < shown.size(); ++r) {
      ASSERT_TRUE(c.file_icons.count(shown[r].cells[0])) << shown[r].cells[0];
      expect_file_row(shown[r], c.file_icons.at(shown[r].cells[0]));
    }
    EXPECT_EQ(objects_->state.subdirectory_files().size(), d);

    // One address line per row after the go-up row: "-" for a sub-directory.
    const std::vector<std::string> lines = address_lines();
    ASSERT_EQ(lines.size(), d + files);
    for (std::size_t n = 1; n <= lines.size(); ++n)
      EXPECT_EQ(lines[n - 1] == "-", n <= d) << lines[n - 1];
    EXPECT_EQ(address_of_row(objects_->state.download_addresses(), 0), "");

    ASSERT_TRUE(activate(0, "目录获取完成"));  // 返回上一级
    EXPECT_EQ(rows().size(), 5u);
    EXPECT_EQ(objects_->state.current_directory(), "");
  }
  EXPECT_TRUE(w.超级列表框->isEnabled());
}

TEST_F(BrowsingTest, SubdirectoryViewComesFromTheListingAndGoesBackWithARequest) {
  MainWindow& w = open_session();
  // The change below must not bring a poller's reload into the middle of the steps.
  w.end_status_poller();
  // A sub-directory of 照片 gets a .wma file, which only this view shows as audio.
  OtherClient other;
  ASSERT_TRUE(other.log_in());
  const std::string pictures = number_of("照片");
  ASSERT_TRUE(other.upload(pictures, "录音.wma", "截图", temp_));

  ASSERT_TRUE(activate("照片", "文件获取完成"));
  const TextList subdirectories = objects_->state.subdirectory_files();
  ASSERT_EQ(subdirectories.size(), 1u);
  const std::string upload_code = objects_->state.directory_upload_code();

  ASSERT_TRUE(activate("截图", ""));
  ASSERT_TRUE(wait_until([&] { return title() == "文件名称   (共3个文件)"; }));
  const std::vector<Row> shown = rows();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0], GO_UP_SUBDIRECTORY_ROW);
  const std::map<std::string, int> icons = {{"界面.bmp", 3}, {"icon.bmp", 3}, {"录音.wma", 8}};
  for (std::size_t r = 1; r < shown.size(); ++r) {
    ASSERT_TRUE(icons.count(shown[r].cells[0])) << shown[r].cells[0];
    expect_file_row(shown[r], icons.at(shown[r].cells[0]));
  }
  // The rows and their addresses in the order of the entries.
  const std::string entries = subdirectories[0];
  std::vector<std::string> expected_lines;
  std::size_t start = 0, r = 1;
  for (std::size_t end; (end = entries.find("=|=", start)) != std::string::npos; start = end + 3, ++r) {
    const std::string entry = entries.substr(start, end - start);
    std::vector<std::string> fields;
    for (std::size_t s = 0, bar;; s = bar + 1) {
      bar = entry.find('|', s);
      fields.push_back(entry.substr(s, bar == std::string::npos ? std::string::npos : bar - s));
      if (bar == std::string::npos) break;
    }
    ASSERT_EQ(fields.size(), 5u);
    ASSERT_LT(r, shown.size());
    EXPECT_EQ(shown[r].cells[0], utf8(fields[3]));
    EXPECT_EQ(shown[r].cells[3], fields[0].substr(fields[0].rfind('_') + 1));
    expected_lines.push_back(fields[1]);
  }
  EXPECT_EQ(r, shown.size());
  EXPECT_EQ(address_lines(), expected_lines);
  // The view still belongs to its parent directory.
  EXPECT_EQ(objects_->state.current_directory(), pictures);
  EXPECT_EQ(objects_->state.subdirectory_files(), subdirectories);
  EXPECT_EQ(objects_->state.directory_upload_code(), upload_code);

  // Activating a file row does nothing.
  w.超级列表框->list().set_column_title(0, gbk("unchanged"));
  ASSERT_TRUE(activate(1, ""));
  EXPECT_TRUE(wait_until([&] { return w.running_workers() == 0; }));
  flush_posts();
  EXPECT_EQ(rows(), shown);
  EXPECT_EQ(title(), "unchanged");

  ASSERT_TRUE(activate(0, "文件获取完成"));  // 返回上一级. asks the service again
  EXPECT_EQ(rows()[0], GO_UP_ROW);
  EXPECT_EQ(title(), "文件名称   (共1个目录和1个文件)");
  EXPECT_EQ(objects_->state.current_directory(), pictures);
}

TEST_F(BrowsingTest, ProtectedDirectoryAsksForItsAccessPassword) {
  struct Case {
    const char* name;
    const char* answer;  // nullptr: the dialog is cancelled
    const char* status;
  } cases[] = {
      {"cancelled", nullptr, "操作已取消"},
      {"wrong password", "9999", "访问密码错误"},
      {"right password", "1234", "文件获取完成"},
  };
  MainWindow& w = open_visitor_session();
  const std::string secret = number_of("私密");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Row> before = rows();
    const std::string before_title = title();
    ModalScript script;
    script.then([&c](QWidget* d) {
      auto* dialog = qobject_cast<AccessPasswordWindow*>(d);
      ASSERT_NE(dialog, nullptr) << d->metaObject()->className();
      if (!c.answer) {
        dialog->按钮2->click();
        return;
      }
      dialog->编辑框1->setText(qt(c.answer));
      dialog->按钮1->click();
    });
    ASSERT_TRUE(activate("私密", c.status));
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(script.unexpected().empty());
    if (std::string(c.status) != "文件获取完成") {
      // The refused directory's rows never came: the view and its directory stay.
      EXPECT_EQ(rows(), before);
      EXPECT_EQ(title(), before_title);
      EXPECT_EQ(objects_->state.current_directory(), "");
      EXPECT_EQ(objects_->state.download_addresses(), "");
      continue;
    }
    EXPECT_EQ(objects_->state.current_directory(), secret);
    const std::vector<Row> shown = rows();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], GO_UP_ROW);
    EXPECT_EQ(shown[1].cells[0], "日记.txt");
    expect_file_row(shown[1], 5);
    EXPECT_EQ(title(), "文件名称   (共1个文件)");
  }
  EXPECT_TRUE(w.session_open());
}

TEST_F(BrowsingTest, RefreshReloadsWhatTheListShows) {
  MainWindow& w = open_session();
  // The changes below must not bring a poller's reload into the middle of the steps:
  // this session's notice of each change is taken here, before any poller can see it
  // (every top-level load starts a poller again).
  w.end_status_poller();
  auto take_notice = [&] {
    std::string space, notice;
    objects_->service_client.read_space_status(space, notice);
  };
  OtherClient other;
  ASSERT_TRUE(other.log_in());

  // At the top level: the directory list again.
  ASSERT_TRUE(other.client.create_directory(gbk("新目录"), ""));
  take_notice();
  ASSERT_TRUE(refresh("目录获取完成"));
  EXPECT_GE(row_named("新目录"), 0);
  EXPECT_EQ(title(), "文件名称   (共6个目录)");

  // In a directory: its files again, with the new one.
  const std::string software = number_of("软件");
  ASSERT_TRUE(activate("软件", "文件获取完成"));
  ASSERT_EQ(rows().size(), 5u);
  ASSERT_TRUE(other.upload(software, "新文件.txt", "", temp_));
  take_notice();
  ASSERT_TRUE(refresh("文件获取完成"));
  ASSERT_EQ(rows().size(), 6u);
  ASSERT_GE(row_named("新文件.txt"), 0);
  expect_file_row(rows()[static_cast<std::size_t>(row_named("新文件.txt"))], 5);
  EXPECT_EQ(objects_->state.current_directory(), software);

  // In a sub-directory view: the parent directory listed again, and the same
  // sub-directory shown from it, with the file another client put there.
  ASSERT_TRUE(activate(0, "目录获取完成"));
  const std::string pictures = number_of("照片");
  ASSERT_TRUE(activate("照片", "文件获取完成"));
  ASSERT_TRUE(activate("截图", ""));
  ASSERT_TRUE(wait_until([&] { return rows()[0] == GO_UP_SUBDIRECTORY_ROW; }));
  const std::size_t shown_before = rows().size();
  ASSERT_TRUE(other.upload(pictures, "新截图.bmp", "截图", temp_));
  take_notice();
  ASSERT_TRUE(refresh("文件获取完成"));
  EXPECT_EQ(rows()[0], GO_UP_SUBDIRECTORY_ROW);
  EXPECT_EQ(rows().size(), shown_before + 1);
  ASSERT_GE(row_named("新截图.bmp"), 0);
  expect_file_row(rows()[static_cast<std::size_t>(row_named("新截图.bmp"))], 3);
  EXPECT_EQ(address_lines().size(), shown_before);
  EXPECT_EQ(objects_->state.current_directory(), pictures);
  EXPECT_TRUE(w.session_open());
}

TEST_F(BrowsingTest, AnOlderLoadArrivingLateIsDropped) {
  MainWindow& w = open_visitor_session();
  const std::string software = number_of("软件");
  // While the protected directory's load waits for its password, a newer load of 软件
  // comes through; the protected directory's rows, arriving last, must not replace it.
  ModalScript script;
  script.then([&](QWidget* d) {
    auto* dialog = qobject_cast<AccessPasswordWindow*>(d);
    ASSERT_NE(dialog, nullptr) << d->metaObject()->className();
    w.start_worker([&w, software] { w.load_file_list(software); });
    EXPECT_TRUE(wait_until([&] { return status(1) == "文件获取完成"; }));
    dialog->编辑框1->setText(qt("1234"));
    dialog->按钮1->click();
  });
  ASSERT_TRUE(activate("私密", "文件获取完成"));
  ASSERT_TRUE(script.done());
  // The protected directory's load ended in the command (the window waited for it);
  // what it posted comes before this.
  flush_posts();
  EXPECT_EQ(objects_->state.current_directory(), software);
  EXPECT_GE(row_named("安装程序.exe"), 0);
  EXPECT_LT(row_named("日记.txt"), 0);
  EXPECT_EQ(title(), "文件名称   (共4个文件)");
  EXPECT_EQ(address_lines().size(), 4u);
}

TEST_F(BrowsingTest, PollerShowsTheSpaceAndReportsAChangeByAnotherClient) {
  MainWindow& w = open_session();
  ASSERT_TRUE(wait_until([&] { return status(4).starts_with("空间:") && status(4).find("---") == std::string::npos; }))
      << status(4);

  OtherClient other;
  ASSERT_TRUE(other.log_in());
  ASSERT_TRUE(other.client.create_directory(gbk("别人建的"), ""));
  // The notice reloads the top-level list, which then holds the new directory.
  ASSERT_TRUE(wait_until([&] { return row_named("别人建的") >= 0; }));
  EXPECT_EQ(title(), "文件名称   (共6个目录)");
  // One notice line in the update log (which waits to be opened; it no longer shows
  // itself).
  QWidget* log = w.update_log_window();
  ASSERT_NE(log, nullptr);
  auto* lines = log->findChild<QListWidget*>(QStringLiteral("列表框_更新日志"));
  ASSERT_NE(lines, nullptr);
  EXPECT_TRUE(wait_until([&] { return lines->count() == 1; }));
  EXPECT_FALSE(lines->item(0)->text().isEmpty());
}

TEST_F(BrowsingTest, OnePollerPerSessionAndLogoutEndsIt) {
  MainWindow& w = open_session();
  // Every directory load asks for the poller; the running one is kept.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(refresh("目录获取完成"));
  EXPECT_TRUE(wait_until([&] { return w.running_workers() == 1; }));
  w.logout();
  // Only the poller was left, and it ends with the session.
  EXPECT_TRUE(wait_until([&] { return w.running_workers() == 0; }));
  EXPECT_FALSE(w.session_open());
  EXPECT_EQ(list().row_count(), 0);
  EXPECT_EQ(status(4), "空间:---M 剩余:---M 在线:-人");
}

}  // namespace
}  // namespace corvane::test
