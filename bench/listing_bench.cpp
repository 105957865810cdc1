// Parsing a directory's files page as the local service answers it (its own renderer
// writes the pages): 10,000 files with
// 100 and with 400 sub-directories, and 100,000 files with 1,000 sub-directories. Each
// sub-directory holds 20 files, the rest are the directory's own. The sub-directory
// headers all begin with the same icon and link markup, so they share a long prefix.
// Goal: under 5 ms for a 10,000-file page, and the 100,000-file page within 12 times that.
//
// Side by side in the same run: one copy of the page (the memory floor of any parse), the
// block removal alone in one pass, and the plain one-by-one removal it must agree with
// (on the small page only: it scans the page once per sub-directory).
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "localservice/listing_page.h"
#include "service/listing.h"
#include "service/regex_matcher.h"
#include "tests/support/gbk.h"

namespace corvane {
namespace {

constexpr int FILES_PER_SUBDIRECTORY = 20;
constexpr int DIRECTORY = 12;
constexpr const char* DOMAIN = "corvane.localhost:18080";

struct PageShape {
  int files;
  int subdirectories;
};

// A directory's files as the local service stores them, and its answer rendered by the
// service's own listing renderer. The sub-directories' files are uploaded interleaved
// with each other; the renderer groups them, sub-directories first.
std::string service_page(PageShape shape) {
  std::vector<local::File> files;
  files.reserve(static_cast<std::size_t>(shape.files));
  const int in_subdirectories = std::min(shape.files, shape.subdirectories * FILES_PER_SUBDIRECTORY);
  for (int n = 0; n < shape.files; ++n) {
    local::File f;
    f.id = 100000 + n;
    f.directory_id = DIRECTORY;
    if (n < in_subdirectories) f.subdirectory = test::gbk("资料") + "-" + std::to_string(n % shape.subdirectories);
    f.name = test::gbk("报告") + std::to_string(f.id) + (n % 3 ? ".txt" : ".jpg");
    f.size = (n % 9000 + 1) * 1024;
    f.uploaded = 1714567890 + n;
    f.access_key = "k3J9x2LpQ0aZ";
    files.push_back(std::move(f));
  }
  local::FileListContext context;
  context.directory_id = DIRECTORY;
  context.space_host = "demo." + std::string(DOMAIN);
  context.upload_host = "cv-up3." + std::string(DOMAIN);
  context.upload_code = "K7xQ2";
  return local::render_file_list_page(context, files);
}

const PageShape SHAPES[] = {{10000, 100}, {10000, 400}, {100000, 1000}};

const std::string& page_of(int shape) {
  static std::map<int, std::string> pages;
  auto [it, added] = pages.emplace(shape, std::string());
  if (added) it->second = service_page(SHAPES[shape]);
  return it->second;
}

void set_label(benchmark::State& state, int shape) {
  state.SetLabel(std::to_string(SHAPES[shape].files) + " files, " +
                 std::to_string(SHAPES[shape].subdirectories) + " sub-directories");
}

void BM_ParseFileList(benchmark::State& state) {
  const int shape = static_cast<int>(state.range(0));
  const std::string& page = page_of(shape);
  const std::string directory = std::to_string(DIRECTORY);
  const std::string label = first_domain_label(DOMAIN);
  std::size_t rows = 0;
  for (auto _ : state) {
    FileListing f = parse_file_list(page, directory, label);
    rows = f.ids.size();
    benchmark::DoNotOptimize(f);
  }
  set_label(state, shape);
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["page_MB"] = static_cast<double>(page.size()) / 1e6;
}
// With --benchmark_repetitions the fastest repetition is reported too: on a machine busy
// with other work it is the one least disturbed.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
BENCHMARK(BM_ParseFileList)->DenseRange(0, 2)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond);

void BM_CopyPage(benchmark::State& state) {
  const int shape = static_cast<int>(state.range(0));
  const std::string& page = page_of(shape);
  for (auto _ : state) {
    std::string copy = page;
    benchmark::DoNotOptimize(copy.data());
  }
  set_label(state, shape);
}
BENCHMARK(BM_CopyPage)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

struct Blocks {
  std::string list;
  std::vector<SubdirectoryBlock> blocks;
};

// The list and its blocks as the parser sees them.
Blocks blocks_of(int shape) {
  const std::string& page = page_of(shape);
  Blocks b;
  const std::string left = "value=\"<li><img ";
  const std::size_t at = page.find(left) + left.size();
  b.list = page.substr(at, page.find("\"/>", at) - at);
  for (const std::string prefix : {"/note/fd.htm?", "id='u_"})
    for (std::size_t p = b.list.find(prefix); p != std::string::npos; p = b.list.find(prefix, p))
      b.list.erase(p, prefix.size());
  RegexMatcher m;
  m.create(SUBDIRECTORY_PATTERN, b.list.substr(0, b.list.rfind("</ul>") + 5));
  for (int k = 1; k <= m.count(); ++k)
    b.blocks.push_back({m.match_value(k), m.submatch(k, 1), m.submatch(k, 2)});
  return b;
}

void BM_RemoveBlocksOnePass(benchmark::State& state) {
  const int shape = static_cast<int>(state.range(0));
  const Blocks b = blocks_of(shape);
  for (auto _ : state) benchmark::DoNotOptimize(remove_subdirectory_blocks(b.list, b.blocks));
  set_label(state, shape);
}
BENCHMARK(BM_RemoveBlocksOnePass)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_RemoveBlocksOneByOne(benchmark::State& state) {
  const int shape = static_cast<int>(state.range(0));
  const Blocks b = blocks_of(shape);
  std::vector<std::string_view> texts;
  for (const auto& block : b.blocks) texts.push_back(block.body);
  for (const auto& block : b.blocks) texts.push_back(block.head);
  for (auto _ : state) benchmark::DoNotOptimize(remove_each_in_order(b.list, texts));
  set_label(state, shape);
}
// Quadratic: the small pages only, one iteration each.
BENCHMARK(BM_RemoveBlocksOneByOne)->DenseRange(0, 1)->Iterations(1)->Unit(benchmark::kMillisecond);

// The console report, then ms per page for each shape and the 100,000/10,000 ratio, in
// wall-clock and in CPU time (on a busy machine the process waits for a core, and only
// the CPU time shows the parse itself). Run with --benchmark_repetitions=N to report the
// fastest of N.
class PageReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.iterations <= 0) continue;
      // One run each, or the fastest of the repetitions.
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "min") continue;
      const std::string name = r.run_name.str();
      const std::pair<double, double> ms{r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
      if (r.run_type == Run::RT_Aggregate || !times_.count(name)) times_[name] = ms;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const std::string name = "BM_ParseFileList/";
    std::printf("\nparse_file_list, ms per page (wall / CPU):\n");
    for (int s = 0; s < 3; ++s) {
      auto it = times_.find(name + std::to_string(s));
      if (it == times_.end()) continue;
      std::printf("  %6d files, %4d sub-directories: %8.2f / %8.2f ms\n", SHAPES[s].files,
                  SHAPES[s].subdirectories, it->second.first, it->second.second);
    }
    auto small = times_.find(name + "0");
    auto large = times_.find(name + "2");
    if (small != times_.end() && large != times_.end() && small->second.first > 0 &&
        small->second.second > 0)
      std::printf("  100,000 / 10,000 files: %.1fx wall, %.1fx CPU "
                  "(goal: 10,000 files under 5 ms, ratio under 12x)\n",
                  large->second.first / small->second.first,
                  large->second.second / small->second.second);
  }

 private:
  std::map<std::string, std::pair<double, double>> times_;
};

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  corvane::PageReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
