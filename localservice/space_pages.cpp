// The pages of a space's host: the home page with its content frame, the frame itself,
// the status page the client polls, the captcha image, and the listing answers of the
// frame's form. Listings travel as the value of the hidden field Yz1, one line of HTML
// with single quotes only, which the client cuts apart with patterns.
#include <httplib.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "localservice/listing_page.h"
#include "localservice/site.h"
#include "localservice/texts.h"
#include "localservice/web.h"

namespace corvane::local {

namespace {

// A transparent 1x1 GIF for every icon of the pages.
const std::string PIXEL_GIF(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF\x21\xF9\x04\x01\x00\x00\x00"
    "\x00\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B",
    43);

}  // namespace

// Routes a space host's GET by exact path. Only "/xz/" downloads and "/img/" icons match by
// prefix, and anything unmatched gets a 404 page.
void Site::space_get(const Account& account, const Request& req, Response& res) {
  const std::string& path = req.path;
  if (path == "/" || path == "/index.aspx" || path == "/default.aspx") return home_page(account, req, res);
  if (path == "/cx/kj.aspx") return frame_page(account, req, res);
  if (path == "/C_zxsj.aspx") return status_page(account, req, res);
  if (path == "/sjzx/cv_vf_img.aspx") {
    // The image is made for the "ly" purpose that login_operation later checks with take_captcha,
    // in the visitor's space session.
    Session session = session_for(req, res, "space", account.id);
    captcha_image(session, "ly", res);
    return;
  }
  if (path.rfind("/xz/", 0) == 0) return download(account, req, res);
  if (path == "/note/fd.htm") return note_page(req, res);
  if (path.rfind("/img/", 0) == 0) {
    // Every icon path answers with the same pixel. PIXEL_GIF is built with an explicit length of
    // 43 because its bytes contain zeros, which would end a plain C string early.
    res.set_content(PIXEL_GIF, "image/gif");
    return;
  }
  if (path == "/css/cv.css") {
    res.set_content("body{font-size:12px;font-family:SimSun;}li{list-style:none;}", "text/css");
    return;
  }
  send_page(res, page(texts::PAGE_MISSING, std::string("<p>") + texts::PAGE_MISSING + "</p>"), 404);
}

void Site::home_page(const Account& account, const Request& req, Response& res) {
  session_for(req, res, "space", account.id);
  // The frame's address carries the account name as dlmc on the space's own host.
  const std::string frame = "http://" + space_host(account) + "/cx/kj.aspx?dlmc=" + account.name;
  // Sessions of kind "space" whose last_seen falls within ONLINE_SECONDS of now count as online.
  const int64_t online = store_.sessions_seen_count(account.id, now() - ONLINE_SECONDS);
  // The frame and the form answers call back into this page through parent. ymbgz replaces a
  // label's contents, for example the free-space label kjz2. _CK.yzck.z.a reveals the hidden
  // captcha block, whose image comes from /sjzx/cv_vf_img.aspx.
  std::string body =
      "<div id=\"top\"><h2>" + account.name + texts::TITLE_SUFFIX + "</h2>\r\n<div id=\"zt\">" +
      texts::SPACE_SIZE_LABEL + "<label id=\"kjz1\">" + std::to_string(account.quota_mb) +
      "</label>M " + texts::FREE_LABEL + "<label id=\"kjz2\">" + format_fixed(free_mb(account), 2) +
      "</label>M " + texts::ONLINE_LABEL + "<label id=\"zxrs\">" + std::to_string(online) +
      "</label>" + texts::PERSONS + "</div></div>\r\n"
      "<iframe id=\"frxcx\" src=\"" + frame + "\" width=\"100%\" height=\"560\" frameborder=\"0\" "
      "scrolling=\"auto\"></iframe>\r\n"
      "<script type=\"text/javascript\">\r\n"
      "function ymbgz(id, v) { var e = document.getElementById(id); if (e) e.innerHTML = v; }\r\n"
      "var _CK = { yzck: { z: { a: function () { document.getElementById('yzm').style.display = 'block'; } } } };\r\n"
      "</script>\r\n<div id=\"yzm\" style=\"display:none\"><img src=\"/sjzx/cv_vf_img.aspx?lx=" +
      account.name + "ly&sj=0\" /></div>\r\n<p class=\"bq\">" + texts::SITE_NAME + "</p>";
  send_page(res, page(account.name + texts::TITLE_SUFFIX, body));
}

// The frame holds the five-field form that space_post reads. Q.tj fills Yz0 to Yz4 and submits,
// and the page submits "ml_dq" at once so the directory list loads on open. Q.gly mirrors the
// session's owner flag, Q.f_s starts empty until a successful change fills it, and the free space
// is pushed up to the home page's kjz2 label.
void Site::frame_page(const Account& account, const Request& req, Response& res) {
  Session session = session_for(req, res, "space", account.id);
  std::string body =
      "<form id=\"Q\" name=\"Q\" method=\"post\" action=\"kj.aspx?dlmc=" + account.name + "\">\r\n"
      "<input type=\"hidden\" id=\"Yz0\" name=\"Yz0\" value=\"\"/>"
      "<input type=\"hidden\" id=\"Yz1\" name=\"Yz1\" value=\"\"/>"
      "<input type=\"hidden\" id=\"Yz2\" name=\"Yz2\" value=\"\"/>"
      "<input type=\"hidden\" id=\"Yz3\" name=\"Yz3\" value=\"\"/>"
      "<input type=\"hidden\" id=\"Yz4\" name=\"Yz4\" value=\"\"/>\r\n</form>\r\n"
      "<div id=\"lb\"></div>\r\n"
      "<script type=\"text/javascript\">\r\n"
      "var Q = { f_s: '', gly: " + std::string(session.owner ? "1" : "0") + ",\r\n"
      "  tj: function (a, b, c, d, e) { var f = document.getElementById('Q');\r\n"
      "    f.Yz0.value = a; f.Yz1.value = b; f.Yz2.value = c; f.Yz3.value = d; f.Yz4.value = e; f.submit(); } };\r\n"
      "parent.ymbgz('kjz2', '" + format_fixed(free_mb(account), 2) + "');\r\n"
      "Q.tj('ml_dq', '', '', '', '');\r\n</script>";
  send_page(res, page(account.name + texts::TITLE_SUFFIX, body));
}

// Answers the client's poll with a script object. zx is the online count; gx is the change record,
// such as "M+,12;" after directory 12 was created, or empty when nothing is new.
void Site::status_page(const Account& account, const Request& req, Response& res) {
  Session session = session_for(req, res, "space", account.id);
  const int64_t online = store_.sessions_seen_count(account.id, now() - ONLINE_SECONDS);
  // Each session hears of a change once: the latest one since its last look.
  // A session without a row yet has heard of nothing: it starts with the changes to come.
  std::string record;
  std::optional<Change> c;
  // change_after returns the newest change past change_seen, not the next one. If three changes
  // came since the last poll, the session hears only the last of them.
  if (session.stored) c = store_.change_after(account.id, session.change_seen);
  if (c) {
    record = c->code + "," + std::to_string(c->directory_id) + ";";
    // Storing the serial makes the next poll report only changes that come later.
    store_.update_session(session.id, [&](Session& s) { s.change_seen = c->serial; });
  }
  // no-cache keeps browsers and proxies from answering the poll from a stored copy.
  res.set_header("Cache-Control", "no-cache");
  res.set_content("var cv_zxsj = {zx:\"" + std::to_string(online) + "\",gx:\"" + record + "\"};\r\n",
                  "text/html; charset=gb2312");
}

std::string Site::directory_list_page(const Account& account) {
  // Counts and directories come from two separate queries. A directory missing from the counts,
  // such as one created between them, shows 0 files.
  const std::unordered_map<int64_t, int64_t> counts = store_.file_counts(account.id);
  std::vector<DirectoryListEntry> entries;
  for (const Directory& d : store_.directories(account.id)) {
    const auto count = counts.find(d.id);
    // The entry carries only whether a password exists, never the stored hash.
    entries.push_back({d.id, d.name, !d.password.empty(), count == counts.end() ? 0 : count->second});
  }
  return render_directory_list_page(entries, free_mb(account));
}

std::string Site::file_list_page(const Account& account, const Directory& d, bool owner) {
  FileListContext context;
  context.directory_id = d.id;
  context.space_host = space_host(account);
  context.upload_host = upload_host(account);
  // Visitors never see the upload code: the upload server trusts the code alone.
  if (owner) context.upload_code = d.upload_code;
  return render_file_list_page(context, store_.files(d.id));
}

// Rows follow session creation order. Time online is last_seen minus created, clamped at 0, so 125
// seconds shows as 2 minutes and 5 seconds.
std::string Site::online_page(const Account& account, const Session& session) {
  const int64_t t = now();
  std::string rows;
  int n = 0;
  for (const Session& s : store_.sessions_seen(account.id, t - ONLINE_SECONDS)) {
    const int64_t seconds = std::max<int64_t>(0, s.last_seen - s.created);
    std::string row = "<tr><td>" + std::to_string(++n) + "</td><td>" + s.ip + "</td><td>" +
                      format_time(s.created) + "</td><td align=right>" +
                      std::to_string(seconds / 60) + texts::MINUTES + std::to_string(seconds % 60) +
                      texts::SECONDS + "</td></tr>";
    // The asking visitor's own row in blue.
    rows += (s.id == session.id ? "<font color=blue>" + row + "</font>" : row) + "\r\n";
  }
  return std::string("<table class='zxlb'>\r\n<tr><th></th><th>") + texts::COL_IP + "</th><th>" +
         texts::COL_ENTERED + "</th><th>" + texts::COL_ONLINE + "</th></tr>\r\n" + rows + "</table>\r\n";
}

std::string Site::download_records_page(const Account& account, int64_t page_number) {
  const int64_t total = store_.download_count(account.id);
  // Example: were DOWNLOADS_PER_PAGE 20, 45 records give (45 + 19) / 20 = 3 pages. No records
  // still give 1 page, so the clamp always has a valid range, and page 0 or 9 turn into 1 or 3.
  const int64_t pages = std::max<int64_t>(1, (total + DOWNLOADS_PER_PAGE - 1) / DOWNLOADS_PER_PAGE);
  page_number = std::clamp<int64_t>(page_number, 1, pages);
  std::string rows;
  for (const DownloadRecord& r :
       store_.downloads(account.id, (page_number - 1) * DOWNLOADS_PER_PAGE, DOWNLOADS_PER_PAGE)) {
    // millis becomes seconds and amount becomes KB. A zero duration shows the amount itself as the
    // speed instead of dividing by zero.
    const double seconds = static_cast<double>(r.millis) / 1000.0;
    const double kb = static_cast<double>(r.amount) / 1024.0;
    const double speed = seconds > 0 ? kb / seconds : kb;
    rows += "<tr><td>" + format_time(r.time) + "</td><td>" + r.ip + "</td><td></td><td>" +
            r.file_name + "</td><td align=right>" + format_fixed(kb, 2) +
            "KB</td><td align=right>" + format_fixed(speed, 2) + "KB/s</td><td align=right>" +
            format_fixed(seconds, 2) + texts::SECONDS + "</td></tr>\r\n";
  }
  // "page,per page,pages,total" goes to D_xzlb_i.clfy. The previous and next links pass
  // page_number minus or plus 1, which can leave 1..pages; the clamp above handles that on the
  // next request.
  const std::string paging = std::to_string(page_number) + "," + std::to_string(DOWNLOADS_PER_PAGE) +
                             "," + std::to_string(pages) + "," + std::to_string(total);
  return std::string("<table class='xzjl'>\r\n<tr><th>") + texts::COL_DL_TIME + "</th><th>" +
         texts::COL_DL_IP + "</th><th></th><th>" + texts::COL_DL_NAME + "</th><th>" +
         texts::COL_DL_AMOUNT + "</th><th>" + texts::COL_DL_SPEED + "</th><th>" +
         texts::COL_DL_TAKEN + "</th></tr>\r\n" + rows + "</table>\r\n<div class='fy'>" +
         "<script type=\"text/javascript\">D_xzlb_i.clfy('" + paging + "');</script>" +
         "<a href='javascript:;' onclick='D_xzlb_i.fy(" + std::to_string(page_number - 1) + ")'>" +
         texts::PREVIOUS_PAGE + "</a> <a href='javascript:;' onclick='D_xzlb_i.fy(" +
         std::to_string(page_number + 1) + ")'>" + texts::NEXT_PAGE + "</a></div>\r\n";
}

void Site::note_page(const Request& req, Response& res) {
  // "/note/fd.htm?<address>": a landing page with a link to the download, for browsers.
  std::size_t q = req.target.find('?');
  std::string address = q == std::string::npos ? std::string() : req.target.substr(q + 1);
  const std::string own = "." + host_name(config_.domain);
  std::string host = address.rfind("http://", 0) == 0 ? address.substr(7, address.find('/', 7) - 7) : "";
  host = host_name(host);
  if (host.size() <= own.size() || host.compare(host.size() - own.size(), own.size(), own) != 0) {
    send_page(res, page(texts::FILE_MISSING, std::string("<p>") + texts::FILE_MISSING + "</p>"), 404);
    return;
  }
  // The address is escaped because it is placed inside an href attribute.
  send_page(res, page(texts::DOWNLOAD_TITLE, std::string("<p><a href=\"") + html_escape(address) +
                                                 "\">" + texts::DOWNLOAD_CLICK + "</a></p>"));
}

void Site::space_post(const Account& account, const Request& req, Response& res) {
  // Only the frame's form posts to a space host.
  if (req.path != "/cx/kj.aspx") {
    send_page(res, page(texts::PAGE_MISSING, std::string("<p>") + texts::PAGE_MISSING + "</p>"), 404);
    return;
  }
  Session session = session_for(req, res, "space", account.id);
  std::optional<std::map<std::string, std::string>> form =
      ordered_form(req.body, {"Yz0", "Yz1", "Yz2", "Yz3", "Yz4"});
  // When ordered_form gives nothing for the five fields, the answer is an alert with status 400
  // and no operation runs.
  if (!form) {
    send_page(res, alert_answer(texts::BAD_REQUEST), 400);
    return;
  }
  const std::string f[5] = {(*form)["Yz0"], (*form)["Yz1"], (*form)["Yz2"], (*form)["Yz3"],
                            (*form)["Yz4"]};
  // res goes along so login_operation can renew the session on this same response.
  send_page(res, form_operation(account, session, f, res));
}

}  // namespace corvane::local
