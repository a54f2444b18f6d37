/*
 * Drives an application through a fake backend: which window may call which plugin command, that a
 * call is answered once however its handler behaves, what a build accepts, and how events travel
 * between pages and back-end listeners. AppFixture builds an app with a call-counting plugin and
 * three windows, sends a call as one of them and runs the fake loop until the reply is in. The
 * other application tests build their own from the same context. A raw backend pointer is taken
 * before the backend moves into the app, and is valid only while that app lives.
 */
#include <shell/app.h>
#include <shell/fake_backend.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

using base::Json;
using shell::App;
using shell::AppBuilder;
using shell::FakeBackend;

// Counts calls so a test can tell whether the plugin ran at all.
class RecordingPlugin : public shell::Plugin {
 public:
  // `calls` is not owned and must outlive the plugin. Both plain commands answer with their own
  // name, so a reply shows which one ran.
  explicit RecordingPlugin(std::string name, int* calls) : name_(std::move(name)), calls_(calls) {
    for (const char* command : {"select", "execute"}) {
      // `command` can be captured as a pointer because it refers to a string literal. Capturing
      // `this` ties the handlers to this object, so the plugin must not be copied or moved after
      // construction.
      commands_.add_sync(command, [this, command](shell::CommandContext&) -> base::Result<Json> {
        ++*calls_;
        return Json(command);
      });
    }
    // Unwinding drops the responder before the dispatcher sees the exception.
    commands_.add_deferred("throw", [this](shell::CommandContext&, shell::Responder) {
      // Counted before the throw, so a failed call still shows that the plugin was reached.
      ++*calls_;
      throw std::runtime_error("plugin exploded");
    });
  }
  std::string_view name() const override { return name_; }

 private:
  std::string name_;
  int* calls_;
};

// Two gaps here are deliberate. "sql" has an "execute" command that is not granted, and "app" is
// granted a "nosuch" that it does not have, so a missing grant and a missing command can be told
// apart. No capability names "capture-overlay-0".
shell::Context test_context() {
  shell::Context ctx;
  ctx.package = {"Tavelin", "1.1.12", "com.tavelin.test", "desc", "tavelin"};
  shell::Capability cap;
  cap.identifier = "default";
  cap.windows = {"main", "dashboard"};
  cap.commands = {{"app", {"name", "version", "identifier", "bundle_type", "shell_version", "nosuch"}},
                  {"event", {"emit", "emit_to", "listen", "unlisten"}},
                  {"sql", {"select", "throw"}}};
  ctx.permissions.capabilities.push_back(cap);
  return ctx;
}

struct AppFixture : testing::Test {
  FakeBackend* fake = nullptr;
  std::unique_ptr<App> app;
  int sql_calls = 0;

  // Takes a builder so that a test can add its own handler first. A failed ASSERT leaves this
  // function but not the test that called it, so `app` may still be null afterwards.
  void build(AppBuilder builder = {}) {
    auto backend = std::make_unique<FakeBackend>();
    // Has to be read before the move below empties `backend`.
    fake = backend.get();
    builder.plugin(std::make_unique<RecordingPlugin>("sql", &sql_calls));
    auto built = builder.build(test_context(), std::move(backend));
    ASSERT_TRUE(built) << built.message();
    app = std::move(built).value();
    for (const char* label : {"main", "dashboard", "capture-overlay-0"}) {
      shell::WindowConfig wc;
      wc.label = label;
      ASSERT_TRUE(app->create_window(wc));
    }
  }
  // Runs the fake loop until the reply has arrived, so replies sent from another thread or task
  // can be waited for as well.
  shell::FakeReply call(std::string_view label, std::string cmd, Json args = Json::object()) {
    auto r = fake->invoke(*app, label, std::move(cmd), std::move(args));
    EXPECT_TRUE(fake->run_until([&] { return r.done(); }));
    return r;
  }
};

TEST_F(AppFixture, PluginCallsAreGatedByTheCallingWindow) {
  build();
  // The refusals differ by how far the name gets. Without both a plugin and a command part, as in
  // "plugin:app" or "plugin:|name", it is an unknown command. An unknown plugin is reported as
  // such, and so is "SQL", since case counts. After that the window's grant decides, and last
  // whether the plugin has the command.
  struct Case {
    const char* window;
    const char* command;
    bool ok;
    Json value_or_error;
  };
  const Case cases[] = {
      {"main", "plugin:app|name", true, "Tavelin"},
      {"dashboard", "plugin:app|version", true, "1.1.12"},
      {"main", "plugin:app|identifier", true, "com.tavelin.test"},
      {"main", "plugin:app|bundle_type", true, "deb"},
      {"main", "plugin:app|shell_version", true, std::string(shell::shell_version())},
      {"main", "plugin:sql|select", true, "select"},
      {"main", "plugin:sql|execute", false, "plugin:sql|execute not allowed on window \"main\""},
      {"capture-overlay-0", "plugin:sql|select", false,
       "plugin:sql|select not allowed on window \"capture-overlay-0\""},
      {"capture-overlay-0", "plugin:app|name", false, "plugin:app|name not allowed on window \"capture-overlay-0\""},
      {"", "plugin:app|name", false, "plugin:app|name not allowed on window \"\""},
      {"main", "plugin:nosuch|x", false, "plugin nosuch not found"},
      {"main", "plugin:SQL|select", false, "plugin SQL not found"},
      {"main", "plugin:app", false, "Command plugin:app not found"},
      {"main", "plugin:|name", false, "Command plugin:|name not found"},
      // Granted, but the plugin has no such command.
      {"main", "plugin:app|nosuch", false, "Command plugin:app|nosuch not found"},
  };
  for (const auto& c : cases) {
    // The counter runs on through the table, so a refused call is compared with the value just
    // before it.
    const int before = sql_calls;
    auto r = call(c.window, c.command);
    // An ASSERT, because the next lines look inside the optional reply.
    ASSERT_TRUE(r.get()) << c.command;
    EXPECT_EQ(r.get()->ok, c.ok) << c.window << " " << c.command;
    EXPECT_EQ(r.get()->value, c.value_or_error) << c.window << " " << c.command;
    EXPECT_EQ(r.replies(), 1);
    if (!c.ok) {
      EXPECT_EQ(sql_calls, before) << "a refused call reached the plugin: " << c.command;
    }
  }
}

TEST_F(AppFixture, ThrowingPluginRejectsWithItsMessageOnce) {
  build();
  auto r = call("main", "plugin:sql|throw");
  // The exception's own text must win over the one for a dropped responder, although the responder
  // is gone by the time the exception is caught.
  EXPECT_EQ(r.error(), "plugin exploded");
  EXPECT_EQ(r.replies(), 1);
}

TEST_F(AppFixture, UnknownCommandsGetNotFound) {
  AppBuilder b;
  // Returning false says the handler does not know the command and has left the reply alone; the
  // app then answers "not found". Returning true means the reply has been taken care of.
  b.invoke_handler([](App&, shell::Invocation& inv) {
    if (inv.command != "get_app_version") return false;
    inv.reply.resolve("1.1.12");
    return true;
  });
  build(std::move(b));
  EXPECT_EQ(call("main", "get_app_version").value(), "1.1.12");
  // Names are compared exactly: case, a missing letter or a leading space all count. The error
  // repeats the name as it was sent, so the empty name gives "Command  not found" with two spaces.
  for (const char* name : {"Get_App_Version", "GET_APP_VERSION", "get_app_versio", "", " get_app_version"}) {
    auto r = call("main", name);
    EXPECT_EQ(r.error(), std::string("Command ") + name + " not found");
    EXPECT_EQ(r.replies(), 1);
  }
}

TEST_F(AppFixture, WithoutAHandlerEveryCommandIsNotFound) {
  build();
  EXPECT_EQ(call("main", "greet").error(), "Command greet not found");
}

// One handler with a branch for each way a reply can go: thrown past, dropped, given more than
// once, given as text, or given later from a thread or task.
TEST_F(AppFixture, EveryCallGetsExactlyOneReply) {
  AppBuilder b;
  b.invoke_handler([](App& app, shell::Invocation& inv) {
    if (inv.command == "throws") throw std::runtime_error("bad state");
    if (inv.command == "throws_after_move") {
      // Moving the responder into a local means it is destroyed while the stack unwinds, before
      // the exception reaches the dispatcher. The caller must still get "lost it".
      shell::Responder gone = std::move(inv.reply);
      throw std::runtime_error("lost it");
    }
    if (inv.command == "drops") {
      // Destroyed unanswered when the handler returns, and the true below claims the call as
      // handled. The responder's destructor has to send the reply here.
      shell::Responder gone = std::move(inv.reply);
      return true;
    }
    if (inv.command == "twice") {
      // The first answer counts; the second value and the rejection after it are ignored.
      inv.reply.resolve(1);
      inv.reply.resolve(2);
      inv.reply.reject("three");
      return true;
    }
    if (inv.command == "text_first") {
      // Here the first answer is JSON text, and neither a value nor a second text may replace it.
      inv.reply.resolve_json_text(R"({"b":[1,2.5,null],"a":"x"})");
      inv.reply.resolve(2);
      inv.reply.resolve_json_text("3");
      return true;
    }
    if (inv.command == "text_second") {
      inv.reply.reject("first");
      inv.reply.resolve_json_text("[1]");
      return true;
    }
    if (inv.command == "later") {
      // `inv` is a reference into the caller, so whatever answers after the handler has returned
      // needs the invocation moved to storage of its own.
      auto owned = std::make_shared<shell::Invocation>(std::move(inv));
      std::thread([owned] { owned->reply.resolve("from a thread"); }).detach();
      return true;
    }
    if (inv.command == "task_drops") {
      auto owned = std::make_shared<shell::Invocation>(std::move(inv));
      // The invocation is passed as a parameter, which the coroutine keeps in its frame. A capture
      // would live in the lambda object, and that is gone at the end of this statement while the
      // task still sleeps.
      app.runtime().spawn([](std::shared_ptr<shell::Invocation> i) -> shell::Task<void> {
        co_await shell::Runtime::sleep(std::chrono::milliseconds(1));
        // Releases the task's hold on the invocation without answering. Once the handler's own
        // pointer is gone too, the responder is destroyed and sends the dropped text.
        i.reset();
      }(owned));
      return true;
    }
    return false;
  });
  build(std::move(b));
  // The cases that must end in a rejection, with the text the page should see.
  const std::pair<const char*, Json> cases[] = {
      {"throws", "bad state"},
      {"throws_after_move", "lost it"},
      {"drops", std::string(shell::Responder::kDroppedText)},
      {"task_drops", std::string(shell::Responder::kDroppedText)},
  };
  for (const auto& [name, error] : cases) {
    auto r = call("main", name);
    EXPECT_EQ(r.error(), error) << name;
    EXPECT_EQ(r.replies(), 1) << name;
  }
  auto twice = call("main", "twice");
  EXPECT_EQ(twice.value(), 1);
  EXPECT_EQ(twice.replies(), 1);
  EXPECT_EQ(call("main", "later").value(), "from a thread");

  // JSON text crosses the dispatcher to the backend as the text it is.
  auto text = call("main", "text_first");
  // An ASSERT, since the next line reads through the optional.
  ASSERT_TRUE(text.get().has_value());
  EXPECT_EQ(text.get()->json_text, R"({"b":[1,2.5,null],"a":"x"})");
  EXPECT_EQ(text.value(), Json::parse(R"({"b":[1,2.5,null],"a":"x"})"));
  EXPECT_EQ(text.replies(), 1);
  auto rejected = call("main", "text_second");
  EXPECT_EQ(rejected.error(), "first");
  EXPECT_EQ(rejected.replies(), 1);
}

// Calls the responder directly, without an app. With a text sink, JSON text is handed over as it
// is; without one it is parsed and goes to the value sink.
TEST(Responder, JsonTextReachesTheTextSinkOrArrivesParsed) {
  struct Got {
    // Two counters, so a test sees both which sink was used and that it was used once.
    int sink = 0, text_sink = 0;
    bool ok = false;
    Json value;
    std::string text;
    shell::ByteParts parts;
  };
  // The sinks write to `g` by reference, so the Got must outlive the responder made from it.
  auto with_text_sink = [](Got& g) {
    return shell::Responder([&g](bool ok, Json v) { ++g.sink, g.ok = ok, g.value = std::move(v); }, {},
                            [&g](std::string t, shell::ByteParts p) {
                              ++g.text_sink, g.text = std::move(t), g.parts = std::move(p);
                            });
  };
  auto without = [](Got& g) {
    return shell::Responder([&g](bool ok, Json v) { ++g.sink, g.ok = ok, g.value = std::move(v); });
  };

  Got a;
  // Compared as text: parsing and printing again could reorder the keys or change how "-0.0" is
  // written.
  with_text_sink(a).resolve_json_text(R"([{"z":1,"a":-0.0}])");
  EXPECT_EQ(a.text_sink, 1);
  EXPECT_EQ(a.sink, 0);
  EXPECT_EQ(a.text, R"([{"z":1,"a":-0.0}])");

  Got b;
  with_text_sink(b).resolve(5);  // values still take the value sink
  EXPECT_EQ(b.sink, 1);
  EXPECT_EQ(b.text_sink, 0);
  EXPECT_EQ(b.value, 5);

  Got c;
  without(c).resolve_json_text(R"({"k":[true,"s"]})");
  EXPECT_EQ(c.sink, 1);
  EXPECT_TRUE(c.ok);
  EXPECT_EQ(c.value, Json::parse(R"({"k":[true,"s"]})"));

  Got d;
  // The text breaks off after the colon. It cannot be parsed, so the caller gets a rejection with
  // a fixed text and is not left without a reply.
  without(d).resolve_json_text(R"({"k":)");
  EXPECT_EQ(d.sink, 1);
  EXPECT_FALSE(d.ok);
  EXPECT_EQ(d.value, "the reply is not valid JSON");

  // Bytes sent apart reach the text sink as they are, or take their markers' places.
  const shell::ByteParts parts{{0, 255, '"', '\\'}, {}};
  // A marker is an object whose single key is a NUL character followed by "bytes", and whose value
  // is an index into the parts: 0 for the four bytes, 1 for the empty part. In the raw string the
  // escape stays as six characters for the JSON parser to read.
  const std::string with_markers = R"({"a":{"\u0000bytes":0},"b":[{"\u0000bytes":1}]})";
  Got f;
  // A text sink gets the markers still in place, with the parts beside them.
  with_text_sink(f).resolve_json_text(with_markers, parts);
  EXPECT_EQ(f.text_sink, 1);
  EXPECT_EQ(f.text, with_markers);
  EXPECT_EQ(f.parts, parts);
  Got g;
  // With only a value sink the markers are replaced by binary values. The empty part becomes an
  // empty binary value, not null.
  without(g).resolve_json_text(with_markers, parts);
  EXPECT_TRUE(g.ok);
  EXPECT_EQ(g.value, (Json{{"a", Json::binary(parts[0])}, {"b", Json::array({Json::binary(parts[1])})}}));

  // The inner block ends the responder's life unanswered. Its rejection goes to the value sink
  // even though a text sink is there.
  Got e;
  { auto dropped = with_text_sink(e); }
  EXPECT_EQ(e.sink, 1);
  EXPECT_FALSE(e.ok);
  EXPECT_EQ(e.value, std::string(shell::Responder::kDroppedText));
}

TEST(StateRegistry, SecondRegistrationOfATypeFailsTheBuild) {
  // State is stored by type, so these local structs cannot clash with what another test registers.
  struct Counter {
    int n = 0;
  };
  struct Other {};
  AppBuilder b;
  // The builder accepts all three calls in the chain; the duplicate Counter comes to light in
  // build(). Other sits between them to show that a different type is no clash.
  b.manage(std::make_shared<Counter>()).manage(std::make_shared<Other>()).manage(std::make_shared<Counter>());
  auto built = b.build(test_context(), std::make_unique<FakeBackend>());
  ASSERT_FALSE(built);
  EXPECT_NE(built.message().find("registered twice"), std::string::npos) << built.message();

  AppBuilder ok;
  auto counter = std::make_shared<Counter>();
  ok.manage(counter);
  auto app = ok.build(test_context(), std::make_unique<FakeBackend>());
  ASSERT_TRUE(app);
  EXPECT_EQ((*app)->state<Counter>(), counter);
  // Asking for a type that was not registered gives null, not a failure.
  EXPECT_EQ((*app)->state<Other>(), nullptr);
  // After the build a duplicate is refused by the return value, where in the builder it made the
  // whole build fail.
  EXPECT_FALSE((*app)->manage(std::make_shared<Counter>()));
  EXPECT_EQ((*app)->state<Counter>(), counter);  // the first stays
  EXPECT_EQ((*app)->state_count(), 1u);
}

// Writes a line to a shared log for each hook that the app calls, so a test can compare the order
// of calls across plugins. The log is not owned and must outlive the plugin.
class SetupPlugin : public shell::Plugin {
 public:
  SetupPlugin(std::string name, bool fail, std::vector<std::string>* log)
      : name_(std::move(name)), fail_(fail), log_(log) {}
  std::string_view name() const override { return name_; }
  base::Result<void> setup(App&) override {
    // Logged before the failure is returned, so a set-up that fails still appears in the log.
    log_->push_back("setup " + name_);
    if (fail_) return base::err("database locked");
    return {};
  }
  void window_created(App&, shell::Window& w) override { log_->push_back(name_ + " saw " + w.label()); }
  void page_reset(App&, std::string_view label) override {
    log_->push_back(name_ + " new page in " + std::string(label));
  }
  void window_destroyed(App&, std::string_view label) override {
    log_->push_back(name_ + " lost " + std::string(label));
  }

 private:
  std::string name_;
  bool fail_;
  std::vector<std::string>* log_;
};

// Set-up follows the order of registration and stops at the first failure: "b" is in the log
// because it was tried, and "c" is not.
TEST(Plugins, SetupRunsInOrderAndAFailureFailsTheBuild) {
  std::vector<std::string> log;
  AppBuilder b;
  b.plugin(std::make_unique<SetupPlugin>("a", false, &log))
      .plugin(std::make_unique<SetupPlugin>("b", true, &log))
      .plugin(std::make_unique<SetupPlugin>("c", false, &log));
  auto built = b.build(test_context(), std::make_unique<FakeBackend>());
  ASSERT_FALSE(built);
  EXPECT_NE(built.message().find("database locked"), std::string::npos) << built.message();
  EXPECT_EQ(log, (std::vector<std::string>{"setup a", "setup b"}));
}

TEST(Plugins, LateAndDuplicatePlugins) {
  std::vector<std::string> log;
  auto built = AppBuilder().build(test_context(), std::make_unique<FakeBackend>());
  ASSERT_TRUE(built);
  auto& app = **built;
  shell::WindowConfig wc;
  wc.label = "main";
  ASSERT_TRUE(app.create_window(wc));
  // A plugin added to a running app is set up at once and then told of the windows that already
  // exist, so it does not miss "main".
  ASSERT_TRUE(app.add_plugin(std::make_unique<SetupPlugin>("late", false, &log)));
  EXPECT_EQ(log, (std::vector<std::string>{"setup late", "late saw main"}));
  EXPECT_NE(app.plugin("late"), nullptr);
  // Three ways to be refused: a name already in use, the name of a built-in plugin, and a set-up
  // that fails. The last must leave nothing registered, as the lookup below checks.
  EXPECT_FALSE(app.add_plugin(std::make_unique<SetupPlugin>("late", false, &log)));
  EXPECT_FALSE(app.add_plugin(std::make_unique<SetupPlugin>("app", false, &log)));  // built-in name
  EXPECT_FALSE(app.add_plugin(std::make_unique<SetupPlugin>("broken", true, &log)));
  EXPECT_EQ(app.plugin("broken"), nullptr);
  wc.label = "main";
  EXPECT_FALSE(app.create_window(wc)) << "labels are unique";
}

TEST(Plugins, HearOfNewPagesAndDestroyedWindows) {
  std::vector<std::string> log;
  auto backend = std::make_unique<FakeBackend>();
  // Taken before the move, as the fake window is needed later to play the close.
  auto* fake = backend.get();
  AppBuilder b;
  b.plugin(std::make_unique<SetupPlugin>("p", false, &log));
  auto built = b.build(test_context(), std::move(backend));
  ASSERT_TRUE(built);
  auto& app = **built;
  shell::WindowConfig wc;
  wc.label = "main";
  ASSERT_TRUE(app.create_window(wc));
  // A new page in the same window: the plugin hears of it although the window itself stays.
  app.page_reset("main");
  ASSERT_TRUE(fake->fake_window(app, "main")->close());
  EXPECT_EQ(log, (std::vector<std::string>{"setup p", "p saw main", "p new page in main", "p lost main"}));
  EXPECT_EQ(app.get_window("main"), nullptr) << "a destroyed window leaves the list";
}

TEST(Run, CreatesConfiguredWindowsThenRunsSetupOnce) {
  int setups = 0;
  AppBuilder b;
  b.setup([&](App& app) -> base::Result<void> {
    ++setups;
    EXPECT_NE(app.get_window("main"), nullptr) << "windows exist before the set-up hook";
    return {};
  });
  auto ctx = test_context();
  shell::WindowConfig wc;
  wc.label = "main";
  ctx.windows.push_back(wc);
  auto backend = std::make_unique<FakeBackend>();
  auto* fake = backend.get();
  // Makes run() return once there is nothing left to do; without it the loop would wait for an
  // exit.
  fake->return_when_idle(true);
  auto app = b.build(ctx, std::move(backend));
  ASSERT_TRUE(app);
  EXPECT_EQ((*app)->run(), 0);
  EXPECT_EQ(setups, 1);
  // One window after the run: the configured one was created a single time.
  EXPECT_EQ((*app)->windows().size(), 1u);
}

TEST(Run, FailingSetupEndsTheLoopWithAnError) {
  AppBuilder b;
  b.setup([](App&) -> base::Result<void> { return base::err("no shortcut"); });
  auto backend = std::make_unique<FakeBackend>();
  // Must be set before the backend moves into the app.
  backend->return_when_idle(true);
  auto app = b.build(test_context(), std::move(backend));
  ASSERT_TRUE(app);
  // The failure is reported on standard error as well as by the exit code. The capture has to end
  // before the checks, so that their own messages are not swallowed.
  testing::internal::CaptureStderr();
  const int code = (*app)->run();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(code, 0);
  EXPECT_NE(err.find("Failed to setup app: no shortcut"), std::string::npos) << err;
}

// The fake is not told to return when idle here, so it is the exit from the task that ends run(),
// and its 7 becomes the result. The app is passed to the coroutine as a parameter for the same
// lifetime reason as above.
TEST(Run, ExitFromAWorkerEndsTheLoop) {
  auto app = AppBuilder().build(test_context(), std::make_unique<FakeBackend>());
  ASSERT_TRUE(app);
  App& a = **app;
  a.runtime().spawn([](App* app) -> shell::Task<void> {
    co_await shell::Runtime::sleep(std::chrono::milliseconds(5));
    app->exit(7);
  }(&a));
  EXPECT_EQ(a.run(), 7);
}

// ---- events ----

TEST_F(AppFixture, EventsReachBackEndListenersAndOnlyListeningPages) {
  build();
  std::vector<Json> heard;
  const auto id = app->listen("status", [&](const Json& p) { heard.push_back(p); });

  // The reply is the listener's id, which the unlisten calls further down hand back.
  auto listen = call("main", "plugin:event|listen", {{"event", "status"}});
  ASSERT_TRUE(listen.value().is_number_unsigned()) << listen.error();
  // The overlay may not listen at all: no capability names it.
  EXPECT_FALSE(call("capture-overlay-0", "plugin:event|listen", {{"event", "status"}}).get()->ok);

  app->emit("status", {{"n", 1}});
  auto main = fake->fake_window(*app, "main");
  auto dash = fake->fake_window(*app, "dashboard");
  EXPECT_EQ(main->events_named("status"), (std::vector<Json>{{{"n", 1}}}));
  // The dashboard is allowed to listen but has not asked to, so nothing is delivered to it.
  EXPECT_TRUE(dash->record().events.empty());
  EXPECT_EQ(heard, (std::vector<Json>{{{"n", 1}}}));

  // A page's emit reaches back-end listeners and every listening page, the sender included.
  ASSERT_TRUE(call("dashboard", "plugin:event|emit", {{"event", "status"}, {"payload", "from page"}}).get()->ok);
  EXPECT_EQ(heard.back(), "from page");
  EXPECT_EQ(main->events_named("status").size(), 2u);
  EXPECT_TRUE(dash->record().events.empty());

  // emit_to reaches only its target, and only if it listens.
  ASSERT_TRUE(call("main", "plugin:event|listen", {{"event", "ping"}}).get()->ok);
  ASSERT_TRUE(
      call("dashboard", "plugin:event|emit_to", {{"target", "main"}, {"event", "ping"}, {"payload", 1}}).get()->ok);
  // A target may be a plain label, as above, or an object with a kind and a label. The call
  // succeeds although the dashboard does not listen; the event is simply not delivered.
  ASSERT_TRUE(call("main", "plugin:event|emit_to",
                   {{"target", {{"kind", "WebviewWindow"}, {"label", "dashboard"}}}, {"event", "ping"}, {"payload", 2}})
                  .get()
                  ->ok);
  EXPECT_EQ(main->events_named("ping"), (std::vector<Json>{1}));
  EXPECT_TRUE(dash->events_named("ping").empty());
  EXPECT_EQ(heard.size(), 2u) << "emit_to does not reach back-end listeners of other events";

  // Unlisten by id stops delivery; a second unlisten is harmless.
  ASSERT_TRUE(call("main", "plugin:event|unlisten", {{"event", "status"}, {"eventId", listen.value()}}).get()->ok);
  ASSERT_TRUE(call("main", "plugin:event|unlisten", {{"event", "status"}, {"eventId", listen.value()}}).get()->ok);
  app->emit("status", 3);
  // Still the two events from before the unlisten, so the payload 3 did not reach the page.
  EXPECT_EQ(main->events_named("status").size(), 2u);

  EXPECT_EQ(heard.size(), 3u) << "the back-end listener still hears it";

  app->unlisten(id);
  app->emit("status", 4);
  EXPECT_EQ(heard.size(), 3u);
}

// The window holds grants for these commands, so the refusals come from the argument checks. An
// empty event name is as bad as a missing one, and an id given as the string "7" is not taken for
// a number.
TEST_F(AppFixture, EventArgumentsAreChecked) {
  build();
  EXPECT_NE(call("main", "plugin:event|listen", Json::object()).error().find("invalid args `event`"),
            std::string::npos);
  EXPECT_NE(call("main", "plugin:event|emit", {{"event", ""}}).error().find("invalid args `event`"), std::string::npos);
  EXPECT_NE(call("main", "plugin:event|emit_to", {{"event", "x"}}).error().find("invalid args `target`"),
            std::string::npos);
  EXPECT_NE(
      call("main", "plugin:event|unlisten", {{"event", "x"}, {"eventId", "7"}}).error().find("invalid args `eventId`"),
      std::string::npos);
}

// Covers the two ways a page goes away: the dashboard's window is closed, while "main" keeps its
// window and gets a new page. In both cases the old page's listeners must go with it.
TEST_F(AppFixture, ClosedOrReloadedPagesStopListening) {
  build();
  ASSERT_TRUE(call("main", "plugin:event|listen", {{"event", "tick"}}).get()->ok);
  ASSERT_TRUE(call("dashboard", "plugin:event|listen", {{"event", "tick"}}).get()->ok);
  auto dash = fake->fake_window(*app, "dashboard");
  ASSERT_TRUE(dash->close());
  EXPECT_EQ(app->get_window("dashboard"), nullptr);
  EXPECT_FALSE(app->page_listens("dashboard", "tick"));

  app->page_reset("main");
  // "main" still exists, so an empty record means that page_reset dropped its listener.
  app->emit("tick", 1);
  EXPECT_TRUE(fake->fake_window(*app, "main")->record().events.empty());
}

TEST_F(AppFixture, FakeWindowPlaysTheUser) {
  build();
  auto main = fake->fake_window(*app, "main");
  std::vector<bool> focus;
  // Set after the window was created with focus, so that first focus is not reported.
  main->on_focus_changed([&](bool f) { focus.push_back(f); });
  ASSERT_TRUE(*main->is_focused()) << "created with focus";
  main->simulate_focus(false);
  main->simulate_focus(true);
  // Focus is already held, so this repeat must not call the handler: three calls give two entries.
  main->simulate_focus(true);
  EXPECT_EQ(focus, (std::vector<bool>{false, true}));

  // Returning true keeps the window open. This handler hides the window and reports whether that
  // worked, the usual way to close to the background; a failed hide would let the close go ahead.
  main->on_close_requested([&] { return main->hide().ok(); });
  EXPECT_FALSE(main->simulate_close_request());
  EXPECT_NE(app->get_window("main"), nullptr);
  EXPECT_FALSE(*main->is_visible());

  ASSERT_TRUE(main->set_input_region({{0, 0, 10, 10}}));
  EXPECT_EQ(main->record().input_region, (std::vector<shell::Rect>{{0, 0, 10, 10}}));
  // From now on the answer is false, and the earlier hiding handler no longer holds the window
  // back: the close goes through and the window leaves the app's list.
  main->on_close_requested([] { return false; });
  EXPECT_TRUE(main->simulate_close_request());
  EXPECT_EQ(app->get_window("main"), nullptr);
  EXPECT_FALSE(main->set_size(10, 10)) << "a closed window refuses calls";
}

}  // namespace
