// The two tractate catalogs: the Babylonian Talmud counted in amudim and
// the Mishnah counted in chapters. Names are compared byte for byte.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/json.h"

namespace kolvane::plan {

struct BavliTractate {
  std::string_view name;
  std::string_view seder;
  std::int64_t first;  // first amud
  std::int64_t end;    // last amud, inclusive
};

struct MishnahTractate {
  std::string_view name;
  std::string_view seder;
  std::int64_t chapters;
};

// The catalogs in their fixed order (40 and 63 rows).
std::span<const BavliTractate> bavliCatalog();
std::span<const MishnahTractate> mishnahCatalog();

// The catalogs as JSON lists for the page: Talmud rows as {"name",
// "seder", "first", "end"}, Mishnah rows as {"name", "seder", "chapters"}.
void writeBavliList(JsonWriter& out);
void writeMishnahList(JsonWriter& out);

// The row whose name equals `name` exactly, or nullptr.
const BavliTractate* findMasechet(std::string_view name);
const MishnahTractate* findMishnah(std::string_view name);

}  // namespace kolvane::plan
