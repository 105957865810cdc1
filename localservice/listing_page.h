#pragma once
// The two listing answers of a space's frame form, rendered from rows in memory: the
// root directories (operation ml_dq) and one directory's files (operation dq). The
// service answers exactly these bytes; tests and benches that need pages in the
// service's own markup call them without a database.
//
// Listings travel as the value of the hidden field Yz1, one line of HTML with single
// quotes only, which the client cuts apart with patterns.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "localservice/store.h"

namespace corvane::local {

// One root directory on the directory list.
struct DirectoryListEntry {
  int64_t id = 0;
  std::string name;  // GBK
  bool locked = false;  // has an access password
  int64_t file_count = 0;  // live files, sub-directories' files included
};

// The directory list answer; free_mb is the space left, shown with two decimals.
std::string render_directory_list_page(std::span<const DirectoryListEntry> directories,
                                       double free_mb);

// What a files answer says around its rows.
struct FileListContext {
  int64_t directory_id = 0;
  std::string space_host;   // "<account>." + domain: the host of the download addresses
  std::string upload_host;  // "cv-<label>." + domain
  std::string upload_code;  // the directory's upload code; "" for visitors
};

// The files answer of one directory. Files are given in upload order; the fields read
// are id, subdirectory, name, size, uploaded and access_key. Sub-directories come first,
// in the order of their first file, each with its files; then the directory's own files.
// The cost is linear in the number of files, whatever the number of sub-directories.
std::string render_file_list_page(const FileListContext& context, std::span<const File> files);

// "http://<space host>/xz/<id>/<key>/<name>" with the name percent-encoded.
std::string download_address(std::string_view space_host, const File& f);

}  // namespace corvane::local
