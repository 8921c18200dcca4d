#include "plan/plan_json.h"

#include <limits>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

namespace kolvane::plan {

namespace {

using nlohmann::json;

// Each reader leaves its target untouched for null and fails for a value
// of another type; `what` names the field in the message.
Status wrongType(std::string_view what, std::string_view expected) {
  std::string message = "json: ";
  message.append(what);
  message.append(" must be ");
  message.append(expected);
  return fail(std::move(message));
}

Status read(const json& v, std::string_view what, std::string& out) {
  if (v.is_null()) return {};
  if (!v.is_string()) return wrongType(what, "a string");
  out = v.get_ref<const std::string&>();
  return {};
}

Status read(const json& v, std::string_view what, std::int64_t& out) {
  if (v.is_null()) return {};
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    out = v.get<std::int64_t>();
    return {};
  }
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      out = static_cast<std::int64_t>(u);
      return {};
    }
  }
  return wrongType(what, "a whole number that fits 64 bits");
}

Status read(const json& v, std::string_view what, bool& out) {
  if (v.is_null()) return {};
  if (!v.is_boolean()) return wrongType(what, "true or false");
  out = v.get<bool>();
  return {};
}

// Calls field(key, value) for each member of an object; null reads as an
// empty object.
template <typename F>
Status members(const json& v, std::string_view what, F&& field) {
  if (v.is_null()) return {};
  if (!v.is_object()) return wrongType(what, "an object");
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (Status s = field(it.key(), it.value()); !s) return s;
  }
  return {};
}

Status read(const json& v, std::string_view what, Item& out) {
  return members(v, what, [&](const std::string& key, const json& m) -> Status {
    if (key == "kind") return read(m, "item kind", out.kind);
    if (key == "name") return read(m, "item name", out.name);
    if (key == "from") return read(m, "item from", out.from);
    if (key == "to") return read(m, "item to", out.to);
    if (key == "unitName") return read(m, "item unitName", out.unitName);
    return {};
  });
}

// A stretch is a list of two whole numbers, [from, to].
Status read(const json& v, std::string_view what, Range& out) {
  if (v.is_null()) return {};
  if (!v.is_array() || v.size() != 2) return wrongType(what, "a list of two numbers");
  if (Status s = read(v[0], what, out.from); !s) return s;
  return read(v[1], what, out.to);
}

template <typename T>
Status read(const json& v, std::string_view what, List<T>& out);

Status read(const json& v, std::string_view what, Rebase& out) {
  return members(v, what, [&](const std::string& key, const json& m) -> Status {
    if (key == "date") return read(m, "rebase date", out.date);
    if (key == "units") return read(m, "rebase units", out.units);
    if (key == "learnt") return read(m, "rebase learnt", out.learnt);
    if (key == "kept") return read(m, "rebase kept", out.kept);
    return {};
  });
}

Status read(const json& v, std::string_view what, CatchUpPoint& out) {
  return members(v, what, [&](const std::string& key, const json& m) -> Status {
    if (key == "date") return read(m, "catch-up date", out.date);
    if (key == "units") return read(m, "catch-up units", out.units);
    if (key == "meet") return read(m, "catch-up meet", out.meet);
    if (key == "learnt") return read(m, "catch-up learnt", out.learnt);
    if (key == "kept") return read(m, "catch-up kept", out.kept);
    return {};
  });
}

template <typename T>
Status read(const json& v, std::string_view what, List<T>& out) {
  out.clear();
  out.present = false;
  if (v.is_null()) return {};
  if (!v.is_array()) return wrongType(what, "a list");
  out.present = true;
  out.reserve(v.size());
  for (const json& e : v) {
    out.emplace_back();
    if (Status s = read(e, what, out.back()); !s) return s;
  }
  return {};
}

Status read(const json& v, std::string_view what, DoneMap& out) {
  out.clear();
  out.present = false;
  if (v.is_null()) return {};
  if (!v.is_object()) return wrongType(what, "an object");
  out.present = true;
  for (auto it = v.begin(); it != v.end(); ++it) {
    bool value = false;
    if (Status s = read(it.value(), what, value); !s) return s;
    out.insert_or_assign(it.key(), value);
  }
  return {};
}

Status read(const json& v, std::string_view what, CycleLink& out) {
  return members(v, what, [&](const std::string& key, const json& m) -> Status {
    if (key == "kind") return read(m, "cycle kind", out.kind);
    if (key == "catchUps") return read(m, "cycle catchUps", out.catchUps);
    return {};
  });
}

Status read(const json& v, std::string_view what, SavedCalendar& out) {
  return members(v, what, [&](const std::string& key, const json& m) -> Status {
    if (key == "days") return read(m, "calendarFile days", out.days);
    if (key == "reminder") return read(m, "calendarFile reminder", out.reminder);
    if (key == "sequence") return read(m, "calendarFile sequence", out.sequence);
    return {};
  });
}

Status read(const json& v, std::string_view what, Off& out) {
  return members(v, what, [&](const std::string& key, const json& m) -> Status {
    if (key == "shabbat") return read(m, "off shabbat", out.shabbat);
    if (key == "yomtov") return read(m, "off yomtov", out.yomtov);
    if (key == "cholHamoed") return read(m, "off cholHamoed", out.cholHamoed);
    if (key == "tishaBav") return read(m, "off tishaBav", out.tishaBav);
    if (key == "weekdays") return read(m, "off weekdays", out.weekdays);
    if (key == "dates") return read(m, "off dates", out.dates);
    return {};
  });
}

template <typename T, typename F>
void writeList(JsonWriter& out, const List<T>& list, F&& element) {
  if (list.empty() && !list.present) {
    out.null();
    return;
  }
  out.beginArray();
  for (const T& e : list) element(e);
  out.endArray();
}

}  // namespace

Result<Plan> parsePlan(const json& value) {
  Plan plan;
  Status s = members(value, "plan", [&](const std::string& key, const json& m) -> Status {
    if (key == "id") return read(m, "id", plan.id);
    if (key == "name") return read(m, "name", plan.name);
    if (key == "learner") return read(m, "learner", plan.learner);
    if (key == "items") return read(m, "items", plan.items);
    if (key == "start") return read(m, "start", plan.start);
    if (key == "mode") return read(m, "mode", plan.mode);
    if (key == "target") return read(m, "target", plan.target);
    if (key == "pace") return read(m, "pace", plan.pace);
    if (key == "showDaf") return read(m, "showDaf", plan.showDaf);
    if (key == "off") return read(m, "off", plan.off);
    if (key == "israel") return read(m, "israel", plan.israel);
    if (key == "done") return read(m, "done", plan.done);
    if (key == "rebases") return read(m, "rebases", plan.rebases);
    if (key == "group") return read(m, "group", plan.group);
    if (key == "created") return read(m, "created", plan.created);
    if (key == "modified") return read(m, "modified", plan.modified);
    if (key == "finished") return read(m, "finished", plan.finished);
    if (key == "cycle") return read(m, "cycle", plan.cycle);
    if (key == "calendarFile") return read(m, "calendarFile", plan.calendarFile);
    return {};
  });
  if (!s) return std::unexpected(s.error());
  return plan;
}

namespace {

// The ticks map by hand.
//
// A long plan's text is mostly its ticks map ("done": thousands of
// "date": true members), and a document reader spends milliseconds on it.
// So the plan is first read on a fast path: the top-level object is walked
// by hand, the ticks map's members are read directly into the record, and
// only the rest of the text, with the map's value replaced by null, goes
// through the document reader. The fast path takes a map only in its plain
// form: keys of printable ASCII without escapes, values true, false or
// null, the key "done" once at the top level. Anything else (an escape, a
// number, a text that does not hold together) is left to the document
// reader over the whole text, so every reading, error and message stays
// the document reader's own.

constexpr std::size_t kNone = std::string_view::npos;

std::size_t skipSpace(std::string_view t, std::size_t i) {
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r')) ++i;
  return i;
}

// The plain key that starts at t[i] ('"'): printable ASCII, no escapes.
// One past its closing quote, or kNone for any other key.
std::size_t plainKeyEnd(std::string_view t, std::size_t i) {
  for (++i; i < t.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    if (c == '"') return i + 1;
    if (c < 0x20 || c > 0x7E || c == '\\') return kNone;
  }
  return kNone;
}

// Reads the plain ticks map whose '{' is at t[i] into `out`; one past its
// '}', or kNone when the map is not plain.
std::size_t readPlainTicks(std::string_view t, std::size_t i, DoneMap& out) {
  i = skipSpace(t, i + 1);
  if (i < t.size() && t[i] == '}') return i + 1;
  while (i < t.size() && t[i] == '"') {
    const std::size_t keyEnd = plainKeyEnd(t, i);
    if (keyEnd == kNone) return kNone;
    const std::string_view key = t.substr(i + 1, keyEnd - i - 2);
    i = skipSpace(t, keyEnd);
    if (i >= t.size() || t[i] != ':') return kNone;
    i = skipSpace(t, i + 1);
    bool value = false;
    const std::string_view rest = t.substr(i);
    if (rest.starts_with("true")) {
      value = true;
      i += 4;
    } else if (rest.starts_with("false")) {
      i += 5;
    } else if (rest.starts_with("null")) {
      i += 4;  // null reads as false, as the document reader has it
    } else {
      return kNone;
    }
    // Ascending keys, as this program writes them, go in at the end.
    out.insert_or_assign(out.end(), std::string(key), value);
    i = skipSpace(t, i);
    if (i >= t.size()) return kNone;
    if (t[i] == '}') return i + 1;
    if (t[i] != ',') return kNone;
    i = skipSpace(t, i + 1);
  }
  return kNone;
}

// The plan read on the fast path, or nullopt when the text is not for it.
std::optional<Plan> planWithTicksByHand(std::string_view t) {
  std::size_t i = skipSpace(t, 0);
  if (i >= t.size() || t[i] != '{') return std::nullopt;
  const std::size_t start = i;
  std::size_t ticksAt = kNone, ticksEnd = kNone;
  DoneMap ticks;
  i = skipSpace(t, i + 1);
  if (i < t.size() && t[i] == '}') return std::nullopt;  // nothing to gain
  while (true) {
    if (i >= t.size() || t[i] != '"') return std::nullopt;
    const std::size_t keyEnd = plainKeyEnd(t, i);
    if (keyEnd == kNone) return std::nullopt;
    const bool isTicks = t.substr(i, keyEnd - i) == "\"done\"";
    i = skipSpace(t, keyEnd);
    if (i >= t.size() || t[i] != ':') return std::nullopt;
    i = skipSpace(t, i + 1);
    std::size_t end = kNone;
    if (isTicks) {
      if (ticksAt != kNone || i >= t.size() || t[i] != '{') return std::nullopt;
      end = readPlainTicks(t, i, ticks);
      ticksAt = i;
      ticksEnd = end;
    } else if (auto value = firstJsonValueText(t.substr(i))) {
      end = i + value->size();
    }
    if (end == kNone) return std::nullopt;
    i = skipSpace(t, end);
    if (i >= t.size()) return std::nullopt;
    if (t[i] == '}') break;
    if (t[i] != ',') return std::nullopt;
    i = skipSpace(t, i + 1);
  }
  if (ticksAt == kNone) return std::nullopt;
  std::string rest;
  rest.reserve(i + 1 - start - (ticksEnd - ticksAt) + 4);
  rest.append(t.substr(start, ticksAt - start));
  rest.append("null");
  rest.append(t.substr(ticksEnd, i + 1 - ticksEnd));
  json value;
  if (!readFirstJsonValue(rest, value)) return std::nullopt;
  auto plan = parsePlan(value);
  if (!plan) return std::nullopt;
  plan->done = std::move(ticks);
  plan->done.present = true;
  return std::move(*plan);
}

}  // namespace

Result<Plan> planFromJson(std::string_view text) {
  if (auto plan = planWithTicksByHand(text)) return std::move(*plan);
  json value;
  if (!readFirstJsonValue(text, value)) return fail("not a JSON value");
  return parsePlan(value);
}

void writeItem(JsonWriter& out, const Item& item) {
  out.beginObject();
  out.member("kind", item.kind);
  out.member("name", item.name);
  out.member("from", item.from);
  out.member("to", item.to);
  if (!item.unitName.empty()) {
    out.member("unitName", item.unitName);
  }
  out.endObject();
}

void writePlan(JsonWriter& out, const Plan& plan, bool withTicks) {
  out.beginObject();
  out.member("id", plan.id);
  out.member("name", plan.name);
  out.member("learner", plan.learner);
  out.key("items");
  writeList(out, plan.items, [&](const Item& item) { writeItem(out, item); });
  out.member("start", plan.start);
  out.member("mode", plan.mode);
  out.member("target", plan.target);
  out.member("pace", plan.pace);
  out.member("showDaf", plan.showDaf);
  out.key("off");
  out.beginObject();
  out.member("shabbat", plan.off.shabbat);
  out.member("yomtov", plan.off.yomtov);
  out.member("cholHamoed", plan.off.cholHamoed);
  out.member("tishaBav", plan.off.tishaBav);
  out.key("weekdays");
  writeList(out, plan.off.weekdays, [&](std::int64_t w) { out.integer(w); });
  out.key("dates");
  writeList(out, plan.off.dates, [&](const std::string& d) { out.string(d); });
  out.endObject();
  out.member("israel", plan.israel);
  if (withTicks) out.key("done");
  if (!withTicks) {
    // The key is left out.
  } else if (plan.done.empty() && !plan.done.present) {
    out.null();
  } else {
    out.beginObject();
    for (const auto& [date, done] : plan.done) {
      out.member(date, done);
    }
    out.endObject();
  }
  // Points of the older forms are written back as they were read.
  auto writeLearnt = [&](const List<Range>& learnt, const List<std::string>& kept) {
    if (!learnt.present) return;
    out.key("learnt");
    writeList(out, learnt, [&](const Range& range) {
      out.beginArray();
      out.integer(range.from);
      out.integer(range.to);
      out.endArray();
    });
    out.key("kept");
    writeList(out, kept, [&](const std::string& d) { out.string(d); });
  };
  out.key("rebases");
  writeList(out, plan.rebases, [&](const Rebase& r) {
    out.beginObject();
    out.member("date", r.date);
    out.member("units", r.units);
    writeLearnt(r.learnt, r.kept);
    out.endObject();
  });
  out.key("group");
  writeList(out, plan.group, [&](const std::string& name) { out.string(name); });
  out.member("created", plan.created);
  out.member("modified", plan.modified);
  if (!plan.finished.empty()) {
    out.member("finished", plan.finished);
  }
  if (!plan.cycle.kind.empty()) {
    out.key("cycle");
    out.beginObject();
    out.member("kind", plan.cycle.kind);
    out.key("catchUps");
    writeList(out, plan.cycle.catchUps, [&](const CatchUpPoint& c) {
      out.beginObject();
      out.member("date", c.date);
      out.member("units", c.units);
      out.member("meet", c.meet);
      writeLearnt(c.learnt, c.kept);
      out.endObject();
    });
    out.endObject();
  }
  if (plan.calendarFile.sequence != 0) {
    out.key("calendarFile");
    out.beginObject();
    out.member("sequence", plan.calendarFile.sequence);
    out.member("reminder", plan.calendarFile.reminder);
    out.key("days");
    writeList(out, plan.calendarFile.days, [&](const std::string& d) { out.string(d); });
    out.endObject();
  }
  out.endObject();
}

std::string planJson(const Plan& plan) {
  JsonWriter out;
  writePlan(out, plan);
  return out.take();
}

std::string planFileText(const Plan& plan) {
  JsonWriter out = JsonWriter::indented(1);
  writePlan(out, plan);
  return out.take();
}

}  // namespace kolvane::plan
