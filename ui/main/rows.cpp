#include "ui/main/rows.h"

#include <array>

#include "app/settings.h"
#include "platform/paths.h"
#include "ui/ui_texts.h"

namespace corvane {

std::string file_extension(std::string_view name) { return platform::path_find_extension(name); }

int type_icon(std::string_view name, bool with_wma) {
  struct Kind {
    int icon;
    std::array<std::string_view, 6> extensions;
  };
  // In the order the extensions are tried; empty entries fill the arrays.
  static constexpr std::array<Kind, 8> KINDS = {{
      {ICON_PROGRAM, {".exe", ".EXE"}},
      {ICON_ARCHIVE, {".rar", ".zip"}},
      {ICON_PICTURE, {".jpg", ".png", ".bmp", ".gif", ".jpeg", ".ico"}},
      {ICON_TEXT, {".txt"}},
      {ICON_AUDIO, {".mp3", ".wav", ".mid"}},
      {ICON_DOCUMENT, {".doc"}},
      {ICON_SPREADSHEET, {".xls", ".xlsx"}},
      {ICON_VIDEO, {".mp4", ".avi", ".rmvb", ".3gp", ".wmv", ".flv"}},
  }};
  const std::string extension = file_extension(name);
  if (extension.empty()) return ICON_DIRECTORY;
  for (const Kind& kind : KINDS)
    for (std::string_view e : kind.extensions)
      if (!e.empty() && e == extension) return kind.icon;
  if (with_wma && extension == ".wma") return ICON_AUDIO;
  return ICON_OTHER;
}

std::string address_of_row(std::string_view download_addresses, int n) {
  if (n < 1) return {};
  std::size_t start = 0;
  for (int line = 1;; ++line) {
    const std::size_t end = download_addresses.find("\r\n", start);
    if (end == std::string_view::npos) {
      // A last piece without CR LF still counts as a line.
      if (line == n && start < download_addresses.size())
        return std::string(download_addresses.substr(start));
      return {};
    }
    if (line == n) return std::string(download_addresses.substr(start, end - start));
    start = end + 2;
  }
}

std::string percent_text(std::int64_t done, std::int64_t total) {
  if (total <= 0 || done <= 0) return "0";
  // Hundredths rounded half up, exactly in integers (so 1/3 gives 33.33 and 5/8 62.5).
  // The whole part first keeps the products small for any size below 400 TB.
  const std::int64_t remainder = done % total;
  const std::int64_t hundredths = done / total * 10000 + (remainder * 20000 + total) / (total * 2);
  std::string text = std::to_string(hundredths / 100);
  const std::int64_t fraction = hundredths % 100;
  if (fraction != 0) {
    text += '.';
    text += static_cast<char>('0' + fraction / 10);
    if (fraction % 10 != 0) text += static_cast<char>('0' + fraction % 10);
  }
  return text;
}

std::string download_directory() {
  // The folder chosen in the settings window, else the default one.
  std::string chosen = read_preference(PREFERENCE_DOWNLOAD_DIRECTORY);
  if (!chosen.empty()) return chosen;
  return platform::download_root(ui_text::DOWNLOAD_FOLDER_NAME);
}

}  // namespace corvane
