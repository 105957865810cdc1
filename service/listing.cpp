// Directory and file listings: one form post to the content frame each, the answer cut
// apart with marker searches and three regular expressions.
#include "service/listing.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
#include <unordered_map>

#include "app/threads.h"
#include "service/endpoints.h"
#include "service/regex_matcher.h"
#include "service/service_client.h"

namespace corvane {

namespace {

constexpr const char* DIRECTORY_LIST_LEFT = "value=\"<li id='";
constexpr const char* FILE_LIST_LEFT = "id=\"Yz1\" name=\"Yz1\" value=\"<li><img ";
constexpr const char* FILE_LIST_RIGHT = "\"/>";
constexpr const char* UPLOAD_SERVER_LEFT = "Q.f_s='cv-";
// Left in the list by the page's own scripts; they would end up in addresses and ids.
constexpr const char* NOTE_PREFIX = "/note/fd.htm?";
constexpr const char* HIDDEN_ID_PREFIX = "id='u_";
constexpr const char* SIZE_UNIT = "KB";
constexpr const char* RECORD_END = "=|=";

// The literal parts of the sub-directory pattern around its two groups.
constexpr std::string_view HEAD_OPEN = "src=";
constexpr std::string_view BODY_OPEN = "<ul ";
constexpr std::string_view BODY_CLOSE = "</ul>";

bool in_lead_range(char c) {
  const unsigned char b = static_cast<unsigned char>(c);
  return b >= 0x81 && b <= 0xFE;
}

// Whether byte positions of a text start characters, as the text functions step through
// it, without stepping from the start (a page runs to megabytes): the byte after any
// byte outside the lead range starts a character (that byte ends one, whether it stood
// alone or was a trail byte), and from there the lead-range bytes pair up. Positions
// asked in rising order never look at a run of lead-range bytes twice.
class CharacterStarts {
 public:
  explicit CharacterStarts(std::string_view text) : text_(text) {}

  bool at(std::size_t pos) {
    if (pos < seen_) {
      std::size_t run = pos;
      while (run > 0 && in_lead_range(text_[run - 1])) --run;
      return (pos - run) % 2 == 0;
    }
    std::size_t run = pos;
    while (run > seen_ && in_lead_range(text_[run - 1])) --run;
    if (run == seen_) run = run_start_;  // the run goes on from what was seen before
    run_start_ = run;
    seen_ = pos;
    return (pos - run) % 2 == 0;
  }

 private:
  std::string_view text_;
  // [run_start_, seen_) holds only lead-range bytes, and run_start_ follows a byte
  // outside the range (or is the start).
  std::size_t run_start_ = 0;
  std::size_t seen_ = 0;
};

// How common a byte is in the service's pages: markup letters, digits, quotes and
// double-byte text everywhere; capitals and a few signs now and then; other punctuation
// hardly ever.
int commonness(char c) {
  const unsigned char b = static_cast<unsigned char>(c);
  if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || std::strchr(" '\"=<>/.%", c)) return 3;
  if (b >= 0x80) return 2;
  if ((b >= 'A' && b <= 'Z') || b == '_' || b == '-' || b == ':') return 1;
  return 0;
}

// Occurrences of one marker, byte by byte. The search runs on the marker's least common
// byte in the text, so a marker whose first byte fills the page (a digit, a quote, the
// "Q" of every row's handler) does not stop at every one of them.
class ByteSearch {
 public:
  // sample: text like the one to be searched, to tell which bytes are rare in it.
  ByteSearch(std::string_view marker, std::string_view sample) : marker_(marker) {
    std::size_t counts[256] = {};
    for (char c : sample.substr(0, 4096)) ++counts[static_cast<unsigned char>(c)];
    auto rarer = [&](char a, char b) {
      const std::size_t ca = counts[static_cast<unsigned char>(a)];
      const std::size_t cb = counts[static_cast<unsigned char>(b)];
      return ca != cb ? ca < cb : commonness(a) < commonness(b);
    };
    for (std::size_t j = 1; j < marker.size(); ++j)
      if (rarer(marker[j], marker[anchor_])) anchor_ = j;
    // A second byte, the rarest of the rest, is looked at before the whole marker.
    second_ = anchor_ == 0 ? std::min<std::size_t>(1, marker.size() - 1) : 0;
    for (std::size_t j = 0; j < marker.size(); ++j)
      if (j != anchor_ && rarer(marker[j], marker[second_])) second_ = j;
  }

  // The first occurrence at or after from; npos if none.
  std::size_t find(std::string_view text, std::size_t from) const {
    const std::size_t size = marker_.size();
    if (size == 0 || from > text.size() || text.size() - from < size) return std::string_view::npos;
    const char* data = text.data();
    const std::size_t a = anchor_;
    const std::size_t last = text.size() - size;  // the last possible start
    for (std::size_t h = from + a; h <= last + a;) {
      const void* hit = std::memchr(data + h, marker_[a], last + a - h + 1);
      if (!hit) break;
      const std::size_t p = static_cast<std::size_t>(static_cast<const char*>(hit) - data) - a;
      if (data[p + second_] == marker_[second_] && std::memcmp(data + p, marker_.data(), size) == 0)
        return p;
      h = p + a + 1;
    }
    return std::string_view::npos;
  }

 private:
  std::string_view marker_;
  std::size_t anchor_ = 0;
  std::size_t second_ = 0;
};

// The first occurrence of marker at or after from that starts a character, as find_text
// finds it. npos when there is none.
std::size_t find_on_boundary(std::string_view text, std::string_view marker, std::size_t from) {
  if (marker.empty()) return std::string_view::npos;
  const ByteSearch search(marker, text.substr(std::min(from, text.size())));
  CharacterStarts starts(text);
  for (std::size_t at = search.find(text, from); at != std::string_view::npos;
       at = search.find(text, at + 1))
    if (starts.at(at)) return at;
  return std::string_view::npos;
}

// text_between(text, left, right), found faster, as a view into text.
std::string_view between(std::string_view text, std::string_view left_marker,
                         std::string_view right_marker) {
  const std::string left = replace_all(left_marker, QUOTE_TOKEN, "\"");
  const std::string right = replace_all(right_marker, QUOTE_TOKEN, "\"");
  const std::size_t l = find_on_boundary(text, left, 0);
  if (l == std::string_view::npos) return {};
  const std::size_t from = l + left.size();
  const std::size_t r = find_on_boundary(text, right, from);
  if (r == std::string_view::npos) return {};
  return text.substr(from, r - from);
}

// out = replace_all(text, marker, "") for a marker that ends a character (an ASCII
// one); text must not lie in out.
void remove_all_into(std::string& out, std::string_view text, std::string_view marker) {
  out.clear();
  out.reserve(text.size());
  const ByteSearch search(marker, text);
  CharacterStarts starts(text);
  std::size_t at = 0;
  for (std::size_t hit = search.find(text, 0); hit != std::string_view::npos;
       hit = search.find(text, hit + 1)) {
    if (hit < at || !starts.at(hit)) continue;
    out.append(text.substr(at, hit - at));
    at = hit + marker.size();
  }
  out.append(text.substr(at));
}

// The same where text stands.
void remove_all_in_place(std::string& text, std::string_view marker) {
  std::string out;
  remove_all_into(out, text, marker);
  text.swap(out);
}

void notify(const ListingRowCallback& after_row) {
  if (after_row) after_row();
}

// ---- ASCII case-insensitive byte comparisons (the patterns ignore letter case). ----

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         equals_ignoring_case(text.substr(text.size() - suffix.size()), suffix);
}

// Byte by byte, not by character: a superset of what the regular expression could see.
// The markers here start with a character that has no case.
bool contains_ignoring_case(std::string_view text, std::string_view marker) {
  if (marker.empty()) return true;
  for (std::size_t i = text.find(marker[0]); i != std::string_view::npos && i + marker.size() <= text.size();
       i = text.find(marker[0], i + 1))
    if (equals_ignoring_case(text.substr(i, marker.size()), marker)) return true;
  return false;
}

// End of the last "</ul>" in list (any letter case, byte by byte); 0 when there is none.
// Every sub-directory match ends with one, so nothing after it can take part in a match:
// the pattern searched over the text up to there finds exactly the same matches, and the
// attempts that would run from each later "src=" to the end of a long line are saved.
std::size_t end_of_last_block(std::string_view list) {
  // Places without "l>" or "L>" end no block, so the scan mostly moves by a whole
  // stretch: a row's markup is full of ">" but hardly ever after an "l".
  constexpr std::size_t STRETCH = 32;
  std::size_t end = list.size();
  while (end >= BODY_CLOSE.size()) {
    if (end > STRETCH) {
      unsigned char at[STRETCH], before[STRETCH];
      std::memcpy(at, list.data() + end - STRETCH, STRETCH);
      std::memcpy(before, list.data() + end - STRETCH - 1, STRETCH);
      unsigned char any = 0;
      for (std::size_t i = 0; i < STRETCH; ++i)  // the compiler runs these side by side
        any |= static_cast<unsigned char>((at[i] == '>') & ((before[i] | 0x20) == 'l'));
      if (!any) {
        end -= STRETCH;
        continue;
      }
    }
    if (list[end - 1] == '>' &&
        equals_ignoring_case(list.substr(end - BODY_CLOSE.size(), BODY_CLOSE.size()), BODY_CLOSE))
      return end;
    --end;
  }
  return 0;
}

// ---- Removing the sub-directory blocks from the list. ----
//
// Removing each text with replace_all, one after the other, scans the whole list once per
// text: with thousands of sub-directories on a page of megabytes that is quadratic. The
// texts were all cut out of the list, so in the usual page each one occurs exactly where
// its block put it, and removing them all is a single pass that copies what lies between.
// That shortcut gives the same text as the one-by-one removal when
//  (a) the occurrences of each text (on character boundaries, as replace_all finds them)
//      are exactly its blocks' places: no copy elsewhere, no overlapping occurrence; and
//  (b) no removal can join the text on its two sides into a new occurrence of a later
//      text. The bytes around each removed piece are known (the pattern's literals), so
//      this is a property of each text alone: see junction_safe_body / _head.
// Both are checked; when either fails the one-by-one removal runs instead.

// A piece to cut: [start, start + length), holding distinct text number `text`.
struct Cut {
  std::size_t start;
  std::size_t length;
  std::size_t text;
};

// A body sits between "<ul " and "</ul>". An occurrence of a later body that reaches
// over the place of a removed one would hold the removed body's left neighbour (the
// space of "<ul ") followed by the start of "</ul>": either the whole "</ul>" or a
// body that ends in " <", " </", " </u" or " </ul".
bool junction_safe_body(std::string_view body) {
  if (contains_ignoring_case(body, BODY_CLOSE)) return false;
  for (std::size_t t = 1; t < BODY_CLOSE.size(); ++t) {
    if (ends_with_ignoring_case(body, BODY_CLOSE.substr(0, t)) && body.size() > t &&
        body[body.size() - t - 1] == ' ')
      return false;
  }
  return true;
}

// A head sits between "src=" and "<ul " (the bodies are gone by then): an occurrence
// reaching over a removed head's place holds the start of "<ul ".
bool junction_safe_head(std::string_view head) {
  if (contains_ignoring_case(head, BODY_OPEN)) return false;
  for (std::size_t t = 1; t < BODY_OPEN.size(); ++t)
    if (ends_with_ignoring_case(head, BODY_OPEN.substr(0, t))) return false;
  return true;
}

// Whether each cut (sorted, disjoint) starts and ends on a character boundary, so that
// cutting leaves the character steps of the rest unchanged.
bool cuts_on_boundaries(std::string_view text, const std::vector<Cut>& cuts) {
  CharacterStarts starts(text);
  for (const Cut& c : cuts)
    if (!starts.at(c.start) || !starts.at(c.start + c.length)) return false;
  return true;
}

std::size_t common_prefix(const char* a, const char* b, std::size_t n) {
  std::size_t i = 0;
  while (i + 64 <= n && std::memcmp(a + i, b + i, 64) == 0) i += 64;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// The first n (at most 8) bytes at p as one number, the rest zero; reads nothing past end.
std::uint64_t key_at(const char* p, const char* end, std::size_t n) {
  std::uint64_t key = 0;
  if (end - p >= 8) {
    std::memcpy(&key, p, 8);
  } else {
    std::memcpy(&key, p, static_cast<std::size_t>(end - p));
  }
  return n >= 8 ? key : key & ((std::uint64_t{1} << (8 * n)) - 1);
}

std::uint64_t hash_bytes(const char* p, std::size_t n) {
  std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ n;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 0xFF51AFD7ED558CCDULL;
    h ^= h >> 29;
  }
  for (; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * 0x100000001B3ULL;
  return h;
}

// The length of the common prefix of a and b, and whether a sorts before b (a proper
// prefix sorts first).
struct Comparison {
  std::size_t same;
  bool before;
};

Comparison compare_bytes(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  const std::size_t same = common_prefix(a.data(), b.data(), n);
  if (same == n) return {same, a.size() < b.size()};
  return {same, static_cast<unsigned char>(a[same]) < static_cast<unsigned char>(b[same])};
}

// Condition (a), in one pass over text: every position whose first bytes start one of
// the texts is checked in full. False as soon as an occurrence turns up where no cut is,
// or when telling the candidates apart would cost more than a few passes over the text.
//
// The texts of one page often begin alike for longer than any window a filter could
// look at (every sub-directory head starts with the same icon and link markup), so
// the candidates that pass the filter are told apart by a binary search among the texts
// in byte order, never by comparing them one after the other.
bool occurrences_are_exactly_cuts(std::string_view text, const std::vector<std::string_view>& texts,
                                  const std::vector<Cut>& cuts) {
  constexpr unsigned FILTER_BITS = 20;
  constexpr std::uint64_t MIX = 0x9E3779B97F4A7C15ULL;
  constexpr std::size_t MAX_PREFIX = 64;

  std::size_t shortest = MAX_PREFIX;
  std::size_t total = 0;
  for (std::string_view t : texts) {
    shortest = std::min(shortest, t.size());
    total += t.size();
  }
  if (shortest == 0 || text.size() < shortest) return false;

  // In byte order, a text that another one begins with comes right before one that
  // does. Then an occurrence of the longer text holds one of the shorter where no cut
  // of it is (cuts never start at the same place), so the shortcut is off at once;
  // and without such pairs at most one text can start at any position.
  std::vector<std::size_t> order(texts.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return compare_bytes(texts[a], texts[b]).before; });
  for (std::size_t k = 1; k < order.size(); ++k)
    if (compare_bytes(texts[order[k - 1]], texts[order[k]]).same == texts[order[k - 1]].size())
      return false;

  std::vector<std::vector<std::size_t>> expected(texts.size());
  for (const Cut& c : cuts) expected[c.text].push_back(c.start);
  std::vector<std::size_t> next(texts.size(), 0);
  auto all_found = [&] {
    for (std::size_t k = 0; k < texts.size(); ++k)
      if (next[k] != expected[k].size()) return false;
    return true;
  };

  const std::size_t budget = 4 * text.size() + 4 * total + 4096;
  std::size_t work = 0;
  CharacterStarts starts(text);

  // Whether position p, where one of the texts [lo, hi) (in byte order) may start, is
  // fine: no text starts there, or one does where a cut of it is expected.
  auto examine = [&](std::size_t p, auto lo, auto hi, auto text_number) {
    // The last text that sorts at or before the rest of the page is the only one that
    // can start here.
    const std::string_view rest = text.substr(p);
    auto after = std::upper_bound(lo, hi, rest, [&](std::string_view r, const auto& e) {
      const Comparison c = compare_bytes(r, texts[text_number(e)]);
      work += c.same + 1;
      return c.before;
    });
    if (work > budget) return false;
    if (after == lo) return true;
    const std::size_t k = text_number(*std::prev(after));
    const Comparison c = compare_bytes(texts[k], rest);
    work += c.same + 1;
    if (c.same != texts[k].size()) return true;
    if (!starts.at(p)) return true;  // starts on a trail byte: replace_all skips it
    std::size_t& n = next[k];
    if (n >= expected[k].size() || expected[k][n] != p) return false;
    ++n;
    return true;
  };

  // Texts that all begin with the same few bytes (every body with the block's id
  // attribute, every head with the folder icon's markup) can only start where those
  // bytes stand, and those are found at the speed of a byte search.
  constexpr std::size_t SHARED_SEARCH = 16;
  const std::size_t shared = compare_bytes(texts[order.front()], texts[order.back()]).same;
  if (shared >= 8) {
    const std::string_view start = texts[order.front()].substr(0, std::min(shared, SHARED_SEARCH));
    const ByteSearch search(start, text);
    for (std::size_t p = search.find(text, 0); p != std::string_view::npos;
         p = search.find(text, p + 1)) {
      work += start.size();
      if (!examine(p, order.begin(), order.end(), [](std::size_t k) { return k; })) return false;
    }
    return all_found();
  }

  // Otherwise candidates are found by their first (up to 8) bytes, then by a hash of
  // their first `shortest` bytes; what passes both is looked up among the texts with
  // that hash.
  const std::size_t q = std::min<std::size_t>(8, shortest);

  struct Entry {
    std::uint64_t key, prefix;
    std::size_t rank;  // place in byte order
    std::size_t text;
    bool operator<(const Entry& o) const {
      if (key != o.key) return key < o.key;
      if (prefix != o.prefix) return prefix < o.prefix;
      return rank < o.rank;
    }
  };
  std::vector<Entry> table;
  table.reserve(texts.size());
  std::vector<std::uint64_t> filter((std::size_t{1} << FILTER_BITS) / 64, 0);
  auto slot = [](std::uint64_t key) { return (key * MIX) >> (64 - FILTER_BITS); };
  for (std::size_t r = 0; r < order.size(); ++r) {
    const std::size_t k = order[r];
    const char* t = texts[k].data();
    const std::uint64_t key = key_at(t, t + texts[k].size(), q);
    table.push_back({key, hash_bytes(t, shortest), r, k});
    filter[slot(key) / 64] |= std::uint64_t{1} << (slot(key) % 64);
  }
  std::sort(table.begin(), table.end());

  const char* data = text.data();
  const char* end = data + text.size();
  const std::size_t last = text.size() - shortest;

  // Windows of m bytes are skipped by the two bytes that end them (a multi-text
  // Horspool step): a window can start an occurrence only when those two bytes stand at
  // that place in some text's first m bytes, so the window moves on by the smallest
  // distance that lines them up with such a place.
  const std::size_t m = std::max<std::size_t>(shortest, 2);
  std::vector<std::uint8_t> skip;
  if (shortest >= 2) {
    skip.assign(65536, static_cast<std::uint8_t>(m - 1));
    for (std::string_view t : texts)
      for (std::size_t j = 0; j + 1 < m; ++j) {
        const std::size_t block = static_cast<unsigned char>(t[j]) |
                                  static_cast<std::size_t>(static_cast<unsigned char>(t[j + 1])) << 8;
        skip[block] = std::min<std::uint8_t>(skip[block], static_cast<std::uint8_t>(m - 2 - j));
      }
  }

  for (std::size_t p = 0; p <= last; ++p) {
    if (!skip.empty()) {
      const std::size_t e = p + m - 2;
      const std::size_t block = static_cast<unsigned char>(data[e]) |
                                static_cast<std::size_t>(static_cast<unsigned char>(data[e + 1])) << 8;
      if (const std::size_t shift = skip[block]; shift != 0) {
        p += shift - 1;
        continue;
      }
    }
    const std::uint64_t key = key_at(data + p, end, q);
    const std::uint64_t s = slot(key);
    if (!(filter[s / 64] & (std::uint64_t{1} << (s % 64)))) continue;
    auto first = std::lower_bound(table.begin(), table.end(), Entry{key, 0, 0, 0});
    if (first == table.end() || first->key != key) continue;
    const std::uint64_t prefix = hash_bytes(data + p, shortest);
    work += shortest;
    auto lo = std::lower_bound(first, table.end(), Entry{key, prefix, 0, 0});
    auto hi = lo;
    while (hi != table.end() && hi->key == key && hi->prefix == prefix) {
      // The range is short unless many texts begin alike; then step by halves.
      if (hi - lo >= 8) {
        hi = std::upper_bound(hi, table.end(), Entry{key, prefix, texts.size(), 0});
        break;
      }
      ++hi;
    }
    if (!examine(p, lo, hi, [](const Entry& e) { return e.text; })) return false;
  }
  return all_found();
}

// Hashes a text by its size and its first and last bytes only: the texts of one page are
// told apart by their names, near their starts, and a whole body can run to pages.
struct EdgeHash {
  std::size_t operator()(std::string_view t) const {
    constexpr std::size_t HEAD = 256;
    constexpr std::size_t TAIL = 64;
    std::uint64_t h = hash_bytes(t.data(), std::min(t.size(), HEAD));
    if (t.size() > HEAD) {
      const std::size_t tail = std::min(t.size() - HEAD, TAIL);
      h ^= hash_bytes(t.data() + t.size() - tail, tail) * 0x9E3779B97F4A7C15ULL;
    }
    return static_cast<std::size_t>(h ^ t.size());
  }
};

// Cuts the pieces (sorted, disjoint) out of text[from, end) where it stands, moving what
// lies before each piece toward the end: the sub-directory blocks come first in a page,
// so the long run of the directory's own files after them stays where it is. Returns
// where the text now starts (end unchanged).
std::size_t cut_out(std::string& text, std::size_t from, const std::vector<Cut>& cuts) {
  char* data = text.data();
  std::size_t write = text.size();  // the start of what is already in place
  std::size_t read = text.size();   // the end of what is still to move
  for (auto c = cuts.rbegin(); c != cuts.rend(); ++c) {
    const std::size_t start = from + c->start;
    const std::size_t keep = read - (start + c->length);
    if (write != read) std::char_traits<char>::move(data + write - keep, data + read - keep, keep);
    write -= keep;
    read = start;
  }
  const std::size_t keep = read - from;
  if (write != read) std::char_traits<char>::move(data + write - keep, data + from, keep);
  return write - keep;
}

// Removes texts[k] (in order) from text[from, end) in one pass, given where each one's
// block put it (starts[k], from from); false, leaving text alone, when the shortcut might
// differ from removing them one by one. On success from is where the text now starts.
bool remove_in_one_pass(std::string& text, std::size_t& from,
                        const std::vector<std::string_view>& texts,
                        const std::vector<std::size_t>& starts, bool (*junction_safe)(std::string_view)) {
  std::unordered_map<std::string_view, std::size_t, EdgeHash> number;
  std::vector<std::string_view> distinct;
  std::vector<Cut> cuts;
  for (std::size_t k = 0; k < texts.size(); ++k) {
    if (texts[k].empty()) continue;  // removing nothing changes nothing
    auto [it, added] = number.emplace(texts[k], distinct.size());
    if (added) {
      if (!junction_safe(texts[k])) return false;
      distinct.push_back(texts[k]);
    }
    cuts.push_back({starts[k], texts[k].size(), it->second});
  }
  if (cuts.empty()) return true;
  const std::string_view view = std::string_view(text).substr(from);
  if (!cuts_on_boundaries(view, cuts)) return false;
  if (!occurrences_are_exactly_cuts(view, distinct, cuts)) return false;
  from = cut_out(text, from, cuts);
  return true;
}

// One sub-directory block's texts, wherever they are kept.
struct BlockTexts {
  std::string_view match, head, body;
};

// Where each block's match starts in list; false when a match cannot be placed or does
// not consist of its literals and groups (then the blocks are removed one by one).
bool locate_blocks(std::string_view list, const std::vector<BlockTexts>& blocks,
                   std::vector<std::size_t>& starts) {
  std::size_t cursor = 0;
  for (const BlockTexts& b : blocks) {
    const std::string_view m = b.match;
    const std::size_t h = b.head.size();
    if (m.size() != HEAD_OPEN.size() + h + BODY_OPEN.size() + b.body.size() + BODY_CLOSE.size())
      return false;
    if (!equals_ignoring_case(m.substr(0, HEAD_OPEN.size()), HEAD_OPEN) ||
        m.substr(HEAD_OPEN.size(), h) != b.head ||
        !equals_ignoring_case(m.substr(HEAD_OPEN.size() + h, BODY_OPEN.size()), BODY_OPEN) ||
        m.substr(HEAD_OPEN.size() + h + BODY_OPEN.size(), b.body.size()) != b.body ||
        !equals_ignoring_case(m.substr(m.size() - BODY_CLOSE.size()), BODY_CLOSE))
      return false;
    const std::size_t at = list.find(m, cursor);
    if (at == std::string_view::npos) return false;
    starts.push_back(at);
    cursor = at + m.size();
  }
  return true;
}

// ---- File rows. ----

struct FileFields {
  std::string element_id, address, time, name, size;
};

FileFields file_fields(const RegexMatcher& matcher, int m) {
  FileFields f;
  f.element_id = matcher.submatch(m, 1);
  f.address = matcher.submatch(m, 2);
  f.time = matcher.submatch(m, 3);
  // The name is the label without the size after its last space, and without any other
  // copy of " " + size. When the label holds that text only at its end (nearly always),
  // the name is simply what comes before it.
  std::string copy;
  const std::optional<std::string_view> bytes = matcher.submatch_bytes(m, 4);
  const std::string_view label = bytes ? *bytes : std::string_view(copy = matcher.submatch(m, 4));
  const std::size_t space = find_last(label, " ");
  if (space == 0) {
    f.name = label;  // no size: removing spaces on character starts finds none
    return f;
  }
  f.size = label.substr(space);
  const std::string marker = " " + f.size;
  if (label.find(marker) == space - 1) {
    f.name = label.substr(0, space - 1);
  } else {
    std::string name(label);
    erase_all(name, marker);
    f.name = std::string(name);  // no more room than it needs
  }
  return f;
}

}  // namespace

std::string remove_each_in_order(std::string_view text, const std::vector<std::string_view>& texts) {
  std::string out(text);
  for (std::string_view t : texts)
    if (!t.empty()) out = replace_all(out, t, "");
  return out;
}

namespace {

// The removal itself; the list without the blocks is what list holds from the returned
// offset on. The bodies (not the heads) may be views into list: they are read only
// before list changes.
std::size_t remove_blocks_in_place(std::string& list, const std::vector<BlockTexts>& blocks) {
  std::vector<std::string_view> bodies, heads;
  for (const BlockTexts& b : blocks) {
    bodies.push_back(b.body);
    heads.push_back(b.head);
  }
  std::size_t from = 0;
  std::vector<std::size_t> starts;
  bool fast = locate_blocks(list, blocks, starts);
  if (fast) {
    std::vector<std::size_t> body_starts;
    for (std::size_t k = 0; k < blocks.size(); ++k)
      body_starts.push_back(starts[k] + HEAD_OPEN.size() + heads[k].size() + BODY_OPEN.size());
    fast = remove_in_one_pass(list, from, bodies, body_starts, junction_safe_body);
  }
  if (!fast) {
    list = remove_each_in_order(list, bodies);
    from = 0;
  } else {
    // Every body is gone from before each head, so the heads moved up by the bodies' sizes.
    std::vector<std::size_t> head_starts;
    std::size_t removed = 0;
    for (std::size_t k = 0; k < blocks.size(); ++k) {
      head_starts.push_back(starts[k] + HEAD_OPEN.size() - removed);
      removed += bodies[k].size();
    }
    if (remove_in_one_pass(list, from, heads, head_starts, junction_safe_head)) return from;
    list.erase(0, from);
    from = 0;
  }
  list = remove_each_in_order(list, heads);
  return 0;
}

}  // namespace

void remove_subdirectory_blocks_in_place(std::string& list,
                                         const std::vector<SubdirectoryBlock>& blocks) {
  std::vector<BlockTexts> texts;
  texts.reserve(blocks.size());
  for (const SubdirectoryBlock& b : blocks) texts.push_back({b.match, b.head, b.body});
  list.erase(0, remove_blocks_in_place(list, texts));
}

std::string remove_subdirectory_blocks(std::string_view list,
                                       const std::vector<SubdirectoryBlock>& blocks) {
  std::string out(list);
  remove_subdirectory_blocks_in_place(out, blocks);
  return out;
}

std::string first_domain_label(std::string_view domain) {
  std::size_t dot = domain.find('.');
  if (dot != std::string_view::npos) return std::string(domain.substr(0, dot));
  return std::string(domain.substr(0, domain.find(':')));
}

DirectoryListing parse_directory_list(std::string_view answer, const ListingRowCallback& after_row) {
  DirectoryListing out;
  // The "|" that ends a key on the page becomes the "&" at which the key group stops.
  const std::string page = replace_all(answer, "|", "&");
  const std::string list = "<li id='" + std::string(between(page, DIRECTORY_LIST_LEFT, "\""));
  RegexMatcher matcher;
  matcher.create(DIRECTORY_ROW_PATTERN, list);
  for (int m = 1; m <= matcher.count(); ++m) {
    std::string key = matcher.submatch(m, 1);
    std::string name = matcher.submatch(m, 2);
    out.directory_table += text_before(key, "_") + "|" + name + "|";
    out.keys.push_back(std::move(key));
    out.names.push_back(std::move(name));
    notify(after_row);
  }
  return out;
}

FileListing parse_file_list(std::string_view page, std::string_view directory,
                            std::string_view domain_label, const ListingRowCallback& after_row) {
  FileListing out;
  // The first occurrence anywhere, also when it ends a longer number (12 inside 112).
  out.upload_code = std::string(between(page, std::string(directory) + ",0,'", "'"));
  out.upload_server =
      ascii_lower(between(page, UPLOAD_SERVER_LEFT, "." + std::string(domain_label)));

  // The list is worked on in a buffer the thread keeps from one listing to the next: a
  // directory is listed again and again, and a fresh buffer of megabytes costs more to
  // touch than to fill.
  // A listing begun while this one runs (from the row callback) has a buffer of its own.
  thread_local std::string kept;
  thread_local bool kept_in_use = false;
  std::string own;
  const bool use_kept = !kept_in_use;
  std::string& list = use_kept ? kept : own;
  kept_in_use = true;
  struct Release {
    bool active;
    ~Release() {
      if (active) kept_in_use = false;
    }
  } release{use_kept};
  remove_all_into(list, between(page, FILE_LIST_LEFT, FILE_LIST_RIGHT), NOTE_PREFIX);
  if (find_on_boundary(list, HIDDEN_ID_PREFIX, 0) != std::string_view::npos)
    remove_all_in_place(list, HIDDEN_ID_PREFIX);

  RegexMatcher blocks_matcher;  // matcher A
  RegexMatcher files_matcher;   // matcher B, once per sub-directory
  RegexMatcher rest_matcher;    // matcher C

  // The blocks are read before the list changes, so the matcher reads the list itself.
  blocks_matcher.create_borrowed(SUBDIRECTORY_PATTERN,
                                 std::string_view(list).substr(0, end_of_last_block(list)));
  const int block_count = blocks_matcher.count();
  std::size_t rest_from = 0;  // where the list without its blocks starts
  if (block_count > 0) {
    // The blocks' texts are the list's own bytes when nothing in them changes on the way
    // through UTF-16 (a page always): then they are read where they stand, and every
    // sub-directory's files are parsed before the list changes. The heads are copied;
    // the removal reads them after the bodies are gone.
    std::vector<BlockTexts> blocks;
    std::deque<std::string> copies;  // the texts that are not views into the list
    blocks.reserve(static_cast<std::size_t>(block_count));
    bool in_place = true;
    for (int m = 1; m <= block_count && in_place; ++m) {
      const auto match = blocks_matcher.match_bytes(m);
      const auto body = blocks_matcher.submatch_bytes(m, 2);
      in_place = match && body && blocks_matcher.submatch_bytes(m, 1);
      if (in_place) blocks.push_back({*match, {}, *body});
    }
    if (!in_place) blocks.clear();
    for (int m = 1; m <= block_count; ++m) {
      copies.push_back(blocks_matcher.submatch(m, 1));
      if (in_place) {
        blocks[static_cast<std::size_t>(m - 1)].head = copies.back();
      } else {
        copies.push_back(blocks_matcher.submatch(m, 2));
        copies.push_back(blocks_matcher.match_value(m));
        blocks.push_back({copies.back(), copies[copies.size() - 3], copies[copies.size() - 2]});
      }
    }
    for (const BlockTexts& b : blocks) {
      const std::string block_id = text_between(b.body, "id='", "'");
      out.ids.emplace_back("-");
      out.addresses.emplace_back("-");
      out.times.emplace_back("-");
      out.sizes.emplace_back("-");
      out.names.push_back(text_after_last(block_id, "_"));
      notify(after_row);
    }

    for (const BlockTexts& b : blocks) {
      files_matcher.create_borrowed(FILE_ROW_PATTERN, b.body);
      std::string records;
      for (int m = 1, count = files_matcher.count(); m <= count; ++m) {
        const FileFields f = file_fields(files_matcher, m);
        records.append(f.element_id).append("|").append(f.address).append("|").append(f.time);
        records.append("|").append(f.name).append("|").append(f.size).append(SIZE_UNIT);
        records.append(RECORD_END);
        notify(after_row);
      }
      out.subdirectory_files.push_back(std::move(records));
      notify(after_row);
    }
    files_matcher.clear();
    blocks_matcher.clear();
    rest_from = remove_blocks_in_place(list, blocks);
  }

  rest_matcher.create_borrowed(FILE_ROW_PATTERN, std::string_view(list).substr(rest_from));
  const std::size_t rows = out.ids.size() + static_cast<std::size_t>(rest_matcher.count());
  for (TextList* column : {&out.ids, &out.addresses, &out.times, &out.names, &out.sizes})
    column->reserve(rows);
  for (int m = 1, count = rest_matcher.count(); m <= count; ++m) {
    FileFields f = file_fields(rest_matcher, m);
    out.ids.push_back(text_after_last(f.element_id, "_"));
    out.addresses.push_back(std::move(f.address));
    out.times.push_back(std::move(f.time));
    out.names.push_back(std::move(f.name));
    out.sizes.push_back(f.size + SIZE_UNIT);
    notify(after_row);
  }
  return out;
}

int ServiceClient::list_directories(TextList& keys, TextList& names) {
  if (!visitor.get() && !logged_in.get()) return 0;
  upload_server = std::string();
  keys.clear();
  names.clear();
  const std::string answer = post_form("ml_dq", "", "", "", "", true);
  DirectoryListing listing = parse_directory_list(answer, process_pending_messages);
  directory_table = std::move(listing.directory_table);
  keys = std::move(listing.keys);
  names = std::move(listing.names);
  return static_cast<int>(keys.size());
}

namespace {
thread_local bool listing_refused = false;
}  // namespace

bool last_listing_refused() { return listing_refused; }

int ServiceClient::list_files(const std::string& directory, TextList& ids, TextList& addresses,
                              TextList& times, TextList& names, TextList& sizes,
                              TextList& subdirectory_files, std::string& upload_code) {
  listing_refused = false;
  if ((!visitor.get() && !logged_in.get()) || directory.empty()) return 0;
  for (TextList* list : {&ids, &addresses, &times, &names, &sizes, &subdirectory_files})
    list->clear();

  std::string page = post_form("dq", directory, "", "", "", true);
  if (contains(page, LISTING_REFUSED)) {
    listing_refused = true;
    if (!visitor.get()) return 0;
    prompter_->ask_access_password(*state_);
    const std::string password = state_->access_password();
    if (password.empty()) return -2;
    post_form("kqmmpd", directory, password, "", "", true);
    page = post_form("dq", directory, "", "", "", true);
    if (contains(page, LISTING_REFUSED)) return -1;
    listing_refused = false;  // the password opened it
  }

  FileListing listing = parse_file_list(page, directory, first_domain_label(SERVICE_DOMAIN()),
                                        process_pending_messages);
  upload_code = std::move(listing.upload_code);
  upload_server = std::move(listing.upload_server);
  ids = std::move(listing.ids);
  addresses = std::move(listing.addresses);
  times = std::move(listing.times);
  names = std::move(listing.names);
  sizes = std::move(listing.sizes);
  subdirectory_files = std::move(listing.subdirectory_files);
  return static_cast<int>(ids.size());
}

}  // namespace corvane
