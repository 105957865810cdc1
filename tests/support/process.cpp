#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace corvane::test {

ProcessResult run_process(const std::vector<std::string>& argv, const std::string& input,
                          const std::vector<std::string>& extra_env) {
  bool sent = false;
  return run_interactive(argv, extra_env, [&](const std::string&, const std::string&) {
    if (sent) return Reply{};
    sent = true;
    return Reply{input, true};
  });
}

namespace {

ProcessResult run(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
                  const Responder& responder, bool on_terminal) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
    throw std::runtime_error("pipe failed");
  int terminal = -1;
  std::string terminal_name;
  if (on_terminal) {
    terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0 || grantpt(terminal) || unlockpt(terminal) || !ptsname(terminal))
      throw std::runtime_error("no pseudo-terminal");
    terminal_name = ptsname(terminal);
  }
  // The test keeps the terminal's other side open too, so the echo can be read whenever
  // the child has it open or not.
  const int held = on_terminal ? open(terminal_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  std::vector<std::string> env_strings;
  // The extra variables replace the test process's own of the same name: getenv in the
  // child returns the first match, so a variable the person running the tests exported
  // must not come before the one the test chose.
  auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  for (const auto& e : extra_env) env_strings.push_back(e);
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& x : extra_env) replaced = replaced || name_of(x) == name_of(entry);
    if (!replaced) env_strings.push_back(entry);
  }
  std::vector<char*> args, env;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env_strings) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (on_terminal) {
      const int typed = open(terminal_name.c_str(), O_RDWR | O_NOCTTY);
      if (typed < 0) _exit(126);
      dup2(typed, 0);
    } else {
      dup2(in[0], 0);
    }
    dup2(out[1], 1);
    dup2(err[1], 2);
    execve(args[0], args.data(), env.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A child that ends while an answer is on its way must not take the test with it.
  signal(SIGPIPE, SIG_IGN);

  ProcessResult r;
  int in_fd = on_terminal ? terminal : in[1];
  if (on_terminal) close(in[1]);
  auto answer = [&](const Reply& reply) {
    std::size_t written = 0;
    while (in_fd >= 0 && written < reply.text.size()) {
      ssize_t w = write(in_fd, reply.text.data() + written, reply.text.size() - written);
      if (w <= 0) break;
      written += static_cast<std::size_t>(w);
    }
    if (reply.close && in_fd >= 0 && !on_terminal) {
      close(in_fd);
      in_fd = -1;
    }
  };
  answer(responder(r.out, r.err));
  bool out_open = true, err_open = true, killed = false;
  auto read_terminal = [&] {
    char buf[8192];
    ssize_t got;
    while ((got = read(terminal, buf, sizeof buf)) > 0) r.terminal.append(buf, static_cast<std::size_t>(got));
  };
  if (on_terminal) fcntl(terminal, F_SETFL, fcntl(terminal, F_GETFL) | O_NONBLOCK);
  while (out_open || err_open) {
    pollfd fds[2];
    int n = 0;
    if (out_open) fds[n++] = {out[0], POLLIN, 0};
    if (err_open) fds[n++] = {err[0], POLLIN, 0};
    if (poll(fds, static_cast<nfds_t>(n), 60000) <= 0) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    for (int k = 0; k < n; ++k) {
      if (!fds[k].revents) continue;
      char buf[8192];
      ssize_t got = read(fds[k].fd, buf, sizeof buf);
      const bool is_out = fds[k].fd == out[0];
      if (got <= 0) {
        (is_out ? out_open : err_open) = false;
        continue;
      }
      (is_out ? r.out : r.err).append(buf, static_cast<std::size_t>(got));
      if (on_terminal) read_terminal();
      answer(responder(r.out, r.err));
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // The terminal passes its output on in order, so once a mark written after the child
  // ended has come through, so has every echo before it.
  if (on_terminal) {
    static const std::string MARK = "<<end of run>>";
    if (write(held, MARK.data(), MARK.size()) == static_cast<ssize_t>(MARK.size())) {
      while (r.terminal.find(MARK) == std::string::npos) {
        pollfd fd{terminal, POLLIN, 0};
        if (poll(&fd, 1, 60000) <= 0) break;
        read_terminal();
      }
      if (const std::size_t at = r.terminal.find(MARK); at != std::string::npos) r.terminal.erase(at);
    }
    close(held);
  }
  if (in_fd >= 0) close(in_fd);
  close(out[0]);
  close(err[0]);
  r.exit_code = !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace

ProcessResult run_interactive(const std::vector<std::string>& argv,
                              const std::vector<std::string>& extra_env, const Responder& responder) {
  return run(argv, extra_env, responder, false);
}

ProcessResult run_on_terminal(const std::vector<std::string>& argv,
                              const std::vector<std::string>& extra_env, const Responder& responder) {
  return run(argv, extra_env, responder, true);
}

}  // namespace corvane::test
