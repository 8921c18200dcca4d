// Filling the page templates (the app page and the print page) with what
// each run gives them: the links to the script modules, the token, the
// images and the texts.
#pragma once

#include <string>
#include <string_view>

#include "server/app.h"

namespace kolvane::server {

// Where the page's script module of this file name is served: "/js/" and
// the name.
std::string scriptPath(std::string_view name);

// The template with its placeholders replaced, in this order: __MODULES__
// (a modulepreload link to each of the page's script modules, a line each),
// __TOKEN__, __EMBLEM__, __LOGO__, __CREDITJSON__, __TITLE__, __VERSION__.
std::string fill(const App& app, std::string_view tpl);

}  // namespace kolvane::server
