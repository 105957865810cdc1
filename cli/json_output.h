#pragma once
// The JSON that corvane-cli prints for programs: one envelope per command,
//   {"ok":true,"result":...}  or  {"ok":false,"error":{"code":...,"message":...,"exit":N}},
// one line unless --pretty, with the service's texts turned into typed values: sizes in
// bytes, numbers as numbers, times in ISO 8601 with the local offset, null for none.
// The service's own text of a value stays beside it ("size_text", "time_text", ...).
#include <optional>
#include <string>
#include <string_view>

#include "cli/cli.h"

namespace corvane::cli {

// How documents are printed. The command line sets it once its options are read (and,
// for a usage error found while reading them, from what it saw of --json and --pretty).
struct OutputStyle {
  bool json = false;
  bool pretty = false;
};
void set_output_style(const OutputStyle& style);
OutputStyle output_style();

// The document as text: one line, or indented with --pretty. Texts that are not UTF-8
// are written with the replacement character.
std::string json_text_of(const Json& document, bool pretty);

// {"ok": false, "error": {"code": code (else the word of status), "message": message,
// "exit": status}}.
Json failure_envelope(int status, const std::string& utf8_message, const char* code = nullptr);
// Prints failure_envelope() on standard output when the output style is JSON: for the
// failures found before a command runs (usage errors, settings that cannot be read).
void print_failure_envelope(int status, const std::string& utf8_message);

// The stable word for an exit status: "refused", "usage", "network", "not_found",
// "local"; "error" for any other.
const char* error_code_of(int status);
// The word for a refusal that was the person's own choice (an abandoned captcha or
// access-password question); its exit status is EXIT_REFUSED.
inline constexpr const char* ERROR_CANCELLED = "cancelled";

// A service text (GBK) as a JSON string.
Json json_string(const std::string& gbk);
// The same, null for "".
Json json_string_or_null(const std::string& gbk);
// A text of digits as a number; null for any other text.
Json json_integer(std::string_view digits);
// A number; a whole number is written without a fraction. null for none.
Json json_number(std::optional<double> value);
Json json_number(std::optional<long long> value);
// "123.45KB" as bytes; null when the text reads as none.
Json json_bytes(std::string_view size_text);
// A local time of the service ("2023-05-01 10:20:30") in ISO 8601 with the offset; null
// when the text is no time.
Json json_time(std::string_view time_text);

}  // namespace corvane::cli
