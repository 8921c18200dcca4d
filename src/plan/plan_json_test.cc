/*
 * Checks the JSON reader and writer of the plan record against each other and against exact text.
 * Most tests build a Plan or read one with planFromJson, write it with planJson or planFileText,
 * and look for literal pieces of the result, so key order, escapes and left-out keys are pinned.
 * Round trips compare the text written before and after reading instead of comparing fields. Other
 * tests change the record through mark, beginRecord and keepRecord and watch what that does to the
 * written keys. The last ones feed malformed or odd input to the reader.
 */
#include "plan/plan_json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "plan/test_plans.h"

namespace kolvane::plan {
namespace {

using namespace testing;

TEST(PlanJson, AbsentListsWriteNullAndEmptyFieldsAreLeftOut) {
  auto plan = planFromJson(R"({"items":[{"kind":"bavli","name":"ברכות","from":4,"to":128}],
                               "start":"2025-01-05","unknown":{"x":[1,2]}})");
  ASSERT_TRUE(plan) << plan.error().message;
  EXPECT_TRUE(plan->done.empty());
  EXPECT_TRUE(plan->rebases.empty());
  // The whole text is compared, so a new or moved key shows up here. `off` was absent from the
  // input yet is written as a full object, and empty scalars such as `target` still appear as "".
  EXPECT_EQ(
      planJson(*plan),
      R"({"id":"","name":"","learner":"","items":[{"kind":"bavli","name":"ברכות","from":4,"to":128}],)"
      R"("start":"2025-01-05","mode":"","target":"","pace":0,"showDaf":false,)"
      R"("off":{"shabbat":false,"yomtov":false,"cholHamoed":false,"tishaBav":false,"weekdays":null,"dates":null},)"
      R"("israel":false,"done":null,"rebases":null,"group":null,"created":0,"modified":0})");
}

TEST(PlanJson, NullAbsentAndEmptyReadAlikeButRoundTripApart) {
  // Each list or map as null, as empty and as absent.
  const char* text = R"({"items":null,"off":{"weekdays":[],"dates":null},"done":{},"group":[]})";
  auto plan = planFromJson(text);
  ASSERT_TRUE(plan);
  EXPECT_TRUE(plan->items.empty());
  EXPECT_TRUE(plan->off.weekdays.empty());
  EXPECT_TRUE(plan->done.empty());
  // empty() is true for null, absent and empty lists alike, so the difference shows in the written
  // text: `weekdays` was read as [] and stays [], while the absent `rebases` comes out as null.
  const auto json = nlohmann::json::parse(planJson(*plan));
  EXPECT_TRUE(json["items"].is_null());
  EXPECT_EQ(json["off"]["weekdays"], nlohmann::json::array());
  EXPECT_TRUE(json["off"]["dates"].is_null());
  EXPECT_EQ(json["done"], nlohmann::json::object());
  EXPECT_TRUE(json["rebases"].is_null());
  EXPECT_EQ(json["group"], nlohmann::json::array());
}

TEST(PlanJson, FullRoundTrip) {
  Plan p = planOf({bavli("ברכות", 4, 128), custom("ספר <א> & ב", 1, 10, "סימנים")});
  p.id = "0123456789abcdef";
  p.name = "\"שם\"";
  p.showDaf = true;
  p.off.shabbat = true;
  p.off.weekdays = {5, 0};
  p.off.dates = {"2025-01-07"};
  p.israel = true;
  // The dates are given out of order and one value is false; the text below must list them in
  // ascending order and keep the false entry.
  p.done = {{"2025-01-06", true}, {"2025-01-05", true}, {"2025-01-10", false}};
  p.rebases = {{"2025-01-09", 2}};
  p.group = {"ראובן", ""};
  p.created = 1735000000000;
  // This is 2^53 + 1, the first whole number a double cannot hold. A reader or writer that went
  // through a double would bring it back as 9007199254740992.
  p.modified = 9007199254740993;
  p.finished = "2025-03-02";
  const std::string text = planJson(p);
  EXPECT_NE(text.find(R"("name":"ספר \u003cא\u003e \u0026 ב")"), std::string::npos);
  EXPECT_NE(text.find(R"("done":{"2025-01-05":true,"2025-01-06":true,"2025-01-10":false})"),
            std::string::npos);
  EXPECT_NE(text.find(R"("unitName":"סימנים")"), std::string::npos);
  EXPECT_NE(text.find(R"("finished":"2025-03-02"})"), std::string::npos);
  auto back = planFromJson(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(planJson(*back), text);
  EXPECT_EQ(back->modified, 9007199254740993);
  EXPECT_EQ(back->items[1].name, "ספר <א> & ב");
  EXPECT_EQ(planFileText(*back), planFileText(p));
}

// A plan that learns with a cycle writes it last; the kind alone keeps the
// key, and the catch-up points keep their order.
TEST(PlanJson, CycleIsWrittenLastAndOnlyWithAKind) {
  Plan p = planOf({bavli("ערכין", 56, 67)});
  EXPECT_EQ(planJson(p).find("cycle"), std::string::npos);
  // Catch-up points alone do not bring the key out: without a kind the whole cycle is left out,
  // points included.
  p.cycle.catchUps = {{"2026-12-15", 0, "2027-01-15"}};
  EXPECT_EQ(planJson(p).find("cycle"), std::string::npos);
  p.cycle.kind = "daf";
  p.finished = "2027-06-07";
  p.cycle.catchUps.push_back({"2027-02-01", 30, "2027-02-03"});
  const std::string text = planJson(p);
  // The two closing braces at the end are those of the cycle and of the record, which proves that
  // nothing follows the cycle, not even `finished`.
  EXPECT_NE(text.find(R"("finished":"2027-06-07","cycle":{"kind":"daf","catchUps":[)"
                      R"({"date":"2026-12-15","units":0,"meet":"2027-01-15"},)"
                      R"({"date":"2027-02-01","units":30,"meet":"2027-02-03"}]}})"),
            std::string::npos)
      << text;
  auto back = planFromJson(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(planJson(*back), text);
  EXPECT_EQ(planFileText(*back), planFileText(p));
  // Assigning {} returns the list to its absent state, so it is written as null and not as [].
  p.cycle.catchUps = {};
  EXPECT_NE(planJson(p).find(R"("cycle":{"kind":"daf","catchUps":null}})"), std::string::npos);
}

TEST(PlanJson, FileForm) {
  Plan p = planOf({mishnah("ברכות", 1, 9)});
  // Marks the ticks as present without adding one, which is what makes the file say {} where an
  // untouched map gives null.
  p.done.present = true;
  const std::string text = planFileText(p);
  const std::string_view first = "{\n \"id\": \"\",\n \"name\": \"\",\n \"learner\": \"\",\n";
  EXPECT_EQ(text.substr(0, first.size()), first);
  EXPECT_NE(text.find(" \"items\": [\n  {\n   \"kind\": \"mishnah\",\n"), std::string::npos);
  EXPECT_NE(text.find("\n \"done\": {},\n \"rebases\": null,\n"), std::string::npos);
  EXPECT_EQ(text.back(), '}');
  auto back = planFromJson(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(planFileText(*back), text);
}

// A plan read with "done": null keeps it until the program itself ticks,
// unticks, starts or keeps the record; from then on the ticks are {}.
TEST(PlanJson, TheRecordDecidesWhenTicksAreWritten) {
  const Plan read = planOf({mishnah("ברכות", 1, 9)});
  // Cuts out the value after "done":, which is 7 characters long, up to the next comma. This works
  // for at most one tick, since a second one would put a comma inside the map.
  auto doneOf = [](const Plan& p) {
    const std::string text = planJson(p);
    const auto at = text.find("\"done\":");
    return text.substr(at + 7, text.find(',', at) - at - 7);
  };
  EXPECT_EQ(doneOf(read), "null");
  Plan ticked = read;
  ticked.done.mark("2025-01-05", true);
  EXPECT_EQ(doneOf(ticked), R"({"2025-01-05":true})");
  // Unticking removes the date instead of storing false, and the emptied map stays present.
  ticked.done.mark("2025-01-05", false);
  EXPECT_EQ(doneOf(ticked), "{}");
  Plan fresh = read;
  beginRecord(fresh);
  EXPECT_EQ(doneOf(fresh), "{}");
  // Both plans start with null ticks, so the {} expected below comes from keepRecord itself and
  // not from the stored plan.
  Plan edited = read, stored = read;
  stored.created = 7;
  stored.finished = "2025-03-02";
  keepRecord(edited, std::move(stored));
  EXPECT_EQ(doneOf(edited), "{}");
  EXPECT_EQ(edited.created, 7);
  EXPECT_EQ(edited.finished, "2025-03-02");
}

// An edit keeps the stored catch-up points of the cycle it keeps; one that
// drops the cycle has none, and one that takes up another cycle (a plan the
// editor was given by the cycles' quick choices) brings its own.
TEST(PlanJson, AnEditKeepsTheCatchUpPointsOfItsCycle) {
  Plan stored = planOf({bavli("ערכין", 56, 67)});
  stored.cycle = {"daf", {{"2026-12-15", 0, "2027-01-15"}}};
  struct Case {
    std::string kind;
    std::size_t points;
  };
  for (const Case& c : {Case{"daf", 1}, Case{"", 0}, Case{"amud", 2}}) {
    Plan edited = planOf({bavli("ערכין", 56, 67)});
    edited.cycle = {c.kind, {{"2026-12-20", 4, "2026-12-21"}, {"2026-12-22", 6, "2026-12-23"}}};
    if (c.kind.empty()) edited.cycle.catchUps = {};
    // Each case hands over its own copy, so `stored` is intact for the next one.
    keepRecord(edited, Plan(stored));
    EXPECT_EQ(edited.cycle.catchUps.size(), c.points) << c.kind;
    if (c.points == 1) {
      // The stored meeting day; the edit's own first point has 2026-12-21, so this tells whose
      // points were kept.
      EXPECT_EQ(edited.cycle.catchUps[0].meet, "2027-01-15");
    }
  }
}

// The ticks map is read by hand when it is plain and by the document
// reader otherwise; either way the record, `present` and the errors are the
// document reader's.
TEST(PlanJson, TicksReadByHandAsTheDocumentReaderReadsThem) {
  const char* texts[] = {
      R"({"name":"a","done":{"2025-01-05":true,"2025-01-06":false},"pace":2})",
      R"({"done":{}, "name":"a"})",
      R"({"done":null,"name":"a"})",
      "{\n \"done\": {\n  \"2025-01-07\": true ,\n  \"2025-01-05\":null\n }\n}",
      R"({"done":{"2025-01-05":true,"2025-01-05":false}})",
      R"({"done":{"2025-01-05":true},"done":{"2025-01-06":true}})",
      R"({"done":{"2025-01-05":true},"items":[{"kind":"x","done":{"a":1}}]})",
      R"({"name":"done","group":["done",{"done":{"x":true}}],"done":{"x\u0041":true}})",
      R"({"learner":"\u05d0\"}","done":{"\u05d0":true,"b":true}} and then {"x":)",
      "{\"done\":{\"\xd7\x90\":true},\"name\":\"\xff\"}",
      R"({"done":{"2025-01-05":1}})",
      R"({"done":{"2025-01-05":true,}})",
      R"({"done":{"2025-01-05":true})",
      R"({"done":{"2025-01-05":true},"pace":"2"})",
      R"({"done":[]})",
  };
  for (const char* text : texts) {
    nlohmann::json value;
    // The reference result: the full document parse followed by parsePlan. Messages are compared
    // too, so planFromJson has to fail with this same wording when the text is not JSON.
    const Result<Plan> slow =
        readFirstJsonValue(text, value) ? parsePlan(value) : fail("not a JSON value");
    const Result<Plan> fast = planFromJson(text);
    ASSERT_EQ(fast.has_value(), slow.has_value()) << text;
    if (!fast) {
      EXPECT_EQ(fast.error().message, slow.error().message) << text;
      continue;
    }
    EXPECT_EQ(planFileText(*fast), planFileText(*slow)) << text;
    EXPECT_EQ(fast->done.present, slow->done.present) << text;
  }
  auto ticked = planFromJson(R"({"done":{"2025-01-06":true,"2025-01-05":false}})");
  ASSERT_TRUE(ticked);
  // Compared with values spelled out here, since the loop above would not notice both readers
  // being wrong in the same way.
  EXPECT_EQ(ticked->done, (DoneMap{{"2025-01-05", false}, {"2025-01-06", true}}));
}

// The calendar file saved is kept by the record after everything else,
// only once a file was saved; an edit keeps it and a new record drops it.
TEST(PlanJson, TheCalendarFileSavedIsKeptLastAndOnlyOnceSaved) {
  Plan p = planOf({bavli("ערכין", 56, 67)});
  // With a kind set the cycle is written too, so the check below can show that the calendar file
  // comes even after it.
  p.cycle.kind = "daf";
  EXPECT_EQ(planJson(p).find("calendarFile"), std::string::npos);
  // The initializer goes days, reminder, sequence, whereas the text has sequence first.
  p.calendarFile = {{"2026-12-15", "2026-12-16"}, "07:30", 3};
  const std::string text = planJson(p);
  EXPECT_TRUE(text.ends_with(R"("catchUps":null},"calendarFile":{"sequence":3,)"
                             R"("reminder":"07:30","days":["2026-12-15","2026-12-16"]}})"))
      << text;
  auto back = planFromJson(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(planJson(*back), text);

  Plan edited = planOf({bavli("ערכין", 56, 60)});
  keepRecord(edited, Plan(p));
  EXPECT_EQ(edited.calendarFile.sequence, 3);
  EXPECT_EQ(edited.calendarFile.days.size(), 2u);
  beginRecord(edited);
  EXPECT_EQ(planJson(edited).find("calendarFile"), std::string::npos);
}

TEST(PlanJson, WrongTypesAreErrors) {
  // Numbers must be written as integers that fit 64 bits: 2.0 fails although it is whole, and
  // 9223372036854775808 is 2^63, one past the largest value. The last entries fail as JSON, before
  // types matter.
  const char* bad[] = {
      R"({"name":5})",
      R"({"pace":"2"})",
      R"({"pace":2.0})",
      R"({"pace":1.5})",
      R"({"pace":9223372036854775808})",
      R"({"showDaf":1})",
      R"({"items":{}})",
      R"({"items":[{"from":"4"}]})",
      R"({"items":[5]})",
      R"({"off":[]})",
      R"({"off":{"weekdays":["0"]}})",
      R"({"done":{"2025-01-05":"yes"}})",
      R"({"rebases":[{"units":null,"date":7}]})",
      R"({"cycle":[]})",
      R"({"cycle":{"kind":1}})",
      R"({"cycle":{"catchUps":[{"meet":20270115}]}})",
      R"([])",
      R"("plan")",
      R"()",
      R"({"name":)",
      "nonsense",
  };
  for (const char* text : bad) {
    EXPECT_FALSE(planFromJson(text)) << text;
  }
}

TEST(PlanJson, LenientReading) {
  // Nulls for scalars leave them empty; text after the first value is not
  // read; invalid UTF-8 turns into U+FFFD; big and negative numbers pass.
  auto plan = planFromJson(
      "{\"name\":null,\"pace\":null,\"israel\":null,\"learner\":\"a\xff\","
      "\"created\":-9223372036854775808,\"items\":[null]} trailing {");
  ASSERT_TRUE(plan) << plan.error().message;
  EXPECT_EQ(plan->name, "");
  // The single stray byte becomes the three bytes of U+FFFD.
  EXPECT_EQ(plan->learner, "a\xEF\xBF\xBD");
  EXPECT_EQ(plan->created, INT64_MIN);
  // A null inside `items` is not skipped but gives an item with empty fields.
  ASSERT_EQ(plan->items.size(), 1u);
  EXPECT_EQ(plan->items[0].kind, "");
  // A bare null counts as an empty record, unlike [] or a string, which are errors.
  auto nullPlan = planFromJson("null");
  ASSERT_TRUE(nullPlan);
  EXPECT_TRUE(nullPlan->items.empty());
}

}  // namespace
}  // namespace kolvane::plan
