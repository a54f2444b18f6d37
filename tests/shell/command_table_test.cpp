// A plugin's command table through the application: rows of each kind, arguments taken from the
// call itself, and calls whose payload is a byte body.
#include <shell/app.h>
#include <shell/command_table.h>
#include <shell/fake_backend.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using base::Json;
using shell::arg;
using shell::CommandContext;
using shell::opt;

// The calling window's label, or an error when the call names another window.
struct CallerLabel {
  using type = std::string;
  // Runs once for a call, before the handler, and its value becomes the handler's caller
  // parameter. A call without "as" passes, because the lookup falls back to the window's own
  // label; from "main", {"as": "dashboard"} is refused.
  base::Result<std::string> read(shell::Invocation& inv, std::string_view command) const {
    if (!inv.window) return base::err("no calling window");
    if (inv.args().value("as", inv.window->label()) != inv.window->label())
      return base::Error{shell::invalid_args_text("as", command, "not the calling window")};
    return inv.window->label();
  }
};

// Holds one row for each way a command can answer: at once, later through a responder, or from a
// coroutine. Each handler bumps the shared counter first, so a test can tell a refused call from
// one that ran.
class TablePlugin : public shell::Plugin {
 public:
  // The handlers capture the pointer and not the number, so the fixture sees every run in its own
  // counter.
  explicit TablePlugin(std::atomic<int>* runs) {
    commands_.add_sync("count", [runs](CommandContext&) -> base::Result<Json> { return Json(++*runs); });
    // Parameters are filled in the order of the readers: CallerLabel gives caller without a value
    // from the page, then the key "name" gives name.
    commands_.add_sync("greet", CallerLabel{}, arg<std::string>("name"),
                       [runs](CommandContext&, std::string caller, std::string name) -> base::Result<Json> {
                         ++*runs;
                         return Json(caller + " greets " + name);
                       });
    // Replies later, from a thread of its own, as a dialog or a callback would.
    commands_.add_deferred("later", opt<std::uint32_t>("ms"),
                           [runs](CommandContext&, shell::Responder reply, std::optional<std::uint32_t> ms) {
                             ++*runs;
                             // The thread owns the responder and its own copy of ms, so nothing it
                             // uses depends on the handler's frame, which is gone by then.
                             std::thread([reply = std::move(reply), ms]() mutable {
                               // Without ms the thread sleeps 1 ms but answers 0; with 20 it
                               // sleeps 20 ms and answers 20.
                               std::this_thread::sleep_for(std::chrono::milliseconds(ms.value_or(1)));
                               reply.resolve(Json(ms.value_or(0)));
                               reply.reject("a second answer is never sent");
                             }).detach();
                           });
    // The context is taken by value because the coroutine reads it again after the sleep, when a
    // reference to the caller's object could be dead.
    commands_.add_async("wait", arg<std::uint32_t>("ms"),
                        [runs](CommandContext c, std::uint32_t ms) -> shell::Task<base::Result<Json>> {
                          ++*runs;
                          co_await shell::Runtime::sleep(std::chrono::milliseconds(ms));
                          co_return Json(c.window ? c.window->label() : "");
                        });
  }
  std::string_view name() const override { return "table"; }
};

struct CommandTableTest : testing::Test {
  // Not owned: the backend itself is moved into the application.
  shell::FakeBackend* fake = nullptr;
  std::unique_ptr<shell::App> app;
  std::atomic<int> runs{0};

  void SetUp() override {
    shell::Context ctx;
    shell::Capability cap;
    cap.identifier = "default";
    cap.windows = {"main"};
    // "missing" is granted though the plugin has no such row, so calling it gets past the
    // permission check and shows the table's own error.
    cap.commands = {{"table", {"count", "greet", "later", "wait", "missing"}}};
    ctx.permissions.capabilities.push_back(cap);
    auto backend = std::make_unique<shell::FakeBackend>();
    // The raw pointer has to be taken before the move below empties the unique_ptr.
    fake = backend.get();
    shell::AppBuilder builder;
    builder.plugin(std::make_unique<TablePlugin>(&runs));
    auto built = builder.build(std::move(ctx), std::move(backend));
    // A fatal failure here makes gtest skip the test body, so no test uses a null app.
    ASSERT_TRUE(built) << built.message();
    app = std::move(built).value();
    shell::WindowConfig wc;
    wc.label = "main";
    ASSERT_TRUE(app->create_window(wc));
  }
  // Waits for the first answer, then keeps the loop turning for another 20 ms. The predicate there
  // is never true, so that wait runs its full time and its result is ignored.
  shell::FakeReply finish(shell::FakeReply r) {
    EXPECT_TRUE(fake->run_until([&] { return r.done(); }));
    // A late second answer would be counted here.
    fake->run_until([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_EQ(r.replies(), 1);
    return r;
  }
  shell::FakeReply call(const std::string& command, Json args = Json::object()) {
    return finish(fake->invoke(*app, "main", "plugin:table|" + command, std::move(args)));
  }
};

TEST_F(CommandTableTest, EveryKindOfRowRepliesOnce) {
  EXPECT_EQ(call("count").value(), 1);
  EXPECT_EQ(call("greet", {{"name", "Ada"}}).value(), "main greets Ada");
  EXPECT_EQ(call("later", {{"ms", 20}}).value(), 20);
  EXPECT_EQ(call("wait", {{"ms", 5}}).value(), "main");
  EXPECT_EQ(runs.load(), 4);
  // The granted but unregistered "missing" is not listed: the names come from the rows, not from
  // the permissions.
  EXPECT_EQ(app->plugin("table")->commands().names(), (std::vector<std::string>{"count", "greet", "later", "wait"}));
  EXPECT_EQ(app->plugin("table")->commands().runs("later"), shell::CommandTable::Runs::main_thread);
  EXPECT_EQ(app->plugin("table")->commands().runs("wait"), shell::CommandTable::Runs::task);
}

TEST_F(CommandTableTest, ArgumentErrorsNameTheCalledCommandAndRunNothing) {
  struct Case {
    const char* command;
    Json args;
    const char* error;
  };
  const Case cases[] = {
      // Granted, but no row of the plugin's table.
      {"missing", Json::object(), "Command plugin:table|missing not found"},
      // What the call itself supplies is read in its place among the arguments: first here.
      {"greet",
       {{"as", "dashboard"}, {"name", 5}},
       "invalid args `as` for command `plugin:table|greet`: not the calling window"},
      {"greet", Json::object(),
       "invalid args `name` for command `plugin:table|greet`: command plugin:table|greet missing required key name"},
      {"later",
       {{"ms", -1}},
       "invalid args `ms` for command `plugin:table|later`: invalid value: integer `-1`, expected u32"},
      {"wait",
       {{"ms", "soon"}},
       "invalid args `ms` for command `plugin:table|wait`: invalid type: string \"soon\", expected u32"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.command, c.args).error(), c.error) << c.command;
  // The counter is the first thing each handler touches, so zero proves the bad calls stopped
  // before the handlers.
  EXPECT_EQ(runs.load(), 0);
}

// The count row reads no arguments, so a byte body does not disturb it. The later row is refused
// even though its ms is optional: bytes are not treated as a missing key.
TEST_F(CommandTableTest, ABytePayloadAnswersRowsWithoutArgumentsAndRefusesTheOthers) {
  EXPECT_EQ(finish(fake->invoke_bytes(*app, "main", "plugin:table|count", {1, 2})).value(), 1);
  EXPECT_EQ(
      finish(fake->invoke_bytes(*app, "main", "plugin:table|later", {1, 2})).error(),
      "invalid args `ms` for command `plugin:table|later`: command plugin:table|later expected a value for key ms "
      "but the IPC call used a bytes payload");
  EXPECT_EQ(runs.load(), 1);
}

}  // namespace
