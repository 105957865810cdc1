#include "ui/dialogs/download_records_window.h"

namespace corvane {

namespace {

TableWindowForm download_records_form() {
  return {"DownloadRecordsWindow",
          // Two blanks before the record count belong to the caption.
          " \xCE\xC4\xBC\xFE\xCF\xC2\xD4\xD8\xBC\xC7\xC2\xBC\xC1\xD0\xB1\xED  \xD7\xEE\xBD\xFC"
          "50\xCC\xF5\xBC\xC7\xC2\xBC" /*  文件下载记录列表  最近50条记录 */,
          {640, 349},
          {3, 4, 627, 276},
          {{"\xCF\xC2\xD4\xD8\xCA\xB1\xBC\xE4" /* 下载时间 */, 120},
           {"\xCF\xC2\xD4\xD8\xC8\xCBIP" /* 下载人IP */, 110},
           {"\xCE\xC4\xBC\xFE\xC3\xFB" /* 文件名 */, 150},
           {"\xCF\xC2\xD4\xD8\xC1\xBF" /* 下载量 */, 80},
           {"\xCF\xC2\xD4\xD8\xCB\xD9\xB6\xC8" /* 下载速度 */, 80},
           {"\xD3\xC3\xCA\xB1" /* 用时 */, 70}},
          "\xB9\xD8 \xB1\xD5" /* 关 闭 */,
          {261, 286, 100, 32},
          {0, 5}};
}

}  // namespace

DownloadRecordsWindow::DownloadRecordsWindow(const TextTable& download_lists, QWidget* parent)
    : TableWindow(download_records_form(), parent) {
  fill(download_lists, false);
}

}  // namespace corvane
