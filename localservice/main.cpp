// corvane-service --data DIR [--port N] [--domain D] [--main-host H] [--shortener-host H]
//                 [--seed-demo] [--ignore-ranges] | --version | --help
// Serves the local Corvane service on 127.0.0.1 until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "corvane/version.h"
#include "localservice/local_service.h"

namespace {

void usage(std::FILE* to) {
  std::fputs(
      "usage: corvane-service --data DIR [--port N] [--domain D] [--main-host H]\n"
      "                       [--shortener-host H] [--seed-demo] [--ignore-ranges]\n"
      "\n"
      "The local Corvane service on 127.0.0.1: space pages, upload servers, back end,\n"
      "registration, downloads and the address shortener, told apart by host name.\n"
      "\n"
      "  --data DIR            database and file contents (created when missing)\n"
      "  --port N              port to listen on (default 0: any free port)\n"
      "  --domain D            spaces are ACCOUNT.D (default corvane.localhost; the port is\n"
      "                        added when D has none)\n"
      "  --main-host H         back end and registration (default www.DOMAIN)\n"
      "  --shortener-host H    address shortener (default s.DOMAIN)\n"
      "  --seed-demo           create the demo space (account demo, password demo)\n"
      "  --ignore-ranges       answer every download whole (200), ignoring Range: for\n"
      "                        testing clients against servers without partial downloads\n"
      "  --version             the version of corvane-service\n"
      "\n"
      "The first line on standard output is \"listening on 127.0.0.1:PORT domain DOMAIN\".\n",
      to);
}

}  // namespace

int main(int argc, char** argv) {
  corvane::LocalService::Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the argument after the option as its value and advances i past it, so the value is
    // never read as an option. Exits with status 2 when the option comes last.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "corvane-service: %s needs a value\n", arg.c_str());
        std::exit(2);
      }
      out = argv[++i];
    };
    if (arg == "--data") {
      value(options.data_dir);
    } else if (arg == "--port") {
      std::string port;
      value(port);
      char* end = nullptr;
      // strtol with the end pointer rejects an empty value and trailing text ("80x" leaves end at
      // 'x') as well as anything outside 0..65535. 0 is accepted and means any free port.
      long n = std::strtol(port.c_str(), &end, 10);
      if (port.empty() || *end || n < 0 || n > 65535) {
        std::fprintf(stderr, "corvane-service: bad port %s\n", port.c_str());
        return 2;
      }
      options.port = static_cast<int>(n);
    } else if (arg == "--domain") {
      value(options.domain);
    } else if (arg == "--main-host") {
      value(options.main_host);
    } else if (arg == "--shortener-host") {
      value(options.shortener_host);
    } else if (arg == "--seed-demo") {
      options.seed_demo = true;
    } else if (arg == "--ignore-ranges") {
      options.ignore_ranges = true;
    } else if (arg == "--version") {
      std::printf("corvane-service %s\n", corvane::version());
      return 0;
    } else if (arg == "--help" || arg == "-h") {
      usage(stdout);
      return 0;
    } else {
      std::fprintf(stderr, "corvane-service: unknown argument %s\n", arg.c_str());
      usage(stderr);
      return 2;
    }
  }
  // Every other option has a default, but the data directory has none, so running without --data
  // prints usage and fails.
  if (options.data_dir.empty()) {
    usage(stderr);
    return 2;
  }

  // The signals are waited for below; block them before any thread starts, so that
  // none of the server's threads takes them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // Writing to a client that has already closed its socket then returns an error to the writer
  // instead of killing the process.
  std::signal(SIGPIPE, SIG_IGN);

  std::string error;
  std::unique_ptr<corvane::LocalService> service = corvane::LocalService::start(options, &error);
  if (!service) {
    std::fprintf(stderr, "corvane-service: %s\n", error.c_str());
    return 1;
  }
  // This line must come first on standard output, as the usage text promises, because callers read
  // the port and domain from it.
  std::printf("listening on 127.0.0.1:%d domain %s\n", service->port(), service->domain().c_str());
  std::printf("main host %s shortener %s\n", service->main_host().c_str(),
              service->shortener_host().c_str());
  // When stdout is a pipe it is fully buffered; flushing lets a parent process read both lines now
  // instead of at exit.
  std::fflush(stdout);

  int received = 0;
  // Sleeps until SIGINT or SIGTERM, which were blocked above and so stay pending for sigwait.
  // stop() then waits for requests still in progress before the process exits.
  sigwait(&signals, &received);
  service->stop();
  std::printf("stopped\n");
  return 0;
}
