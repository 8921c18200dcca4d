/*
 * Checks the JSON writer, reader and cutters, largely with tables of inputs and expected results
 * that a loop runs through. The string and number tests call the append functions directly. The
 * JsonWriter tests drive a writer through a series of calls, or hand it whole documents, and
 * compare the complete text. The cutter tests compare the pieces and also how the cut ended. Each
 * test builds its own objects, so their order does not matter.
 */
#include "base/json.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kolvane {
namespace {

std::string stringText(std::string_view s) {
  std::string out;
  appendJsonString(out, s);
  return out;
}

TEST(JsonString, Escapes) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  // The case with the zero byte states its length, since a view made from the literal alone would
  // stop at that byte. 0x7F goes out unchanged, because only bytes below 0x20 are escaped as
  // control characters.
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"<b>&amp;</b>", R"("\u003cb\u003e\u0026amp;\u003c/b\u003e")"},
      {"quote \" back \\", R"("quote \" back \\")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string_view("\x01\x1f\0", 3), R"("\u0001\u001f\u0000")"},
      {"\x7f", "\"\x7f\""},
      {"שלום", "\"שלום\""},
      {"€ 😀", "\"€ 😀\""},
      // Invalid bytes: each one becomes U+FFFD.
      {"a\xffz", "\"a\xEF\xBF\xBDz\""},
      {"\xd7", "\"\xEF\xBF\xBD\""},                                  // cut short
      {"\xc0\xaf", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // overlong
      {"\xed\xa0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // surrogate
      {"\xf4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stringText(c.in), c.out) << c.in;
  }
}

TEST(JsonReader, FirstValueWithReplacements) {
  struct Case {
    std::string text;
    bool ok;
    std::string id;  // the "id" member when ok
  };
  // The literal with \xFF is split because a hex escape takes in every hex digit that follows, and
  // the b would become part of it. The surrogate cases cover a lone high half, a lone low half, a
  // high half before an ordinary escape, a true pair, and an escaped backslash that only looks
  // like the start of one.
  const Case cases[] = {
      {R"({"id":"abc"} trailing {)", true, "abc"},
      {"{\"id\":\"a\xFF"
       "b\"}",
       true,
       "a\xEF\xBF\xBD"
       "b"},
      {R"({"id":"\ud800"})", true, "\xEF\xBF\xBD"},
      {R"({"id":"x\udc00y"})", true,
       "x\xEF\xBF\xBD"
       "y"},
      {R"({"id":"\ud800\u0041"})", true,
       "\xEF\xBF\xBD"
       "A"},
      {R"({"id":"\ud83d\ude00"})", true, "\xF0\x9F\x98\x80"},
      {R"({"id":"\\ud800"})", true, "\\ud800"},
      {R"({"id":"abc",)", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    nlohmann::json v;
    EXPECT_EQ(readFirstJsonValue(c.text, v), c.ok) << c.text;
    // A failed read leaves v null, so there is no id to compare.
    if (c.ok) {
      EXPECT_EQ(v["id"].get<std::string>(), c.id) << c.text;
    }
  }
}

TEST(JsonNumber, LikeJavaScript) {
  struct Case {
    double in;
    std::string_view out;
  };
  // 1e20 and 1e21, like 1e-6 and 1e-7, lie on either side of a change between fixed and exponent
  // notation. The last two finite cases are the largest double and the smallest one above zero.
  const Case cases[] = {
      {1.0, "1"},
      {0.0, "0"},
      {-0.0, "0"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {125.0 / 49, "2.5510204081632653"},
      {1.8, "1.8"},
      {100, "100"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1.5e22, "1.5e+22"},
      {1e-6, "0.000001"},
      {1.5e-7, "1.5e-7"},
      {1e-7, "1e-7"},
      {123456.789, "123456.789"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : cases) {
    std::string out;
    appendJsonNumber(out, c.in);
    EXPECT_EQ(out, c.out);
    // The text must also read back to the same double. Values written as null have nothing to read
    // back, and -0.0 passes because it equals 0.
    if (std::isfinite(c.in)) {
      EXPECT_EQ(std::strtod(out.c_str(), nullptr), c.in) << out;
    }
  }
}

TEST(JsonWriter, CompactAndNested) {
  JsonWriter w;
  w.beginObject();
  w.key("a");
  w.beginArray();
  w.integer(-3);
  w.number(0.5);
  w.boolean(false);
  w.null();
  // Raw text goes in unchanged but still gets its comma like other elements.
  w.raw(R"({"x":1})");
  w.beginArray();
  w.endArray();
  w.endArray();
  w.key("b<");
  w.beginObject();
  w.endObject();
  w.endObject();
  EXPECT_EQ(w.text(), R"({"a":[-3,0.5,false,null,{"x":1},[]],"b\u003c":{}})");
}

TEST(JsonWriter, MembersByType) {
  JsonWriter w;
  // bool is an integral type too, so the last two members show that member() tests for it first;
  // otherwise true would be written as 1. The three strings arrive as a pointer, a std::string and
  // a view, and take the same branch.
  w.beginObject();
  const char* literal = "a";
  std::string owned = "b";
  w.member("s", literal);
  w.member("o", owned);
  w.member("v", std::string_view("c"));
  w.member("i", -2);
  w.member("u", std::size_t{7});
  w.member("d", 2.5);
  w.member("t", true);
  w.member("f", false);
  w.endObject();
  EXPECT_EQ(w.text(), R"({"s":"a","o":"b","v":"c","i":-2,"u":7,"d":2.5,"t":true,"f":false})");
}

TEST(JsonWriter, IndentedForm) {
  // With one space per level the depth can be read off: "from" is inside three open levels and
  // gets three spaces, while the brace that closes its object gets two.
  JsonWriter w = JsonWriter::indented(1);
  w.beginObject();
  w.key("id");
  w.string("x");
  w.key("items");
  w.beginArray();
  w.beginObject();
  w.key("from");
  w.integer(4);
  w.endObject();
  w.endArray();
  w.key("empty");
  w.beginArray();
  w.endArray();
  w.key("done");
  w.beginObject();
  w.endObject();
  w.key("none");
  w.null();
  w.endObject();
  EXPECT_EQ(w.text(),
            "{\n"
            " \"id\": \"x\",\n"
            " \"items\": [\n"
            "  {\n"
            "   \"from\": 4\n"
            "  }\n"
            " ],\n"
            " \"empty\": [],\n"
            " \"done\": {},\n"
            " \"none\": null\n"
            "}");
}

TEST(JsonWriter, Documents) {
  // json sorts its keys by bytes; ordered_json keeps insertion order.
  nlohmann::json sorted;
  // In byte order the capital B comes before the small letters, and the Hebrew key, whose bytes
  // are above 0x7F, comes last.
  sorted["zeta"] = 1.0;
  sorted["alpha"] = "<&>";
  // The number is the largest unsigned 64-bit value, which a signed conversion would not keep.
  sorted["ב"] = nlohmann::json::array({true, nullptr, 18446744073709551615ull});
  sorted["Beta"] = -7;
  EXPECT_EQ(
      jsonText(sorted),
      R"({"Beta":-7,"alpha":"\u003c\u0026\u003e","zeta":1,"ב":[true,null,18446744073709551615]})");

  nlohmann::ordered_json ordered;
  ordered["zeta"] = 2.5;
  ordered["alpha"] = nlohmann::ordered_json::object();
  EXPECT_EQ(jsonText(ordered), R"({"zeta":2.5,"alpha":{}})");

  // A document inside streamed output, and invalid UTF-8 inside a document.
  JsonWriter w;
  w.beginArray();
  // nlohmann's own dump throws on such a byte by default; the writer replaces it.
  w.value(nlohmann::json("a\xff"));
  w.value(nlohmann::json::parse("[1,2]"));
  w.endArray();
  EXPECT_EQ(w.text(), "[\"a\xEF\xBF\xBD\",[1,2]]");
}

TEST(JsonCutter, FirstValueText) {
  // Quotes and brackets inside strings must not end a piece, and the third text has one closing
  // bracket too many, which stays outside. Text that stops inside a string, or holds only white
  // space, gives nothing.
  struct Case {
    std::string_view text;
    std::optional<std::string_view> value;
  } cases[] = {
      {" \n{\"a\":[1,{}]} tail", "{\"a\":[1,{}]}"},
      {"\"a\\\"}\" ,", "\"a\\\"}\""},
      {"[\"]\", [2]]]", "[\"]\", [2]]"},
      {"-12.5e3,", "-12.5e3"},
      {"{\"a\":\"}\"", std::nullopt},
      {"\"open", std::nullopt},
      {"  ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(firstJsonValueText(c.text), c.value) << c.text;
}

TEST(JsonCutter, Members) {
  // A broken object still hands over the members before the break: with "b":[2 cut short, a is
  // kept and whole is false. Keys come back decoded, but values keep their text exactly, so [ ]
  // keeps its space.
  struct Case {
    std::string_view text;
    std::vector<std::pair<std::string, std::string_view>> members;
    bool whole;
  } cases[] = {
      {"{}", {}, true},
      {" { \"a\" : 1 , \"b\":{\"c\":\"}\"}, \"\\u0064\":[ ] } ",
       {{"a", "1"}, {"b", "{\"c\":\"}\"}"}, {"d", "[ ]"}},
       true},
      {"{\"a\":1,\"b\":[2", {{"a", "1"}}, false},
      {"{\"a\":1 \"b\":2}", {{"a", "1"}}, false},
      {"{\"a\" 1}", {}, false},
      {"[1]", {}, false},
  };
  for (const Case& c : cases) {
    const JsonMembers got = jsonMembersOf(c.text);
    std::vector<std::pair<std::string, std::string_view>> members;
    // Copied into pairs because JsonMember has no equality operator to compare by.
    for (const JsonMember& m : got.list) members.emplace_back(m.key, m.value);
    EXPECT_EQ(members, c.members) << c.text;
    EXPECT_EQ(got.whole, c.whole) << c.text;
  }
  // A key given twice counts with its last value.
  const JsonMembers twice = jsonMembersOf(R"({"a":1,"b":2,"a":3})");
  // ASSERT ends the test on a null pointer, before the next line would follow it.
  ASSERT_NE(twice.find("a"), nullptr);
  EXPECT_EQ(twice.find("a")->value, "3");
  EXPECT_EQ(twice.find("c"), nullptr);

  // A bound on the count: the cutting stops one past it, never whole.
  const std::string_view three = R"({"a":1,"b":2,"c":3})";
  // Three members do not exceed a limit of three, so the object is read to its end.
  EXPECT_TRUE(jsonMembersOf(three, 3).whole);
  const JsonMembers cut = jsonMembersOf(three, 1);
  EXPECT_EQ(cut.list.size(), 2u);
  EXPECT_FALSE(cut.whole);
}

TEST(JsonCutter, Elements) {
  using List = std::vector<std::string_view>;
  // A comma calls for another element, so [1,] gives nothing at all, not a list of one.
  struct Case {
    std::string_view text;
    std::optional<List> elements;
  } cases[] = {
      {"[]", List{}},
      {" [ 1 , \"],\" ,{\"b\":[2]} ] x", List{"1", "\"],\"", "{\"b\":[2]}"}},
      {"[1,2", std::nullopt},
      {"[1 2]", std::nullopt},
      {"[1,]", std::nullopt},
      {"{}", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(jsonElementsOf(c.text), c.elements) << c.text;

  // A bound on the count: one past it and no further, even when the rest
  // is broken, so the caller can tell a list that is too long.
  EXPECT_EQ(jsonElementsOf("[1,2,3]", 3), (List{"1", "2", "3"}));
  EXPECT_EQ(jsonElementsOf("[1,2,3,4,[", 2), (List{"1", "2", "3"}));
  // Here the text breaks at the second element, before the limit of 2 is exceeded, so it counts as
  // broken and not as too long.
  EXPECT_EQ(jsonElementsOf("[1,[", 2), std::nullopt);
}

}  // namespace
}  // namespace kolvane
