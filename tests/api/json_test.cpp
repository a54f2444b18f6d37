// The strict reader, the record rules and the two writers.
#include <api/json.h>
#include <api/records.h>
#include <api/session_config.h>
#include <base/json_text.h>

#include <gtest/gtest.h>

namespace {

using api::json::parse;

// Each row is parsed on its own and only success or refusal is compared, so a row shows that a
// text is refused, not where or why. White space around the value is accepted for space, tab,
// carriage return and line feed alone.
TEST(StrictReader, AcceptsOneValueWithJsonWhiteSpaceOnly) {
  struct Case {
    std::string text;
    bool ok;
  };
  // The last two rows fix the depth limit from both sides: 128 nested arrays parse and 129 do not.
  // Move both if the limit moves.
  const std::vector<Case> cases = {
      {"{}", true},
      {" \t\r\n[1, 2.5, -0, 1e3, true, false, null, \"x\"]\n", true},
      {"\"caf\\u00e9 \\ud83d\\ude00 \\n\"", true},
      {"", false},
      {"   ", false},
      {"\xEF\xBB\xBF{}", false},  // a byte-order mark is not white space
      {"{} {}", false},
      {"{}x", false},
      {"{\"a\":1,}", false},
      {"[1,]", false},
      {"01", false},
      {"1.", false},
      {".5", false},
      {"+1", false},
      {"1e", false},
      {"NaN", false},
      {"'a'", false},
      {"{a:1}", false},
      {"\"tab\tin string\"", false},
      {"\"\\x\"", false},
      {"\"\\ud800\"", false},   // a lone surrogate
      {"\"\xC3\x28\"", false},  // invalid UTF-8
      {"\xC2\xA0{}", false},    // no-break space is not JSON white space
      {"// c\n{}", false},
      {std::string(129, '[') + std::string(129, ']'), false},  // too deep
      {std::string(128, '[') + std::string(128, ']'), true},
  };
  // PrintToString escapes control and non-ASCII bytes, so a failing row can be told apart in the
  // output even when it is blank or invalid UTF-8.
  for (const auto& c : cases) EXPECT_EQ(parse(c.text).has_value(), c.ok) << testing::PrintToString(c.text);
}

// The reader holds a number as the text it was written in and converts only when asked. That is
// why 2.50 keeps its final zero, and why the same value can be fine as a number yet give no
// integer.
TEST(StrictReader, KeepsRepeatedKeysAndNumberTexts) {
  auto v = parse(R"({"a":1,"b":{"x":[1,2]},"a":2.50})");
  ASSERT_TRUE(v);
  // Three members, not two: both "a" entries stay in the list and only find() chooses between
  // them.
  ASSERT_EQ(v->members().size(), 3u);
  EXPECT_EQ(v->find("a")->text(), "2.50");  // the last, as a map would hold it
  EXPECT_FALSE(v->find("a")->as_int64());
  // The integer edges are tested one step apart. 9223372036854775807 is the largest 64-bit value
  // and converts; one more gives no value instead of wrapping round.
  EXPECT_EQ(parse("9223372036854775807")->as_int64(), INT64_MAX);
  EXPECT_FALSE(parse("9223372036854775808")->as_int64());
  EXPECT_EQ(parse("-2147483648")->as_int32(), INT32_MIN);
  EXPECT_FALSE(parse("2147483648")->as_int32());
  // 1e3 equals 1000, but an exponent in the text rules out an integer whatever the value is.
  EXPECT_FALSE(parse("1e3")->as_int32());
}

// Keys are compared as bytes at every level: "" comes first, then Z (5A), a (61), z (7A), and é
// last because its UTF-8 form starts with C3. In the number row the first two values are the
// largest unsigned and the smallest signed 64-bit integers and keep all their digits, while the
// 23-digit one fits neither type and is rounded as a double.
TEST(SortedWriter, OrdersKeysByBytesAndKeepsTheLastOfARepeatedKey) {
  auto v = parse(R"({"b":1,"a":{"z":true,"Z":null,"é":"x","a":[{"d":1,"c":2}]},"b":"last","":0})");
  ASSERT_TRUE(v);
  // Objects inside arrays are sorted too, so {"d":1,"c":2} comes out with c first, but array
  // elements keep their places.
  EXPECT_EQ(api::json::sorted_text(*v), R"({"":0,"a":{"Z":null,"a":[{"c":2,"d":1}],"z":true,"é":"x"},"b":"last"})");
  // Integers stay integers of any 64-bit size; other numbers are doubles.
  EXPECT_EQ(api::json::sorted_text(
                *parse("[18446744073709551615,-9223372036854775808,1.5,1e2,12345678901234567890123]")),
            "[18446744073709551615,-9223372036854775808,1.5,100.0,1.2345678901234568e+22]");
}

TEST(RecordRules, SkipUnknownKeysRefuseRepeatedFieldsAndTakeTheArrayForm) {
  struct Case {
    std::string body;
    // An empty string means the body is accepted and holds no models, which differs from nullopt,
    // where the whole body must be refused.
    std::optional<std::string> names;  // the models' names, comma separated, or no result
  };
  // A complete record with its seven fields, shared by an accepted row and by the row that is
  // refused only because "models" appears twice.
  const std::string m1 =
      R"({"provider":"p","name":"A","id":"1","model":"m","description":"d","modality":"text","isAvailable":true})";
  // The array form needs exactly one element per field. In [[]] the outer array is the response
  // and the inner one its empty model list, while [] lacks that element. Likewise a model of six
  // or eight elements is refused where seven are taken. One bad record refuses the whole response.
  const std::vector<Case> cases = {
      {R"({"models":[)" + m1 + "]}", "A"},
      {R"({"extra":{"deep":[{"models":1}]},"models":[{"x":[1,{"y":2}],"provider":"p","name":"B","id":"2","model":"m","description":"d","modality":"t","isAvailable":false,"name2":1}]})",
       "B"},
      {R"({"models":[["p","C","3","m","d","t",false]]})", "C"},  // a record as an array of its fields
      {R"([[]])", ""},                                           // the response as an array too
      {R"({"models":[]})", ""},
      {R"([])", std::nullopt},  // one field, so one element
      {R"({"models":[["p","C","3","m","d","t"]]})", std::nullopt},
      {R"({"models":[["p","C","3","m","d","t",false,1]]})", std::nullopt},
      {R"({"models":[)" + m1 + "],\"models\":[]}", std::nullopt},  // a field given twice
      {R"({"Models":[]})", std::nullopt},
      {R"({"models":null})", std::nullopt},
      {R"({"models":[{"provider":"p","name":"A","id":"1","model":"m","modality":"text","isAvailable":true}]})",
       std::nullopt},
      {R"({"models":[{"provider":"p","name":"A","id":"1","id":"1","model":"m","description":"d","modality":"t","isAvailable":true}]})",
       std::nullopt},
      {R"({"models":[{"provider":"p","name":"A","id":"1","model":"m","description":"d","modality":null,"isAvailable":true}]})",
       std::nullopt},
      {R"({"models":[{"provider":"p","name":"A","id":"1","model":"m","description":"d","modality":"t","isAvailable":"true"}]})",
       std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto models = api::read_models_response(c.body);
    // A refused row has no models to look at, so the loop moves on before the dereference below.
    if (!c.names) {
      EXPECT_FALSE(models) << c.body;
      continue;
    }
    ASSERT_TRUE(models) << c.body;
    std::string names;
    for (const auto& m : *models) names += (names.empty() ? "" : ",") + m.name;
    EXPECT_EQ(names, *c.names) << c.body;
  }
}

// "total" must be written as a plain integer that fits 32 signed bits. 2147483647 passes and
// 2147483648 does not; 1.0 and 1e2 are refused although their values are whole.
TEST(RecordRules, IntegerRangesAndOptionalTexts) {
  struct Case {
    std::string total;
    bool ok;
  };
  for (const auto& c : std::vector<Case>{{"0", true},
                                         {"-2147483648", true},
                                         {"2147483647", true},
                                         {"2147483648", false},
                                         {"1.0", false},
                                         {"1e2", false},
                                         {"\"5\"", false},
                                         {"null", false}}) {
    EXPECT_EQ(api::read_prompts_response(R"({"prompts":[],"total":)" + c.total + "}").has_value(), c.ok) << c.total;
  }
  // Both levels use the array form here: the outer elements are prompts, total and last_updated,
  // and the inner four are title, prompt, modelId and modelName. Reordering the fields of either
  // record would change what this text means.
  auto r = api::read_prompts_response(R"([[["t","p","id","name"]],-3,null])");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->total, -3);
  EXPECT_FALSE(r->last_updated);
  // An optional text may be absent, as in the rows above, or null, but a value of another type
  // refuses the response instead of being read as missing.
  EXPECT_FALSE(api::read_prompts_response(R"({"prompts":[],"total":1,"last_updated":5})"));
}

TEST(SessionConfig, ReadingRules) {
  // The four required fields without braces, so that a row can append its own members after a
  // comma and close the object itself.
  const std::string base = R"("url":"https://up.example/v1","user_token":"t","model":"m","body":"")";
  struct Case {
    std::string json;
    bool ok;
  };
  // Repeats are judged by key, not by value, so "user_audio" given twice is refused even with null
  // both times. In array form user_audio needs all seven elements, with null in the places of its
  // optional fields; six are too few. Nested records accept that form, but the configuration
  // itself does not, so the last row fails although it has a place for each field.
  const std::vector<Case> cases = {
      {"{" + base + "}", true},
      {"{" + base + R"(,"customer_id":9223372036854775807,"customer_email":null,"extra":{"a":1})" + "}", true},
      {"{" + base + R"(,"customer_id":"7"})", false},
      {"{" + base + R"(,"customer_id":7.0})", false},
      {"{" + base + R"(,"customer_id":null})", true},
      {R"({"url":"u","user_token":"t","model":"m","body":{}})", false},  // body is a JSON text, not an object
      {R"({"url":null,"user_token":"t","model":"m","body":""})", false},
      {"{" + base + R"(,"model":"again"})", false},
      {"{" + base + R"(,"user_audio":null,"user_audio":null})", false},
      {"{" + base + R"(,"user_audio":{"url":"u","model":"m"}})", false},
      {"{" + base + R"(,"user_audio":["u",null,"m",null,"t",null,null]})", true},
      {"{" + base + R"(,"user_audio":["u",null,"m",null,"t",null]})", false},
      {"{" + base +
           R"(,"user_audio":{"url":"u","model":"m","user_token":"t","headers":[["k","v"],{"key":"a","value":"b","x":1}]}})",
       true},
      {"{" + base + R"(,"errors":[["429","Busy"],{"includes":"","error":"Other"}]})", true},
      {"{" + base + R"(,"errors":[["429"]]})", false},
      {"{" + base + R"(,"errors":[["a","b","c"]]})", false},
      {R"(["https://up.example/v1","t","m","",null,null,null,null,null])", false},  // only as an object
  };
  for (const auto& c : cases) EXPECT_EQ(api::read_api_response_config(c.json).has_value(), c.ok) << c.json;

  // The table shows only that a text is accepted. This one also checks that values land in the
  // right members, with a header pair read as key then value and an error pair as includes then
  // error.
  auto full = api::read_api_response_config(
      "{" + base +
      R"(,"user_audio":{"url":"u","model":"m","user_token":"t","headers":[["k","v"]]},"errors":[["429","Busy"]]})");
  ASSERT_TRUE(full);
  // Both optionals are checked before they are dereferenced below; without this a reader that
  // dropped the headers would crash the test instead of failing it.
  ASSERT_TRUE(full->user_audio && full->user_audio->headers);
  EXPECT_EQ(full->user_audio->headers->at(0).value, "v");
  EXPECT_EQ(full->errors->at(0).error, "Busy");
  EXPECT_FALSE(full->user_audio->fallback_url);
}

// The comparison is on exact text, so it fixes member order, key spelling and the lack of spaces.
// An unset last_updated is written as null and not left out.
TEST(RecordWriter, WritesFieldsInDeclaredOrder) {
  api::TavelinPromptsResponse r;
  r.prompts = {{"T", "P", "id", "N"}};
  r.total = -1;
  EXPECT_EQ(
      base::json_text(api::write(r)),
      R"({"prompts":[{"title":"T","prompt":"P","modelId":"id","modelName":"N"}],"total":-1,"last_updated":null})");
  EXPECT_EQ(base::json_text(api::write(api::Model{"p", "n", "i", "m", "d", "t", false})),
            R"({"provider":"p","name":"n","id":"i","model":"m","description":"d","modality":"t","isAvailable":false})");
  EXPECT_EQ(base::json_text(api::write(api::SystemPromptResponse{"Coach", "Be brief"})),
            R"({"prompt_name":"Coach","system_prompt":"Be brief"})");
}

}  // namespace
