// The local service: the HTTP server, routing by host, sessions and the pieces every
// page shares.
#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <random>
#include <thread>
#include <unordered_map>

#include "localservice/captcha.h"
#include "localservice/guarded_stream.h"
#include "localservice/local_service.h"
#include "localservice/password_hash.h"
#include "localservice/site.h"
#include "localservice/texts.h"
#include "localservice/web.h"

namespace corvane {

namespace local {

namespace {

constexpr const char* GBK_HTML = "text/html; charset=gb2312";

std::string status_title(int status) {
  switch (status) {
    case 408: return "408 Request Timeout";
    case 413: return "413 Request Entity Too Large";
    case 414: return "414 Request-URI Too Long";
    case 431: return "431 Request Header Fields Too Large";
  }
  return std::to_string(status);
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

void send_page(Response& res, const std::string& html, int status) {
  res.status = status;
  res.set_content(html, GBK_HTML);
}

std::string page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
         "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\r\n"
         "<html xmlns=\"http://www.w3.org/1999/xhtml\">\r\n<head>\r\n"
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />\r\n"
         "<title>" +
         title + "</title>\r\n<link href=\"/css/cv.css\" rel=\"stylesheet\" type=\"text/css\" />\r\n"
                 "</head>\r\n<body>\r\n" +
         body + "\r\n</body>\r\n</html>\r\n";
}

std::string alert_answer(const std::string& message) {
  return "<script type=\"text/javascript\">alert('" + message + "');</script>";
}

Site::Site(SiteConfig config) : config_(std::move(config)) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
  randombytes_buf(session_key_, sizeof session_key_);
}

int64_t Site::now() const {
  if (config_.clock) return config_.clock();
  return static_cast<int64_t>(std::time(nullptr));
}

bool Site::open(std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(config_.data_dir / "files", ec);
  if (ec) {
    if (error) *error = "cannot create " + (config_.data_dir / "files").string() + ": " + ec.message();
    return false;
  }
  if (!store_.open((config_.data_dir / "corvane.db").string(), error)) return false;
  // A database from before hashed passwords: its passwords become hashes, once.
  store_.convert_plain_passwords(is_password_hash, hash_password);
  // File contents that no record names are leftovers of an upload cut short.
  std::vector<std::string> known = store_.all_blobs();
  std::sort(known.begin(), known.end());
  for (const auto& entry : std::filesystem::directory_iterator(config_.data_dir / "files", ec)) {
    std::string name = entry.path().filename().string();
    if (!std::binary_search(known.begin(), known.end(), name))
      std::filesystem::remove(entry.path(), ec);
  }
  maintain();
  return true;
}

void Site::maintain() {
  const int64_t t = now();
  last_maintenance_ = t;
  for (const std::string& blob : store_.purge_deleted(t - KEEP_DELETED_SECONDS)) {
    std::error_code ec;
    std::filesystem::remove(blob_path(blob), ec);
  }
  store_.purge_sessions(t - 2 * 24 * 3600);
}

std::filesystem::path Site::blob_path(const std::string& blob) const {
  return config_.data_dir / "files" / blob;
}

void Site::install(httplib::Server& server) {
  server.new_task_queue = [] { return new httplib::ThreadPool(WORKER_THREADS); };
  server.set_payload_max_length(config_.payload_limit);
  server.set_keep_alive_timeout(5);
  server.set_read_timeout(30);
  server.set_write_timeout(30);
  server.set_pre_routing_handler([](const Request& req, Response&) {
    // The request object is the server's own, not a constant one; the const is only
    // the handler's view of it.
    auto& headers = const_cast<Request&>(req).headers;
    auto it = headers.find("Content-Type");
    if (it != headers.end() && starts_with_ci(it->second, "multipart/")) {
      std::string value = it->second;
      headers.erase(it);
      headers.emplace(RAW_CONTENT_TYPE_HEADER, value);
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  auto handler = [this](const Request& req, Response& res) { route(req, res); };
  server.Get(".*", handler);
  server.Post(".*", handler);
  server.set_error_handler([](const Request&, Response& res) {
    // A request the connection refused reaches the library as a read that failed,
    // which it answers 400; the answer tells the real reason, and the connection ends
    // with it (the rest of that request may still be on its way).
    if (const GuardedStream* stream = GuardedStream::current();
        stream && stream->refusal_status() != 0) {
      res.status = stream->refusal_status();
      res.body.clear();
      res.set_header("Connection", "close");
    }
    if (!res.body.empty()) return;
    const std::string what = status_title(res.status);
    res.set_content(page(what, "<h3>" + what + "</h3><p>" + texts::BAD_REQUEST + "</p>"),
                    GBK_HTML);
  });
  server.set_exception_handler([](const Request&, Response& res, std::exception_ptr) {
    res.status = 500;
    res.set_content(page("500", std::string("<h3>500</h3><p>") + texts::SERVER_ERROR + "</p>"),
                    GBK_HTML);
  });
}

void Site::route(const Request& req, Response& res) {
  // The connection bounds a chunked body by its bytes on the wire; what it holds once
  // decoded must keep the payload limit as a body with a length does.
  if (req.body.size() > config_.payload_limit) {
    res.status = 413;
    return;
  }
  if (now() - last_maintenance_ > 3600) maintain();
  const std::string host = host_name(req.get_header_value("Host"));
  const std::string domain = host_name(config_.domain);
  if (host == host_name(config_.main_host)) {
    if (req.method == "POST") main_post(req, res);
    else main_get(req, res);
    return;
  }
  if (host == host_name(config_.shortener_host)) {
    shortener(req, res);
    return;
  }
  if (host == domain) {
    res.set_redirect("http://" + config_.main_host + "/");
    return;
  }
  if (ends_with(host, "." + domain)) {
    std::string label = host.substr(0, host.size() - domain.size() - 1);
    if (label.find('.') == std::string::npos) {
      if (label.rfind("cv-", 0) == 0) {
        if (req.method == "POST") {
          upload(label.substr(3), req, res);
        } else {
          send_page(res, page("Corvane upload server", "<p>Corvane upload server " +
                                                           html_escape(label) + "</p>"));
        }
        return;
      }
      if (std::optional<Account> account = store_.account(label)) {
        if (req.method == "POST") space_post(*account, req, res);
        else space_get(*account, req, res);
        return;
      }
      // An unknown space: the home page says so, as the client expects.
      send_page(res, page(texts::SPACE_MISSING, std::string("<p>") + texts::SPACE_MISSING +
                                                    "</p>"));
      return;
    }
  }
  send_page(res, page(texts::PAGE_MISSING, std::string("<p>") + texts::PAGE_MISSING + "</p>"),
            404);
}

namespace {

constexpr std::size_t SESSION_RANDOM_CHARS = 16;
constexpr std::size_t SESSION_MAC_CHARS = 8;

}  // namespace

std::string Site::new_session_id() const {
  const std::string random = random_token(SESSION_RANDOM_CHARS);
  unsigned char mac[SESSION_MAC_CHARS];
  crypto_generichash(mac, sizeof mac, reinterpret_cast<const unsigned char*>(random.data()),
                     random.size(), session_key_, sizeof session_key_);
  std::string id = random;
  for (unsigned char b : mac) id += "0123456789abcdefghijklmnopqrstuvwxyz"[b % 36];
  return id;
}

bool Site::issued_session_id(std::string_view id) const {
  if (id.size() != SESSION_RANDOM_CHARS + SESSION_MAC_CHARS) return false;
  unsigned char mac[SESSION_MAC_CHARS];
  crypto_generichash(mac, sizeof mac, reinterpret_cast<const unsigned char*>(id.data()),
                     SESSION_RANDOM_CHARS, session_key_, sizeof session_key_);
  char expected[SESSION_MAC_CHARS];
  for (std::size_t i = 0; i < SESSION_MAC_CHARS; ++i)
    expected[i] = "0123456789abcdefghijklmnopqrstuvwxyz"[mac[i] % 36];
  return sodium_memcmp(expected, id.data() + SESSION_RANDOM_CHARS, SESSION_MAC_CHARS) == 0;
}

Session Site::session_for(const Request& req, Response& res, const std::string& kind,
                          int64_t account_id) {
  const std::string id = cookie_value(req.get_header_value("Cookie"), SESSION_COOKIE);
  const int64_t t = now();
  std::optional<Session> found;
  if (!id.empty()) {
    store_.update_session(id, [&](Session& s) {
      if (s.kind != kind || (kind == "space" && s.account_id != account_id)) return;
      s.last_seen = t;
      s.ip = req.remote_addr;
      found = s;
    });
  }
  if (found) return *found;
  Session s;
  s.kind = kind;
  s.account_id = kind == "space" ? account_id : 0;
  s.ip = req.remote_addr;
  s.created = s.last_seen = t;
  // An id this service handed out, back for the first time: a visitor that keeps its
  // cookie, counted from now on. A request without one (or with an id the service never
  // gave) gets a new id but no row, so that requests from clients that drop cookies
  // leave nothing behind.
  if (issued_session_id(id) && !store_.session(id)) {
    s.id = id;
    keep_session(s);
    return s;
  }
  s.id = new_session_id();
  res.set_header("Set-Cookie", std::string(SESSION_COOKIE) + "=" + s.id + "; path=/; HttpOnly");
  return s;
}

void Site::keep_session(Session& session) {
  if (session.stored) return;
  // A new session hears only of changes made from now on.
  if (session.kind == "space") session.change_seen = store_.last_change_serial(session.account_id);
  store_.save_session(session);
  session.stored = true;
}

void Site::renew_session(Session& session, Response& res) {
  keep_session(session);
  const std::string id = new_session_id();
  if (!store_.rename_session(session.id, id)) return;
  session.id = id;
  // A cookie set earlier in this answer (the session was new) names the old id.
  res.headers.erase("Set-Cookie");
  res.set_header("Set-Cookie", std::string(SESSION_COOKIE) + "=" + id + "; path=/; HttpOnly");
}

void Site::captcha_image(Session& session, const std::string& purpose, Response& res) {
  const std::string code = new_captcha_code();
  keep_session(session);
  store_.update_session(session.id, [&](Session& s) { s.captcha = purpose + ":" + code; });
  session.captcha = purpose + ":" + code;
  std::random_device device;
  uint64_t seed = (static_cast<uint64_t>(device()) << 32) ^ device();
  res.set_header("Cache-Control", "no-cache, no-store");
  res.set_content(::corvane::local::captcha_image(code, seed), "image/bmp");
}

bool Site::take_captcha(Session& session, const std::string& purpose, const std::string& answer) {
  bool ok = false;
  store_.update_session(session.id, [&](Session& s) {
    const std::string prefix = purpose + ":";
    ok = s.captcha.rfind(prefix, 0) == 0 && captcha_matches(s.captcha.substr(prefix.size()), answer);
    // Each picture answers one attempt only.
    s.captcha.clear();
    session = s;
  });
  return ok;
}

std::string Site::space_host(const Account& account) const {
  return account.name + "." + config_.domain;
}

std::string Site::upload_host(const Account& account) const {
  return "cv-" + account.upload_label + "." + config_.domain;
}

double Site::free_mb(const Account& account) {
  double used = static_cast<double>(store_.used_bytes(account.id)) / (1024.0 * 1024.0);
  double free = static_cast<double>(account.quota_mb) - used;
  return free < 0 ? 0 : free;
}

void Site::record_change(const Account& account, const char* code, int64_t directory_id) {
  store_.add_change(account.id, code, directory_id, now());
}

}  // namespace local

// ---- the embedding API

namespace {

// cpp-httplib as Debian ships it is a compiled library: its compile-time settings
// (CPPHTTPLIB_TCP_NODELAY off, CPPHTTPLIB_LISTEN_BACKLOG 5) are fixed inside it, and a
// define in our sources would only make our view of its classes disagree with its own.
// The server's socket settings are therefore made at run time, on its listening socket.
class ServiceServer : public httplib::Server {
 public:
  ServiceServer() {
    if (::pipe2(stopping_, O_CLOEXEC) != 0) stopping_[0] = stopping_[1] = -1;
    set_socket_options([](socket_t sock) {
      int yes = 1;
      // Restarting on the same port must not wait for old connections to time out; but
      // unlike the library's default (SO_REUSEPORT) a second service may not bind a
      // port that one is listening on, which would split requests between the two.
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
      // Accepted connections inherit this. Without it an answer written in two pieces
      // (head, then body) on a kept-alive connection waits for the client's delayed
      // acknowledgement, some 40 ms a request.
      setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    });
  }
  // Listens again on the bound socket with room for many connections arriving at once;
  // the library's queue of 5 drops the rest, and their clients retry a second later.
  bool widen_listen_queue() { return ::listen(svr_sock_, SOMAXCONN) == 0; }
  void set_connection_limits(local::ConnectionLimits limits) { limits_ = std::move(limits); }
  ~ServiceServer() override {
    for (int fd : stopping_)
      if (fd >= 0) ::close(fd);
  }
  // Stops listening and wakes the connections that wait for a client's next request,
  // so that stopping need not wait for idle clients to go away.
  void stop_serving() {
    if (stopping_[1] >= 0) {
      const char byte = 1;
      [[maybe_unused]] const ssize_t n = ::write(stopping_[1], &byte, 1);
    }
    stop();
  }

 private:
  // The library's own loop over the requests of a connection, with the connection read
  // through a GuardedStream: the limits the compiled library lacks are kept there.
  bool process_and_close_socket(socket_t sock) override {
    local::GuardedStream stream(sock, limits_, read_timeout_sec_, write_timeout_sec_);
    // One client address may hold only some of the worker threads: idle or slow
    // connections from one place must leave room for everybody else.
    const std::string address = peer_address(sock);
    if (!take_connection_slot(address)) {
      static constexpr char BUSY[] =
          "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 1\r\nConnection: close\r\n"
          "Content-Length: 0\r\n\r\n";
      stream.write(BUSY, sizeof BUSY - 1);
      stream.close();
      return false;
    }
    struct SlotRelease {
      ServiceServer* server;
      const std::string& address;
      ~SlotRelease() { server->give_connection_slot(address); }
    } release{this, address};
    bool ok = false;
    for (std::size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
      if (!stream.wait_for_request(keep_alive_timeout_sec_, stopping_[0])) break;
      stream.start_request();
      bool connection_closed = false;
      ok = process_request(stream, left == 1, connection_closed, {});
      if (const int status = stream.refusal_status(); status != 0) {
        // Refused in the request line, the library gives up without an answer.
        if (!stream.answered()) {
          const std::string answer = "HTTP/1.1 " + std::to_string(status) +
                                     " Refused\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
          stream.write(answer.data(), answer.size());
        }
        break;
      }
      if (!ok || connection_closed) break;
    }
    stream.close();
    return ok;
  }

 public:
  int connections_served(const std::string& address) {
    std::lock_guard lock(slots_mutex_);
    const auto it = connections_by_address_.find(address);
    return it == connections_by_address_.end() ? 0 : it->second;
  }

 private:
  static std::string peer_address(socket_t sock) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(sock, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return {};
    char text[INET6_ADDRSTRLEN] = {};
    if (peer.ss_family == AF_INET)
      ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&peer)->sin_addr, text, sizeof text);
    else if (peer.ss_family == AF_INET6)
      ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&peer)->sin6_addr, text, sizeof text);
    return text;
  }
  bool take_connection_slot(const std::string& address) {
    std::lock_guard lock(slots_mutex_);
    int& held = connections_by_address_[address];
    if (held >= local::CONNECTIONS_PER_ADDRESS) return false;
    ++held;
    return true;
  }
  void give_connection_slot(const std::string& address) {
    std::lock_guard lock(slots_mutex_);
    const auto it = connections_by_address_.find(address);
    if (it != connections_by_address_.end() && --it->second <= 0) connections_by_address_.erase(it);
  }

  local::ConnectionLimits limits_;
  std::mutex slots_mutex_;
  std::unordered_map<std::string, int> connections_by_address_;
  // A pipe that turns readable (and stays so) when the server stops.
  int stopping_[2] = {-1, -1};
};

}  // namespace

struct LocalService::Impl {
  ServiceServer server;
  std::unique_ptr<local::Site> site;
  std::thread thread;
  int port = 0;
  std::atomic<bool> listen_ended{false};
  std::mutex stop_mutex;
  bool stopped = false;
};

LocalService::LocalService(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

LocalService::~LocalService() { stop(); }

std::unique_ptr<LocalService> LocalService::start(const Options& options, std::string* error) {
  auto fail = [&](const std::string& message) -> std::unique_ptr<LocalService> {
    if (error) *error = message;
    return nullptr;
  };
  if (options.data_dir.empty()) return fail("no data directory given");
  auto impl = std::make_unique<Impl>();
  if (options.port == 0) {
    impl->port = impl->server.bind_to_any_port("127.0.0.1");
    if (impl->port <= 0) return fail("cannot bind a port on 127.0.0.1");
  } else {
    if (!impl->server.bind_to_port("127.0.0.1", options.port))
      return fail("cannot bind 127.0.0.1:" + std::to_string(options.port));
    impl->port = options.port;
  }
  if (!impl->server.widen_listen_queue()) return fail("cannot listen on 127.0.0.1");

  local::SiteConfig config;
  config.domain = options.domain.empty() ? "corvane.localhost" : options.domain;
  if (config.domain.find(':') == std::string::npos && impl->port != 80)
    config.domain += ":" + std::to_string(impl->port);
  config.main_host = options.main_host.empty() ? "www." + config.domain : options.main_host;
  config.shortener_host =
      options.shortener_host.empty() ? "s." + config.domain : options.shortener_host;
  config.data_dir = options.data_dir;
  config.clock = options.clock;
  config.ignore_ranges = options.ignore_ranges;
  config.payload_limit = options.payload_limit ? options.payload_limit : local::MAX_BODY;

  impl->site = std::make_unique<local::Site>(config);
  std::string why;
  try {
    if (!impl->site->open(&why)) return fail(why);
    if (options.seed_demo) impl->site->seed_demo();
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  impl->site->install(impl->server);
  local::ConnectionLimits limits;
  limits.body_bytes = local::body_bytes_for(config.payload_limit);
  limits.clock = options.clock;
  impl->server.set_connection_limits(std::move(limits));
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] {
    raw->server.listen_after_bind();
    raw->listen_ended = true;
  });
  while (!impl->server.is_running() && !impl->listen_ended)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!impl->server.is_running()) {
    impl->thread.join();
    return fail("the server did not start listening");
  }
  return std::unique_ptr<LocalService>(new LocalService(std::move(impl)));
}

std::string LocalService::domain() const { return impl_->site->config().domain; }
std::string LocalService::main_host() const { return impl_->site->config().main_host; }
std::string LocalService::shortener_host() const { return impl_->site->config().shortener_host; }
int LocalService::port() const { return impl_->port; }

int LocalService::connections_served(const std::string& address) const {
  return impl_->server.connections_served(address);
}

void LocalService::stop() {
  if (!impl_) return;
  std::lock_guard lock(impl_->stop_mutex);
  if (impl_->stopped) return;
  impl_->stopped = true;
  impl_->server.stop_serving();
  if (impl_->thread.joinable()) impl_->thread.join();
}

}  // namespace corvane
