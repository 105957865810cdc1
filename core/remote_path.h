#pragma once
// Places and entries of the space by path: DIR[/SUBDIR][/NAME], the way people name
// files. The space has three levels (root directories, their sub-directories, files), so
// a path has one to three parts:
//
//   DIR               a root directory: its number as the directory listing gives it,
//                     else its name
//   DIR/X             a sub-directory or a file of that directory
//   DIR/SUBDIR/NAME   a file of a sub-directory
//
// The rules, in this order:
//   - A leading "/" is ignored; a trailing "/" says the path names a directory or a
//     sub-directory, never a file. Empty parts ("a//b") and more than three parts are
//     malformed.
//   - DIR made of digits only is the directory with that number when there is one; any
//     other DIR is a name. So a directory whose name looks like a number of another one
//     is reached by its own number.
//   - Names compare byte for byte (GBK), case included.
//   - Root directory names can repeat, and so can file names in one place: a name that
//     fits more than one entry is ambiguous. The resolution then names the candidates
//     (with their numbers or file ids), and the caller picks one with an id: the
//     directory number or the file id as the listing shows them. The id only picks
//     among the entries of that name; it never reaches an entry of another name.
//   - The id belongs to the last part of the path. A directory in the middle of a path
//     is picked by giving its number instead of its name.
//   - A sub-directory is known by its name alone (the service keys it by directory and
//     name), so it is never ambiguous with another sub-directory; it has no id.
//   - When a sub-directory and a file of one directory share a name, a path that may
//     mean either is ambiguous: the trailing "/" picks the sub-directory, the id the file.
//
// Texts are GBK; ids are the texts of the listings.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/browsing.h"
#include "service/service_client.h"

namespace corvane::core {

// What the last part of a path may name.
enum class PathTarget {
  directory,     // a root directory (rmdir, edit-dir)
  place,         // a root directory or a sub-directory (ls, cd)
  subdirectory,  // a sub-directory (edit-subdir)
  file,          // a file (link, rename)
  entry,         // a sub-directory or a file inside a directory (rm)
  any,           // any of the three levels (get)
};

// A path cut into its parts.
struct RemotePath {
  std::vector<std::string> parts;  // GBK, as typed, 1 to 3 of them when well formed
  bool place_marked = false;       // it ended with "/"
};

// Cuts text (GBK) at its "/" characters (never a byte of a double-byte character).
// nullopt for a malformed path: empty, an empty part, more than three parts.
std::optional<RemotePath> parse_remote_path(std::string_view text);

struct PathQuery {
  PathTarget target = PathTarget::any;
  // Picks among entries of the last part's name: a directory number or a file id.
  std::optional<std::string> id;
  // Whether to read the directory's listing also when the path ends at the directory
  // (not needed to delete or rename a root directory, and a protected directory would
  // ask a visitor for its password).
  bool list_directory_itself = true;
};

enum class PathOutcome {
  found,
  malformed,       // the path cannot name what the command works on; see message
  not_found,       // no entry of that name (and id); see message
  ambiguous,       // more than one entry fits; see candidates
  listing_failed,  // a listing on the way did not list; see listing
};

struct ResolvedPath {
  PathOutcome outcome = PathOutcome::malformed;
  // Why it was not found (GBK, one line, names as typed), when it was not.
  std::string message;
  // ambiguous: the entries that fit, in listing order; the part they fit (GBK).
  std::vector<Entry> candidates;
  std::string ambiguous_part;
  // The root directories as listed.
  std::vector<Entry> directories;
  // found: the root directory.
  Entry directory;
  // The directory's listing when it was read (or the failed listing, listing_failed).
  std::optional<Listing> listing;
  // found: the sub-directory named (with its files), and the file named, when the path
  // goes that far.
  std::optional<Entry> subdirectory;
  std::optional<Entry> file;

  bool found() const { return outcome == PathOutcome::found; }
  // The rows of the place found: the sub-directory's files, or the directory's
  // sub-directories and files (empty when the directory was not listed).
  const std::vector<Entry>& rows() const;
};

// The resolution itself, over the root directories given and a reader of a directory's
// listing (called at most once).
ResolvedPath resolve_path(const RemotePath& path, const PathQuery& query,
                          std::vector<Entry> directories,
                          const std::function<Listing(const Entry& directory)>& list);

// The same against the service: the root directories first, then, when the path needs
// it, the directory's listing (the access password asked for when the service wants it).
ResolvedPath resolve_path(ServiceClient& client, const RemotePath& path, const PathQuery& query);

// The names that may follow prefix (GBK) in a path, for completion: root directory names
// when the prefix has no "/", else the sub-directories (with a trailing "/") and files of
// the place before the last "/". Each result is the whole path (prefix's place part plus
// the name). Reads what it needs through the given readers; nothing on a failure.
std::vector<std::string> path_completions(std::string_view prefix, const std::vector<Entry>& directories,
                                          const std::function<Listing(const Entry& directory)>& list);

}  // namespace corvane::core
