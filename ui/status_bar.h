#pragma once
// A status bar of fixed-width parts, each showing one text.
//
// A part keeps the text it was given (GBK, as the code compares it) and shows its
// display form: translated when the display language has a translation for it, cut
// with "..." when it is wider than the part, and then whole in the part's tooltip. A
// part never asks for more room than its width, so a long text (the space figures of a
// big space) cannot make the window wider or keep it from being narrowed.
#include <QLabel>
#include <QStatusBar>
#include <string>
#include <vector>

namespace corvane {

class PartStatusBar : public QStatusBar {
  Q_OBJECT

 public:
  // One part per width; the last part narrows when the bar is too short for all.
  PartStatusBar(const std::vector<int>& widths, QWidget* parent = nullptr);

  int part_count() const { return static_cast<int>(parts_.size()); }
  // GBK texts; a part outside the bar is ignored or reads "".
  void set_part(int part, const std::string& text);
  std::string part(int part) const;
  QLabel* part_label(int part) const;
  // What the part shows in full (translated, not cut); its label may show less.
  QString shown_text(int part) const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void show_part(int part);

  std::vector<QLabel*> parts_;
  std::vector<std::string> texts_;
};

}  // namespace corvane
