#include "localservice/listing_page.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <unordered_map>
#include <vector>

#include "localservice/texts.h"
#include "localservice/web.h"

namespace corvane::local {

namespace {

std::string lower_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(name.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

// The icon of a file on the pages (a browser's view; the client picks its own icons).
const char* icon_of(std::string_view name) {
  static const std::pair<const char*, const char*> TABLE[] = {
      {"txt", "txt.gif"}, {"doc", "doc.gif"},  {"docx", "doc.gif"}, {"xls", "xls.gif"},
      {"xlsx", "xls.gif"}, {"jpg", "tp.gif"},  {"jpeg", "tp.gif"},  {"png", "tp.gif"},
      {"bmp", "tp.gif"},  {"gif", "tp.gif"},   {"ico", "tp.gif"},   {"mp3", "yy.gif"},
      {"wav", "yy.gif"},  {"mid", "yy.gif"},   {"wma", "yy.gif"},   {"mp4", "sp.gif"},
      {"avi", "sp.gif"},  {"rmvb", "sp.gif"},  {"3gp", "sp.gif"},   {"wmv", "sp.gif"},
      {"flv", "sp.gif"},  {"rar", "ys.gif"},   {"zip", "ys.gif"},   {"7z", "ys.gif"},
      {"exe", "cx.gif"}};
  const std::string ext = lower_extension(name);
  for (const auto& [e, icon] : TABLE)
    if (ext == e) return icon;
  return "wj.gif";
}

// Upload times as format_time writes them (the machine's local time), with the time zone
// looked up once per quarter of an hour instead of once per file: files uploaded in a row
// share their quarters, and a big listing spent most of its time in localtime_r. A
// quarter whose two ends are not the same distance from UTC holds a change of the clocks;
// its times are each looked up alone.
class UploadTimes {
 public:
  std::string text(int64_t unix_seconds) {
    constexpr int64_t QUARTER = 900;
    const int64_t start = unix_seconds - ((unix_seconds % QUARTER) + QUARTER) % QUARTER;
    if (start != quarter_) {
      quarter_ = start;
      offset_ = steady_offset(start, start + QUARTER - 1);
    }
    if (!offset_) return format_time(unix_seconds);
    using namespace std::chrono;
    const sys_seconds local{seconds{unix_seconds + *offset_}};
    const sys_days day = floor<days>(local);
    const year_month_day date{day};
    const hh_mm_ss clock{local - day};
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return buffer;
  }

 private:
  static std::optional<int64_t> steady_offset(int64_t first, int64_t last) {
    const std::time_t a_time = static_cast<std::time_t>(first), b_time = static_cast<std::time_t>(last);
    std::tm a{}, b{};
    if (!localtime_r(&a_time, &a) || !localtime_r(&b_time, &b) || a.tm_gmtoff != b.tm_gmtoff)
      return std::nullopt;
    return static_cast<int64_t>(a.tm_gmtoff);
  }

  int64_t quarter_ = INT64_MIN;
  std::optional<int64_t> offset_;
};

void append_file_row(std::string& out, std::string_view space_host, const File& f, UploadTimes& times) {
  const std::string id = std::to_string(f.id);
  out += "<li><img src='/img/ico/";
  out += icon_of(f.name);
  out += "' id=w_";
  out += id;
  out += " onclick='Q.xz(this)'><a href='/note/fd.htm?http://";
  out += space_host;
  out += "/xz/";
  out += id;
  out += '/';
  out += f.access_key;
  out += '/';
  out += percent_encode(f.name);
  out += "' title='";
  out += texts::UPLOAD_TIME;
  out += times.text(f.uploaded);
  out += "' class='wj' target='_blank'>";
  out += f.name;
  out += ' ';
  out += std::to_string(size_in_kb(f.size));
  out += "KB</a></li>";
}

}  // namespace

std::string download_address(std::string_view space_host, const File& f) {
  std::string out = "http://";
  out += space_host;
  out += "/xz/" + std::to_string(f.id) + "/" + f.access_key + "/" + percent_encode(f.name);
  return out;
}

std::string render_directory_list_page(std::span<const DirectoryListEntry> directories,
                                       double free_mb) {
  std::string out = "<input type=\"hidden\" id=\"Yz0\" name=\"Yz0\" value=\"ml_dq\"/>\r\n"
                    "<input type=\"hidden\" id=\"Yz1\" name=\"Yz1\" value=\"";
  for (const DirectoryListEntry& d : directories) {
    out += "<li id='x" + std::to_string(d.id) + (d.locked ? "_1" : "_0") +
           "|ml'><table cellspacing=0 cellpadding=0 class='mlb'><tr><td><img src='/img/ico/" +
           (d.locked ? "mlm.gif" : "ml.gif") + "'/></td><td><a href='javascript:;' class='mlmc'>" +
           d.name + "</a><label>(" + std::to_string(d.file_count) + ")" +
           (d.locked ? texts::ENCRYPTED : "") + "</label></td></tr></table></li>";
  }
  out += "\"/>\r\n<script type=\"text/javascript\">parent.ymbgz('kjz2', '" +
         format_fixed(free_mb, 2) + "');</script>\r\n";
  return out;
}

std::string render_file_list_page(const FileListContext& context, std::span<const File> files) {
  // One pass to number the sub-directories in the order of their first file and to
  // count their files, then the files placed by a counting sort: each group keeps the
  // upload order, and no step looks at the files once per sub-directory. Names are
  // compared as whole byte strings, so a GBK trail byte that equals "|" or "\" is just
  // part of its name.
  constexpr uint32_t ROOT = UINT32_MAX;
  std::unordered_map<std::string_view, uint32_t> number_of;
  std::vector<std::string_view> subdirectories;
  std::vector<uint32_t> group(files.size());
  std::vector<std::size_t> starts;  // files per sub-directory, then where each begins
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& sub = files[i].subdirectory;
    if (sub.empty()) {
      group[i] = ROOT;
      continue;
    }
    auto [it, added] = number_of.try_emplace(sub, static_cast<uint32_t>(subdirectories.size()));
    if (added) {
      subdirectories.push_back(sub);
      starts.push_back(0);
    }
    group[i] = it->second;
    ++starts[it->second];
  }
  std::size_t next = 0;
  for (std::size_t& s : starts) {
    const std::size_t count = s;
    s = next;
    next += count;
  }
  std::vector<const File*> in_subdirectories(next);
  for (std::size_t i = 0; i < files.size(); ++i)
    if (group[i] != ROOT) in_subdirectories[starts[group[i]]++] = &files[i];

  std::string out = "<input type=\"hidden\" id=\"Yz0\" name=\"Yz0\" value=\"dq\"/>\r\n"
                    "<input type=\"hidden\" id=\"Yz1\" name=\"Yz1\" value=\"";
  out.reserve(files.size() * 260 + 512);
  const std::string directory = std::to_string(context.directory_id);
  UploadTimes times;
  std::size_t at = 0;
  for (std::size_t g = 0; g < subdirectories.size(); ++g) {
    // Sub-directories first; the client reads a sub-directory block from its icon up to
    // its list, so no file of the directory itself may stand between.
    out += "<li><img src='/img/ico/ml.gif' onclick='Q.zk(this)'/><a href='javascript:;' class='zml'>";
    out += subdirectories[g];
    out += "</a><ul id='m_" + directory + "_";
    out += subdirectories[g];
    out += "' class='zwj'>";
    for (; at < starts[g]; ++at) append_file_row(out, context.space_host, *in_subdirectories[at], times);
    out += "</ul></li>";
  }
  for (std::size_t i = 0; i < files.size(); ++i)
    if (group[i] == ROOT) append_file_row(out, context.space_host, files[i], times);
  // Visitors never see the upload code: the upload server trusts the code alone.
  out += "\"/>\r\n<script type=\"text/javascript\">Q.f_s='" + context.upload_host + "';Q.sc(" +
         directory + ",0,'" + context.upload_code + "');</script>\r\n";
  return out;
}

}  // namespace corvane::local
