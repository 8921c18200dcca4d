// The page templates, the page script and the images, built into the program.
#pragma once

#include <string_view>

namespace kolvane::web {

// The app page template (placeholders __APPJS__, __TOKEN__, __EMBLEM__,
// __LOGO__, __TITLE__, __VERSION__).
std::string_view appPage();
// The app page's script: the frame, the plan view and the editor, in order.
std::string_view appScript();
// The print page template (__DATA__, __CREDITJSON__, __TITLE__).
std::string_view printPage();
// The 192 x 192 emblem (PNG) and the 800 x 762 logo (WebP), raw bytes.
std::string_view emblemPng();
std::string_view logoWebp();

}  // namespace kolvane::web
