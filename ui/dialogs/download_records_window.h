#pragma once
// The space's download records, from the lists the download-records command just filled
// (times, downloader IPs, file names, amounts, speeds, times taken).
#include "ui/dialogs/table_window.h"

namespace corvane {

class DownloadRecordsWindow : public TableWindow {
  Q_OBJECT

 public:
  DownloadRecordsWindow(const TextTable& download_lists, QWidget* parent = nullptr);
};

}  // namespace corvane
