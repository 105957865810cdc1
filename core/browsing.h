#pragma once
// Browsing the space with typed entries and honest outcomes. The service client's
// listings deliver parallel text lists, "-" markers and negative codes; here they
// become one entry type and one listing result that says what happened: listed, empty,
// refused, a wrong or missing access password, or the service not reached (with the
// transport's reason). Both front ends browse through this unit.
//
// Texts are GBK, as everywhere in the core; reasons are ASCII.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/transport_status.h"
#include "service/service_client.h"

namespace corvane::core {

enum class EntryKind { directory, subdirectory, file };

struct Entry {
  EntryKind kind = EntryKind::file;
  // directory: its number; file: its file id (the element id after its last "_");
  // sub-directory: "".
  std::string id;
  std::string address;  // files: the download address
  std::string time;     // files: the upload time as the page gives it
  std::string name;
  // files: the size in bytes as the page states it (its KB figure × 1024, rounded);
  // -1 when the page gives none that reads as a number.
  std::int64_t size = -1;
  bool protected_directory = false;  // directories with an access password
  // The texts as the service gave them, for the wire and for showing them unchanged:
  // directory: its key (number_flag); file: the element id (whole) and the size text
  // ("123.45KB").
  std::string raw_id;
  std::string raw_size;
  // sub-directories: the files inside it, in page order.
  std::vector<Entry> files;
};

enum class ListingOutcome {
  listed,          // entries came
  empty,           // the service answered with nothing in it
  refused,         // the service refused the listing (not logged in, or to this session)
  wrong_password,  // the access password typed was not accepted
  cancelled,       // the access-password question was left without a password, or the
                   // user abandoned the wait for the service
  not_reached,     // the service could not be reached; see transport
};

struct Listing {
  ListingOutcome outcome = ListingOutcome::empty;
  // The failure as the transport saw it (not_reached), else a default record.
  TransportStatus transport;
  // The directory listed ("" for the root directories).
  std::string directory;
  // Root directories; or a directory's sub-directories first, then its files.
  std::vector<Entry> entries;
  std::string upload_code;  // a directory's upload code

  bool ok() const { return outcome == ListingOutcome::listed || outcome == ListingOutcome::empty; }
  // The sub-directory entry named name, null when there is none.
  const Entry* subdirectory(std::string_view name) const;
  // The first file entry named name, null when there is none.
  const Entry* file(std::string_view name) const;
};

// The root directories of the session's space.
Listing list_directories(ServiceClient& client);
// One directory's sub-directories and files; the access password is asked for through
// the client's prompter when the service wants one.
Listing list_directory(ServiceClient& client, const std::string& directory);

// Decoding, shared with the tests and the fuzzers.
// "12_1" -> number "12", protected (a password flag of 1 or more).
Entry directory_entry(std::string_view key, std::string_view name);
// "123.45KB" -> 126413 bytes; nullopt for a text that is not a number followed by "KB".
std::optional<std::int64_t> size_in_bytes(std::string_view size_text);
// A plain decimal number: digits with at most one point ("5." and ".5" too), nothing
// else, at most 24 characters. Read without the C library's locale, which may want a
// comma for the point (the desktop client runs in the user's locale).
std::optional<double> plain_decimal(std::string_view text);
// One sub-directory's text of file records (element id|address|time|name|sizeKB=|= ...)
// as entries. A name holding "|" spreads over several fields; the size is the last.
std::vector<Entry> subdirectory_entries(std::string_view records);

// A short line for a failed listing (ASCII): "service not reached: connection refused".
std::string describe(const Listing& listing);

}  // namespace corvane::core
