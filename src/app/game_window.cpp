#include "app/game_window.h"

#include <cmath>

namespace kavelin {

bool CGameWindow::Create(int x, int y, int width, int height, const std::string& title, bool frameless,
                         bool resizable) {
  if (!CWindow::Create(x, y, width, height, title, frameless, resizable)) return false;
  if (width <= 0 || height <= 0) return true;
  const int available_width = desktop_width_ - frame_width_;
  const int available_height = desktop_height_ - frame_height_;
  if (available_width <= 0 || available_height <= 0) return true;
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  const float available_aspect = static_cast<float>(available_width) / static_cast<float>(available_height);
  int fit_width, fit_height;
  if (available_aspect > aspect) {
    fit_height = available_height;
    fit_width = static_cast<int>(std::floor(available_height * aspect + 0.5f));
    x = (desktop_width_ - fit_width) / 2;
    y = 0;
  } else {
    fit_width = available_width;
    fit_height = static_cast<int>(std::floor(available_width / aspect + 0.5f));
    x = 0;
    y = (desktop_height_ - fit_height) / 2;
  }
  return CWindow::Create(x, y, fit_width, fit_height, title, frameless, resizable);
}

}  // namespace kavelin
