#include "plan/plan_json.h"

#include <limits>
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
    return {};
  });
  if (!s) return std::unexpected(s.error());
  return plan;
}

Result<Plan> planFromJson(std::string_view text) {
  json value;
  if (!readFirstJsonValue(text, value)) return fail("not a JSON value");
  return parsePlan(value);
}

void writePlan(JsonWriter& out, const Plan& plan) {
  out.beginObject();
  out.member("id", plan.id);
  out.member("name", plan.name);
  out.member("learner", plan.learner);
  out.key("items");
  writeList(out, plan.items, [&](const Item& item) {
    out.beginObject();
    out.member("kind", item.kind);
    out.member("name", item.name);
    out.member("from", item.from);
    out.member("to", item.to);
    if (!item.unitName.empty()) {
      out.member("unitName", item.unitName);
    }
    out.endObject();
  });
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
  out.key("done");
  if (plan.done.empty() && !plan.done.present) {
    out.null();
  } else {
    out.beginObject();
    for (const auto& [date, done] : plan.done) {
      out.member(date, done);
    }
    out.endObject();
  }
  out.key("rebases");
  writeList(out, plan.rebases, [&](const Rebase& r) {
    out.beginObject();
    out.member("date", r.date);
    out.member("units", r.units);
    // Points of the older form are written back as they were read.
    if (r.learnt.present) {
      out.key("learnt");
      writeList(out, r.learnt, [&](const Range& range) {
        out.beginArray();
        out.integer(range.from);
        out.integer(range.to);
        out.endArray();
      });
      out.key("kept");
      writeList(out, r.kept, [&](const std::string& d) { out.string(d); });
    }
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
      out.endObject();
    });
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
