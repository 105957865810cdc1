// One download and one upload, each on the calling thread: downloads through a part file
// that an interrupted run leaves for the next one to continue, uploads with a look at
// the directory when the answer was lost after the whole file went out.
#include "core/transfers.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include "core/browsing.h"
#include "http/transfer_client.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "text/gbk_text.h"

namespace corvane::core {

namespace fs = std::filesystem;

bool upload_too_large(std::int64_t bytes) {
  // On kilobytes, as the service's page compares them; the margin keeps the division
  // from refusing a file of exactly the limit.
  return static_cast<double>(bytes) / 1024.0 - static_cast<double>(UPLOAD_LIMIT_BYTES / 1024) >
         0.0000001;
}

namespace {

// ---------------------------------------------------------------------------------------
// Files on this machine

enum class EntryType { absent, regular, other };

// What sits at path, without following a symbolic link.
EntryType entry_type(const fs::path& path) {
  std::error_code ec;
  const fs::file_status s = fs::symlink_status(path, ec);
  if (s.type() == fs::file_type::not_found) return EntryType::absent;
  return s.type() == fs::file_type::regular ? EntryType::regular : EntryType::other;
}

// Removes what sits at path; a symbolic link goes itself, its target stays.
void remove_entry(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// A new file at path; fails when anything (a file, a link, dangling or not) sits there,
// so no file that is not ours is ever opened for writing or truncated.
std::FILE* create_new(const fs::path& path) { return platform::create_new_file(path); }

// The part file of an earlier run, opened for appending after its bytes: never through
// a link put in its place, and only while it still holds the bytes it was found with.
std::FILE* open_for_append(const fs::path& path, std::int64_t length) {
  std::int64_t size = -1;
  std::FILE* file = platform::open_regular_file(path, true, &size);
  if (!file) return nullptr;
  if (size != length || std::fseek(file, 0, SEEK_END) != 0) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

// ---------------------------------------------------------------------------------------
// The meta file beside a part file: where the bytes came from and how to tell whether
// the server still has the same file.

constexpr std::string_view META_FIRST_LINE = "corvane-part 1";
constexpr std::uintmax_t META_MAX_BYTES = 16 * 1024;

struct PartMeta {
  std::string address;
  std::string etag;
  std::string last_modified;
  std::int64_t total = -1;

  // The validator a Range request is made conditional on: a strong ETag, else the
  // Last-Modified date. A weak ETag never matches in If-Range.
  std::string validator() const {
    if (!etag.empty() && !etag.starts_with("W/")) return etag;
    return last_modified;
  }
  bool resumable() const { return !address.empty() && !validator().empty() && total > 0; }
};

std::optional<PartMeta> read_meta(const fs::path& path) {
  std::FILE* file = platform::open_regular_file(path, false);
  if (!file) return std::nullopt;
  // A note is a few lines; one that is longer was not written by us.
  std::string text(META_MAX_BYTES + 1, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), file));
  std::fclose(file);
  if (text.size() > META_MAX_BYTES) return std::nullopt;
  TextList lines = split(text, "\n");
  if (lines.empty() || lines[0] != META_FIRST_LINE) return std::nullopt;
  PartMeta meta;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    const std::string key = line.substr(0, colon);
    std::string value = line.substr(colon + 2);
    if (key == "address")
      meta.address = std::move(value);
    else if (key == "etag")
      meta.etag = std::move(value);
    else if (key == "last-modified")
      meta.last_modified = std::move(value);
    else if (key == "total")
      meta.total = value.empty() ? -1 : to_integer(value);
  }
  return meta;
}

// Writes the meta file anew (whatever sat at its name is removed, never written
// through). A meta that could not name the file again is not written at all.
void write_meta(const fs::path& path, const PartMeta& meta) {
  remove_entry(path);
  const std::string text = std::string(META_FIRST_LINE) + "\naddress: " + meta.address +
                           "\netag: " + meta.etag + "\nlast-modified: " + meta.last_modified +
                           "\ntotal: " + std::to_string(meta.total) + "\n";
  if (!meta.resumable() || std::count(text.begin(), text.end(), '\n') != 5 ||
      text.find('\r') != std::string::npos)
    return;
  std::FILE* file = create_new(path);
  if (!file) return;
  const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if ((std::fclose(file) != 0) || !ok) remove_entry(path);
}

// ---------------------------------------------------------------------------------------
// The answer's header block

// The value of the first header line called name (any case), "" when there is none.
std::string header_value(std::string_view block, std::string_view name) {
  const std::string wanted = ascii_lower(name);
  std::size_t at = block.find("\r\n");  // the status line is no header
  while (at != std::string_view::npos) {
    at += 2;
    const std::size_t end = block.find("\r\n", at);
    const std::string_view line = block.substr(at, end == std::string_view::npos ? end : end - at);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && ascii_lower(trim(line.substr(0, colon))) == wanted)
      return trim(line.substr(colon + 1));
    at = end;
  }
  return {};
}

struct ContentRange {
  std::int64_t first = -1, last = -1, total = -1;  // total -1: "*"
};

// Digits alone, few enough for a 64-bit byte count.
bool is_byte_count(std::string_view s) {
  return !s.empty() && s.size() <= 18 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "bytes 100-999/1000"; nullopt for anything else.
std::optional<ContentRange> content_range(std::string_view text) {
  if (!starts_with_ignore_case(text, "bytes ")) return std::nullopt;
  text.remove_prefix(6);
  const std::size_t dash = text.find('-'), slash = text.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
    return std::nullopt;
  const std::string_view first = text.substr(0, dash), last = text.substr(dash + 1, slash - dash - 1),
                         total = text.substr(slash + 1);
  if (!is_byte_count(first) || !is_byte_count(last) || (total != "*" && !is_byte_count(total)))
    return std::nullopt;
  ContentRange r;
  r.first = to_integer(first);
  r.last = to_integer(last);
  r.total = total == "*" ? -1 : to_integer(total);
  return r;
}

// ---------------------------------------------------------------------------------------
// Outcomes

// Failures of the connection may pass when tried again; a refused address, a TLS
// failure or an answer beyond this client's limits will not.
bool transport_retryable(const TransportStatus& status) {
  switch (status.error) {
    case TransportError::dns:
    case TransportError::connection_refused:
    case TransportError::timeout:
    case TransportError::reset:
    case TransportError::other:
      return true;
    default:
      return false;
  }
}

// Server trouble, and the two statuses that ask to come back later.
bool status_retryable(long status) { return status >= 500 || status == 408 || status == 429; }

TransferResult& fail(TransferResult& result, FailureKind kind, std::string reason, bool retryable) {
  result.outcome = TransferOutcome::failed;
  result.failure = kind;
  result.reason = std::move(reason);
  result.retryable = retryable;
  return result;
}

// An answer with an error status: the service's refusal below 500, its failure from 500.
FailureKind kind_of_status(long status) {
  return status >= 500 ? FailureKind::not_reached : FailureKind::refused;
}

bool stop_requested(const TransferControl& control) {
  return control.requested() != StopRequest::none;
}

TransferResult& stopped(TransferResult& result, const TransferControl& control) {
  const bool cancel = control.requested() == StopRequest::cancel;
  result.outcome = cancel ? TransferOutcome::cancelled : TransferOutcome::paused;
  result.text = cancel ? TEXT_CANCELLED : TEXT_PAUSED;
  result.reason = cancel ? "cancelled" : "paused";
  result.retryable = false;
  return result;
}

// ---------------------------------------------------------------------------------------
// Download

struct DownloadPaths {
  fs::path directory, target, part, meta;
};

DownloadPaths download_paths(const DownloadJob& job) {
  const std::string name = safe_file_name(job.name);
  DownloadPaths p;
  p.directory = platform::native_path(job.directory);
  p.target = p.directory / platform::native_path(name);
  p.part = p.directory / platform::native_path(name + PART_SUFFIX);
  p.meta = p.directory / platform::native_path(name + PART_META_SUFFIX);
  return p;
}

// Where a part file stands: the meta it was begun with and how many bytes it holds.
struct Resume {
  PartMeta meta;
  std::int64_t offset = 0;
};

enum class Step { finished, start_over };

// One GET, with a Range when resume is given. start_over: the server's answer cannot
// continue the part file (416, or a range or validator that does not fit); the body is
// left unread and the caller asks again without a Range.
Step fetch(const DownloadJob& job, const DownloadPaths& paths, TransferControl& control,
           const ProgressFn& progress, const std::optional<Resume>& resume, TransferResult& result) {
  TransferClient client;
  client.set_abort_flag(&control.abort);
  if (!job.proxy.empty()) client.set_proxy(job.proxy, "", "");
  if (!client.open("GET", job.address)) {
    fail(result, FailureKind::refused, "no usable address", false);
    return Step::finished;
  }
  // File servers may send long cookie and cache lines; the transport's own limit suits
  // the service's pages.
  client.set_option(TransferClient::OPTION_MAX_RESPONSE_HEADER_SIZE, 64 * 1024);
  if (job.stall_timeout_ms > 0) {
    client.set_option(TransferClient::OPTION_CONNECT_TIMEOUT, static_cast<std::uint32_t>(job.stall_timeout_ms));
    client.set_option(TransferClient::OPTION_RECEIVE_TIMEOUT, static_cast<std::uint32_t>(job.stall_timeout_ms));
  }
  if (resume) {
    client.add_header("Range", "bytes=" + std::to_string(resume->offset) + "-");
    client.add_header("If-Range", resume->meta.validator());
  }
  if (!client.send()) {
    result.transport = client.transport_status();
    if (stop_requested(control)) {
      stopped(result, control);
    } else {
      fail(result, FailureKind::not_reached, describe(result.transport), transport_retryable(result.transport));
    }
    return Step::finished;
  }
  const long status = client.status_code();
  const std::string block = client.header("");
  result.transport = client.transport_status();
  if (status < 200 || status > 299) {
    if (resume && status == 416) return Step::start_over;
    // An error page never lands in the part file or under the file's name.
    fail(result, kind_of_status(status), "HTTP " + std::to_string(status), status_retryable(status));
    return Step::finished;
  }

  // A body that only the closing of the connection ends cannot be told from one cut
  // short; such a file would be stored truncated without a word.
  if (status != 206 && client.content_length() < 0 &&
      ascii_lower(header_value(block, "Transfer-Encoding")).find("chunked") == std::string::npos) {
    fail(result, FailureKind::not_reached, "the answer gave no length, so its end cannot be checked", false);
    return Step::finished;
  }

  std::FILE* file = nullptr;
  std::int64_t base = 0;
  std::int64_t total = client.content_length();
  if (status == 206) {
    if (!resume) {
      fail(result, FailureKind::not_reached, "a part of the file came for a request of the whole", false);
      return Step::finished;
    }
    // Only the rest of the very file the part file began with may be appended.
    const std::optional<ContentRange> range = content_range(header_value(block, "Content-Range"));
    const std::string etag = header_value(block, "ETag");
    const PartMeta& meta = resume->meta;
    if (!range || range->first != resume->offset || range->total != meta.total ||
        range->last != meta.total - 1 || (!meta.etag.empty() && !etag.empty() && etag != meta.etag))
      return Step::start_over;
    file = open_for_append(paths.part, resume->offset);
    if (!file) {
      fail(result, FailureKind::local, "cannot open the part file", false);
      return Step::finished;
    }
    base = resume->offset;
    total = meta.total;
    result.resumed = true;
  } else {
    // The whole file: a first download, a server that does not do ranges, or a file
    // that changed since the part file began (If-Range did not match). Start over in a
    // new part file, never truncating the old one in place.
    remove_entry(paths.part);
    file = create_new(paths.part);
    if (!file) {
      fail(result, FailureKind::local, "cannot create the part file", false);
      return Step::finished;
    }
    PartMeta meta;
    meta.address = job.address;
    meta.etag = header_value(block, "ETag");
    meta.last_modified = header_value(block, "Last-Modified");
    meta.total = total;
    write_meta(paths.meta, meta);
  }

  if (progress) progress(base, total);
  std::int64_t written = 0;
  int write_error = 0;
  const bool arrived = client.receive_to_sink([&](std::string_view piece) {
    if (std::fwrite(piece.data(), 1, piece.size(), file) != piece.size()) {
      write_error = errno != 0 ? errno : EIO;
      return false;
    }
    written += static_cast<std::int64_t>(piece.size());
    if (progress) progress(base + written, total);
    return true;
  });
  result.transport = client.transport_status();
  if (std::fflush(file) != 0 && write_error == 0) write_error = errno != 0 ? errno : EIO;
  if (std::fclose(file) != 0 && write_error == 0) write_error = errno != 0 ? errno : EIO;
  result.bytes = base + written;

  const bool whole = arrived && write_error == 0 && (total < 0 || base + written == total);
  if (control.requested() == StopRequest::cancel || (!whole && stop_requested(control))) {
    // A cancelled download leaves nothing; a paused one keeps its part file.
    if (control.requested() == StopRequest::cancel) {
      remove_entry(paths.part);
      remove_entry(paths.meta);
    }
    stopped(result, control);
    return Step::finished;
  }
  if (!whole) {
    if (write_error != 0 || result.transport.error == TransportError::local_io)
      fail(result, FailureKind::local, write_error == ENOSPC ? "disk full" : "cannot write the file", false);
    else if (result.transport.error == TransportError::timeout)
      fail(result, FailureKind::not_reached, "time-out", true);
    else
      fail(result, FailureKind::not_reached, "the answer ended early", true);
    // Without a way to check the server's file, the bytes are of no use to a later run.
    const std::optional<PartMeta> meta = read_meta(paths.meta);
    if (!meta || !meta->resumable() || meta->address != job.address) {
      remove_entry(paths.part);
      remove_entry(paths.meta);
    }
    return Step::finished;
  }
  // The one moment an existing file of that name is replaced: whole, at once.
  std::error_code ec;
  fs::rename(paths.part, paths.target, ec);
  if (ec) {
    fail(result, FailureKind::local, "cannot put the file in place", false);
    return Step::finished;
  }
  remove_entry(paths.meta);
  result.outcome = TransferOutcome::done;
  result.text = TEXT_DOWNLOAD_DONE;
  result.reason.clear();
  result.retryable = false;
  return Step::finished;
}


// One run of a download into a stream; see StreamTarget.
TransferResult stream_download(const DownloadJob& job, TransferControl& control, const ProgressFn& progress) {
  TransferResult result;
  result.text = TEXT_DOWNLOAD_FAILED;
  result.path = "-";
  StreamTarget& s = *job.stream;
  if (stop_requested(control)) return stopped(result, control);
  TransferClient client;
  client.set_abort_flag(&control.abort);
  if (!job.proxy.empty()) client.set_proxy(job.proxy, "", "");
  if (!client.open("GET", job.address)) return fail(result, FailureKind::refused, "no usable address", false);
  client.set_option(TransferClient::OPTION_MAX_RESPONSE_HEADER_SIZE, 64 * 1024);
  if (job.stall_timeout_ms > 0) {
    client.set_option(TransferClient::OPTION_CONNECT_TIMEOUT, static_cast<std::uint32_t>(job.stall_timeout_ms));
    client.set_option(TransferClient::OPTION_RECEIVE_TIMEOUT, static_cast<std::uint32_t>(job.stall_timeout_ms));
  }
  PartMeta first;
  first.address = job.address;
  first.etag = s.etag;
  first.last_modified = s.last_modified;
  first.total = s.total;
  const bool continuing = s.written > 0;
  if (continuing && first.resumable()) {
    client.add_header("Range", "bytes=" + std::to_string(s.written) + "-");
    client.add_header("If-Range", first.validator());
  }
  if (!client.send()) {
    result.transport = client.transport_status();
    if (stop_requested(control)) return stopped(result, control);
    return fail(result, FailureKind::not_reached, describe(result.transport), transport_retryable(result.transport));
  }
  const long status = client.status_code();
  const std::string block = client.header("");
  result.transport = client.transport_status();
  if (status < 200 || status > 299)
    return fail(result, kind_of_status(status), "HTTP " + std::to_string(status), status_retryable(status));
  if (status != 206 && client.content_length() < 0 &&
      ascii_lower(header_value(block, "Transfer-Encoding")).find("chunked") == std::string::npos)
    return fail(result, FailureKind::not_reached, "the answer gave no length, so its end cannot be checked", false);

  const std::string etag = header_value(block, "ETag");
  const std::string last_modified = header_value(block, "Last-Modified");
  std::int64_t total = client.content_length();
  std::int64_t skip = 0;  // bytes of this answer already written by an earlier run
  if (!continuing) {
    s.etag = etag;
    s.last_modified = last_modified;
    s.total = total;
  } else if (status == 206) {
    const std::optional<ContentRange> range = content_range(header_value(block, "Content-Range"));
    if (!first.resumable() || !range || range->first != s.written || range->total != s.total ||
        range->last != s.total - 1 || (!s.etag.empty() && !etag.empty() && etag != s.etag))
      return fail(result, FailureKind::not_reached, "the server's file changed while it was being written out", false);
    total = s.total;
  } else {
    // The whole file again: only the same file may go on after the bytes written.
    const bool same = total == s.total && total >= s.written &&
                      (s.etag.empty() ? !s.last_modified.empty() && last_modified == s.last_modified : etag == s.etag);
    if (!same)
      return fail(result, FailureKind::not_reached, "the server's file changed while it was being written out", false);
    skip = s.written;
  }

  if (progress) progress(s.written, total);
  bool write_failed = false;
  const bool arrived = client.receive_to_sink([&](std::string_view piece) {
    if (skip > 0) {
      const auto n = static_cast<std::size_t>(std::min<std::int64_t>(skip, static_cast<std::int64_t>(piece.size())));
      piece.remove_prefix(n);
      skip -= static_cast<std::int64_t>(n);
      if (piece.empty()) return true;
    }
    if (!s.write(piece)) {
      write_failed = true;
      return false;
    }
    s.written += static_cast<std::int64_t>(piece.size());
    if (progress) progress(s.written, total);
    return true;
  });
  result.transport = client.transport_status();
  result.bytes = s.written;
  if (write_failed) return fail(result, FailureKind::local, "cannot write the output", false);
  if (stop_requested(control)) return stopped(result, control);
  if (!arrived || (total >= 0 && s.written != total)) {
    if (result.transport.error == TransportError::timeout) return fail(result, FailureKind::not_reached, "time-out", true);
    return fail(result, FailureKind::not_reached, "the answer ended early", true);
  }
  result.outcome = TransferOutcome::done;
  result.text = TEXT_DOWNLOAD_DONE;
  return result;
}

}  // namespace

std::string download_target(const DownloadJob& job) {
  return platform::gbk_from_native(download_paths(job).target);
}

TransferResult download_file(const DownloadJob& job, TransferControl& control,
                             const ProgressFn& progress) {
  if (job.stream) return stream_download(job, control, progress);
  TransferResult result;
  result.text = TEXT_DOWNLOAD_FAILED;
  const DownloadPaths paths = download_paths(job);
  result.path = platform::gbk_from_native(paths.target);
  if (stop_requested(control)) {
    if (control.requested() == StopRequest::cancel && entry_type(paths.part) == EntryType::regular) {
      remove_entry(paths.part);
      remove_entry(paths.meta);
    }
    return stopped(result, control);
  }
  std::error_code ec;
  fs::create_directories(paths.directory, ec);
  if (!fs::is_directory(paths.directory, ec)) return fail(result, FailureKind::local, "cannot make the directory", false);

  // The part name must hold a file of ours or nothing: a link planted there (or a
  // directory) is neither followed nor removed.
  std::optional<Resume> resume;
  switch (entry_type(paths.part)) {
    case EntryType::other:
      return fail(result, FailureKind::local, "the part file's name is taken by a link or a directory", false);
    case EntryType::regular: {
      const std::optional<PartMeta> meta = read_meta(paths.meta);
      const auto size = static_cast<std::int64_t>(fs::file_size(paths.part, ec));
      if (!ec && meta && meta->resumable() && meta->address == job.address && size > 0 &&
          size < meta->total)
        resume = Resume{*meta, size};
      break;
    }
    case EntryType::absent:
      break;
  }
  if (fetch(job, paths, control, progress, resume, result) == Step::start_over) {
    result = TransferResult{};
    result.text = TEXT_DOWNLOAD_FAILED;
    result.path = platform::gbk_from_native(paths.target);
    fetch(job, paths, control, progress, std::nullopt, result);
  }
  return result;
}

// ---------------------------------------------------------------------------------------
// Upload

namespace {

// The transport reports an upload's progress from a monitor thread, whose last call
// (done = total, made only when the whole body went out) may come just after the
// upload returned. The monitor holds the only other copy of the callback, so when the
// token inside it goes, the monitor has made its last call.
struct UploadWatch {
  std::mutex mutex;
  std::condition_variable gone_changed;
  bool gone = false;
  bool whole = false;
};

struct WatchToken {
  explicit WatchToken(std::shared_ptr<UploadWatch> w) : watch(std::move(w)) {}
  WatchToken(const WatchToken&) = delete;
  WatchToken& operator=(const WatchToken&) = delete;
  std::shared_ptr<UploadWatch> watch;
  ~WatchToken() {
    std::lock_guard lock(watch->mutex);
    watch->gone = true;
    watch->gone_changed.notify_all();
  }
};

// A file of that name, of about that size (listings give kilobytes), is in the entries.
bool listed(const std::vector<Entry>& entries, const std::string& name, std::int64_t bytes) {
  return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) {
    return e.kind == EntryKind::file && e.name == name && (e.size < 0 || std::llabs(e.size - bytes) < 1024);
  });
}

}  // namespace

TransferResult upload_file(ServiceClient& client, const UploadJob& job, TransferControl& control,
                           const ProgressFn& progress) {
  TransferResult result;
  result.text = TEXT_UPLOAD_FAILED;
  result.path = job.path;
  // The service client would send a file it cannot read as an empty one.
  const fs::path native = platform::native_path(job.path);
  std::error_code ec;
  const bool regular = fs::is_regular_file(native, ec);
  const std::uintmax_t size = regular ? fs::file_size(native, ec) : 0;
  if (!regular || ec || !std::ifstream(native, std::ios::binary)) return fail(result, FailureKind::local, "cannot read the file", false);
  result.bytes = static_cast<std::int64_t>(size);
  if (upload_too_large(result.bytes)) {
    result.text = TEXT_UPLOAD_TOO_LARGE;
    return fail(result, FailureKind::refused, "larger than 15 MB", false);
  }
  if (stop_requested(control)) return stopped(result, control);

  ServiceClient session(client);
  if (!job.upload_server.empty()) session.upload_server = job.upload_server;
  auto watch = std::make_shared<UploadWatch>();
  TransferProgressCallback callback;
  {
    auto token = std::make_shared<WatchToken>(watch);
    // The transport counts the bytes of the whole form; the file's share of them is
    // what the caller shows.
    const std::int64_t file_bytes = result.bytes;
    callback = [token, progress, file_bytes](std::int32_t, std::int64_t& total, std::int64_t& done, std::int64_t&) {
      if (total > 0 && done == total) {
        std::lock_guard lock(token->watch->mutex);
        token->watch->whole = true;
      }
      if (progress && total > 0 && done >= 0)
        progress(done >= total ? file_bytes
                               : static_cast<std::int64_t>(static_cast<double>(done) / static_cast<double>(total) *
                                                           static_cast<double>(file_bytes)),
                 file_bytes);
    };
  }
  const bool ok = session.upload_file(job.path, job.upload_code, callback, 0, job.subdirectory, &control.abort);
  result.transport = last_transport_status();
  callback = nullptr;
  bool whole = false;
  {
    std::unique_lock lock(watch->mutex);
    // Bounded only against a transport that kept the callback; the monitor ends within
    // one of its polls.
    watch->gone_changed.wait_for(lock, std::chrono::seconds(60), [&] { return watch->gone; });
    whole = watch->whole;
  }

  if (ok) {
    result.outcome = TransferOutcome::done;
    result.text = TEXT_UPLOAD_DONE;
    return result;
  }
  if (stop_requested(control)) return stopped(result, control);
  const TransportStatus& status = result.transport;
  const bool answer_lost = whole && (!status.answered() || status.error != TransportError::none) &&
                           status.error != TransportError::cancelled;
  if (answer_lost) {
    // The service may have stored the file and only its answer was lost: trying again
    // would store it twice, reporting a failure would be false.
    if (job.directory.empty()) return fail(result, FailureKind::not_reached, "no answer came after the file went out", true);
    const std::string name = platform::path_find_file_name(job.path);
    const Listing listing = list_directory(session, job.directory);
    if (!listing.ok()) return fail(result, FailureKind::not_reached, "no answer came after the file went out, and the directory could not be listed", true);
    const Entry* sub = job.subdirectory.empty() ? nullptr : listing.subdirectory(job.subdirectory);
    const bool arrived = job.subdirectory.empty() ? listed(listing.entries, name, result.bytes)
                                                  : sub && listed(sub->files, name, result.bytes);
    if (!arrived) return fail(result, FailureKind::not_reached, "no answer came after the file went out, and the directory does not list it", true);
    result.outcome = TransferOutcome::done;
    result.text = TEXT_UPLOAD_DONE;
    return result;
  }
  if (!status.answered()) return fail(result, FailureKind::not_reached, describe(status), transport_retryable(status));
  if (status.http_status >= 400) return fail(result, kind_of_status(status.http_status), "HTTP " + std::to_string(status.http_status),
                  status_retryable(status.http_status));
  return fail(result, FailureKind::refused, "refused by the service", false);
}

// ---------------------------------------------------------------------------------------
// Jobs of whole directories and folders, and files already there

namespace {

std::string join_path(const std::string& directory, const std::string& name) {
  return platform::gbk_from_native(platform::native_path(directory) / platform::native_path(name));
}

DownloadJob file_download_job(const Entry& file, const std::string& folder) {
  DownloadJob job;
  job.address = file.address;
  job.directory = folder;
  job.name = file.name;
  job.listed_size = file.size;
  return job;
}

}  // namespace

std::vector<DownloadJob> subdirectory_download_jobs(const Entry& subdirectory, const std::string& root) {
  const std::string folder = join_path(root, safe_file_name(subdirectory.name));
  std::vector<DownloadJob> jobs;
  for (const Entry& file : subdirectory.files)
    if (file.kind == EntryKind::file) jobs.push_back(file_download_job(file, folder));
  return jobs;
}

std::vector<DownloadJob> directory_download_jobs(const Listing& listing, const std::string& directory_name,
                                                 const std::string& root) {
  const std::string folder = join_path(root, safe_file_name(directory_name));
  std::vector<DownloadJob> jobs;
  for (const Entry& e : listing.entries) {
    if (e.kind == EntryKind::file) {
      jobs.push_back(file_download_job(e, folder));
    } else if (e.kind == EntryKind::subdirectory) {
      std::vector<DownloadJob> more = subdirectory_download_jobs(e, folder);
      jobs.insert(jobs.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
  }
  return jobs;
}

bool same_listed_size(std::int64_t local_bytes, std::int64_t listed_bytes) {
  return listed_bytes >= 0 && local_bytes >= 0 && std::llabs(local_bytes - listed_bytes) < 1024;
}

std::string download_skip_reason(const DownloadJob& job, ExistingFile rule) {
  if (job.stream || rule == ExistingFile::replace) return {};
  const fs::path target = download_paths(job).target;
  const EntryType type = entry_type(target);
  if (type == EntryType::absent) return {};
  if (rule == ExistingFile::keep) return "exists";
  std::error_code ec;
  if (type != EntryType::regular) return {};  // never the same file: the download reports what sits there
  const auto size = static_cast<std::int64_t>(fs::file_size(target, ec));
  if (!ec && same_listed_size(size, job.listed_size)) return "exists with the same size";
  return {};
}

std::vector<UploadJob> folder_upload_jobs(const std::string& folder, const std::string& directory,
                                          const std::string& upload_code, bool flatten, std::string& error) {
  error.clear();
  fs::path root = platform::native_path(folder).lexically_normal();
  if (!root.has_filename()) root = root.parent_path();  // "a/b/" names the folder b
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    error = "not a folder";
    return {};
  }
  const std::string subdirectory = platform::gbk_from_native(root.filename());

  std::vector<fs::path> files;
  std::string nested;
  // Links to folders are not followed: a link may lead back up and never end.
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_error;
    if (it->is_directory(type_error)) {
      if (nested.empty()) nested = platform::gbk_from_native(it->path().filename());
      if (!flatten) it.disable_recursion_pending();
    } else if (it->is_regular_file(type_error) && (flatten || it.depth() == 0)) {
      files.push_back(it->path());
    }
  }
  if (ec) {
    error = "cannot read the folder";
    return {};
  }
  if (!nested.empty() && !flatten) {
    error = "the folder holds folders (" + nested +
            "); the service keeps files one sub-directory deep, so flatten them into one";
    return {};
  }
  if (files.empty()) {
    error = "the folder holds no files";
    return {};
  }
  std::sort(files.begin(), files.end());
  std::vector<UploadJob> jobs;
  for (const fs::path& file : files) {
    UploadJob job;
    job.path = platform::gbk_from_native(file);
    job.directory = directory;
    job.upload_code = upload_code;
    job.subdirectory = subdirectory;
    jobs.push_back(std::move(job));
  }
  return jobs;
}

// ---------------------------------------------------------------------------------------
// Part files

namespace {

// ".corvane-" + 16 hex digits + ".part": the temporary file of a download written by the
// transport's own receive_to_file (as earlier versions of this client did). It names no
// target and cannot be continued.
bool is_transport_temporary(std::string_view name) {
  constexpr std::string_view head = ".corvane-", tail = ".part";
  if (name.size() != head.size() + 16 + tail.size() || !name.starts_with(head) || !name.ends_with(tail))
    return false;
  const std::string_view digits = name.substr(head.size(), 16);
  return std::all_of(digits.begin(), digits.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

std::vector<PartFile> find_part_files(const std::string& directory) {
  std::vector<PartFile> parts;
  const std::string_view suffix = PART_SUFFIX;
  std::error_code ec;
  for (fs::directory_iterator it(platform::native_path(directory), ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    const std::string name = platform::gbk_from_native(path.filename());
    if (is_transport_temporary(name) && entry_type(path) == EntryType::regular) {
      PartFile stray;
      stray.path = platform::gbk_from_native(path);
      std::error_code size_error;
      stray.bytes = static_cast<std::int64_t>(fs::file_size(path, size_error));
      parts.push_back(std::move(stray));
      continue;
    }
    if (name.size() <= suffix.size() || !name.ends_with(suffix) || entry_type(path) != EntryType::regular)
      continue;
    PartFile part;
    part.path = platform::gbk_from_native(path);
    part.target_name = name.substr(0, name.size() - suffix.size());
    std::error_code size_error;
    part.bytes = static_cast<std::int64_t>(fs::file_size(path, size_error));
    if (size_error) part.bytes = 0;
    if (const std::optional<PartMeta> meta = read_meta(path.parent_path() / platform::native_path(name + ".meta"))) {
      part.resumable = meta->resumable();
      part.address = meta->address;
    }
    parts.push_back(std::move(part));
  }
  std::sort(parts.begin(), parts.end(), [](const PartFile& a, const PartFile& b) { return a.path < b.path; });
  return parts;
}

void remove_part_file(const PartFile& part) {
  if (is_transport_temporary(platform::gbk_from_native(platform::native_path(part.path).filename()))) {
    remove_entry(platform::native_path(part.path));
    return;
  }
  if (!part.path.ends_with(PART_SUFFIX)) return;  // never anything but a part file
  remove_entry(platform::native_path(part.path));
  remove_entry(platform::native_path(part.path + ".meta"));
}

}  // namespace corvane::core
