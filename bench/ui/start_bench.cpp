// The desktop client's start: from starting the process to the main window shown
// (offscreen, no saved login, skinned as the program starts), the same without the skin,
// the skin step alone (engine loaded from memory, skin applied to the application) and
// the main window's creation inside a running program. Goals: a cold start under
// 400 ms, the skin step under 50 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/skin.h"
#include "app/threads.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "ui/icons.h"
#include "ui/main/main_window.h"
#include "ui/process_objects.h"
#include "ui/skin_style.h"

namespace corvane {
namespace {

std::string self_path;

// What the child process does: the start-up of the program up to the shown main window.
[[noreturn]] void child_start(int argc, char** argv, bool skinned) {
  QApplication app(argc, argv);
  init_pictures();
  set_message_pump([] { QCoreApplication::processEvents(); });
  auto* objects = new ProcessObjects;
  MainWindow::Hooks hooks;
  if (skinned && load_skin_engine()) hooks.apply_skin = [] { apply_carried_skin(); };
  auto* window = new MainWindow(*objects, hooks);
  window->show();
  while (!window->isVisible() || !window->windowHandle() || !window->windowHandle()->isExposed())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  QCoreApplication::processEvents();  // the first paint
  std::fputs("shown\n", stdout);
  std::fflush(nullptr);
  std::_Exit(0);
}

void BM_ColdStartToMainWindowShown(benchmark::State& state) {
  const bool skinned = state.range(0) != 0;
  state.SetLabel(skinned ? "skinned" : "unskinned");
  test::TempDir temp;  // an empty settings directory: no automatic login
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    test::ProcessResult r = test::run_process({self_path, skinned ? "--child" : "--child-unskinned"}, "",
                                              {"QT_QPA_PLATFORM=offscreen", "TMPDIR=" + temp.str()});
    const auto end = std::chrono::steady_clock::now();
    if (r.exit_code != 0 || r.out != "shown\n") {
      state.SkipWithError(("the child did not show its window: " + r.err).c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}
BENCHMARK(BM_ColdStartToMainWindowShown)
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// The skin step as start-up runs it, in a fresh module each time: map the engine from the
// carried image (entry point included), call its export, restyle the application.
void BM_SkinStepAtStart(benchmark::State& state) {
  if (skin_engine_image().empty()) {
    state.SkipWithError("built without the cross compiler");
    return;
  }
  register_skin_host();
  for (auto _ : state) {
    MemoryModule engine;
    if (!engine.load(skin_engine_image())) {
      state.SkipWithError("the engine did not load");
      return;
    }
    if (apply_carried_skin(engine) != SKIN_APPLIED) {
      state.SkipWithError("the skin was not applied");
      return;
    }
  }
  qApp->setStyleSheet({});
}
BENCHMARK(BM_SkinStepAtStart)->Unit(benchmark::kMillisecond);

void BM_CreateAndShowMainWindow(benchmark::State& state) {
  test::TempDir temp;
  test::ScopedEnv tmpdir("TMPDIR", temp.str());
  ProcessObjects objects;
  for (auto _ : state) {
    auto window = std::make_unique<MainWindow>(objects);
    window->show();
    QCoreApplication::processEvents();
    state.PauseTiming();
    window.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CreateAndShowMainWindow)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--child") == 0) corvane::child_start(argc, argv, true);
  if (argc > 1 && std::strcmp(argv[1], "--child-unskinned") == 0) corvane::child_start(argc, argv, false);
  char buffer[4096];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  corvane::self_path = n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : argv[0];
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  corvane::init_pictures();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
