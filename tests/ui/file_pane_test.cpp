// The file tab as a file manager, through the real main window against the local
// service's demo space: typed rows, sorting and filtering, the path bar, several rows
// at once (download, delete), double-click and context-menu downloads, folders as
// downloads and as uploads, drops from the desktop, and the list's keys.
#include <QDropEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <filesystem>
#include <set>

#include "platform/paths.h"
#include "tests/ui/ui_fixture.h"
#include "ui/dialogs/edit_window.h"
#include "ui/file_model.h"
#include "ui/main/file_pane.h"
#include "ui/main/rows.h"

namespace corvane::test {
namespace {

namespace fs = std::filesystem;

class FilePaneTest : public GuiTest {
 protected:
  void TearDown() override {
    if (window_) {
      EXPECT_TRUE(settle());
      window_->transfer_engine().wait_all();
    }
    GuiTest::TearDown();
  }

  FilePane& pane() const { return *window().file_pane(); }
  ListView& view() const { return *window().超级列表框; }
  FileModel& files() const { return pane().files(); }
  std::string name(int row) const { return utf8(files().cell(row, 0)); }
  int row_of(const std::string& utf8_name) const {
    for (int r = 0; r < files().row_count(); ++r)
      if (name(r) == utf8_name) return r;
    return -1;
  }
  // The names in the order the view shows them.
  std::vector<std::string> shown_names() const {
    std::vector<std::string> names;
    const QAbstractItemModel* m = view().model();
    for (int r = 0; r < m->rowCount(); ++r) names.push_back(m->index(r, 0).data().toString().toStdString());
    return names;
  }
  // Where the view shows model row r.
  QModelIndex shown_index(int r) const { return pane().sorter()->mapFromSource(files().index(r, 0)); }
  void select(const std::vector<std::string>& names) {
    view().clearSelection();
    for (const std::string& n : names) {
      const int r = row_of(n);
      ASSERT_GE(r, 0) << n;
      const QModelIndex at = shown_index(r);
      view().selectionModel()->select(at, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }
  void mark_status() { window().状态条->set_part(STATUS_MESSAGE_PART, "mark"); }
  bool files_loaded() {
    return wait_until([&] { return status(STATUS_MESSAGE_PART) == "文件获取完成" && window().running_workers() == 0; });
  }
  bool top_level_loaded() {
    return wait_until([&] { return status(STATUS_MESSAGE_PART) == "目录获取完成"; }) && settle();
  }
  bool open_directory(const std::string& n) {
    select({n});
    mark_status();
    window().on_file_list_activated({});
    return files_loaded() && name(0) == "返回上一级";
  }
  bool open_subdirectory(const std::string& n) {
    select({n});
    window().on_file_list_activated({});
    return wait_until([&] { return name(0) == "返回上一级." && window().running_workers() == 0; });
  }
  // Waits until the engine has nothing queued or running.
  bool transfers_done() {
    return wait_until([&] {
      for (const core::TaskInfo& t : window().transfer_engine().tasks())
        if (t.state == core::TaskState::queued || t.state == core::TaskState::running) return false;
      return true;
    });
  }
  fs::path downloads() const { return platform::native_path(download_directory()); }
  std::set<std::string> downloaded(const fs::path& dir) const {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
    return names;
  }
  std::string local_file(const std::string& n) {
    const fs::path p = local_.path() / n;
    write_file(p, "content of " + n);
    return p.string();
  }
  // Drops local paths onto the list as the desktop would.
  void drop(const QStringList& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& p : paths) urls.push_back(QUrl::fromLocalFile(p));
    data.setUrls(urls);
    QWidget* target = view().viewport();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    EXPECT_TRUE(dropped.isAccepted());
  }

  TempDir home_;
  ScopedEnv home_env_{"HOME", home_.str()};
  TempDir local_;
};

// The rows know what they are; the texts they show stay the listing's.
TEST_F(FilePaneTest, RowsAreTyped) {
  owner_session();
  ASSERT_TRUE(open_directory("文档"));
  struct Case {
    const char* name;
    FileKind kind;
  } cases[] = {{"返回上一级", FileKind::go_up}, {"2023年", FileKind::subdirectory}, {"说明.txt", FileKind::file}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int r = row_of(c.name);
    ASSERT_GE(r, 0);
    const FileRow& row = files().file(r);
    EXPECT_EQ(row.kind, c.kind);
    if (c.kind == FileKind::file) {
      EXPECT_GT(row.size, 0);
      EXPECT_EQ(row.size, core::size_in_bytes(row.size_text).value_or(-2));
      EXPECT_EQ(files().cell(r, 1), row.size_text);
      EXPECT_FALSE(row.address.empty());
      EXPECT_EQ(row.address, address_of_row(objects_->state.download_addresses(), r));
    }
  }
  // Rows given as texts read back into the same kinds.
  const ListRow texts[] = {{{gbk("资料"), "-", "-", "12", gbk("加密文件夹")}, ICON_DIRECTORY},
                           {{gbk("返回上一级."), "-", "-", "-", "-"}, ICON_GO_UP},
                           {{"x.rar", "3KB", "2026-1-1", "7", "-"}, ICON_ARCHIVE}};
  EXPECT_EQ(file_row_of(texts[0]).kind, FileKind::directory);
  EXPECT_TRUE(file_row_of(texts[0]).protected_directory);
  EXPECT_EQ(file_row_of(texts[1]).kind, FileKind::go_up_subdirectory);
  EXPECT_EQ(file_row_of(texts[2]).kind, FileKind::file);
  EXPECT_EQ(file_row_of(texts[2]).size, 3072);
}

// A title click sorts by its column, in either order, with the go-up row on top; sizes
// compare as numbers and times by their figures. The model keeps the listing's order.
TEST_F(FilePaneTest, ColumnsSortWithTheGoUpRowFirst) {
  MainWindow& w = open_window();
  w.超级列表框->setEnabled(true);
  std::vector<FileRow> rows(5);
  rows[0].kind = FileKind::go_up;
  const struct {
    const char* name;
    std::int64_t size;
    const char* time;
  } entries[] = {{"b.txt", 9 * 1024, "2026-1-10 9:00"}, {"a.txt", 10 * 1024, "2026-1-9 23:00"},
                 {"c.txt", 100 * 1024, "2025-12-31 8:00"}, {"d.txt", 2 * 1024, "2026-1-10 10:00"}};
  for (int i = 0; i < 4; ++i) {
    rows[i + 1].name = entries[i].name;
    rows[i + 1].size = entries[i].size;
    rows[i + 1].size_text = std::to_string(entries[i].size / 1024) + "KB";
    rows[i + 1].time = entries[i].time;
  }
  files().set_files(rows);
  struct Case {
    int column;
    Qt::SortOrder order;
    std::vector<std::string> expected;
  } cases[] = {
      {0, Qt::AscendingOrder, {"返回上一级", "a.txt", "b.txt", "c.txt", "d.txt"}},
      {0, Qt::DescendingOrder, {"返回上一级", "d.txt", "c.txt", "b.txt", "a.txt"}},
      // "10KB" before "9KB" as texts; 9 before 10 as numbers.
      {1, Qt::AscendingOrder, {"返回上一级", "d.txt", "b.txt", "a.txt", "c.txt"}},
      {1, Qt::DescendingOrder, {"返回上一级", "c.txt", "a.txt", "b.txt", "d.txt"}},
      // "2026-1-10" before "2026-1-9" as texts.
      {2, Qt::AscendingOrder, {"返回上一级", "c.txt", "a.txt", "b.txt", "d.txt"}},
  };
  EXPECT_EQ(shown_names(), (std::vector<std::string>{"返回上一级", "b.txt", "a.txt", "c.txt", "d.txt"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.column) + (c.order == Qt::AscendingOrder ? " up" : " down"));
    w.超级列表框->header()->setSortIndicator(c.column, c.order);
    EXPECT_EQ(shown_names(), c.expected);
    // Rows are still named by their place in the listing.
    w.超级列表框->select_row(1);
    EXPECT_EQ(w.超级列表框->selected_row(), 1);
    EXPECT_EQ(utf8(w.超级列表框->selected_cell(0)), "b.txt");
  }
}

// Typing in the filter box keeps the rows whose name holds the text (and the go-up
// row); another view starts unfiltered.
TEST_F(FilePaneTest, FilterBoxKeepsMatchingNames) {
  MainWindow& w = owner_session();
  ASSERT_TRUE(open_directory("软件"));
  QLineEdit* filter = child<QLineEdit>(&w, "file_filter");
  ASSERT_NE(filter, nullptr);
  QTest::keyClicks(filter, "ZIP");
  EXPECT_EQ(shown_names(), (std::vector<std::string>{"返回上一级", "backup.zip"}));
  filter->setText(qt("安装"));
  EXPECT_EQ(shown_names(), (std::vector<std::string>{"返回上一级", "安装程序.exe"}));
  // A selection that the filter hides is no selection.
  w.超级列表框->select_row(row_of("README"));
  EXPECT_EQ(w.超级列表框->selected_row(), -1);
  // Going up empties it.
  select({"返回上一级"});
  w.on_file_list_activated({});
  ASSERT_TRUE(top_level_loaded());
  EXPECT_TRUE(filter->text().isEmpty());
  EXPECT_EQ(shown_names().size(), 5u);
}

// The path bar names the space, the directory and the sub-directory; a click on a part
// goes there.
TEST_F(FilePaneTest, PathBarShowsWhereTheListIsAndNavigates) {
  MainWindow& w = owner_session();
  QWidget* bar = child<QWidget>(&w, "path_bar");
  ASSERT_NE(bar, nullptr);
  auto part = [&](int level) { return pane().path_button(level); };
  auto expect_path = [&](const std::vector<std::string>& parts) {
    for (int level = 0; level < 3; ++level) {
      SCOPED_TRACE(level);
      const bool shown = static_cast<std::size_t>(level) < parts.size();
      EXPECT_EQ(part(level)->isVisible(), shown);
      if (shown) {
        EXPECT_EQ(part(level)->text(), qt(parts[static_cast<std::size_t>(level)]));
      }
    }
  };
  expect_path({"demo"});
  ASSERT_TRUE(open_directory("照片"));
  expect_path({"demo", "照片"});
  ASSERT_TRUE(open_subdirectory("截图"));
  expect_path({"demo", "照片", "截图"});

  mark_status();
  part(FilePane::PATH_DIRECTORY)->click();
  ASSERT_TRUE(files_loaded());
  EXPECT_EQ(name(0), "返回上一级");
  expect_path({"demo", "照片"});

  mark_status();
  part(FilePane::PATH_SPACE)->click();
  ASSERT_TRUE(top_level_loaded());
  EXPECT_EQ(objects_->state.current_directory(), "");
  expect_path({"demo"});
}

// Several rows at once: 下载 downloads every selected file (a directory and a
// sub-directory as folders of their name), 删除 deletes every selected row after one
// question.
TEST_F(FilePaneTest, SeveralRowsDownloadAndDeleteTogether) {
  MainWindow& w = owner_session();
  ASSERT_TRUE(open_directory("文档"));
  select({"说明.txt", "notes.txt", "2023年"});
  w.图形按钮_下载->click();
  ASSERT_TRUE(transfers_done());
  const std::set<std::string> got = downloaded(downloads());
  EXPECT_TRUE(got.count("说明.txt"));
  EXPECT_TRUE(got.count("notes.txt"));
  ASSERT_TRUE(got.count("2023年"));
  EXPECT_TRUE(downloaded(downloads() / "2023年").count("会议记录.txt"));

  ModalScript script;
  script.then(answer_question("确定要删除选中的2项吗？", true));
  select({"返回上一级", "说明.txt", "notes.txt"});  // the go-up row is left out
  w.图形按钮_删除->click();
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(script.unexpected().empty());
  EXPECT_EQ(status(STATUS_MESSAGE_PART), "文件删除成功");
  ASSERT_TRUE(wait_until([&] { return row_of("说明.txt") < 0 && w.running_workers() == 0; }));
  EXPECT_LT(row_of("notes.txt"), 0);
  EXPECT_GE(row_of("合同.doc"), 0);
}

// A whole directory of the top level downloads as a folder, its sub-directories inside.
TEST_F(FilePaneTest, DirectoryDownloadsAsAFolder) {
  MainWindow& w = owner_session();
  select({"照片"});
  w.菜单_下载->trigger();
  ASSERT_TRUE(transfers_done());
  EXPECT_TRUE(downloaded(downloads() / "照片").count("风景.bmp"));
  EXPECT_TRUE(downloaded(downloads() / "照片" / "截图").count("界面.bmp"));
}

// Double-click (activation) on a file downloads it; the context menu's 下载 too, and it
// keeps the check for a download of that name still running.
TEST_F(FilePaneTest, ActivationAndTheMenuDownloadFiles) {
  MainWindow& w = owner_session();
  ASSERT_TRUE(open_directory("软件"));
  select({"README"});
  w.update_context_menu();
  EXPECT_TRUE(w.菜单_下载->isEnabled());
  emit w.超级列表框->activated(shown_index(row_of("README")));
  EXPECT_EQ(status(STATUS_MESSAGE_PART), "文件：README    开始下载...");
  ASSERT_TRUE(transfers_done());
  EXPECT_TRUE(downloaded(downloads()).count("README"));

  select({"backup.zip"});
  w.菜单_下载->trigger();
  ASSERT_TRUE(transfers_done());
  EXPECT_TRUE(downloaded(downloads()).count("backup.zip"));

  // On the go-up row alone the item is off.
  select({"返回上一级"});
  w.update_context_menu();
  EXPECT_FALSE(w.菜单_下载->isEnabled());
}

// Files dropped from the desktop go up into the view shown; a folder becomes a
// sub-directory of its name.
TEST_F(FilePaneTest, DroppedFilesAndFoldersUpload) {
  MainWindow& w = owner_session();
  ASSERT_TRUE(open_directory("音乐视频"));
  const fs::path folder = local_.path() / "相册";
  fs::create_directories(folder);
  write_file(folder / "one.jpg", "1");
  write_file(folder / "two.jpg", "22");
  drop({QString::fromStdString(local_file("dropped.txt")), QString::fromStdString(folder.string())});
  ASSERT_TRUE(transfers_done());
  ASSERT_TRUE(wait_until([&] { return row_of("dropped.txt") > 0 && row_of("相册") > 0 && w.running_workers() == 0; }));
  EXPECT_EQ(files().file(row_of("相册")).kind, FileKind::subdirectory);
  ASSERT_TRUE(open_subdirectory("相册"));
  EXPECT_GE(row_of("one.jpg"), 0);
  EXPECT_GE(row_of("two.jpg"), 0);

  // In a sub-directory view a dropped file goes into it.
  drop({QString::fromStdString(local_file("inside.txt"))});
  ASSERT_TRUE(transfers_done());
  ASSERT_TRUE(wait_until([&] { return row_of("inside.txt") > 0 && w.running_workers() == 0; }));
  EXPECT_EQ(name(0), "返回上一级.");
}

// The list's keys do what their buttons do, and nothing where the button could not be
// clicked.
TEST_F(FilePaneTest, KeysOfTheList) {
  MainWindow& w = owner_session();
  // Keys reach the list's shortcuts while it has the focus in the active window; a
  // closed dialog gives them back to it.
  auto focus_list = [&] {
    QApplication::setActiveWindow(&w);
    w.超级列表框->setFocus();
    return wait_until([&] { return QApplication::focusWidget() == w.超级列表框; });
  };
  ASSERT_TRUE(open_directory("照片"));
  ASSERT_TRUE(open_subdirectory("截图"));
  ASSERT_TRUE(focus_list());

  mark_status();
  QTest::keyClick(w.超级列表框, Qt::Key_F5);
  ASSERT_TRUE(files_loaded());
  EXPECT_EQ(name(0), "返回上一级.");  // the refresh kept the view

  mark_status();  // the next load says so again
  QTest::keyClick(w.超级列表框, Qt::Key_Backspace);
  ASSERT_TRUE(files_loaded());
  EXPECT_EQ(name(0), "返回上一级");
  mark_status();
  QTest::keyClick(w.超级列表框, Qt::Key_Up, Qt::AltModifier);
  ASSERT_TRUE(top_level_loaded());

  // Ctrl+A selects every row.
  QTest::keyClick(w.超级列表框, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(w.超级列表框->selected_rows().size(), static_cast<std::size_t>(files().row_count()));

  // Delete asks, F2 opens the edit dialog (both closed unchanged).
  ModalScript script;
  script.then(answer_question("确定要删除\"软件\"目录吗？", false));
  select({"软件"});
  QTest::keyClick(w.超级列表框, Qt::Key_Delete);
  EXPECT_TRUE(script.done());
  ASSERT_TRUE(focus_list());
  script.then([](QWidget* d) {
    auto* dialog = qobject_cast<EditWindow*>(d);
    ASSERT_NE(dialog, nullptr) << d->metaObject()->className();
    EXPECT_EQ(dialog->编辑框1->text(), qt("软件"));
    dialog->按钮2->click();
  });
  QTest::keyClick(w.超级列表框, Qt::Key_F2);
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(script.unexpected().empty());

  // Where its button is off, a key does nothing.
  w.图形按钮_刷新->setEnabled(false);
  ASSERT_TRUE(focus_list());
  mark_status();
  QTest::keyClick(w.超级列表框, Qt::Key_F5);
  EXPECT_EQ(w.running_workers(), 0);
  EXPECT_EQ(status(STATUS_MESSAGE_PART), "mark");
}

}  // namespace
}  // namespace corvane::test
