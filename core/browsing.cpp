/*
 * Turns the service client's listing calls, which return counts, negative codes and parallel text
 * lists, into Entry values and a single Listing outcome. Each list function refuses at once
 * without a login or visitor session; otherwise it calls the client and reads
 * last_transport_status() straight after. That status tells an empty answer apart from a cancelled
 * wait or an unreachable service. The decoding helpers build entries from the service's texts:
 * keys like "12_1", sizes like "123.45KB" and "|"-separated sub-directory records.
 */
#include "core/browsing.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "service/listing.h"
#include "text/gbk_text.h"

namespace corvane::core {

namespace {

// An answer counts as "not reached" when no answer came, or when the service answered
// with an error status (its error page is no listing).
bool reached(const TransportStatus& status) { return status.answered() && status.http_status < 400; }

// An error status with no transport error and no detail gets "HTTP 404"-style detail, so describe
// has a reason to show.
TransportStatus not_reached_status(const TransportStatus& status) {
  TransportStatus s = status;
  if (s.error == TransportError::none && s.http_status >= 400 && s.detail.empty())
    s.detail = "HTTP " + std::to_string(s.http_status);
  return s;
}

}  // namespace

const Entry* Listing::subdirectory(std::string_view name) const {
  for (const Entry& e : entries)
    if (e.kind == EntryKind::subdirectory && e.name == name) return &e;
  return nullptr;
}

const Entry* Listing::file(std::string_view name) const {
  for (const Entry& e : entries)
    if (e.kind == EntryKind::file && e.name == name) return &e;
  return nullptr;
}

Entry directory_entry(std::string_view key, std::string_view name) {
  Entry e;
  e.kind = EntryKind::directory;
  e.raw_id = std::string(key);
  e.id = text_before(key, "_");
  // The flag is the text after the last "_": "7_0" gives id 7, unprotected, while "12_1" is
  // protected.
  e.protected_directory = to_integer(text_after_last(key, "_")) >= 1;
  e.name = std::string(name);
  return e;
}

std::optional<double> plain_decimal(std::string_view text) {
  if (text.empty() || text.size() > 24) return std::nullopt;
  bool dot = false, digit = false;
  for (const char c : text) {
    // A second point, a sign or any other byte rejects the text.
    if (c == '.' && !dot) {
      dot = true;
    } else if (c >= '0' && c <= '9') {
      digit = true;
    } else {
      return std::nullopt;
    }
  }
  // A lone "." has no digit and is rejected.
  if (!digit) return std::nullopt;
  double value = 0;
  // "5." and ".5" read as the numbers they mean.
  std::string padded = "0" + std::string(text) + (text.back() == '.' ? "0" : "");
  const auto [end, error] = std::from_chars(padded.data(), padded.data() + padded.size(), value);
  // The whole padded text must be consumed.
  if (error != std::errc() || end != padded.data() + padded.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::optional<std::int64_t> size_in_bytes(std::string_view text) {
  if (!text.ends_with("KB")) return std::nullopt;
  text.remove_suffix(2);
  const std::optional<double> kb = plain_decimal(text);
  // The bound keeps the byte count near 9e15, inside std::int64_t, before rounding. For example,
  // "123.45KB" gives 123.45 × 1024 = 126412.8, which rounds to 126413.
  if (!kb || *kb > 9.0e15 / 1024.0) return std::nullopt;
  return static_cast<std::int64_t>(std::llround(*kb * 1024.0));
}

namespace {

Entry file_entry(std::string element_id, std::string address, std::string time, std::string name,
                 std::string size) {
  Entry e;
  e.kind = EntryKind::file;
  // Taken before element_id is moved into raw_id on the next line.
  e.id = text_after_last(element_id, "_");
  e.raw_id = std::move(element_id);
  e.address = std::move(address);
  e.time = std::move(time);
  e.name = std::move(name);
  e.size = size_in_bytes(size).value_or(-1);
  e.raw_size = std::move(size);
  return e;
}

}  // namespace

std::vector<Entry> subdirectory_entries(std::string_view records) {
  std::vector<Entry> out;
  TextList entries = split(records, "=|=");
  // A trailing "=|=" leaves an empty last piece, which is dropped.
  if (!entries.empty() && entries.back().empty()) entries.pop_back();
  for (const std::string& record : entries) {
    TextList fields = split(record, "|");
    if (fields.size() < 5) continue;
    // Fields 3 up to the next-to-last form the name: "id|addr|t|a|b|12KB" gives the name "a|b" and
    // the size text "12KB".
    std::string name = join(TextList(fields.begin() + 3, fields.end() - 1), "|");
    out.push_back(file_entry(fields[0], fields[1], fields[2], std::move(name), fields.back()));
  }
  return out;
}

Listing list_directories(ServiceClient& client) {
  Listing listing;
  if (!client.logged_in.get() && !client.visitor.get()) {
    listing.outcome = ListingOutcome::refused;
    return listing;
  }
  TextList keys, names;
  const int n = client.list_directories(keys, names);
  const TransportStatus status = last_transport_status();
  // A negative count reads as zero, and the loop stops at the shorter of the two lists.
  for (std::size_t i = 0; i < static_cast<std::size_t>(std::max(n, 0)) && i < keys.size() && i < names.size(); ++i)
    listing.entries.push_back(directory_entry(keys[i], names[i]));
  // Cancellation and transport failure matter only when nothing came; any entries that did come
  // are listed.
  if (listing.entries.empty() && status.error == TransportError::cancelled) {
    listing.outcome = ListingOutcome::cancelled;
    return listing;
  }
  if (listing.entries.empty() && !reached(status)) {
    listing.outcome = ListingOutcome::not_reached;
    listing.transport = not_reached_status(status);
    return listing;
  }
  listing.outcome = listing.entries.empty() ? ListingOutcome::empty : ListingOutcome::listed;
  return listing;
}

Listing list_directory(ServiceClient& client, const std::string& directory) {
  Listing listing;
  listing.directory = directory;
  if ((!client.logged_in.get() && !client.visitor.get()) || directory.empty()) {
    listing.outcome = ListingOutcome::refused;
    return listing;
  }
  TextList ids, addresses, times, names, sizes, subdirectory_files;
  std::string upload_code;
  const int n = client.list_files(directory, ids, addresses, times, names, sizes, subdirectory_files,
                                  upload_code);
  const TransportStatus status = last_transport_status();
  // The client's -1 and -2 are the access-password outcomes; other counts of zero or below are
  // sorted by what the service and the transport did.
  if (n == -1) {
    listing.outcome = ListingOutcome::wrong_password;
    return listing;
  }
  if (n == -2) {
    listing.outcome = ListingOutcome::cancelled;
    return listing;
  }
  if (n <= 0) {
    // A refusal recorded by the client comes first, then a cancelled wait, then a failed
    // transport; otherwise the service answered with nothing.
    if (last_listing_refused())
      listing.outcome = ListingOutcome::refused;
    else if (status.error == TransportError::cancelled)
      listing.outcome = ListingOutcome::cancelled;  // the user gave up waiting
    else if (!reached(status)) {
      listing.outcome = ListingOutcome::not_reached;
      listing.transport = not_reached_status(status);
    } else {
      listing.outcome = ListingOutcome::empty;
      listing.upload_code = std::move(upload_code);
    }
    return listing;
  }
  listing.upload_code = std::move(upload_code);
  // Rows beyond the shortest parallel list are dropped.
  const std::size_t count = std::min({static_cast<std::size_t>(n), ids.size(), addresses.size(), times.size(),
                                      names.size(), sizes.size()});
  // Sub-directory rows come first, one per sub-directory text.
  const std::size_t subdirectories = std::min(count, subdirectory_files.size());
  listing.entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (i < subdirectories) {
      Entry e;
      e.kind = EntryKind::subdirectory;
      e.name = std::move(names[i]);
      e.files = subdirectory_entries(subdirectory_files[i]);
      listing.entries.push_back(std::move(e));
      continue;
    }
    Entry e = file_entry(ids[i], std::move(addresses[i]), std::move(times[i]), std::move(names[i]),
                         std::move(sizes[i]));
    // Here id is the client's id text whole, replacing the part after the last "_" that file_entry
    // took.
    e.id = std::move(ids[i]);
    listing.entries.push_back(std::move(e));
  }
  listing.outcome = ListingOutcome::listed;
  return listing;
}

std::string describe(const Listing& listing) {
  switch (listing.outcome) {
    case ListingOutcome::listed: return "listed";
    case ListingOutcome::empty: return "empty";
    case ListingOutcome::refused: return "refused by the service";
    case ListingOutcome::wrong_password: return "wrong access password";
    case ListingOutcome::cancelled: return "cancelled";
    case ListingOutcome::not_reached: return "service not reached: " + corvane::describe(listing.transport);
  }
  // Reached only for a value outside the enum.
  return "";
}

}  // namespace corvane::core
