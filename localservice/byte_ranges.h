#pragma once
// Partial downloads: which bytes of a stored file a request asks for (its Range and
// If-Range headers), and the validators every download answer carries (a strong
// entity tag and the upload time as Last-Modified), so that a client can resume a cut
// transfer and know it is still the same file.
#include <cstdint>
#include <string>
#include <string_view>

#include "localservice/store.h"

namespace corvane::local {

struct ByteRange {
  enum Kind {
    WHOLE,          // 200 with the whole file: no range, one the service does not
                    // serve (several ranges, another unit, malformed), or an If-Range
                    // that names another version of the file
    PART,           // 206 with bytes first..last (inclusive)
    UNSATISFIABLE,  // 416: the range starts at or beyond the end of the file
  };
  Kind kind = WHOLE;
  int64_t first = 0, last = 0;
};

// The answer to a request for a file of size bytes whose validators are etag and
// last_modified. range and if_range are the headers' values ("" when absent). Forms
// served: "bytes=N-", "bytes=N-M" (M beyond the end is cut to the end) and the suffix
// "bytes=-N" (the last N bytes).
ByteRange choose_range(std::string_view range, std::string_view if_range, int64_t size,
                       std::string_view etag, std::string_view last_modified);

// The strong entity tag of a stored file, quotes included. A file's contents never
// change under its id (a new upload is a new file with new contents), so the id and the
// name of its contents identify the bytes; the tag is the same after a restart.
std::string entity_tag(const File& f);

// An HTTP date (IMF-fixdate, GMT): "Sun, 06 Nov 1994 08:49:37 GMT".
std::string http_date(int64_t unix_seconds);

}  // namespace corvane::local
