#pragma once
// One download routine and one upload routine, below both front ends. Each runs one
// transfer on the calling thread, can be aborted from any thread through its
// TransferControl, and ends in a TransferResult whose text is one of the texts below
// (the service's own), with a reason where there is one.
//
// Downloads go to NAME.corvane-part beside the target (NAME = safe_file_name of the
// listed name) and are renamed into place only when the body arrived whole; an existing
// file of that name is untouched until then. A part file left by an interrupted
// download (this run's or an earlier one's) is continued with a Range request, checked
// against the validator (ETag or Last-Modified) and the total length the server gave
// when it began; a server that does not honour the range gets a full download instead.
// The validator lives in NAME.corvane-part.meta beside the part file.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/browsing.h"
#include "core/result_texts.h"
#include "http/transport_status.h"
#include "service/service_client.h"

namespace corvane::core {

// 15 MB. The test is made on kilobytes, as the service's own page makes it: exactly
// 15,728,640 bytes pass, one byte more does not.
inline constexpr std::int64_t UPLOAD_LIMIT_BYTES = 15728640;
bool upload_too_large(std::int64_t bytes);

inline constexpr const char* PART_SUFFIX = ".corvane-part";
inline constexpr const char* PART_META_SUFFIX = ".corvane-part.meta";

enum class TransferOutcome {
  done,
  failed,     // see reason and transport; retryable says whether trying again may help
  cancelled,  // aborted by cancel: no part file is left, no existing file touched
  paused,     // aborted by pause: a download keeps its part file for resume
};

// How a control stops a running routine.
enum class StopRequest : int { none = 0, cancel = 1, pause = 2 };

// Shared between a running routine and whoever controls it (any thread).
struct TransferControl {
  std::atomic<bool> abort{false};  // set by request_stop; read by the transport
  std::atomic<int> stop{0};        // a StopRequest
  void request_stop(StopRequest request) {
    stop.store(static_cast<int>(request));
    abort.store(true);
  }
  StopRequest requested() const { return static_cast<StopRequest>(stop.load()); }
};

// Where a failed transfer's cause lies; what a front end tells the user (and a script's
// exit status) depends on it.
enum class FailureKind {
  none,
  refused,      // the service answered and said no: an error status below 500, a refusal,
                // a file it does not take
  not_reached,  // no usable answer: no connection, a time-out, a body cut short, a server error
  local,        // this machine: the file could not be read, written or put in place
};

struct TransferResult {
  TransferOutcome outcome = TransferOutcome::failed;
  FailureKind failure = FailureKind::none;
  std::string text;    // GBK: TEXT_DOWNLOAD_DONE, TEXT_UPLOAD_FAILED, TEXT_UPLOAD_TOO_LARGE, ...
  std::string reason;  // ASCII, "" on success
  TransportStatus transport;
  bool retryable = false;  // a transport failure that may pass when tried again
  std::string path;        // downloads: the file written (GBK path)
  std::int64_t bytes = 0;  // bytes of the file transferred
  bool resumed = false;    // downloads: continued from a part file
};

// (bytes done, bytes in all or -1 when unknown), in bytes of the file. A download calls
// it on its own thread as the body arrives (a resumed one counts from where its part
// file stood); an upload on the transport's monitor thread, with the file's share of
// the form sent so far. Either way the routine returns only after its last call, so
// nothing is reported once the result is known.
using ProgressFn = std::function<void(std::int64_t done, std::int64_t total)>;

// A download into a stream (standard output) instead of a file: the bytes go to write
// as they arrive, and no part file is made. A later run of the same job (a retry)
// continues where the stream stood: with a Range request checked against the validator
// of the first answer, or, from a server without ranges, by passing over the bytes
// already written, but only while the server's file is still the same.
struct StreamTarget {
  std::function<bool(std::string_view)> write;  // false: the reader went away
  // Kept across the runs of one job (they never overlap).
  std::int64_t written = 0;
  std::string etag, last_modified;
  std::int64_t total = -1;
};

struct DownloadJob {
  std::string address;    // the file's download address
  std::string directory;  // local directory (GBK); made when missing
  std::string name;       // the listed name (GBK); stored under safe_file_name(name)
  // Connect time-out and stall limit in milliseconds; 0 keeps the transport's own.
  int stall_timeout_ms = 0;
  std::string proxy;              // "host:port" of an HTTP proxy; "" goes direct
  std::int64_t listed_size = -1;  // the size the listing states (bytes), -1 unknown
  std::shared_ptr<StreamTarget> stream;  // set: into the stream, directory unused
};

// Only a 2xx answer whose body arrived whole is stored; an error page never is.
TransferResult download_file(const DownloadJob& job, TransferControl& control,
                             const ProgressFn& progress = {});

// The download jobs of a remote directory's files (and of its sub-directories' files,
// each into a local folder of its name) into the local folder root/NAME, and of a
// sub-directory's files into root/NAME, in listing order.
std::vector<DownloadJob> directory_download_jobs(const Listing& listing, const std::string& directory_name,
                                                 const std::string& root);
std::vector<DownloadJob> subdirectory_download_jobs(const Entry& subdirectory, const std::string& root);

// What a download does about a file already at its target.
enum class ExistingFile {
  replace,          // downloaded, and put in place of the old file once it arrived whole
  keep,             // never overwritten: skipped
  keep_same_size,   // skipped when its size is the listed one, else replaced
};
// Whether the job needs no run under that rule: "" when it must run, else the reason
// (ASCII) it is skipped. A stream never is.
std::string download_skip_reason(const DownloadJob& job, ExistingFile rule);
// Listings state sizes in whole or partial kilobytes: a local size within a kilobyte
// of the listed one counts as the same.
bool same_listed_size(std::int64_t local_bytes, std::int64_t listed_bytes);

struct UploadJob {
  std::string path;          // local file (GBK)
  std::string directory;     // the directory's number (for checking after a lost answer)
  std::string upload_code;   // from the directory's listing
  std::string subdirectory;  // "" for the directory itself
  // The space's upload server as the directory's listing named it; "" takes the
  // client's upload_server (set by its last file listing). The upload runs on a copy
  // of the client carrying this value, so listings made meanwhile (a root listing
  // empties the field) cannot send it elsewhere.
  std::string upload_server;
};

// The 15 MB rule, a file that cannot be read, then ServiceClient::upload_file on a copy
// of client. When the body went out whole but no answer came, the directory is listed
// again to learn whether the file arrived, instead of reporting a failure that may be
// false: a file of that name (and about that size) in the directory, or in the
// sub-directory when one was given, counts as arrived.
TransferResult upload_file(ServiceClient& client, const UploadJob& job, TransferControl& control,
                           const ProgressFn& progress = {});

// The upload jobs of a local folder into a directory: its files go into a sub-directory
// named after the folder, in name order. The service has no deeper levels: a folder
// holding folders is refused (error says which: ASCII apart from the folder's name, GBK)
// unless flatten is set, which puts every file below it into that one sub-directory.
// Empty with error set on refusal, and for a folder without files.
std::vector<UploadJob> folder_upload_jobs(const std::string& folder, const std::string& directory,
                                          const std::string& upload_code, bool flatten, std::string& error);

// The file a download job ends in (GBK path): directory/safe_file_name(name).
std::string download_target(const DownloadJob& job);

// Part files in a directory: interrupted downloads, from this run or earlier ones, and
// the hidden ".corvane-XXXXXXXXXXXXXXXX.part" files the transport's own receive_to_file
// leaves when its process ends mid-download (no target name, never resumable).
struct PartFile {
  std::string path;         // GBK path of NAME.corvane-part
  std::string target_name;  // NAME
  std::int64_t bytes = 0;
  bool resumable = false;   // its meta file names an address and a validator
  std::string address;      // from the meta file
};
// In name order; symbolic links and other non-regular entries are left out.
std::vector<PartFile> find_part_files(const std::string& directory);
// Removes a part file and its meta file; a record whose path does not end in
// PART_SUFFIX removes nothing.
void remove_part_file(const PartFile& part);

}  // namespace corvane::core
