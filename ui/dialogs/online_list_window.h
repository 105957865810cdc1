#pragma once
// The visitors online: one numbered row per visitor, from the lists the online-list
// command just filled (IP values, entry times, online times).
#include "ui/dialogs/table_window.h"

namespace corvane {

class OnlineListWindow : public TableWindow {
  Q_OBJECT

 public:
  OnlineListWindow(const TextTable& online_lists, QWidget* parent = nullptr);
};

}  // namespace corvane
