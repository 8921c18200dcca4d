// The cycle endpoints through HTTP against the real program: the Daf Yomi
// and Amud Yomi of a day, and the plans of the quick choices, which are
// saved and ticked like any other. Today is 2025-01-08 (Sanhedrin 22 of
// the Daf Yomi's cycle 14).
#include "api/api_fixture.h"

namespace kolvane {
namespace {

TEST_F(Api, CyclesOfADay) {
  struct Case {
    std::string body;
    std::string reply;
  };
  const Case cases[] = {
      {R"({"date":"2020-01-05"})",
       R"({"amudYomi":null,"date":"2020-01-05","dafYomi":{"daf":2,"item":"ברכות","text":"ברכות דף ב'"}})"},
      {R"({"date":"2027-06-07"})",
       R"({"amudYomi":{"amud":47,"item":"ראש השנה","text":"ראש השנה כ\"ג ע\"ב"},"date":"2027-06-07","dafYomi":{"daf":73,"item":"נידה","text":"נידה דף ע\"ג"}})"},
      {R"({"date":"2023-10-16"})",
       R"({"amudYomi":{"amud":4,"item":"ברכות","text":"ברכות ב' ע\"א"},"date":"2023-10-16","dafYomi":{"daf":64,"item":"קידושין","text":"קידושין דף ס\"ד"}})"},
      {R"({"date":"1975-06-23"})", R"({"amudYomi":null,"date":"1975-06-23","dafYomi":null})"},
      // Empty, absent or of another type: today.
      {R"({"date":""})",
       R"({"amudYomi":{"amud":17,"item":"עירובין","text":"עירובין ח' ע\"ב"},"date":"2025-01-08","dafYomi":{"daf":22,"item":"סנהדרין","text":"סנהדרין דף כ\"ב"}})"},
      {"",
       R"({"amudYomi":{"amud":17,"item":"עירובין","text":"עירובין ח' ע\"ב"},"date":"2025-01-08","dafYomi":{"daf":22,"item":"סנהדרין","text":"סנהדרין דף כ\"ב"}})"},
      {R"({"date":5})",
       R"({"amudYomi":{"amud":17,"item":"עירובין","text":"עירובין ח' ע\"ב"},"date":"2025-01-08","dafYomi":{"daf":22,"item":"סנהדרין","text":"סנהדרין דף כ\"ב"}})"},
  };
  // The Talmud cycles as they were answered before the other cycles and
  // the days' items joined them: the rest is checked below.
  for (const Case& c : cases) {
    auto r = post("/api/cycles", c.body);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << c.body;
    json got = json::parse(r->body);
    json talmud = {
        {"amudYomi", got["amudYomi"]}, {"date", got["date"]}, {"dafYomi", got["dafYomi"]}};
    for (const char* key : {"amudYomi", "dafYomi"}) {
      if (talmud[key].is_object()) {
        talmud[key].erase("cycle");
        talmud[key].erase("items");
      }
    }
    EXPECT_EQ(talmud, json::parse(c.reply)) << c.body;
  }
  // Every cycle's day, with its number and its items.
  json day = postJson("/api/cycles", R"({"date":"2020-01-05"})");
  EXPECT_EQ(day["chosen"], (json{"dafYomi", "amudYomi"}));
  EXPECT_EQ(day["dafYomi"]["cycle"], 14);
  EXPECT_EQ(day["dafYomi"]["items"],
            (json{{{"kind", "bavli"}, {"name", "ברכות"}, {"from", 4}, {"to", 5}}}));
  EXPECT_EQ(day["mishnaYomit"]["items"],
            (json{{{"kind", "mishnayot"}, {"name", "מנחות"}, {"from", 53}, {"to", 54}}}));
  EXPECT_EQ(day["nachYomi"]["text"], "דברי הימים ב' פרק ל\"ג");
  EXPECT_EQ(day["yerushalmiYomi"]["cycle"], 10);
  EXPECT_TRUE(postJson("/api/cycles", R"({"date":"1975-06-23"})")["rambam3"].is_null());
  for (const char* body :
       {R"({"date":"2025-1-8"})", R"({"date":"2025-02-30"})", R"({"date":"x"})"}) {
    EXPECT_EQ(failure("/api/cycles", body), std::make_pair(400, kBadDate)) << body;
  }
}

TEST_F(Api, FollowAndCatchUpPlansKnowTheirCycle) {
  json follow = postJson("/api/cycles/plan", R"({"kind":"daf"})");
  EXPECT_EQ(follow["behind"], 0);
  EXPECT_EQ(follow["plan"]["name"], "דף יומי – מחזור 14");
  EXPECT_EQ(follow["plan"]["start"], "2025-01-08");
  EXPECT_EQ(follow["plan"]["target"], "2027-06-07");
  EXPECT_EQ(follow["plan"]["items"][0],
            (json{{"kind", "bavli"}, {"name", "סנהדרין"}, {"from", 44}, {"to", 227}}));

  // Saved, it gives today's daf, and a tick counts it done.
  json saved = postJson("/api/plan/save", follow["plan"].dump());
  EXPECT_EQ(saved["sched"]["todayText"], "סנהדרין דף כ\"ב");
  EXPECT_EQ(saved["sched"]["learning"], 881);
  json ticked = check(saved["plan"]["id"], "2025-01-08", true);
  EXPECT_EQ(ticked["sched"]["doneUnits"], 2);

  json amud = postJson("/api/cycles/plan", R"({"kind":"amud"})");
  EXPECT_EQ(amud["plan"]["name"], "עמוד יומי");
  EXPECT_EQ(amud["plan"]["showDaf"], false);

  json catchUp = postJson("/api/cycles/plan",
                          R"({"kind":"catchUp","item":"סנהדרין","daf":12,"target":"2025-02-07"})");
  EXPECT_EQ(catchUp["behind"], 10);
  EXPECT_EQ(catchUp["plan"]["name"], "השלמת הדף היומי");
  // The catch-up goes on with the Daf Yomi to the end of its cycle.
  EXPECT_EQ(catchUp["plan"]["target"], "2027-06-07");
  EXPECT_EQ(catchUp["meet"], "2025-02-08");
  EXPECT_EQ(catchUp["heavy"], false);
  saved = postJson("/api/plan/save", catchUp["plan"].dump());
  EXPECT_EQ(saved["sched"]["end"], "2027-06-07");
  EXPECT_EQ(saved["sched"]["status"], "ontime");
  EXPECT_EQ(saved["plan"]["cycle"]["kind"], "daf");
  EXPECT_EQ(saved["cycle"]["text"], "10 דפים אחרי הדף היומי");

  // By pace: ten behind at six a day meet in two days, and say it is a lot.
  json paced =
      postJson("/api/cycles/plan", R"({"kind":"catchUp","item":"סנהדרין","daf":12,"pace":6})");
  EXPECT_EQ(paced["meet"], "2025-01-10");
  EXPECT_EQ(paced["perDay"], "6 דפים ביום");
  EXPECT_EQ(paced["heavy"], true);
  EXPECT_NE(paced["note"].get<std::string>().find("זה הרבה"), std::string::npos);

  struct Case {
    std::string body;
    std::string message;
  };
  const Case refusals[] = {
      {R"({"kind":"catchUp","item":"סנהדרין","daf":22,"target":"2025-02-07"})",
       "אתם כבר עם הדף היומי\n"},
      {R"({"kind":"catchUp","item":"סנהדרין","daf":"12","target":"2025-02-07"})",
       "במסכת סנהדרין אין דף כזה\n"},
      {R"({"kind":"catchUp","item":"סנהדרין","daf":12})", kBadDate},
      // Twenty years away: too far, not "nothing chosen".
      {R"({"kind":"catchUp","item":"סנהדרין","daf":12,"target":"2045-01-08"})",
       "היעד רחוק מדי (עד 12 שנים)\n"},
      {R"({"kind":"week"})", "סוג לא מוכר\n"},
      {"", "סוג לא מוכר\n"},
  };
  for (const Case& c : refusals) {
    EXPECT_EQ(failure("/api/cycles/plan", c.body), std::make_pair(400, c.message)) << c.body;
  }
}

// A Daf Yomi plan begun ten days before today, nothing ticked: its reply
// says how far behind the learner is, the catch-up says what it would ask
// before it is made, and then makes it in the same plan.
TEST_F(Api, ACyclePlanShowsItsStandingAndCatchesUpInPlace) {
  json follow = postJson("/api/cycles/plan", R"({"kind":"daf"})")["plan"];
  follow["start"] = "2024-12-29";
  follow["items"][0]["from"] = 24;
  json saved = postJson("/api/plan/save", follow.dump());
  const std::string id = saved["plan"]["id"];
  EXPECT_EQ(saved["cycle"], (json{{"behind", 10},
                                  {"continues", false},
                                  {"cut", ""},
                                  {"kind", "daf"},
                                  {"least", 2},
                                  {"many", "דפים"},
                                  {"name", "הדף היומי"},
                                  {"shown", true},
                                  {"text", "10 דפים אחרי הדף היומי"}}));

  json ask = postJson("/api/plan/catchup", json{{"id", id}, {"pace", 3}, {"ask", true}}.dump());
  EXPECT_EQ(ask["meet"], "2025-01-13");
  EXPECT_EQ(ask["heavy"], false);
  EXPECT_EQ(postJson("/api/plan", json{{"id", id}}.dump())["plan"], saved["plan"]);

  json caught = postJson("/api/plan/catchup", json{{"id", id}, {"pace", 3}}.dump());
  EXPECT_EQ(caught["plan"]["cycle"]["catchUps"], (json::array({{{"date", "2025-01-08"},
                                                                {"units", 0},
                                                                {"meet", "2025-01-13"},
                                                                {"learnt", json::array()},
                                                                {"kept", json::array()}}})));
  EXPECT_EQ(caught["sched"]["todayText"], "סנהדרין י\"ב–י\"ד");

  // Today ticked, then a catch-up again the same day: the tick stays with
  // its portion, and the days after it learn the rest.
  postJson("/api/plan/check", json{{"id", id}, {"date", "2025-01-08"}, {"done", true}}.dump());
  json again = postJson("/api/plan/catchup", json{{"id", id}, {"target", "2025-01-20"}}.dump());
  EXPECT_EQ(again["sched"]["todayText"], "סנהדרין י\"ב–י\"ד");
  json points = again["plan"]["cycle"]["catchUps"];
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[1]["kept"], json::array({"2025-01-08"}));
  EXPECT_EQ(points[1]["meet"], "2025-01-21");
  for (const json& day : again["sched"]["days"]) {
    if (day["date"] == "2025-01-08") {
      EXPECT_EQ(day["done"], true);
    }
    if (day["date"] == "2025-01-09") {
      EXPECT_EQ(day["from"], 6);  // from Sanhedrin 15a on
    }
  }
  caught = again;
  // An edit that keeps the cycle keeps the catch-up.
  json edited = caught["plan"];
  edited["name"] = "שלי";
  edited["cycle"]["catchUps"] = nullptr;
  EXPECT_EQ(postJson("/api/plan/save", edited.dump())["plan"]["cycle"], caught["plan"]["cycle"]);

  EXPECT_EQ(failure("/api/plan/catchup", json{{"id", id}, {"pace", 1}}.dump()),
            std::make_pair(400, std::string("כתבו כמה דפים ביום, 2 או יותר\n")));
}

}  // namespace
}  // namespace kolvane
