#pragma once
// The windows are designed by their outer size: a 3-pixel border on each side and a
// 21-pixel caption around the client area the controls are placed in. Qt sizes the
// client area, so the designed sizes are turned into client sizes here.
#include <QMargins>
#include <QRect>
#include <QSize>
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

inline constexpr int WINDOW_FRAME_WIDTH = 6;    // both borders
inline constexpr int WINDOW_FRAME_HEIGHT = 24;  // caption and both borders
// The frame around the client area, side by side, as the design counts it.
inline constexpr QMargins WINDOW_FRAME{3, 21, 3, 3};

constexpr QSize client_size(int outer_width, int outer_height) {
  return {outer_width - WINDOW_FRAME_WIDTH, outer_height - WINDOW_FRAME_HEIGHT};
}

// The window's outer rectangle (its frame included) moved, and made smaller where it is
// larger, so that it lies inside available (a screen's free area): a designed place or a
// remembered one never puts the window's edge, and the buttons there, off the screen.
inline QRect fit_on_screen(const QRect& outer, const QRect& available) {
  if (available.isEmpty()) return outer;
  QRect fitted(outer.topLeft(), outer.size().boundedTo(available.size()));
  fitted.moveLeft(std::clamp(fitted.left(), available.left(), available.right() + 1 - fitted.width()));
  fitted.moveTop(std::clamp(fitted.top(), available.top(), available.bottom() + 1 - fitted.height()));
  return fitted;
}

// A window's place as stored in the settings file: "x,y,width,height", the position of
// its frame and the size of its client area (QWidget::pos() and size()).
inline std::string geometry_setting(const QRect& client) {
  return std::to_string(client.x()) + "," + std::to_string(client.y()) + "," +
         std::to_string(client.width()) + "," + std::to_string(client.height());
}

// The stored rectangle back; nothing for a text that is not four integers with a
// positive size.
inline std::optional<QRect> geometry_from_setting(std::string_view text) {
  int values[4] = {};
  std::size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    std::size_t end = text.find(',', at);
    if ((i < 3) != (end != std::string_view::npos)) return std::nullopt;
    std::string_view field = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    const bool negative = !field.empty() && field.front() == '-';
    if (negative) field.remove_prefix(1);
    if (field.empty() || field.size() > 6) return std::nullopt;
    int v = 0;
    for (char c : field) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + (c - '0');
    }
    values[i] = negative ? -v : v;
    at = end + 1;
  }
  if (values[2] <= 0 || values[3] <= 0) return std::nullopt;
  return QRect(values[0], values[1], values[2], values[3]);
}

}  // namespace corvane
