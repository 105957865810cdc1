/*
 * Turns typed paths into entries of the space, and offers completions for them. parse_remote_path
 * drops one leading "/", records one trailing "/" and cuts the rest into one to three non-empty
 * parts. resolve_path first rejects part counts that the query's target cannot accept. It then
 * matches the root directory among the given directories and calls the listing reader at most
 * once. Last, it matches the second and third parts among the rows that listing returns. Every
 * exit builds the result through failure or ambiguity, or sets found. The client overload fetches
 * the root listing and binds the reader to the client. path_completions reuses resolve_path with
 * the place target.
 */
#include "core/remote_path.h"

#include "text/gbk_text.h"

namespace corvane::core {

namespace {

// Empty text counts as not all digits, so an empty part never matches a directory number.
bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The parts of text between its "/" characters, on character boundaries.
std::vector<std::string> cut_at_slashes(std::string_view text) {
  // Starts with one empty part, so text with no "/" gives one part and each "/" opens the next;
  // "a//b" gives {"a", "", "b"}, which parse_remote_path then refuses.
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < text.size();) {
    // Only a one-byte character equal to '/' separates parts; a character of n bytes is appended
    // whole, so a double-byte character is never split.
    const std::size_t n = char_length(text, i);
    if (n == 1 && text[i] == '/')
      parts.emplace_back();
    else
      parts.back().append(text.substr(i, n));
    i += n;
  }
  return parts;
}

std::string joined(const std::vector<std::string>& parts, std::size_t count) {
  std::string out;
  // The second condition clamps count to the parts there are; {"a","b","c"} with count 2 gives
  // "a/b".
  for (std::size_t i = 0; i < count && i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
  return out;
}

// Takes the result by value and returns it, so the directories and anything matched so far stay
// visible to the caller.
ResolvedPath failure(ResolvedPath r, PathOutcome outcome, std::string message) {
  r.outcome = outcome;
  r.message = std::move(message);
  return r;
}

ResolvedPath ambiguity(ResolvedPath r, std::string part, std::vector<Entry> candidates) {
  r.outcome = PathOutcome::ambiguous;
  r.ambiguous_part = std::move(part);
  r.candidates = std::move(candidates);
  // Two directories named "docs" give the message "docs names 2 entries".
  r.message = r.ambiguous_part + " names " + std::to_string(r.candidates.size()) + " entries";
  return r;
}

// The targets that accept a one-part path; file, subdirectory and entry need a second part.
bool may_end_at_directory(PathTarget t) {
  return t == PathTarget::directory || t == PathTarget::place || t == PathTarget::any;
}

}  // namespace

// The sub-directory's files come before the listing because a resolved sub-directory carries its
// own rows; the function-local static gives a reference that outlives the call when nothing was
// listed.
const std::vector<Entry>& ResolvedPath::rows() const {
  static const std::vector<Entry> none;
  if (subdirectory) return subdirectory->files;
  return listing ? listing->entries : none;
}

std::optional<RemotePath> parse_remote_path(std::string_view text) {
  if (!text.empty() && text.front() == '/') text.remove_prefix(1);
  RemotePath path;
  if (!text.empty() && text.back() == '/') {
    path.place_marked = true;
    text.remove_suffix(1);
  }
  // Also catches "/" and "//", which are empty once the slashes are stripped.
  if (text.empty()) return std::nullopt;
  path.parts = cut_at_slashes(text);
  // The part count is checked before the empty-part check.
  if (path.parts.size() > 3) return std::nullopt;
  for (const auto& p : path.parts)
    if (p.empty()) return std::nullopt;
  return path;
}

ResolvedPath resolve_path(const RemotePath& path, const PathQuery& query, std::vector<Entry> directories,
                          const std::function<Listing(const Entry& directory)>& list) {
  ResolvedPath r;
  r.directories = std::move(directories);
  const std::vector<std::string>& parts = path.parts;
  const std::size_t n = parts.size();
  // Repeats the parse limits because a RemotePath can be built directly, as path_completions does.
  if (n == 0 || n > 3) return failure(std::move(r), PathOutcome::malformed, "a path is DIR[/SUBDIR][/NAME]");
  const PathTarget target = query.target;
  const std::string whole = joined(parts, n);

  // What the command can work on, before anything is looked up.
  if (n == 1 && !may_end_at_directory(target))
    return failure(std::move(r), PathOutcome::malformed,
                   whole + " is a directory; this needs " +
                       (target == PathTarget::subdirectory ? "DIR/SUBDIR" : "DIR/NAME"));
  if (n > 1 && target == PathTarget::directory)
    return failure(std::move(r), PathOutcome::malformed, whole + " is not a root directory (DIR alone)");
  if (n == 3 && (target == PathTarget::place || target == PathTarget::subdirectory))
    return failure(std::move(r), PathOutcome::malformed,
                   whole + ": sub-directories hold files only (DIR/SUBDIR at most)");
  // The third part is always a file, so a trailing "/" is malformed there too.
  if (path.place_marked && (target == PathTarget::file || n == 3))
    return failure(std::move(r), PathOutcome::malformed, whole + "/ names a directory, not a file");
  // For a two-part path that can only be a sub-directory, the id would have nothing to pick.
  if (query.id && n == 2 && (target == PathTarget::place || target == PathTarget::subdirectory || path.place_marked))
    return failure(std::move(r), PathOutcome::malformed, "a sub-directory has no id: its name is enough");

  // The root directory: a number of one, else a name; the id picks among its name.
  const std::string& dir = parts[0];
  // The id picks the directory only when the directory is the last part; in longer paths it
  // belongs to the file.
  const std::optional<std::string> dir_id = n == 1 ? query.id : std::nullopt;
  std::vector<const Entry*> fits;
  // A digits-only DIR is tried as a number first, but not when an id is given, because then the id
  // does the picking among names.
  if (all_digits(dir) && !dir_id)
    for (const Entry& d : r.directories)
      if (d.id == dir) fits.push_back(&d);
  // If nothing matched by number, names decide, and an id must also match; DIR "12" with no
  // directory numbered 12 still finds a directory named "12".
  if (fits.empty())
    for (const Entry& d : r.directories)
      if ((d.name == dir || (dir_id && d.id == dir)) && (!dir_id || d.id == *dir_id)) fits.push_back(&d);
  if (fits.empty())
    return failure(std::move(r), PathOutcome::not_found,
                   "no directory " + dir + (dir_id ? " numbered " + *dir_id : std::string()));
  // Several fits are copied in the order of the directories given.
  if (fits.size() > 1) {
    std::vector<Entry> candidates;
    for (const Entry* d : fits) candidates.push_back(*d);
    return ambiguity(std::move(r), dir, std::move(candidates));
  }
  r.directory = *fits.front();
  // With list_directory_itself false, a one-part path returns without calling the reader.
  if (n == 1 && !query.list_directory_itself) {
    r.outcome = PathOutcome::found;
    return r;
  }

  // The only call to the reader in this function.
  Listing listing = list(r.directory);
  if (!listing.ok()) {
    // The failed listing is kept so the caller can read it as well as the message.
    r.listing = std::move(listing);
    r.outcome = PathOutcome::listing_failed;
    r.message = "the listing of " + dir + " failed: " + describe(*r.listing);
    return r;
  }
  r.listing = std::move(listing);
  if (n == 1) {
    r.outcome = PathOutcome::found;
    return r;
  }

  // The second part: a sub-directory or a file of the directory.
  const std::string& second = parts[1];
  const std::vector<Entry>& entries = r.listing->entries;
  const Entry* sub = nullptr;
  std::vector<const Entry*> files;
  for (const Entry& e : entries) {
    // Only the first sub-directory of the name is kept; every file of the name is collected, since
    // file names may repeat.
    if (e.kind == EntryKind::subdirectory && e.name == second && !sub) sub = &e;
    if (e.kind == EntryKind::file && e.name == second) files.push_back(&e);
  }
  if (n == 3) {
    if (!sub)
      return failure(std::move(r), PathOutcome::not_found, "no sub-directory " + second + " in " + dir);
    r.subdirectory = *sub;
    // With three parts the second must be a sub-directory, and the file matches come from its
    // files instead of the directory's.
    files.clear();
    for (const Entry& e : sub->files)
      if (e.name == parts[2]) files.push_back(&e);
  }
  const std::string& last = parts[n - 1];
  const std::string where = joined(parts, n - 1);
  // Two parts where the target or a trailing "/" allows only a sub-directory.
  const bool subdirectory_wanted = n == 2 && (target == PathTarget::place || target == PathTarget::subdirectory ||
                                              path.place_marked);
  if (subdirectory_wanted) {
    if (sub) {
      r.subdirectory = *sub;
      r.outcome = PathOutcome::found;
      return r;
    }
    return failure(std::move(r), PathOutcome::not_found,
                   "no sub-directory " + last + " in " + where +
                       (files.empty() ? std::string() : " (" + last + " is a file)"));
  }
  // The id narrows the files of that name; it never adds an entry of another name.
  if (query.id) {
    std::vector<const Entry*> picked;
    for (const Entry* f : files)
      if (f->id == *query.id) picked.push_back(f);
    files = std::move(picked);
  }
  // A sub-directory also fits a two-part path when the target allows it and no id was given, since
  // an id always means a file.
  const bool subdirectory_fits = n == 2 && sub && target != PathTarget::file && !query.id;
  if (files.empty() && !subdirectory_fits) {
    std::string message = "no file " + last + (query.id ? " with id " + *query.id : std::string()) + " in " + where;
    if (n == 2 && sub && target == PathTarget::file) message += " (" + last + " is a sub-directory)";
    return failure(std::move(r), PathOutcome::not_found, std::move(message));
  }
  // A sub-directory "a" plus one file "a" with target any counts 1 + 1 = 2, so the result is
  // ambiguous with the sub-directory listed first.
  if (files.size() + (subdirectory_fits ? 1 : 0) > 1) {
    std::vector<Entry> candidates;
    if (subdirectory_fits) candidates.push_back(*sub);
    for (const Entry* f : files) candidates.push_back(*f);
    return ambiguity(std::move(r), whole, std::move(candidates));
  }
  // Exactly one entry fits at this point.
  if (subdirectory_fits)
    r.subdirectory = *sub;
  else
    r.file = *files.front();
  r.outcome = PathOutcome::found;
  return r;
}

ResolvedPath resolve_path(ServiceClient& client, const RemotePath& path, const PathQuery& query) {
  Listing roots = list_directories(client);
  if (!roots.ok()) {
    ResolvedPath r;
    r.outcome = PathOutcome::listing_failed;
    // The message is built before roots is moved into the result, because describe reads it.
    r.message = "the directory listing failed: " + describe(roots);
    r.listing = std::move(roots);
    return r;
  }
  return resolve_path(path, query, std::move(roots.entries),
                      [&client](const Entry& d) { return list_directory(client, d.id); });
}

std::vector<std::string> path_completions(std::string_view prefix, const std::vector<Entry>& directories,
                                          const std::function<Listing(const Entry& directory)>& list) {
  std::vector<std::string> out;
  std::string lead;
  // The leading "/" is put back on every result so completions match what was typed.
  if (!prefix.empty() && prefix.front() == '/') {
    lead = "/";
    prefix.remove_prefix(1);
  }
  // The last part is the name being typed and the rest is the place; "/docs/re" gives lead "/",
  // place {"docs"} and partial "re".
  std::vector<std::string> parts = cut_at_slashes(prefix);
  const std::string partial = parts.back();
  parts.pop_back();
  // An empty partial matches every name.
  auto starts = [&partial](const std::string& name) { return name.compare(0, partial.size(), partial) == 0; };
  if (parts.empty()) {
    for (const Entry& d : directories)
      if (starts(d.name)) out.push_back(lead + d.name + "/");
    return out;
  }
  // DIR/SUBDIR is the deepest place, so a longer place part has nothing to offer.
  if (parts.size() > 2) return out;
  // Marked as a place, so a two-part place resolves only to a sub-directory.
  RemotePath place{parts, true};
  PathQuery query;
  query.target = PathTarget::place;
  const ResolvedPath r = resolve_path(place, query, directories, list);
  // Any failure, including an ambiguous name, gives no completions.
  if (!r.found()) return out;
  const std::string base = lead + joined(parts, parts.size()) + "/";
  for (const Entry& e : r.rows())
    if (starts(e.name)) out.push_back(base + e.name + (e.kind == EntryKind::subdirectory ? "/" : ""));
  return out;
}

}  // namespace corvane::core
