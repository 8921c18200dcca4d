// The catalogs of the classic texts: the Babylonian Talmud counted in
// amudim, the Mishnah counted in chapters or in mishnayot, the Jerusalem
// Talmud (Vilna edition) counted in dafim, the Tanakh and the Mishneh Torah
// counted in chapters. Names are compared byte for byte.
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

struct YerushalmiTractate {
  std::string_view name;
  std::string_view seder;
  std::int64_t first;  // first daf
  std::int64_t end;    // last daf, inclusive
};

// A book counted in chapters: a book of the Tanakh (its group "תורה",
// "נביאים" or "כתובים") or a part of the Mishneh Torah (its group the book,
// "ספר המדע" ..., or "הקדמה" for the introductory parts).
struct ChapterBook {
  std::string_view name;
  std::string_view group;
  std::int64_t chapters;
};

// The catalogs in their fixed order: 40 Talmud tractates, 63 Mishnah
// tractates, 39 Jerusalem Talmud tractates in the order its daily cycle
// learns them, 39 books of the Tanakh (929 chapters).
std::span<const BavliTractate> bavliCatalog();
std::span<const MishnahTractate> mishnahCatalog();
std::span<const YerushalmiTractate> yerushalmiCatalog();
std::span<const ChapterBook> tanakhCatalog();
// The Mishneh Torah as its daily cycles learn it: the introductory parts
// (the introduction, the positive and the negative commandments and the
// contents of the fourteen books; 17 chapters) and then the 83 sets of
// hilchot (1,000 chapters). rambamHilchot() is the part after the
// introduction.
std::span<const ChapterBook> rambamCatalog();
std::span<const ChapterBook> rambamHilchot();

// The number of mishnayot of each chapter of a row of mishnahCatalog(),
// and their sum.
std::span<const std::int64_t> chapterMishnayot(const MishnahTractate& row);
std::int64_t mishnayotCount(const MishnahTractate& row);

// Where a mishnah lies in its tractate: `number` counts the mishnayot of
// the tractate from 1 (the first mishnah of chapter 1); numbers outside
// 1 ... mishnayotCount(row) give {0, 0}.
struct MishnahPlace {
  std::int64_t chapter = 0;
  std::int64_t mishnah = 0;  // within the chapter, from 1
};
MishnahPlace placeOfMishnah(const MishnahTractate& row, std::int64_t number);

// The catalogs as JSON lists for the page: Talmud rows as {"name",
// "seder", "first", "end"}, Mishnah rows as {"name", "seder", "chapters",
// "mishnayot"} (the count of each chapter), Jerusalem Talmud rows as
// {"name", "first", "end"} and the chapter books as {"name", "group",
// "chapters"}.
void writeBavliList(JsonWriter& out);
void writeMishnahList(JsonWriter& out);
void writeYerushalmiList(JsonWriter& out);
void writeTanakhList(JsonWriter& out);
void writeRambamList(JsonWriter& out);

// The row whose name equals `name` exactly, or nullptr.
const BavliTractate* findMasechet(std::string_view name);
const MishnahTractate* findMishnah(std::string_view name);
const YerushalmiTractate* findYerushalmi(std::string_view name);
const ChapterBook* findTanakh(std::string_view name);
const ChapterBook* findRambam(std::string_view name);

}  // namespace kolvane::plan
