#include "core/names.h"

namespace corvane::core {

namespace {

constexpr const char* TEXT_NAME_EMPTY = "\xC3\xFB\xB3\xC6\xB2\xBB\xC4\xDC\xCE\xAA\xBF\xD5"; /* 名称不能为空 */
constexpr const char* TEXT_NAME_TOO_LONG = "\xC3\xFB\xB3\xC6\xB9\xFD\xB3\xA4";            /* 名称过长 */
constexpr const char* TEXT_NAME_BAD_CHARACTER =
    "\xC3\xFB\xB3\xC6\xBA\xAC\xD3\xD0\xB2\xBB\xD4\xCA\xD0\xED\xB5\xC4\xD7\xD6\xB7\xFB"; /* 名称含有不允许的字符 */

constexpr std::string_view FORBIDDEN = "\\/:*?\"<>|";

bool lead_byte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

}  // namespace

NameProblem name_problem(std::string_view name) {
  if (name.empty()) return NameProblem::empty;
  if (name.size() > MAX_NAME_BYTES) return NameProblem::too_long;
  if (name.front() == ' ' || name.back() == ' ') return NameProblem::bad_character;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto b = static_cast<unsigned char>(name[i]);
    if (lead_byte(b)) {
      // The trail byte is read as part of the character: 0x5C there is no backslash.
      if (i + 1 >= name.size()) return NameProblem::bad_character;
      const auto t = static_cast<unsigned char>(name[i + 1]);
      if (t < 0x40 || t == 0x7F || t == 0xFF) return NameProblem::bad_character;
      ++i;
      continue;
    }
    if (b < 0x20 || b == 0x7F || b == 0x80 || b == 0xFF) return NameProblem::bad_character;
    if (FORBIDDEN.find(static_cast<char>(b)) != std::string_view::npos) return NameProblem::bad_character;
  }
  return NameProblem::none;
}

NameProblem subdirectory_name_problem(std::string_view name) {
  const NameProblem problem = name_problem(name);
  if (problem != NameProblem::none) return problem;
  // Every "_" byte counts, a trail byte of 0x5F too: the ids that name a sub-directory
  // are split at the byte, whatever character it belongs to.
  if (name.find('_') != std::string_view::npos) return NameProblem::bad_character;
  return NameProblem::none;
}

const char* name_problem_text(NameProblem problem) {
  switch (problem) {
    case NameProblem::empty: return TEXT_NAME_EMPTY;
    case NameProblem::too_long: return TEXT_NAME_TOO_LONG;
    case NameProblem::bad_character: return TEXT_NAME_BAD_CHARACTER;
    case NameProblem::none: break;
  }
  return "";
}

std::string failure_with_reason(std::string_view failure, std::string_view reason) {
  std::string text(failure);
  if (!reason.empty()) {
    text += " (";
    text += reason;
    text += ')';
  }
  return text;
}

}  // namespace corvane::core
