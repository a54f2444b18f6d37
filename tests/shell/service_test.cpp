// The built-in service plugin over the fake backend: requests reach the service's page once it
// has loaded and come back with its reply; a request past its limit ends the page's process
// (the page loads again, requests still running there fail, late answers count for nothing);
// a page that fails fails what it holds; and the arguments are checked.
#include <shell/app.h>
#include <shell/fake_backend.h>

#include <gtest/gtest.h>

namespace {

using base::Json;
using namespace std::chrono_literals;

struct ServiceTest : testing::Test {
  shell::FakeBackend* fake = nullptr;
  std::unique_ptr<shell::App> app;

  void build(bool run_services = true) {
    shell::Context ctx;
    ctx.package = {"Tavelin", "1.1.12", "com.tavelin.test", "", "tavelin"};
    ctx.services = {{"runner", "/service/runner.html"}, {"other", "/service/other.html"}};
    shell::Capability cap;
    cap.identifier = "default";
    cap.windows = {"main"};
    cap.commands = {{"service", {"request"}}};
    ctx.permissions.capabilities.push_back(cap);
    auto backend = std::make_unique<shell::FakeBackend>();
    fake = backend.get();
    fake->set_run_services(run_services);
    auto built = shell::AppBuilder().build(std::move(ctx), std::move(backend));
    ASSERT_TRUE(built) << built.message();
    app = std::move(built).value();
    for (const char* label : {"main", "dashboard"}) {
      shell::WindowConfig wc;
      wc.label = label;
      ASSERT_TRUE(app->create_window(wc));
    }
  }
  void SetUp() override { build(); }

  shell::FakeReply request(const Json& message, std::int64_t limit_ms = 10'000, std::string name = "runner",
                           std::string_view label = "main") {
    return fake->invoke(*app, label, "plugin:service|request",
                        {{"name", std::move(name)}, {"message", message}, {"limitMs", limit_ms}});
  }
  shell::FakeReply finished(shell::FakeReply r) {
    EXPECT_TRUE(fake->run_until([&] { return r.done(); }));
    EXPECT_EQ(r.replies(), 1);
    return r;
  }
  shell::FakeServiceView& view(std::string_view name = "runner") {
    auto* v = fake->service_view(name);
    EXPECT_NE(v, nullptr);
    return *v;
  }
};

TEST_F(ServiceTest, ARequestGetsThePagesReplyAndTheLoadedPageServesTheNext) {
  auto first = request({{"run", "print(1)"}});
  ASSERT_EQ(view().calls().size(), 1u);
  EXPECT_EQ(view().config().url, "/service/runner.html");
  EXPECT_EQ(view().calls()[0].message, Json({{"run", "print(1)"}}));
  EXPECT_FALSE(first.done());
  view().answer(0, Json{{"stdout", "1\n"}});
  EXPECT_EQ(finished(first).value(), Json({{"timedOut", false}, {"reply", {{"stdout", "1\n"}}}}));

  auto second = request("again");
  ASSERT_EQ(view().calls().size(), 2u);
  view().answer(1, base::err("TypeError: x is undefined"));
  EXPECT_EQ(finished(second).error(), "service runner failed: TypeError: x is undefined");
  EXPECT_EQ(view().loads(), 1);
  // Each service has a page of its own, loaded when it is first asked for.
  EXPECT_EQ(fake->service_view("other"), nullptr);
  request("hello", 10'000, "other");
  EXPECT_EQ(view("other").calls().size(), 1u);
  EXPECT_EQ(view().calls().size(), 2u);
}

TEST_F(ServiceTest, RequestsWaitForThePageToLoadAndGoInTheirOrder) {
  auto a = request("a");
  view().set_load_at_once(false);
  // The page of the first request loaded at once; this one stands for a page still loading.
  view().fail("crashed");
  EXPECT_EQ(finished(a).error(), "service runner stopped: crashed");

  auto b = request("b");
  auto c = request("c");
  EXPECT_EQ(view().loads(), 2);
  EXPECT_EQ(view().calls().size(), 1u);  // only a's, from the first page
  view().finish_load();
  ASSERT_EQ(view().calls().size(), 3u);
  EXPECT_EQ(view().calls()[1].message, "b");
  EXPECT_EQ(view().calls()[2].message, "c");
  EXPECT_EQ(view().calls()[2].page, 2);
  view().answer(2, Json("C"));
  view().answer(1, Json("B"));
  EXPECT_EQ(finished(b).value()["reply"], "B");
  EXPECT_EQ(finished(c).value()["reply"], "C");
}

TEST_F(ServiceTest, ARequestPastItsLimitEndsThePagesProcessAndThePageLoadsAgain) {
  auto endless = request("while True: pass", 40);
  auto other = request("a slow but honest run", 10'000);
  auto late = finished(endless);
  EXPECT_EQ(late.value(), Json({{"timedOut", true}}));
  // The other request was running in the process that was ended.
  EXPECT_EQ(finished(other).error(), "service runner was restarted: another request ran past its limit");
  EXPECT_EQ(view().loads(), 2);

  // The page that loaded again serves the next request, and answers from the ended page count
  // for nothing: not for the requests they were meant for, which had their one reply, nor for
  // the one now running.
  auto next = request("print('back')");
  ASSERT_EQ(view().calls().size(), 3u);
  EXPECT_EQ(view().calls()[2].page, 2);
  EXPECT_TRUE(view().answer(0, Json("FORGED")));
  EXPECT_TRUE(view().answer(1, Json("FORGED")));
  fake->pump();
  EXPECT_EQ(endless.replies(), 1);
  EXPECT_EQ(other.replies(), 1);
  EXPECT_FALSE(next.done());
  view().answer(2, Json("back"));
  EXPECT_EQ(finished(next).value(), Json({{"timedOut", false}, {"reply", "back"}}));
}

TEST_F(ServiceTest, ALimitThatPassesWhileThePageLoadsRestartsItAndKeepsTheRequestsNotSentYet) {
  auto warm = request("warm");
  view().answer(0, Json("ok"));
  finished(warm);
  view().set_load_at_once(false);
  view().fail("crashed");

  auto stuck = request("load", 40);
  auto waiting = request("run", 10'000);
  EXPECT_EQ(finished(stuck).value(), Json({{"timedOut", true}}));
  EXPECT_EQ(view().loads(), 3);  // the load that never finished was ended and started again
  EXPECT_FALSE(waiting.done());
  view().finish_load();
  ASSERT_EQ(view().calls().size(), 2u);
  EXPECT_EQ(view().calls()[1].message, "run");
  view().answer(1, Json("ran"));
  EXPECT_EQ(finished(waiting).value()["reply"], "ran");
}

TEST_F(ServiceTest, AnAnsweredRequestNeverTimesOut) {
  auto quick = request("quick", 60);
  view().answer(0, Json("done"));
  EXPECT_EQ(finished(quick).value()["reply"], "done");
  // Well past the limit: the page was not restarted for a request that had its answer.
  auto probe = request("probe", 10'000);
  fake->run_until([] { return false; }, 200ms);
  EXPECT_EQ(view().loads(), 1);
  EXPECT_EQ(view().calls().size(), 2u);
  EXPECT_FALSE(probe.done());
}

TEST_F(ServiceTest, ChecksItsArgumentsAndTheServiceName) {
  EXPECT_EQ(finished(request("x", 10'000, "nope")).error(), "service nope not found");
  for (std::int64_t limit : {0, -5, 10 * 60 * 1000 + 1}) {
    EXPECT_EQ(finished(request("x", limit)).error(),
              "invalid args `limitMs` for command `plugin:service|request`: expected 1 to 600000")
        << limit;
  }
  auto missing = fake->invoke(*app, "main", "plugin:service|request", {{"name", "runner"}, {"limitMs", 10}});
  EXPECT_NE(finished(missing).error().find("`message`"), std::string::npos) << missing.error();
  // Only the windows the permission set names may send requests.
  EXPECT_EQ(finished(request("x", 10'000, "runner", "dashboard")).error(),
            "plugin:service|request not allowed on window \"dashboard\"");
  EXPECT_EQ(fake->service_view("runner"), nullptr);
}

TEST_F(ServiceTest, AProgramThatRunsNoServicesSaysSo) {
  build(false);
  EXPECT_EQ(finished(request("x")).error(), "this program runs no services");
}

}  // namespace
