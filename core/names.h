#pragma once
// What the service accepts as the name of a directory, a sub-directory or a file, so a
// name it would refuse is caught before anything is sent, and the user learns why
// instead of a bare failure. The service answers such a name only with a generic
// failure (an upload with "0", a form with an alert the client does not read back).
//
// Names are GBK. The rules: 1 to 100 bytes; no space at either end; no control bytes;
// none of \ / : * ? " < > |; well-formed double-byte characters. Sub-directory names
// also leave out "_", which separates the parts of the ids that name a sub-directory
// ("z_<directory>_<name>_i").
#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::core {

inline constexpr std::size_t MAX_NAME_BYTES = 100;

enum class NameProblem { none, empty, too_long, bad_character };

NameProblem name_problem(std::string_view name);
NameProblem subdirectory_name_problem(std::string_view name);

// The reason in a few GBK words ("名称过长"), "" for none.
const char* name_problem_text(NameProblem problem);

// failure + " (" + reason + ")": the system's failure text first, then why (GBK).
std::string failure_with_reason(std::string_view failure, std::string_view reason);

}  // namespace corvane::core
