/*
 * Hands out the embedded page templates, script and images as string views, so a call copies none
 * of their bytes.
 */
#include "web/assets.h"

namespace kolvane::web {

namespace embedded {
// Namespace-scope const defaults to internal linkage; extern lets these names refer to definitions
// elsewhere.
extern const std::string_view appHtml;
extern const std::string_view appJs;
extern const std::string_view printHtml;
extern const std::string_view emblem;
extern const std::string_view logo;
}  // namespace embedded

std::string_view appPage() { return embedded::appHtml; }
std::string_view appScript() { return embedded::appJs; }
std::string_view printPage() { return embedded::printHtml; }
std::string_view emblemPng() { return embedded::emblem; }
std::string_view logoWebp() { return embedded::logo; }

}  // namespace kolvane::web
