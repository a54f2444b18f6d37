// Reading calls from the bridge: malformed and deep calls, large objects, byte arguments, the
// order calls reach the application in, and the uploads that carry byte arguments.
#include <shell/app.h>
#include <shell/bridge_call.h>
#include <shell/fake_backend.h>

#include <base/json_text.h>

#include <gtest/gtest.h>

namespace {

using base::Json;
using shell::ByteParts;
using shell::read_call;
using Bytes = std::vector<std::uint8_t>;

// Copies the binary value into a plain vector so it can be compared with a Bytes literal.
// get_binary is an error on a value of another type, so the tests assert is_binary before calling
// this.
Bytes bytes_of(const Json& v) { return Bytes(v.get_binary().begin(), v.get_binary().end()); }

// nested(3) is "[[[]]]": as many arrays as asked for, the innermost empty, at two characters a
// level.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(ReadCall, WellFormedAndMalformedCalls) {
  struct Case {
    std::string text;
    std::string command_or_error;
    // Null marks a case that must fail, and command_or_error then holds the error text. A call
    // that sends null arguments is therefore listed with the empty object it should be read as.
    Json args;
  };
  const std::string malformed = "malformed call: expected {cmd, args}";
  // Missing and null arguments both read as an empty object, and the order of the two keys does
  // not matter. A command that is missing or not a string, or a top level that is not an object,
  // gives the fixed error text.
  const Case cases[] = {
      {R"({"cmd":"get_app_version","args":{"a":[1,{"b":null}],"c":"d"}})", "get_app_version",
       Json::parse(R"({"a":[1,{"b":null}],"c":"d"})")},
      {R"({"cmd":"exit_app"})", "exit_app", Json::object()},
      {R"({"cmd":"exit_app","args":null})", "exit_app", Json::object()},
      {R"({"args":{},"cmd":"late"})", "late", Json::object()},
      {R"({"cmd":5,"args":{}})", malformed, nullptr},
      {R"({"args":{}})", malformed, nullptr},
      {R"(["cmd","args"])", malformed, nullptr},
      {R"("text")", malformed, nullptr},
  };
  for (const auto& c : cases) {
    auto r = read_call(c.text);
    if (c.args.is_null()) {
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.message(), c.command_or_error) << c.text;
    } else {
      ASSERT_TRUE(r) << c.text << ": " << r.message();
      EXPECT_EQ(r->command, c.command_or_error);
      EXPECT_EQ(r->args, c.args) << c.text;
    }
  }
  // Text that is not JSON at all is malformed too, with the parser's reason.
  for (const char* text : {"", "{", R"({"cmd":"x","args":{})", "nonsense"}) {
    auto r = read_call(text);
    ASSERT_FALSE(r) << text;
    // rfind with position 0 can match only at the start, so this is a prefix check. The rest of
    // the message is the parser's own and is left open.
    EXPECT_EQ(r.message().rfind("malformed call", 0), 0u) << r.message();
  }
}

TEST(ReadCall, NestingIsBoundedBeforeAnythingWalksIt) {
  // As deep as allowed: read whole.
  auto deepest = read_call(R"({"cmd":"c","args":{"k":)" + nested(shell::kMaxArgumentDepth) + "}}");
  // The limit is counted from the argument's own value: the call object and the args object around
  // it use up none of the allowed levels.
  ASSERT_TRUE(deepest) << deepest.message();
  // One level more, and the 200 KB of brackets that overflowed the main thread's stack when
  // they were copied: the argument error, naming the key and the command.
  for (std::size_t depth : {shell::kMaxArgumentDepth + 1, std::size_t{100'000}}) {
    // The deep value sits under the second key, so an error that named the first argument, `path`,
    // would fail here.
    auto r = read_call(R"({"cmd":"write_file_bytes","args":{"path":"/tmp/x","contents":)" + nested(depth) + "}}");
    ASSERT_FALSE(r);
    // The text spells out 128 while the depths above come from kMaxArgumentDepth, so a new limit
    // has to be matched here as well.
    EXPECT_EQ(r.message(), "invalid args `contents` for command `write_file_bytes`: nesting deeper than 128 levels");
  }
  // Deep outside the arguments: still refused.
  auto outside = read_call(R"({"cmd":"c","extra":)" + nested(200) + "}");
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.message(), "malformed call: nesting deeper than 128 levels");
}

TEST(ReadCall, LargeObjectsKeepTheirOrderAndTheLastOfARepeatedKey) {
  // 100,000 keys (1.4 MB): the ordered object's own insert made this quadratic.
  std::string text = R"({"cmd":"c","args":{"big":{)";
  constexpr int kKeys = 100'000;
  for (int i = 0; i < kKeys; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  // Writes k7 a second time, then closes big, args and the call. That makes 100,001 members in the
  // text for 100,000 distinct keys, which is why the size below is still kKeys.
  text += R"(,"k7":"again"}}})";
  auto r = read_call(text);
  ASSERT_TRUE(r) << r.message();
  const Json& big = r->args["big"];
  ASSERT_EQ(big.size(), std::size_t{kKeys});
  int i = 0;
  for (auto it = big.begin(); it != big.end(); ++it, ++i) {
    ASSERT_EQ(it.key(), "k" + std::to_string(i));
    // k7 now holds a string instead of its number, so only its place is checked in the loop and
    // its value afterwards.
    if (i != 7) {
      ASSERT_EQ(it.value(), i);
    }
  }
  EXPECT_EQ(big["k7"], "again");  // in its first place, with its last value

  // The same for a small object, as the ordinary reader does it.
  auto small = read_call(R"({"cmd":"c","args":{"a":1,"b":2,"a":3}})");
  ASSERT_TRUE(small);
  EXPECT_EQ(base::json_text(small->args), R"({"a":3,"b":2})");
}

TEST(ReadCall, ByteMarkersBecomeTheirParts) {
  const std::string m0 = R"({"\u0000bytes":0})", m1 = R"({"\u0000bytes":1})";
  ByteParts parts{{1, 2, 3}, {}};
  // `a` takes part 0 and list[0] takes part 1, which is empty. list[1] asks for part 0 again,
  // list[2] asks for index 7 of two parts, and list[3] has a second key.
  auto r = read_call(R"({"cmd":"c","args":{"a":)" + m0 + R"(,"list":[)" + m1 + "," + m0 +
                         R"(,{"\u0000bytes":7},{"\u0000bytes":0,"x":1}]}})",
                     parts);
  ASSERT_TRUE(r) << r.message();
  ASSERT_TRUE(r->args["a"].is_binary());
  EXPECT_EQ(bytes_of(r->args["a"]), (Bytes{1, 2, 3}));
  const Json& list = r->args["list"];
  ASSERT_TRUE(list[0].is_binary());
  // An empty part still replaces its marker: the result is binary of length zero, not the marker
  // object.
  EXPECT_TRUE(list[0].get_binary().empty());
  // A part is used once; a marker without its part, or an object that only looks like one,
  // stays as it was.
  EXPECT_TRUE(list[1].is_object());
  EXPECT_TRUE(list[2].is_object());
  EXPECT_EQ(list[3].size(), 2u);
  // Without parts nothing is replaced, and bytes in a reply read back as numbers.
  auto plain = read_call(R"({"cmd":"c","args":{"a":)" + m0 + "}}");
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->args["a"].is_object());
  // This goes back to the first call's result, where `a` was replaced by part 0.
  EXPECT_EQ(base::json_text(r->args["a"]), "[1,2,3]");
}

TEST(SplitParts, CutsOneUploadByTheCallsSizes) {
  // The sizes must add up to the upload exactly: 2 + 0 + 3 = 5. A size of zero yields an empty
  // part and moves nothing along.
  auto parts = shell::split_parts({1, 2, 3, 4, 5}, {2, 0, 3});
  ASSERT_TRUE(parts) << parts.message();
  EXPECT_EQ(*parts, (ByteParts{{1, 2}, {}, {3, 4, 5}}));
  // Refused in turn: 4 bytes asked for, which leaves one over; 6 where there are 5; no sizes for 5
  // bytes; and SIZE_MAX + 6, which wraps around to exactly 5, so comparing a plain sum with the
  // length would accept it.
  for (const auto& sizes : {std::vector<std::size_t>{2, 2}, std::vector<std::size_t>{6}, std::vector<std::size_t>{},
                            std::vector<std::size_t>{SIZE_MAX, 6}}) {
    EXPECT_FALSE(shell::split_parts({1, 2, 3, 4, 5}, sizes));
  }
}

TEST(UploadStore, BytesGoOnceToTheWindowThatSentThem) {
  shell::UploadStore store;
  auto token = store.put("main", {9, 8, 7});
  ASSERT_TRUE(token);
  auto other = store.put("main", {1});
  ASSERT_TRUE(other);
  EXPECT_NE(*token, *other);
  EXPECT_EQ(store.pending_bytes(), 4u);

  // The refusal must also leave the bytes in place, because their own window claims them next.
  EXPECT_FALSE(store.claim("dashboard", *token)) << "another window's page claimed the bytes";
  auto bytes = store.claim("main", *token);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, (std::vector<std::uint8_t>{9, 8, 7}));
  EXPECT_FALSE(store.claim("main", *token)) << "claimed twice";
  EXPECT_FALSE(store.claim("main", "made-up"));

  // A page that went away leaves nothing behind.
  store.forget("main");
  // This token was never claimed, so only forget can have removed its byte.
  EXPECT_FALSE(store.claim("main", *other));
  EXPECT_EQ(store.pending_bytes(), 0u);
}

TEST(ReplyBytesStore, BytesGoOnceToTheirWindowWithinTheirLifetime) {
  using shell::ReplyBytesStore;
  ReplyBytesStore store;
  // The store is handed the time with each put and take, so the test steps past the lifetime
  // without sleeping.
  const auto t0 = ReplyBytesStore::Clock::now();
  const auto lifetime = ReplyBytesStore::kLifetime;
  Bytes every(256);
  for (std::size_t i = 0; i < every.size(); ++i) every[i] = static_cast<std::uint8_t>(i);
  const auto token = store.put("main", every, t0);
  const auto late = store.put("main", {1, 2}, t0);
  const auto last = store.put("main", {}, t0);
  const auto theirs = store.put("dashboard", {3}, t0);
  EXPECT_EQ(token.size(), 32u);
  EXPECT_NE(token, late);
  // 256 + 2 + 0 + 1 bytes, counted over both windows.
  EXPECT_EQ(store.pending_bytes(), 259u);

  EXPECT_FALSE(store.take("dashboard", token, t0)) << "another window took the bytes";
  EXPECT_FALSE(store.take("main", "", t0));
  EXPECT_FALSE(store.take("main", token.substr(0, 31), t0));
  auto got = store.take("main", token, t0);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, every);
  EXPECT_FALSE(store.take("main", token, t0)) << "taken twice";

  auto empty = store.take("main", last, t0 + lifetime - std::chrono::milliseconds(1));
  // Checks that something was returned at all: an empty reply that is found differs from one that
  // is not.
  ASSERT_TRUE(empty) << "still there just before its time is up";
  EXPECT_TRUE(empty->empty());
  // The end of the lifetime is exclusive: one millisecond earlier still succeeds, the exact moment
  // does not.
  EXPECT_FALSE(store.take("main", late, t0 + lifetime)) << "taken after its time";
  // The dashboard's one byte was never asked for, yet it is gone too, so expiry is not limited to
  // the token or window named in the take.
  EXPECT_EQ(store.pending_bytes(), 0u) << "expired bytes are let go";

  // A page that went away leaves nothing behind.
  const auto fresh = store.put("dashboard", {4, 5}, t0);
  store.forget("dashboard");
  // Asked for at t0, well within its lifetime, so the refusal comes from forget and not from
  // expiry.
  EXPECT_FALSE(store.take("dashboard", fresh, t0));
  EXPECT_EQ(store.pending_bytes(), 0u);
}

TEST(ReadReply, MarkersBecomeTheirPartsAndNothingElseChanges) {
  struct Case {
    std::string text;
    ByteParts parts;
    Json want;
  };
  // One of each byte value from 0 to 255, so a byte changed by text handling would show up.
  const Bytes every = [] {
    Bytes b(256);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i);
    return b;
  }();
  // A braced list of pairs that start with a string becomes a JSON object; arrays are spelled out
  // with Json::array. In the third case marker 1 comes before marker 0, so parts are picked by
  // index and not by order of appearance.
  const Case cases[] = {
      {R"({"body":{"\u0000bytes":0},"done":true})", {every}, {{"body", Json::binary(every)}, {"done", true}}},
      {R"({"data":{"\u0000bytes":0}})", {Bytes{}}, {{"data", Json::binary(Bytes{})}}},
      {R"([{"\u0000bytes":1},[{"\u0000bytes":0}]])",
       {Bytes{1}, Bytes{2, 3}},
       Json::array({Json::binary(Bytes{2, 3}), Json::array({Json::binary(Bytes{1})})})},
      // Not markers: more keys, an index with no part, a part already placed, another type.
      {R"([{"\u0000bytes":0,"x":1},{"\u0000bytes":5},{"\u0000bytes":"0"}])",
       {Bytes{9}},
       Json::parse(R"([{"\u0000bytes":0,"x":1},{"\u0000bytes":5},{"\u0000bytes":"0"}])")},
      {R"({"\u0000bytes":0})", {}, Json::parse(R"({"\u0000bytes":0})")},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::read_reply(c.text, c.parts), c.want) << c.text;
  auto twice = shell::read_reply(R"([{"\u0000bytes":0},{"\u0000bytes":0}])", {Bytes{7}});
  EXPECT_EQ(twice[0], Json::binary(Bytes{7}));
  EXPECT_TRUE(twice[1].is_object()) << "a part goes to one place only";
  // Text that is cut short gives a discarded value instead of an exception.
  EXPECT_TRUE(shell::read_reply(R"({"a":)", {Bytes{1}}).is_discarded());
}

// ---- the queue ----

struct QueueFixture : testing::Test {
  // Borrowed: build takes ownership of the backend, so the address is taken before the move.
  shell::FakeBackend* fake = nullptr;
  std::unique_ptr<shell::App> app;
  // The handler fills both vectors together, so seen[i] holds the arguments of the command in
  // order[i].
  std::vector<std::string> order;
  std::vector<Json> seen;

  void SetUp() override {
    auto backend = std::make_unique<shell::FakeBackend>();
    fake = backend.get();
    shell::AppBuilder builder;
    builder.invoke_handler([this](shell::App&, shell::Invocation& inv) {
      order.push_back(inv.command);
      seen.push_back(inv.args());
      inv.reply.resolve(inv.command);
      return true;
    });
    auto built = builder.build(shell::Context{}, std::move(backend));
    // A fatal failure in SetUp keeps the test body from running, so the tests can use app without
    // checking it.
    ASSERT_TRUE(built) << built.message();
    app = std::move(built).value();
    shell::WindowConfig config;
    config.label = "main";
    ASSERT_TRUE(app->create_window(config));
  }
  // `args` is pasted in as raw JSON text without escaping, which lets a test send markers or very
  // deep nesting as they are.
  static std::string call(const std::string& command, const std::string& args = "{}") {
    return R"({"cmd":")" + command + R"(","args":)" + args + "}";
  }
};

TEST_F(QueueFixture, CallsReachTheAppInTheOrderTheyCame) {
  // A large call is read off the main thread; the small ones behind it wait for their turn.
  std::string large = "[1";
  for (int i = 0; i < 40'000; ++i) large += ",1";
  large += "]";
  auto a = fake->invoke_text(*app, "main", call("first", R"({"n":)" + large + "}"));
  auto b = fake->invoke_text(*app, "main", call("second"));
  auto c = fake->invoke_text(*app, "main", call("third", R"({"bytes":{"\u0000bytes":0}})"), ByteParts{{4, 5}});
  auto d = fake->invoke_text(*app, "main", call("fourth"));
  // Waits for the last call only. If the order holds, the three before it have been answered by
  // then, and the reply counts below confirm it.
  ASSERT_TRUE(fake->run_until([&] { return d.done(); }));
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "third", "fourth"}));
  for (const auto* r : {&a, &b, &c, &d}) EXPECT_EQ(r->replies(), 1);
  ASSERT_EQ(seen.size(), 4u);
  ASSERT_TRUE(seen[2]["bytes"].is_binary());
  EXPECT_EQ(bytes_of(seen[2]["bytes"]), (Bytes{4, 5}));
}

TEST_F(QueueFixture, ALargeCallAsksForTheHeapToBeTrimmedAfterIt) {
  std::atomic<int> trims{0};
  app->runtime().set_trimmer([&] { ++trims; }, std::chrono::milliseconds(1));
  auto small = fake->invoke_text(*app, "main", call("small"));
  ASSERT_TRUE(fake->run_until([&] { return small.done(); }));
  // run_until gives false when the time runs out, so 50 ms without a trim is the expected outcome.
  EXPECT_FALSE(fake->run_until([&] { return trims > 0; }, std::chrono::milliseconds(50)))
      << "a small call asks for none";
  // The text alone is kReadInlineBytes long, so with the JSON around it the call is over that
  // size.
  std::string large(shell::CallQueue::kReadInlineBytes, 'x');
  auto big = fake->invoke_text(*app, "main", call("large", R"({"text":")" + large + R"("})"));
  // Waits for both, since the trim may come later than the reply.
  EXPECT_TRUE(fake->run_until([&] { return big.done() && trims > 0; }));
  EXPECT_EQ(big.replies(), 1);
}

TEST_F(QueueFixture, ABadCallGetsItsErrorInItsTurn) {
  auto deep = fake->invoke_text(*app, "main", call("get_app_version", R"({"x":)" + nested(100'000) + "}"));
  auto after = fake->invoke_text(*app, "main", call("after"));
  ASSERT_TRUE(fake->run_until([&] { return after.done(); }));
  // Only `after` was waited for, so finding this error here shows that the bad call was answered
  // no later than the one behind it.
  EXPECT_EQ(deep.error(), "invalid args `x` for command `get_app_version`: nesting deeper than 128 levels");
  // The refused call never got to the handler; its error came from reading it.
  EXPECT_EQ(order, std::vector<std::string>{"after"});
  // No window, no call: the reply still comes.
  auto orphan = fake->invoke_text(*app, "gone", call("never"));
  ASSERT_TRUE(fake->run_until([&] { return orphan.done(); }));
  EXPECT_EQ(orphan.error(), shell::Responder::kDroppedText);
}

}  // namespace
