// The local service under load, through its real entry point (LocalService on loopback)
// with a plain cpp-httplib client:
// - one directory of 100,000 files, and 100,000 files in 1,000 sub-directories, listed
//   whole (goal: under 0.5 s a request);
// - the directory list and the home page of that space (the space left is shown on both);
// - eight clients at once, each making small listing requests, over kept-alive and over
//   fresh connections: the slowest request and the 99th percentile (goal: none over
//   100 ms).
// The peer is a plain cpp-httplib server answering a static page of the same size in the
// same run. Files are seeded straight into the store; listings never read file contents.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "localservice/local_service.h"
#include "localservice/store.h"
#include "tests/support/temp_dir.h"

namespace {

using corvane::LocalService;
using Clock = std::chrono::steady_clock;

constexpr int LARGE_FILES = 100'000;
constexpr int SUBDIRECTORIES = 1'000;
constexpr int SMALL_FILES = 20;
constexpr int CLIENTS = 8;
constexpr int REQUESTS_PER_CLIENT = 200;

// The seeded service, made once for all benchmarks of the run.
struct Space {
  corvane::test::TempDir data;
  std::unique_ptr<LocalService> service;
  int64_t flat = 0, tree = 0, small = 0;  // directory numbers

  Space() {
    {
      corvane::local::Store store;
      std::string error;
      if (!store.open((data.path() / "corvane.db").string(), &error)) throw std::runtime_error(error);
      store.transaction([&] {
        corvane::local::Account a;
        a.name = "bench";
        a.password = "bench";
        a.email = "bench@example.com";
        a.quota_mb = 1000;
        a.upload_label = "up1";
        a.created = 1'700'000'000;
        const int64_t account = store.add_account(a);
        auto directory = [&](const char* name) {
          corvane::local::Directory d;
          d.account_id = account;
          d.name = name;
          d.flags = "011000";
          d.upload_code = std::string("code-") + name;
          d.created = a.created;
          return store.add_directory(d);
        };
        flat = directory("flat");
        tree = directory("tree");
        small = directory("small");
        int64_t n = 0;
        auto file = [&](int64_t dir, const std::string& sub) {
          corvane::local::File f;
          f.account_id = account;
          f.directory_id = dir;
          f.subdirectory = sub;
          f.name = "file" + std::to_string(++n) + ".txt";
          f.size = 1000 + n % 90000;
          f.uploaded = a.created + n;
          f.blob = "b" + std::to_string(n);
          f.access_key = "k" + std::to_string(n);
          store.add_file(f);
        };
        for (int i = 0; i < LARGE_FILES; ++i) file(flat, "");
        for (int i = 0; i < LARGE_FILES; ++i)
          file(tree, "sub" + std::to_string(i / (LARGE_FILES / SUBDIRECTORIES)));
        for (int i = 0; i < SMALL_FILES; ++i) file(small, i < 5 ? "sub" : "");
        return true;
      });
    }
    LocalService::Options options;
    options.data_dir = data.str();
    std::string error;
    service = LocalService::start(options, &error);
    if (!service) throw std::runtime_error(error);
  }
  std::string host() const { return "bench." + service->domain(); }
};

Space& space() {
  static Space s;
  return s;
}

// A plain cpp-httplib server with one static answer for every POST and GET.
struct PlainServer {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  explicit PlainServer(std::string body) {
    auto answer = [body](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, "text/html; charset=gb2312");
    };
    server.Post(".*", answer);
    server.Get(".*", answer);
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~PlainServer() {
    server.stop();
    thread.join();
  }
};

// A client of one host of the service (or of the peer) with its session cookie.
struct Visitor {
  httplib::Client client;
  httplib::Headers headers;
  Visitor(int port, const std::string& host, bool keep_alive) : client("127.0.0.1", port) {
    client.set_keep_alive(keep_alive);
    // As libcurl (the desktop client's transport) does by default: without it the body
    // of a POST waits behind its head for the server's delayed acknowledgement.
    client.set_tcp_nodelay(true);
    headers = {{"Host", host}};
    if (auto r = client.Get("/cx/kj.aspx?dlmc=bench", headers)) {
      std::string cookie = r->get_header_value("Set-Cookie");
      if (!cookie.empty()) headers.emplace("Cookie", cookie.substr(0, cookie.find(';')));
    }
  }
  // The answer's size; 0 on failure.
  std::size_t post(const std::string& form) {
    auto r = client.Post("/cx/kj.aspx?dlmc=bench", headers, form, "application/x-www-form-urlencoded");
    return r && r->status == 200 ? r->body.size() : 0;
  }
  std::size_t get(const std::string& target) {
    auto r = client.Get(target.c_str(), headers);
    return r && r->status == 200 ? r->body.size() : 0;
  }
};

std::string list_form(int64_t directory) {
  return "Yz0=dq&Yz1=" + std::to_string(directory) + "&Yz2=&Yz3=&Yz4=";
}

// Times one request per iteration; against the peer with a static page of the size the
// service answered.
void run_single(benchmark::State& state, const std::function<std::size_t(Visitor&)>& request,
                bool peer) {
  Space& s = space();
  Visitor service_visitor(s.service->port(), s.host(), true);
  const std::size_t size = request(service_visitor);
  if (size == 0) {
    state.SkipWithError("the service did not answer");
    return;
  }
  std::unique_ptr<PlainServer> plain;
  std::unique_ptr<Visitor> plain_visitor;
  if (peer) {
    plain = std::make_unique<PlainServer>(std::string(size, 'x'));
    plain_visitor = std::make_unique<Visitor>(plain->port, "peer", true);
  }
  Visitor& v = peer ? *plain_visitor : service_visitor;
  for (auto _ : state)
    if (request(v) != size) state.SkipWithError("short answer");
  state.counters["answer_MB"] = static_cast<double>(size) / 1e6;
}

void BM_ListLargeDirectory(benchmark::State& state) {
  const int64_t directory = state.range(0) ? space().tree : space().flat;
  run_single(state, [&](Visitor& v) { return v.post(list_form(directory)); }, state.range(1) != 0);
}
// Args: {0: 100,000 files flat, 1: in 1,000 sub-directories} x {0: the service, 1: the peer}.
BENCHMARK(BM_ListLargeDirectory)
    ->ArgNames({"subdirs", "peer"})
    ->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})
    ->MinTime(1.0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DirectoryList(benchmark::State& state) {
  run_single(state, [](Visitor& v) { return v.post("Yz0=ml_dq&Yz1=&Yz2=&Yz3=&Yz4="); }, state.range(0) != 0);
}
BENCHMARK(BM_DirectoryList)->ArgName("peer")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HomePage(benchmark::State& state) {
  run_single(state, [](Visitor& v) { return v.get("/"); }, state.range(0) != 0);
}
BENCHMARK(BM_HomePage)->ArgName("peer")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Eight clients at once, each with REQUESTS_PER_CLIENT small listing requests; the
// clients of fresh connections all connect at the same moment for every request.
void BM_EightClients(benchmark::State& state) {
  Space& s = space();
  const bool keep_alive = state.range(0) != 0;
  const bool peer = state.range(1) != 0;
  const std::string form = list_form(s.small);
  std::size_t size = Visitor(s.service->port(), s.host(), true).post(form);
  std::unique_ptr<PlainServer> plain;
  if (peer) plain = std::make_unique<PlainServer>(std::string(size, 'x'));
  const int port = peer ? plain->port : s.service->port();
  const std::string host = peer ? "peer" : s.host();
  std::vector<double> all_ms;
  int failures = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<Visitor>> visitors;
    for (int c = 0; c < CLIENTS; ++c) visitors.push_back(std::make_unique<Visitor>(port, host, keep_alive));
    std::vector<std::vector<double>> latencies(CLIENTS);
    std::vector<int> failed(CLIENTS, 0);
    std::mutex start_mutex;
    std::unique_lock start_lock(start_mutex);
    std::vector<std::thread> threads;
    for (int c = 0; c < CLIENTS; ++c)
      threads.emplace_back([&, c] {
        { std::lock_guard go(start_mutex); }  // all threads start together
        for (int i = 0; i < REQUESTS_PER_CLIENT; ++i) {
          const auto t0 = Clock::now();
          if (visitors[static_cast<std::size_t>(c)]->post(form) != size) ++failed[static_cast<std::size_t>(c)];
          latencies[static_cast<std::size_t>(c)].push_back(
              std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
      });
    start_lock.unlock();
    for (auto& t : threads) t.join();
    for (int c = 0; c < CLIENTS; ++c) {
      all_ms.insert(all_ms.end(), latencies[static_cast<std::size_t>(c)].begin(),
                    latencies[static_cast<std::size_t>(c)].end());
      failures += failed[static_cast<std::size_t>(c)];
    }
  }
  std::sort(all_ms.begin(), all_ms.end());
  if (!all_ms.empty()) {
    state.counters["max_ms"] = all_ms.back();
    state.counters["p99_ms"] = all_ms[all_ms.size() * 99 / 100];
    state.counters["p50_ms"] = all_ms[all_ms.size() / 2];
  }
  state.counters["failures"] = failures;
  state.counters["answer_B"] = static_cast<double>(size);
}
// Args: {0: a fresh connection per request, 1: kept alive} x {0: the service, 1: the peer}.
BENCHMARK(BM_EightClients)
    ->ArgNames({"keepalive", "peer"})
    ->Args({1, 0})->Args({1, 1})->Args({0, 0})->Args({0, 1})
    ->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
