// Filling the main window's file list with a large directory: 10,000 file rows built
// from listing results the way a directory load builds them, handed over with one
// set_rows and painted once. Goal: well under 250 ms.
//
// For comparison, the same rows inserted one at a time with pending events processed
// after each row, as a list fill without the one-reset hand-over would do it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <string>
#include <vector>

#include "service/service_client.h"
#include "tests/support/temp_dir.h"
#include "ui/icons.h"
#include "ui/main/main_window.h"
#include "ui/main/rows.h"
#include "ui/process_objects.h"

namespace corvane {
namespace {

constexpr int ROWS = 10000;

// What list_files delivers for a directory of ROWS files of mixed kinds.
struct Listing {
  TextList ids, addresses, times, names, sizes;
};

Listing make_listing() {
  static const char* const EXTENSIONS[] = {".txt", ".rar", ".exe", ".jpg", ".mp3", ".doc", ".xls", ".mp4", ".dat", ""};
  Listing l;
  for (int i = 0; i < ROWS; ++i) {
    l.ids.push_back(std::to_string(100000 + i));
    l.addresses.push_back("http://demo.corvane.localhost/xz/" + std::to_string(100000 + i) + "/k3Y8aQ/file" +
                          std::to_string(i));
    l.times.push_back("2026-12-11 17:" + std::to_string(10 + i % 50) + ":00");
    l.names.push_back("\xCE\xC4\xBC\xFE" /* 文件 */ + std::to_string(i) + EXTENSIONS[i % 10]);
    l.sizes.push_back(std::to_string(1 + i % 9000) + "KB");
  }
  return l;
}

// The rows and address lines of a file list, as the directory load makes them.
std::vector<ListRow> file_rows(const Listing& l, std::string& download_addresses) {
  std::vector<ListRow> rows;
  rows.reserve(l.names.size() + 1);
  rows.push_back({{GO_UP, NO_VALUE, NO_VALUE, NO_VALUE, NO_VALUE}, ICON_GO_UP});
  download_addresses.clear();
  for (std::size_t j = 0; j < l.names.size(); ++j) {
    rows.push_back({{l.names[j], l.sizes[j], l.times[j], l.ids[j], NO_VALUE}, type_icon(l.names[j])});
    download_addresses += l.addresses[j];
    download_addresses += "\r\n";
  }
  return rows;
}

struct Window {
  test::TempDir temp;
  test::ScopedEnv tmpdir{"TMPDIR", temp.str()};
  ProcessObjects objects;
  MainWindow window{objects};
  Window() {
    window.show();
    QCoreApplication::processEvents();
  }
  void empty() {
    window.超级列表框->list().clear();
    window.超级列表框->viewport()->repaint();
    QCoreApplication::processEvents();
  }
};

void BM_FillFileListInOneReset(benchmark::State& state) {
  Window w;
  const Listing listing = make_listing();
  std::string addresses;
  for (auto _ : state) {
    std::vector<ListRow> rows = file_rows(listing, addresses);
    w.window.超级列表框->list().set_rows(std::move(rows));
    w.window.超级列表框->list().set_column_title(0, "\xCE\xC4\xBC\xFE\xC3\xFB\xB3\xC6   (\xB9\xB2" "10000\xB8\xF6\xCE\xC4\xBC\xFE)" /* 文件名称   (共10000个文件) */);
    w.window.超级列表框->viewport()->repaint();  // the first paint, synchronously
    state.PauseTiming();
    benchmark::DoNotOptimize(addresses.data());
    w.empty();
    state.ResumeTiming();
  }
  state.counters["rows"] = ROWS;
}
BENCHMARK(BM_FillFileListInOneReset)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_FillFileListRowByRow(benchmark::State& state) {
  Window w;
  const Listing listing = make_listing();
  std::string addresses;
  for (auto _ : state) {
    std::vector<ListRow> rows = file_rows(listing, addresses);
    w.window.超级列表框->list().clear();
    for (ListRow& row : rows) {
      w.window.超级列表框->list().append_row(std::move(row));
      QCoreApplication::processEvents();
    }
    w.window.超级列表框->viewport()->repaint();
    state.PauseTiming();
    w.empty();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FillFileListRowByRow)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  corvane::init_pictures();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
