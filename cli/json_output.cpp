/*
 * Holds the process-wide output style and builds JSON values. It makes the failure envelope, maps
 * exit statuses to words and turns the service's texts into strings, integers, byte counts and ISO
 * times, with null wherever a text does not convert.
 */
#include "cli/json_output.h"

#include <cmath>
#include <iostream>

#include "core/browsing.h"
#include "core/service_values.h"

namespace corvane::cli {

namespace {

OutputStyle& style() {
  static OutputStyle s;
  return s;
}

}  // namespace

void set_output_style(const OutputStyle& s) { style() = s; }
OutputStyle output_style() { return style(); }

std::string json_text_of(const Json& document, bool pretty) {
  // Indent -1 gives one line. ensure_ascii off keeps UTF-8 as it is, and invalid bytes become
  // U+FFFD instead of throwing.
  return document.dump(pretty ? 2 : -1, ' ', false, Json::error_handler_t::replace);
}

Json failure_envelope(int status, const std::string& utf8_message, const char* code) {
  Json error = {{"code", code ? code : error_code_of(status)}, {"message", utf8_message}, {"exit", status}};
  return {{"ok", false}, {"error", std::move(error)}};
}

void print_failure_envelope(int status, const std::string& utf8_message) {
  const OutputStyle s = output_style();
  if (s.json) std::cout << json_text_of(failure_envelope(status, utf8_message), s.pretty) << "\n" << std::flush;
}

const char* error_code_of(int status) {
  switch (status) {
    case EXIT_REFUSED:
      return "refused";
    case EXIT_USAGE:
      return "usage";
    case EXIT_NETWORK:
      return "network";
    case EXIT_NOT_FOUND:
      return "not_found";
    case EXIT_LOCAL:
      return "local";
    default:
      return "error";
  }
}

Json json_string(const std::string& gbk) { return to_terminal(gbk); }

Json json_string_or_null(const std::string& gbk) {
  if (gbk.empty()) return nullptr;
  return json_string(gbk);
}

Json json_integer(std::string_view digits) {
  // Up to 18 digits fit a signed 64-bit number whatever they are.
  if (digits.empty() || digits.size() > 18) return nullptr;
  long long value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return nullptr;
    value = value * 10 + (c - '0');
  }
  return value;
}

Json json_number(std::optional<double> value) {
  if (!value || !std::isfinite(*value)) return nullptr;
  const double whole = std::trunc(*value);
  // Below 9e15 a whole double converts to long long exactly. 3.0 is written as 3, while 2.5 and
  // 1e16 stay doubles.
  if (whole == *value && std::fabs(whole) < 9.0e15) return static_cast<long long>(whole);
  return *value;
}

Json json_number(std::optional<long long> value) {
  if (!value) return nullptr;
  return *value;
}

Json json_bytes(std::string_view size_text) {
  const std::optional<std::int64_t> bytes = core::size_in_bytes(size_text);
  if (!bytes) return nullptr;
  return static_cast<long long>(*bytes);
}

Json json_time(std::string_view time_text) {
  const std::optional<std::string> iso = core::iso8601_of_local_time(time_text);
  if (!iso) return nullptr;
  return *iso;
}

}  // namespace corvane::cli
