#pragma once
// The texts the rows of the file list show ("-" in an empty column, the go-up
// captions), the list icons, and the helpers of the rows of both lists. The file list's
// rows are typed (ui/file_model.h); these texts are what it shows and how rows given as
// texts only are read back. Qt-free.
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

inline constexpr const char* NO_VALUE = "-";
inline constexpr const char* SIZE_UNIT = "KB";
inline constexpr const char* GO_UP = "\xB7\xB5\xBB\xD8\xC9\xCF\xD2\xBB\xBC\xB6";          /* 返回上一级 */
inline constexpr const char* GO_UP_SUBDIRECTORY = "\xB7\xB5\xBB\xD8\xC9\xCF\xD2\xBB\xBC\xB6."; /* 返回上一级. */

// List icons by meaning.
inline constexpr int ICON_OTHER = 0, ICON_ARCHIVE = 1, ICON_PROGRAM = 2, ICON_PICTURE = 3,
                     ICON_GO_UP = 4, ICON_TEXT = 5, ICON_DOCUMENT = 6, ICON_SPREADSHEET = 7,
                     ICON_AUDIO = 8, ICON_VIDEO = 9, ICON_DIRECTORY = 10;

// The extension of a (GBK) file name with its leading dot, "" when it has none.
std::string file_extension(std::string_view name);

// The list icon of a file name, by its extension compared case-sensitively. The
// sub-directory view also knows ".wma" (with_wma); the file and task lists do not.
int type_icon(std::string_view name, bool with_wma = false);

// Line n (from 1) of a text of CR LF-ended lines, "" for n below 1 or past the last
// line. Row n of the file list belongs to line n of download_addresses.
std::string address_of_row(std::string_view download_addresses, int n);

// done / total as a percentage rounded half up to two places, in its shortest form
// ("33.33", "37.5", "100"); "0" when total is 0 or nothing is done yet.
std::string percent_text(std::int64_t done, std::int64_t total);

// Where downloads land: the folder chosen in the settings window, else
// "C:\云存储_Downloads" on Windows and "云存储_Downloads" in the user's home directory
// elsewhere (GBK).
std::string download_directory();

}  // namespace corvane
