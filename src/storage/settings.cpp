#include "storage/settings.h"

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "platform/platform.h"

namespace kolvane::storage {

std::string settingsText(bool accepted, const std::string& last) {
  std::string text = "{\n  \"accepted\": ";
  text += accepted ? "true" : "false";
  if (!last.empty()) {
    text += ",\n  \"last\": ";
    appendJsonString(text, last);
  }
  text += "\n}";
  return text;
}

Settings parseSettings(std::string_view text) {
  Settings s;
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (!doc.is_object()) return s;
  auto accepted = doc.find("accepted");
  if (accepted != doc.end() && accepted->is_boolean()) {
    s.accepted = accepted->get<bool>();
  }
  auto last = doc.find("last");
  if (last != doc.end() && last->is_string()) {
    s.last = last->get<std::string>();
  }
  return s;
}

Settings loadSettings() {
  auto text = platform::readFile(platform::settingsPath());
  if (!text) return {};
  return parseSettings(*text);
}

Status saveSettings(bool accepted, const std::string& last) {
  std::string path = platform::settingsPath();
  std::size_t slash = path.find_last_of("/\\");
  if (slash != std::string::npos) {
    (void)platform::makeDirs(path.substr(0, slash));
  }
  return platform::writeFile(path, settingsText(accepted, last));
}

}  // namespace kolvane::storage
