// Transfer throughput on loopback, side by side with the curl tool in the same run, and
// the memory goals, on the routines both front ends run through the transfer engine
// (core::download_file, core::upload_file; the *Core* benchmarks) and on the layers below
// them (the request object, the service client):
// - downloads: at least 95% of curl's throughput from the same plain server, and a peak
//   resident size that does not grow with the file (under 32 MiB for 1 GiB), because the
//   body goes straight from the connection into the part file;
// - uploads: the whole path (the 15 MB rule, file read, form body, send, answer) at 95%
//   of curl posting the identical body to the same plain server, with a peak resident
//   size under twice the file (15 MiB).
// Peak sizes are taken from child processes (this program run again in a child mode, and
// curl), each measured alone through wait4. Linux carries a process's peak over exec, and a
// child made by fork or vfork starts out with its parent's pages, so the children are
// started through a small measuring process of their own (this program's --measure mode):
// started fresh, it forks the child while it is itself still small.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/transfers.h"
#include "http/transfer_client.h"
#include "service/endpoints.h"
#include "service/service_client.h"
#include "service/upload.h"
#include "tests/support/process.h"
#include "tests/support/raw_server.h"
#include "tests/support/scripted_prompter.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

using corvane::TransferClient;
using corvane::test::RawConnection;
using corvane::test::RawServer;

constexpr double MIB = 1024.0 * 1024.0;

long peak_rss_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// --- child processes ---------------------------------------------------------------------

struct ChildRun {
  int exit_code = -1;
  long peak_rss_kb = 0;
  std::string out;
};

std::string self_path();

// Runs argv with standard output captured and the error output dropped; the peak
// resident size is the child's own, reported by the measuring process.
ChildRun run_measured(const std::vector<std::string>& command) {
  ChildRun run;
  std::vector<std::string> argv = {self_path(), "--measure"};
  argv.insert(argv.end(), command.begin(), command.end());
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return run;
  }
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) run.out.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  // The measuring process appends "\npeak_rss_kb=N\n" to the child's output.
  auto at = run.out.rfind("\npeak_rss_kb=");
  if (at != std::string::npos) {
    run.peak_rss_kb = std::atol(run.out.c_str() + at + 13);
    run.out.resize(at);
  }
  return run;
}

// --measure mode: runs the command as a forked child and reports its own peak.
int measure(char** command) {
  pid_t pid = fork();
  if (pid < 0) return 127;
  if (pid == 0) {
    execv(command[0], command);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return 127;
  std::printf("\npeak_rss_kb=%ld\n", usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}

std::string self_path() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// --- servers ----------------------------------------------------------------------------------

// Serves a body of the requested size in 64 KB writes, never holding it whole; extra
// header lines end in CR LF.
RawServer streaming_server(std::int64_t size, std::string extra_headers = "") {
  return RawServer(
      [size, extra_headers](RawConnection& c) {
        c.write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n" + extra_headers + "\r\n");
        const std::string block(65536, 'x');
        for (std::int64_t left = size; left > 0;) {
          std::int64_t n = std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size()));
          if (!c.write(std::string_view(block).substr(0, static_cast<std::size_t>(n)))) return;
          left -= n;
        }
      },
      0);
}

// A plain HTTP server for uploads, as cheap as a server can be: it reads the request's
// head, reads and drops Content-Length bytes of body through one fixed buffer, answers
// with a short text and closes. One request per connection, one connection at a time.
class DiscardServer {
 public:
  explicit DiscardServer(std::string answer) : answer_(std::move(answer)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 16);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~DiscardServer() {
    stopping_ = true;
    thread_.join();
    ::close(fd_);
  }
  DiscardServer(const DiscardServer&) = delete;
  DiscardServer& operator=(const DiscardServer&) = delete;

  int port() const { return port_; }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Body bytes of the last request, as counted while they were dropped.
  std::int64_t last_body_bytes() const { return last_body_bytes_.load(); }

 private:
  void serve() {
    std::vector<char> buffer(256 * 1024);
    while (!stopping_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      handle(c, buffer);
      ::close(c);
    }
  }

  void handle(int c, std::vector<char>& buffer) {
    std::string head;
    std::size_t head_end = std::string::npos;
    std::int64_t body = 0;
    while (head_end == std::string::npos) {
      ssize_t n = ::recv(c, buffer.data(), buffer.size(), 0);
      if (n <= 0) return;
      head.append(buffer.data(), static_cast<size_t>(n));
      head_end = head.find("\r\n\r\n");
      if (head.size() > 65536 && head_end == std::string::npos) return;
    }
    body = static_cast<std::int64_t>(head.size() - head_end - 4);
    std::int64_t want = content_length(head.substr(0, head_end + 2));
    while (body < want) {
      ssize_t n = ::recv(c, buffer.data(), buffer.size(), 0);
      if (n <= 0) return;
      body += n;
    }
    last_body_bytes_ = body;
    std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(answer_.size()) +
                         "\r\nConnection: close\r\n\r\n" + answer_;
    ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
    ::shutdown(c, SHUT_WR);
  }

  static std::int64_t content_length(std::string head) {
    for (auto& ch : head) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    auto at = head.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::atoll(head.c_str() + at + 17);
  }

  std::string answer_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::int64_t> last_body_bytes_{0};
  std::thread thread_;
};

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// --- downloads ------------------------------------------------------------------------------

// One download of url into directory/f.bin, as the process measured makes it.
using DownloadOnce = bool (*)(const std::string& url, const std::string& directory);

// The request object alone: the transport's own receive into the file.
bool client_download(const std::string& url, const std::string& directory) {
  TransferClient client;
  if (!client.open("GET", url) || !client.send()) return false;
  return client.receive_to_file(directory, "f.bin",
                                [](std::int32_t, std::int64_t&, std::int64_t&, std::int64_t&) {});
}

// The routine both front ends run through the transfer engine: the part file and its
// meta file beside the target, the look for a part file to continue, the rename into
// place. The engine always passes a progress routine, called for every piece of the
// body on the transfer's own thread, so one is passed here too. The meta file must
// stand beside the part file when the body begins, or the server gave no validator and
// the resume path was not the one users have.
bool core_download(const std::string& url, const std::string& directory) {
  corvane::core::DownloadJob job;
  job.address = url;
  job.directory = directory;
  job.name = "f.bin";
  corvane::core::TransferControl control;
  const std::string meta = directory + "/f.bin" + corvane::core::PART_META_SUFFIX;
  std::int64_t done = -1, total = -1;
  bool meta_written = false;
  const corvane::core::TransferResult result = corvane::core::download_file(
      job, control, [&](std::int64_t d, std::int64_t t) {
        if (done < 0) meta_written = ::access(meta.c_str(), F_OK) == 0;
        done = d;
        total = t;
      });
  return result.outcome == corvane::core::TransferOutcome::done && !result.resumed && meta_written &&
         done == result.bytes && total == result.bytes && ::access(meta.c_str(), F_OK) != 0;
}

void BM_Download(benchmark::State& state) {
  const std::int64_t size = state.range(0) << 20;
  RawServer server = streaming_server(size);
  corvane::test::TempDir dir;
  long before = peak_rss_kb();
  for (auto _ : state) {
    TransferClient client;
    client.open("GET", server.base_url() + "/f");
    client.send();
    if (!client.receive_to_file(dir.str(), "f.bin")) state.SkipWithError("download failed");
  }
  state.SetBytesProcessed(state.iterations() * size);
  // Stays near zero whatever the size: the file is never held in memory.
  state.counters["peak_rss_growth_kb"] = static_cast<double>(peak_rss_kb() - before);
  // The whole process of one download, alone in a child.
  ChildRun child = run_measured({self_path(), "--download-child", server.base_url() + "/f", dir.str()});
  if (child.exit_code != 0) state.SkipWithError("download child failed");
  state.counters["child_peak_rss_mib"] = static_cast<double>(child.peak_rss_kb) / 1024.0;
}
BENCHMARK(BM_Download)->Arg(16)->Arg(1024)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same download by the curl command-line tool, against the same kind of server, as the
// yardstick for throughput.
void BM_CurlDownload(benchmark::State& state) {
  const std::int64_t size = state.range(0) << 20;
  RawServer server = streaming_server(size);
  corvane::test::TempDir dir;
  const std::string out = dir.str() + "/f.bin";
  long peak = 0;
  for (auto _ : state) {
    ChildRun r = run_measured(
        {"/usr/bin/curl", "-s", "--noproxy", "*", "-o", out, server.base_url() + "/f"});
    if (r.exit_code != 0) state.SkipWithError("curl failed");
    peak = std::max(peak, r.peak_rss_kb);
  }
  state.SetBytesProcessed(state.iterations() * size);
  state.counters["child_peak_rss_mib"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(BM_CurlDownload)->Arg(1024)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Our download and curl's of the same size from the same server, taken in turns within
// each iteration so that both see the same load (medians of the iterations); then the
// peak resident size of one whole download, ours and curl's, each process alone.
void download_vs_curl(benchmark::State& state, const RawServer& server, std::int64_t size,
                      DownloadOnce once, const char* child_mode) {
  using Clock = std::chrono::steady_clock;
  corvane::test::TempDir dir;
  const std::string url = server.base_url() + "/f";
  const auto curl_command = std::vector<std::string>{"/usr/bin/curl", "-s", "--noproxy", "*", "-o",
                                                     dir.str() + "/curl.bin", url};
  std::vector<double> ours, curl;
  long curl_peak = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    if (!once(url, dir.str())) state.SkipWithError("download failed");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    ours.push_back(seconds);
    start = Clock::now();
    ChildRun r = run_measured(curl_command);
    if (r.exit_code != 0) state.SkipWithError("curl failed");
    curl.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    curl_peak = std::max(curl_peak, r.peak_rss_kb);
  }
  std::error_code ec;
  if (static_cast<std::int64_t>(std::filesystem::file_size(dir.path() / "f.bin", ec)) != size || ec)
    state.SkipWithError("the file has another size");
  const double mib = static_cast<double>(size) / MIB;
  state.SetBytesProcessed(state.iterations() * size);
  state.counters["ours_MiB_s"] = mib / median(ours);
  state.counters["curl_MiB_s"] = mib / median(curl);
  state.counters["ours_vs_curl"] = median(curl) / median(ours);
  ChildRun child = run_measured({self_path(), child_mode, url, dir.str()});
  if (child.exit_code != 0) state.SkipWithError("download child failed");
  state.counters["ours_peak_rss_mib"] = static_cast<double>(child.peak_rss_kb) / 1024.0;
  state.counters["curl_peak_rss_mib"] = static_cast<double>(curl_peak) / 1024.0;
}

void BM_DownloadVsCurl(benchmark::State& state) {
  const std::int64_t size = state.range(0) << 20;
  download_vs_curl(state, streaming_server(size), size, client_download, "--download-child");
}
BENCHMARK(BM_DownloadVsCurl)->Arg(1024)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

// The same through core::download_file, from a server that names its file the way file
// servers do (ETag, Last-Modified), so the meta file is written as for a real download.
void BM_CoreDownloadVsCurl(benchmark::State& state) {
  const std::int64_t size = state.range(0) << 20;
  download_vs_curl(state,
                   streaming_server(size, "ETag: \"bench-1\"\r\nLast-Modified: Mon, 03 Jun 2024 10:00:00 GMT\r\n"),
                   size, core_download, "--core-download-child");
}
BENCHMARK(BM_CoreDownloadVsCurl)->Arg(1024)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

// --- uploads --------------------------------------------------------------------------------

constexpr std::size_t UPLOAD_FILE_BYTES = 15 << 20;
const char* const UPLOAD_FILE_NAME = "upload.bin";

// A file of the size the main window still accepts, with bytes that differ everywhere.
std::string write_upload_file(const corvane::test::TempDir& dir, std::size_t size) {
  std::string content(size, '\0');
  for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 131 + i / 256) & 0xFF);
  const std::string path = dir.str() + "/" + UPLOAD_FILE_NAME;
  corvane::test::write_file(path, content);
  return path;
}

// The session a signed-in window has when it uploads: the space, and the upload server
// of the directory listed last, which stands on the loopback server here (every name
// under .localhost reaches loopback, on the port the domain carries).
struct UploadSession {
  static constexpr const char* UPLOAD_SERVER = "up3";
  static constexpr const char* UPLOAD_CODE = "K7x";

  explicit UploadSession(int port) {
    corvane::set_endpoints(corvane::default_endpoints("corvane.localhost:" + std::to_string(port)));
    state.set_account_name("demo");
    client.upload_server = std::string(UPLOAD_SERVER);
  }
  // The service client's own upload.
  bool upload(const std::string& path) {
    // The window always passes a progress routine, so the monitor thread runs as well.
    return client.upload_file(
        path, UPLOAD_CODE, [](std::int32_t, std::int64_t&, std::int64_t&, std::int64_t&) {}, 0, "");
  }
  // The routine both front ends run through the transfer engine: the 15 MB rule, then
  // the service upload on a copy of the client carrying the job's upload server, with
  // the engine's progress routine. The progress must have reached the whole file.
  bool core_upload(const std::string& path) {
    corvane::core::UploadJob job;
    job.path = path;
    job.upload_code = UPLOAD_CODE;
    job.upload_server = UPLOAD_SERVER;
    corvane::core::TransferControl control;
    std::int64_t done = 0;
    const corvane::core::TransferResult result =
        corvane::core::upload_file(client, job, control, [&](std::int64_t d, std::int64_t) { done = d; });
    return result.outcome == corvane::core::TransferOutcome::done && done == result.bytes;
  }
  corvane::SessionState state;
  corvane::test::ScriptedPrompter prompter;
  corvane::ServiceClient client{state, prompter};
};

using UploadOnce = bool (UploadSession::*)(const std::string& path);

// Child mode: one upload of the file (or, with an empty file, the process's floor).
int upload_child(UploadOnce once, int port, const std::string& path) {
  UploadSession session(port);
  return (session.*once)(path) ? 0 : 1;
}

std::int64_t upload_body_bytes(std::size_t file_bytes) {
  return static_cast<std::int64_t>(corvane::upload_body(UPLOAD_FILE_NAME, std::string(file_bytes, 'x')).size());
}

// An upload path users run (file read, form body, send, answer) and curl posting the
// identical body from a file (--data-binary @body) to the same plain server, taken in
// turns within each iteration so that both see the same load on a busy machine. The
// benchmark's time is the upload path's. Two yardsticks, medians of the iterations:
// - curl's job: the tool's wall time less its wall time for an empty body file, that is
//   reading the body file and posting it, without the tool's start (curl_job_MiB_s);
// - curl's transfer alone: its time_total, which also leaves out its reading of the file
//   (curl_transfer_MiB_s). The upload path reads the file inside its time, so against
//   this one it carries one more pass over the file than curl does.
void upload_vs_curl(benchmark::State& state, UploadOnce once, const char* child_mode) {
  using Clock = std::chrono::steady_clock;
  DiscardServer server{std::string(corvane::UPLOAD_SUCCESS)};
  corvane::test::TempDir dir;
  const std::string path = write_upload_file(dir, UPLOAD_FILE_BYTES);
  const std::string body_path = dir.str() + "/body";
  const std::string empty_path = dir.str() + "/empty";
  corvane::test::write_file(body_path,
                            corvane::upload_body(UPLOAD_FILE_NAME, corvane::test::read_file(path)));
  corvane::test::write_file(empty_path, "");
  const std::int64_t body = upload_body_bytes(UPLOAD_FILE_BYTES);
  auto curl = [&](const std::string& file) {
    return std::vector<std::string>{
        "/usr/bin/curl", "-s", "--noproxy", "*", "-H", "Expect:", "-H",
        "Content-Type:" + std::string(corvane::UPLOAD_CONTENT_TYPE), "--data-binary",
        "@" + file, "-o", "/dev/null", "-w", "%{time_total}",
        server.base_url() + "/?p=03K7x00&ly=demo.corvane.localhost&m=15&f=upload.bin&l=&t="};
  };
  const auto curl_body = curl(body_path);
  const auto curl_empty = curl(empty_path);
  UploadSession session(server.port());
  std::vector<double> ours, curl_transfer, curl_job;
  long curl_peak = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    if (!(session.*once)(path)) state.SkipWithError("upload failed");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    ours.push_back(seconds);
    if (server.last_body_bytes() != body) state.SkipWithError("the server got another body");

    start = Clock::now();
    ChildRun r = run_measured(curl_body);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    if (r.exit_code != 0 || server.last_body_bytes() != body) state.SkipWithError("curl failed");
    curl_transfer.push_back(std::atof(r.out.c_str()));
    curl_peak = std::max(curl_peak, r.peak_rss_kb);
    start = Clock::now();
    if (run_measured(curl_empty).exit_code != 0) state.SkipWithError("curl failed");
    const double floor = std::chrono::duration<double>(Clock::now() - start).count();
    curl_job.push_back(std::max(wall - floor, 1e-6));
  }
  const double mib = static_cast<double>(body) / MIB;
  state.SetBytesProcessed(state.iterations() * body);
  state.counters["ours_MiB_s"] = mib / median(ours);
  state.counters["curl_job_MiB_s"] = mib / median(curl_job);
  state.counters["curl_transfer_MiB_s"] = mib / median(curl_transfer);
  state.counters["ours_vs_curl_job"] = median(curl_job) / median(ours);
  state.counters["ours_vs_curl_transfer"] = median(curl_transfer) / median(ours);

  // Peak resident sizes, each process alone: one upload of the file, the same program
  // uploading an empty file (its floor), and curl.
  const std::string empty_file = dir.str() + "/empty.bin";
  corvane::test::write_file(empty_file, "");
  const std::string port = std::to_string(server.port());
  ChildRun floor = run_measured({self_path(), child_mode, port, empty_file});
  ChildRun child = run_measured({self_path(), child_mode, port, path});
  if (floor.exit_code != 0 || child.exit_code != 0) state.SkipWithError("upload child failed");
  state.counters["ours_peak_rss_mib"] = static_cast<double>(child.peak_rss_kb) / 1024.0;
  state.counters["ours_growth_mib"] = static_cast<double>(child.peak_rss_kb - floor.peak_rss_kb) / 1024.0;
  state.counters["curl_peak_rss_mib"] = static_cast<double>(curl_peak) / 1024.0;
  state.counters["file_mib"] = static_cast<double>(UPLOAD_FILE_BYTES) / MIB;
}

void BM_UploadFileVsCurl(benchmark::State& state) {
  upload_vs_curl(state, &UploadSession::upload, "--upload-child");
}
BENCHMARK(BM_UploadFileVsCurl)->Iterations(30)->Unit(benchmark::kMillisecond)->UseManualTime();

// The same through core::upload_file, the path of both front ends.
void BM_CoreUploadFileVsCurl(benchmark::State& state) {
  upload_vs_curl(state, &UploadSession::core_upload, "--core-upload-child");
}
BENCHMARK(BM_CoreUploadFileVsCurl)->Iterations(30)->Unit(benchmark::kMillisecond)->UseManualTime();

// The request object alone, sending a body already in memory.
void BM_Upload(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0)) << 20;
  RawServer server([](const corvane::test::RawRequest&) { return RawServer::response("ok"); });
  const std::string body(size, 'u');
  for (auto _ : state) {
    TransferClient client;
    client.open("POST", server.base_url() + "/up");
    client.add_header("Content-Type", "application/octet-stream");
    client.send(body, [](std::int32_t, std::int64_t&, std::int64_t&, std::int64_t&) {}, 0);
    benchmark::DoNotOptimize(client.response_text());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}
BENCHMARK(BM_Upload)->Arg(15)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlUpload(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0)) << 20;
  RawServer server([](const corvane::test::RawRequest&) { return RawServer::response("ok"); });
  corvane::test::TempDir dir;
  const std::string file = dir.str() + "/up.bin";
  corvane::test::write_file(file, std::string(size, 'u'));
  for (auto _ : state) {
    auto r = corvane::test::run_process({"/usr/bin/curl", "-s", "--noproxy", "*", "-H",
                                         "Expect:", "-H", "Content-Type: application/octet-stream",
                                         "--data-binary", "@" + file, server.base_url() + "/up"});
    if (r.exit_code != 0) state.SkipWithError("curl failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}
BENCHMARK(BM_CurlUpload)->Arg(15)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--measure") == 0) return measure(argv + 2);
  if (argc == 4 && std::strcmp(argv[1], "--upload-child") == 0)
    return upload_child(&UploadSession::upload, std::atoi(argv[2]), argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "--core-upload-child") == 0)
    return upload_child(&UploadSession::core_upload, std::atoi(argv[2]), argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "--download-child") == 0)
    return client_download(argv[2], argv[3]) ? 0 : 1;
  if (argc == 4 && std::strcmp(argv[1], "--core-download-child") == 0)
    return core_download(argv[2], argv[3]) ? 0 : 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
