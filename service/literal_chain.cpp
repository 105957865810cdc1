#include "service/literal_chain.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/codepage.h"

namespace corvane {

namespace {

constexpr std::size_t NONE = static_cast<std::size_t>(-1);

// How the code-page converter cuts GBK bytes into characters, learnt from the converter
// itself once: a byte from 81 to FE and the next byte form one character when the pair
// converts to one UTF-16 unit; otherwise (a trail byte that is not one, a byte at the
// end) the byte converts alone, to the replacement character. The regular-expression
// engine sees those units, so a match can start only where such a character starts.
struct CodePage {
  bool usable = true;
  // Per pair (first byte << 8 | second byte): 0 not one character, 1 one character that
  // converts back to the same two bytes, 2 one that does not.
  std::vector<unsigned char> pair = std::vector<unsigned char>(65536, 0);
  bool opens[256] = {};          // can start a two-byte character
  bool closes[256] = {};         // can end one
  bool single_returns[256] = {};  // converts back to itself when it stands alone
  // Per UTF-16 unit, how many characters convert to it (2 meaning two or more).
  std::vector<unsigned char> sources = std::vector<unsigned char>(65536, 0);

  CodePage() {
    char16_t single[256];
    for (int b = 0; b < 256; ++b) {
      const std::string in(1, static_cast<char>(b));
      const std::u16string u = platform::gbk_to_utf16(in);
      if (u.size() != 1 || (b < 0x80 && u[0] != b) || (b >= 0x80 && u[0] < 0x80)) {
        usable = false;
        return;
      }
      single[b] = u[0];
      single_returns[b] = platform::utf16_to_gbk(u) == in;
      count(u[0]);
    }
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
      for (int trail = 0; trail < 256; ++trail) {
        const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        const std::u16string u = platform::gbk_to_utf16(std::string_view(in, 2));
        if (u.size() == 1) {
          // A character: never an ASCII unit, which would let it pass for a literal byte.
          if (u[0] < 0x80) {
            usable = false;
            return;
          }
          pair[static_cast<std::size_t>(lead << 8 | trail)] =
              platform::utf16_to_gbk(u) == std::string_view(in, 2) ? 1 : 2;
          opens[lead] = closes[trail] = true;
          count(u[0]);
        } else if (u.size() != 2 || u[0] != single[lead] || u[1] != single[trail]) {
          usable = false;
          return;
        }
      }
    }
    // Caseless matching of the letters k and s also takes the Kelvin sign and the long s;
    // matching the bytes of k and s is only right when no GBK text can hold them.
    if (sources[0x212A] || sources[0x017F]) usable = false;
  }

  void count(char16_t unit) {
    if (sources[unit] < 2) ++sources[unit];
  }

  std::size_t char_length(std::string_view text, std::size_t i) const {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (!opens[b] || i + 1 >= text.size()) return 1;
    return pair[static_cast<std::size_t>(b) << 8 | static_cast<unsigned char>(text[i + 1])] ? 2 : 1;
  }

  // Whether the byte is a character by itself in any text: the next byte starts one.
  bool ends_character(unsigned char b) const { return !opens[b] && !closes[b]; }
};

const CodePage& code_page() {
  static const CodePage page;
  return page;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_letter(char16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool is_meta(char16_t c) {
  return c < 0x80 && std::strchr("\\^$.|?*+()[]{}", static_cast<char>(c)) != nullptr && c != 0;
}

// Characters that no case folding touches: CJK punctuation and ideographs.
bool caseless_by_nature(char16_t c) {
  return (c >= 0x3000 && c <= 0x303F) || (c >= 0x4E00 && c <= 0x9FFF);
}

// Where characters start in one subject, for positions asked in rising order. A byte
// that can neither start nor end a two-byte character is a character by itself, so the
// walk starts from the nearest such byte (or the last place found) instead of the front.
class Boundaries {
 public:
  Boundaries(std::string_view text, const CodePage& page) : text_(text), page_(page) {}

  bool starts_character(std::size_t pos) {
    const std::size_t floor = pos >= known_ ? known_ : 0;
    std::size_t at = pos;
    while (at > floor && !page_.ends_character(static_cast<unsigned char>(text_[at - 1]))) --at;
    while (at < pos) at += page_.char_length(text_, at);
    if (pos >= known_) known_ = at;
    return at == pos;
  }

 private:
  std::string_view text_;
  const CodePage& page_;
  std::size_t known_ = 0;  // a character start
};

// Where the first character of text starts that does not convert back to its own bytes;
// the size of text when every one does.
std::size_t first_change(const CodePage& page, std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    // Skip ASCII eight bytes at a time, and straight to the first byte that is not.
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      const std::uint64_t high_bits = word & 0x8080808080808080ULL;
      if (high_bits) {
        if constexpr (std::endian::native == std::endian::little)
          i += static_cast<std::size_t>(std::countr_zero(high_bits)) / 8;
        break;
      }
      i += 8;
    }
    if (i >= n) break;
    const unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
    } else if (page.opens[b] && i + 1 < n && page.pair[static_cast<std::size_t>(b) << 8 | p[i + 1]]) {
      if (page.pair[static_cast<std::size_t>(b) << 8 | p[i + 1]] != 1) return i;
      i += 2;
    } else {
      if (!page.single_returns[b]) return i;
      ++i;
    }
  }
  return n;
}

}  // namespace

std::optional<LiteralChain> LiteralChain::compile(std::u16string_view pattern, bool case_sensitive) {
  const CodePage& page = code_page();
  if (!page.usable || pattern.empty()) return std::nullopt;
  LiteralChain chain;
  Literal current;
  auto close_literal = [&] {
    if (current.bytes.empty()) return false;
    // The anchor: a byte that needs no folding, preferably not one that markup is full of.
    auto common = [](char b) { return std::strchr(" '\"=<>/", b) != nullptr; };
    current.anchor = NONE;
    for (std::size_t j = 0; j < current.bytes.size() && current.anchor == NONE; ++j)
      if (!current.fold[j] && !common(current.bytes[j])) current.anchor = j;
    for (std::size_t j = 0; j < current.bytes.size() && current.anchor == NONE; ++j)
      if (!current.fold[j]) current.anchor = j;
    chain.literals_.push_back(std::move(current));
    current = Literal();
    return true;
  };
  for (std::size_t i = 0; i < pattern.size();) {
    const std::u16string_view rest = pattern.substr(i);
    const bool captured = rest.substr(0, 5) == u"(.*?)";
    if (captured || rest.substr(0, 3) == u".*?") {
      if (!close_literal()) return std::nullopt;  // a gap first, or two gaps in a row
      chain.captured_.push_back(captured);
      if (captured) ++chain.group_count_;
      i += captured ? 5 : 3;
      continue;
    }
    const char16_t c = pattern[i++];
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F || is_meta(c)) return std::nullopt;
      const bool fold = !case_sensitive && is_letter(c);
      current.bytes.push_back(static_cast<char>(c));
      current.folded.push_back(fold ? lower(static_cast<char>(c)) : static_cast<char>(c));
      current.fold.push_back(fold);
      current.mask.push_back(fold ? 0x20 : 0);
      continue;
    }
    // A double-byte character: its one GBK form must be the only text that converts to it.
    if (!caseless_by_nature(c) || page.sources[c] != 1) return std::nullopt;
    const std::string gbk = platform::utf16_to_gbk(std::u16string_view(&c, 1));
    if (gbk.size() != 2 ||
        page.pair[static_cast<std::size_t>(static_cast<unsigned char>(gbk[0])) << 8 |
                  static_cast<unsigned char>(gbk[1])] != 1)
      return std::nullopt;
    current.bytes += gbk;
    current.folded += gbk;
    current.fold.insert(current.fold.end(), 2, false);
    current.mask.append(2, '\0');
  }
  if (!close_literal()) return std::nullopt;  // ends with a gap
  return chain;
}

void LiteralChain::find_all(std::string_view subject, bool global,
                            std::vector<std::size_t>& offsets) const {
  const CodePage& page = code_page();
  Boundaries boundaries(subject, page);
  const char* data = subject.data();
  const std::size_t n = subject.size();

  auto matches_at = [&](const Literal& lit, std::size_t p) {
    const char* at = data + p;
    const char* folded = lit.folded.data();
    const char* mask = lit.mask.data();
    const std::size_t size = lit.bytes.size();
    std::size_t j = 0;
    for (; j + 8 <= size; j += 8) {  // eight bytes at a time
      std::uint64_t a, m, f;
      std::memcpy(&a, at + j, 8);
      std::memcpy(&m, mask + j, 8);
      std::memcpy(&f, folded + j, 8);
      if ((a | m) != f) return false;
    }
    for (; j < size; ++j)
      if ((at[j] | mask[j]) != folded[j]) return false;
    return true;
  };
  // The first character start p in [from, limit - size] where lit stands; NONE if none.
  auto find = [&](const Literal& lit, std::size_t from, std::size_t limit) -> std::size_t {
    const std::size_t size = lit.bytes.size();
    if (limit < from || limit - from < size) return NONE;
    const std::size_t last = limit - size;  // the last possible start
    if (lit.anchor == NONE) {
      for (std::size_t p = from; p <= last; ++p)
        if (lower(data[p]) == lit.folded[0] && matches_at(lit, p) && boundaries.starts_character(p))
          return p;
      return NONE;
    }
    const std::size_t a = lit.anchor;
    for (std::size_t h = from + a; h <= last + a;) {
      const void* hit = std::memchr(data + h, lit.bytes[a], last + a - h + 1);
      if (!hit) return NONE;
      const std::size_t p = static_cast<std::size_t>(static_cast<const char*>(hit) - data) - a;
      if (matches_at(lit, p) && boundaries.starts_character(p)) return p;
      h = p + a + 1;
    }
    return NONE;
  };

  // The first line break at or after a position, found once per line.
  std::size_t break_from = 1, break_at = 0;  // nothing known yet
  auto line_end = [&](std::size_t q) {
    if (q < break_from || q > break_at) {
      const void* lf = std::memchr(data + q, '\n', n - q);
      const void* cr = std::memchr(data + q, '\r', n - q);
      std::size_t end = n;
      if (lf) end = static_cast<std::size_t>(static_cast<const char*>(lf) - data);
      if (cr) end = std::min(end, static_cast<std::size_t>(static_cast<const char*>(cr) - data));
      break_from = q;
      break_at = end;
    }
    return break_at;
  };

  const std::size_t gaps = captured_.size();
  std::vector<std::size_t> found(literals_.size());
  std::size_t pos = 0;
  while (pos < n) {
    const std::size_t start = find(literals_[0], pos, n);
    if (start == NONE) break;
    std::size_t q = start + literals_[0].bytes.size();
    const std::size_t end_of_line = line_end(q);
    bool complete = true;
    found[0] = start;
    for (std::size_t k = 1; k < literals_.size(); ++k) {
      const std::size_t p = find(literals_[k], q, end_of_line);
      if (p == NONE) {
        complete = false;
        break;
      }
      found[k] = p;
      q = p + literals_[k].bytes.size();
    }
    if (!complete) {
      // No start later on this line can do better: its gaps would search the same rest.
      pos = end_of_line + 1;
      continue;
    }
    if (offsets.capacity() == 0) {
      // Rows of a page are much alike: room for as many more as would fit at this
      // one's length, so a list of thousands does not grow (and move) step by step;
      // never more than twice the subject's size in offsets.
      const std::size_t stride = 2 * (group_count_ + 1);
      offsets.reserve(std::min(stride * (1 + (n - q) / (q - start)), stride + n / 4));
    }
    offsets.push_back(start);
    offsets.push_back(q);
    for (std::size_t g = 0; g < gaps; ++g) {
      if (!captured_[g]) continue;
      offsets.push_back(found[g] + literals_[g].bytes.size());
      offsets.push_back(found[g + 1]);
    }
    if (!global) break;
    pos = q;
  }
}

std::string round_trip_gbk(std::string_view gbk) {
  // ASCII comes back as it is. Most texts asked about (addresses, times, ids) are ASCII
  // throughout: one pass over all of it that the compiler runs many bytes at a time.
  unsigned char high = 0;
  for (const char c : gbk) high |= static_cast<unsigned char>(c);
  if (high < 0x80) return std::string(gbk);
  const CodePage& page = code_page();
  if (page.usable && first_change(page, gbk) == gbk.size()) return std::string(gbk);
  return platform::utf16_to_gbk(platform::gbk_to_utf16(gbk));
}

std::size_t unchanged_prefix(std::string_view gbk) {
  const CodePage& page = code_page();
  return page.usable ? first_change(page, gbk) : 0;
}

}  // namespace corvane
