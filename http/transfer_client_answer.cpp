// The readers of an answer's header block and text, the same over every transport.
#include <algorithm>
#include <string>
#include <string_view>

#include "http/transfer_client.h"
#include "http/transfer_common.h"
#include "platform/codepage.h"
#include "text/gbk_text.h"

namespace corvane {

using transfer_detail::cut_last;

// Reads the body through response_body, so the first call fetches and caches it and later calls
// reuse the cache; text_of_body cuts at the first zero byte, and only utf8 == 1 converts, any
// other value returns the bytes unchanged.
std::string TransferClient::response_text(int utf8) {
  std::string text = text_of_body(response_body());
  return utf8 == 1 ? platform::utf8_to_gbk(text) : text;
}

// find_text's result is used as a one-based position with 0 for not found, hence the at - 1 in
// each offset. Example: for "Set-Cookie: sid=ab; path=/\r\n", start skips the 12 characters of
// "Set-Cookie: ", the piece is "sid=ab; " (the ";" plus one more character), name "sid" returns
// that piece, and value_only returns "ab".
std::string TransferClient::get_cookie(const std::string& name, bool value_only, int trim_count) {
  const std::string& block = settings_[5];
  static constexpr std::string_view marker = "Set-Cookie";
  std::string joined;
  for (std::size_t at = find_text(block, marker); at > 0;
       at = find_text(block, marker, static_cast<long>(at + marker.size()))) {
    std::size_t start = std::min(block.size(), at - 1 + 12);
    std::size_t semi = block.find(';', start);
    std::size_t end = semi == std::string::npos ? block.size() : std::min(block.size(), semi + 2);
    std::string piece = block.substr(start, end - start);
    std::size_t eq = piece.find('=');
    // A piece without "=" compares as an empty name, so an empty name matches the first such
    // piece.
    std::string before = eq == std::string::npos ? std::string() : piece.substr(0, eq);
    if (before == name) {
      if (!value_only) return cut_last(piece, trim_count);
      std::size_t value_end = piece.find(';', eq + 1);
      return cut_last(piece.substr(eq + 1, value_end == std::string::npos
                                               ? std::string::npos
                                               : value_end - eq - 1),
                      trim_count);
    }
    // Pieces that do not match are collected, so an unmatched name returns every Set-Cookie piece
    // in order.
    joined += piece;
  }
  return cut_last(joined, trim_count);
}

// The offset skips the 10 characters of "Location: ". Example: "Location: /next\r\n" gives
// "/next"; with no CR LF after it, the rest of the block is returned.
std::string TransferClient::location() {
  const std::string& block = settings_[5];
  std::size_t at = find_text(block, "Location");
  if (at == 0) return {};
  std::size_t start = std::min(block.size(), at - 1 + 10);
  std::size_t end = block.find("\r\n", start);
  return block.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string TransferClient::header(const std::string& name) {
  const std::string& block = settings_[5];
  if (name.empty()) return block;
  std::size_t at = find_text(block, name + ":");
  if (at == 0) return block;
  // The offset skips the name, its colon and one more character, so "Content-Length: 42\r\n" gives
  // "42".
  std::size_t start = std::min(block.size(), at - 1 + name.size() + 2);
  std::size_t end = block.find("\r\n", start);
  return block.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace corvane
