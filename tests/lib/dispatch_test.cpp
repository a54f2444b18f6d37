/*
 * Sends commands the way a page would: the fake backend passes a call to the app's invoke handler,
 * the handler gives it to the command table, and the backend's loop runs until the reply is there.
 * Each test makes its own Harness, fills the table, calls build() and only then makes calls, since
 * the app and the backend pointer do not exist before. Error texts are compared in full, and
 * counters show whether a command's body ran.
 */
#include <gtest/gtest.h>
#include <shell/fake_backend.h>
#include <tavelin/command/table.h>
#include <tavelin/startup/app_commands.h>

#include <atomic>

namespace tavelin {
namespace {

using namespace std::chrono_literals;

// An App on the fake backend whose invoke handler is a command table.
struct Harness {
  // Shared because the handler installed by build() keeps its own reference; it captures the table
  // and not the Harness.
  std::shared_ptr<CommandTable> table = std::make_shared<CommandTable>();
  // A plain pointer to the backend that build() moves into the app, null until then and not to be
  // deleted here.
  shell::FakeBackend* backend = nullptr;
  std::unique_ptr<shell::App> app;

  // Returns nothing because ASSERT_TRUE can only leave a void function. If the app cannot be
  // built, app stays null.
  void build() {
    auto be = std::make_unique<shell::FakeBackend>();
    backend = be.get();
    shell::Context ctx;
    ctx.package.version = "1.1.12";
    ctx.package.identifier = "com.tavelin.test";
    shell::AppBuilder builder;
    auto t = table;
    builder.invoke_handler([t](shell::App& a, shell::Invocation& inv) { return t->dispatch(a, inv); });
    auto built = builder.build(std::move(ctx), std::move(be));
    ASSERT_TRUE(built) << built.message();
    app = std::move(built).value();
  }
  // Waits up to five seconds for the reply. Running out of time marks the test as failed but still
  // returns the reply object, which is then unanswered.
  shell::FakeReply call(std::string cmd, base::Json args = base::Json::object()) {
    auto r = backend->invoke(*app, "main", std::move(cmd), std::move(args));
    EXPECT_TRUE(backend->run_until([&] { return r.done(); }, 5s));
    return r;
  }
};

TEST(CommandTable, NamesMatchExactly) {
  Harness h;
  register_app_commands(*h.table);
  std::atomic<int> ran{0};
  h.table->add_sync("start_screen_capture", [&](CommandContext&) -> base::Result<void> {
    ++ran;
    return {};
  });
  h.build();

  // The command takes no arguments, and a key it does not know is no error.
  EXPECT_EQ(h.call("get_app_version", {{"anything", 1}}).value(), "1.1.12");
  // Near misses: a trailing blank, a capital at the start or inside, and no name at all. Trimming
  // or folding case would let the first two reach the registered body, and ran would not stay 0.
  // The empty name gives "Command  not found" with two blanks.
  for (std::string name : {"start_screen_capture ", "Start_screen_capture", "exit_App", ""}) {
    auto r = h.call(name);
    EXPECT_EQ(r.error(), "Command " + name + " not found");
    EXPECT_EQ(r.replies(), 1);
  }
  EXPECT_EQ(ran.load(), 0);
}

TEST(CommandTable, PageErrorsAreLoggedAndAnsweredWithNull) {
  Harness h;
  register_app_commands(*h.table);
  h.build();
  EXPECT_TRUE(h.call("log_page_error", {{"message", std::string(4100, 'x')}, {"kind", "error"}, {"source", "a.js:1:2"}})
                  .value()
                  .is_null());
  EXPECT_TRUE(h.call("log_page_error", {{"message", "boom\nINFO forged line"}, {"kind", "unhandledrejection"}})
                  .value()
                  .is_null());
  // Of the three keys only message is shown to be required; the call before this one left out
  // source and was answered.
  EXPECT_EQ(h.call("log_page_error", {{"kind", "error"}}).error(),
            "invalid args `message` for command `log_page_error`: command log_page_error missing required key message");
}

TEST(CommandTable, ArgumentErrorsStopTheBodyAndFirstBadKeyWins) {
  Harness h;
  std::atomic<int> ran{0};
  // Keys are checked in the order they are declared here. With direction 3 and step "x" both are
  // wrong, and the error names direction.
  h.table->add_sync("move_window", arg<std::string>("direction"), arg<std::int32_t>("step"),
                    [&](CommandContext&, std::string, std::int32_t) -> base::Result<void> {
                      ++ran;
                      return {};
                    });
  h.build();
  EXPECT_EQ(h.call("move_window", {{"direction", "left"}, {"step", 1.5}}).error(),
            "invalid args `step` for command `move_window`: invalid type: floating point `1.5`, expected i32");
  EXPECT_EQ(h.call("move_window", {{"direction", 3}, {"step", "x"}}).error(),
            "invalid args `direction` for command `move_window`: invalid type: integer `3`, expected a string");
  EXPECT_EQ(ran.load(), 0);
  // A negative step fits the signed type, and the undeclared key "extra" is ignored.
  EXPECT_TRUE(h.call("move_window", {{"direction", "up"}, {"step", -12}, {"extra", true}}).get()->ok);
  EXPECT_EQ(ran.load(), 1);
}

TEST(CommandTable, AsyncCommandsReplyOnceFromTheRunTime) {
  Harness h;
  // A null argument counts as not given. The two defaults differ: without ms the command sleeps 1
  // ms but answers 0, which is how the test tells a missing value from a given one.
  h.table->add_async("slow", opt<std::uint32_t>("ms"),
                     [](CommandContext, std::optional<std::uint32_t> ms) -> shell::Task<base::Result<Json>> {
                       co_await shell::Runtime::sleep(std::chrono::milliseconds(ms.value_or(1)));
                       co_return Json(ms.value_or(0));
                     });
  h.table->add_async("fails", [](CommandContext) -> shell::Task<base::Result<void>> {
    co_return base::err("Failed to do it: because");
  });
  h.table->add_async("throws", [](CommandContext) -> shell::Task<base::Result<void>> {
    throw std::runtime_error("boom");
    // Never reached, but it makes the lambda a coroutine. Without it the exception would leave the
    // call itself instead of travelling through the task.
    co_return base::Result<void>{};
  });
  h.build();

  // Both calls are started before the loop runs, so they are under way together and each must get
  // its own value.
  auto a = h.backend->invoke(*h.app, "main", "slow", {{"ms", 30}});
  auto b = h.backend->invoke(*h.app, "main", "slow", {{"ms", nullptr}});
  ASSERT_TRUE(h.backend->run_until([&] { return a.done() && b.done(); }, 5s));
  EXPECT_EQ(a.value(), 30);
  EXPECT_EQ(b.value(), 0);

  auto bad = h.call("slow", {{"ms", -5}});
  EXPECT_EQ(bad.error(), "invalid args `ms` for command `slow`: invalid value: integer `-5`, expected u32");
  EXPECT_EQ(h.call("fails").error(), "Failed to do it: because");
  auto t = h.call("throws");
  EXPECT_EQ(t.error(), "boom");
  // One reply each, whether the command finished, was refused for its arguments or threw.
  for (auto* r : {&a, &b, &bad, &t}) EXPECT_EQ(r->replies(), 1);
}

TEST(CommandTable, ExitAppEndsTheLoopWithZero) {
  Harness h;
  register_app_commands(*h.table);
  h.build();
  EXPECT_TRUE(h.call("exit_app").get()->ok);
  // Checked with ASSERT because the next line reads the value, which an app that was not told to
  // quit does not have.
  ASSERT_TRUE(h.backend->quit_code().has_value());
  EXPECT_EQ(*h.backend->quit_code(), 0);
}

}  // namespace
}  // namespace tavelin
