// The settings file's text, its tolerant reader, and saves that replace the
// file whole.
#include "storage/settings.h"

#include <nlohmann/json.hpp>

#include "base/hex.h"
#include "base/json.h"
#include "platform/platform.h"

namespace kolvane::storage {

std::string settingsText(const Settings& settings) {
  std::string text = "{\n  \"accepted\": ";
  text += settings.accepted ? "true" : "false";
  if (settings.chosen) {
    text += ",\n  \"cycles\": [";
    for (std::size_t i = 0; i < settings.cycles.size(); ++i) {
      if (i > 0) text += ", ";
      appendJsonString(text, settings.cycles[i]);
    }
    text += "]";
  }
  if (!settings.last.empty()) {
    text += ",\n  \"last\": ";
    appendJsonString(text, settings.last);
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
  // A list of short texts, or the choice was never made.
  auto cycles = doc.find("cycles");
  if (cycles != doc.end() && cycles->is_array() && cycles->size() <= kMaxCycles) {
    s.chosen = true;
    for (const auto& key : *cycles) {
      if (!key.is_string() || key.get_ref<const std::string&>().size() > 32) {
        s.chosen = false;
        s.cycles.clear();
        break;
      }
      s.cycles.push_back(key.get<std::string>());
    }
  }
  return s;
}

Settings loadSettings() {
  auto text = platform::readFile(platform::settingsPath());
  if (!text) return {};
  return parseSettings(*text);
}

namespace {

// "<path>.<8 hex digits>.tmp": a name of its own for each save, in the
// settings file's folder so that the rename stays on one file system.
std::string temporaryName(const std::string& path) {
  return path + "." + lowerHex(platform::randomBytes(4)) + ".tmp";
}

}  // namespace

Status saveSettings(const Settings& settings) {
  std::string path = platform::settingsPath();
  (void)platform::makeDirs(platform::parentDir(path));
  // Each writer fills a file of its own and renames it over the settings
  // file, so readers and racing writers only ever see a whole text.
  std::string tmp = temporaryName(path);
  Status done = platform::writeNewFile(tmp, settingsText(settings));
  if (done) done = platform::replaceFile(tmp, path);
  if (!done) (void)platform::removeFile(tmp);
  return done;
}

}  // namespace kolvane::storage
