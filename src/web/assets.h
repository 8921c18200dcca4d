// The page templates, the page's script modules and the images, built into
// the program.
#pragma once

#include <span>
#include <string_view>

namespace kolvane::web {

// One of the page's script modules: its file name ("frame.js") and text.
struct Script {
  std::string_view name;
  std::string_view text;
};

// The app page template (placeholders __MODULES__, __TOKEN__, __EMBLEM__,
// __LOGO__, __TITLE__, __VERSION__).
std::string_view appPage();
// The app page's script modules, by file name; start.js imports the others.
std::span<const Script> scripts();
// The print page template (__DATA__, __CREDITJSON__, __TITLE__).
std::string_view printPage();
// The 192 x 192 emblem (PNG) and the 800 x 762 logo (WebP), raw bytes.
std::string_view emblemPng();
std::string_view logoWebp();

}  // namespace kolvane::web
