// The pages' http plugin over a fake shell: arguments, scope, ownership of requests, the head
// with its early body, pieces, failures and cancellation.
#include "loopback_server.h"

#include <net/http_plugin.h>
#include <shell/app.h>
#include <shell/fake_backend.h>

#include <gtest/gtest.h>

using base::Json;
using net_test::Connection;
using net_test::LoopbackServer;
using net_test::Recorded;

namespace {

// Body bytes come as bytes sent apart from the reply's text.
std::string body_of(const Json& v) {
  // A wrong type is recorded as a failure and read as an empty string, so the test goes on to its
  // other checks.
  EXPECT_TRUE(v.is_binary()) << v.dump();
  return v.is_binary() ? std::string(v.get_binary().begin(), v.get_binary().end()) : std::string();
}

// Runs the plugin with a real transport behind a fake window backend. Tests speak to it as a page
// would: fetch gives a request id, fetch_send waits for the head, and fetch_read_body is repeated
// until a reply says done.
struct HttpPluginTest : testing::Test {
  shell::FakeBackend* fake = nullptr;
  std::unique_ptr<shell::App> app;
  // Shared with the plugin, so that TearDown can still ask it for its active requests after the
  // app is gone.
  std::shared_ptr<net::Transport> transport = std::make_shared<net::Transport>();

  void SetUp() override {
    shell::Context ctx;
    ctx.package = {"Tavelin", "1.1.12", "com.tavelin.test", "", "tavelin"};
    shell::Capability cap;
    cap.identifier = "default";
    cap.windows = {"main", "dashboard"};
    cap.commands = {{"http", {"fetch", "fetch_cancel", "fetch_read_body", "fetch_send"}}};
    cap.url_scopes = {{"http", {"http://**", "https://**"}}};
    ctx.permissions.capabilities.push_back(cap);
    shell::Capability narrow;  // a window allowed the commands but only one host
    narrow.identifier = "narrow";
    narrow.windows = {"narrow"};
    // The commands are the same as for the default capability, so a refusal in this window can
    // only come from its URL scope.
    narrow.commands = cap.commands;
    narrow.url_scopes = {{"http", {"https://only.example/**"}}};
    ctx.permissions.capabilities.push_back(narrow);
    auto backend = std::make_unique<shell::FakeBackend>();
    // The raw pointer has to be taken here, before ownership of the backend moves into build().
    fake = backend.get();
    shell::AppBuilder builder;
    builder.plugin(net::make_http_plugin(transport));
    auto built = builder.build(std::move(ctx), std::move(backend));
    ASSERT_TRUE(built) << built.message();
    app = std::move(built).value();
    // The first three labels are each named by a capability. The last one is named by none, which
    // lets a test see a command refused for the window itself.
    for (const char* label : {"main", "dashboard", "narrow", "capture-overlay-0"}) {
      shell::WindowConfig wc;
      wc.label = label;
      ASSERT_TRUE(app->create_window(wc));
    }
  }
  void TearDown() override {
    // The app goes first, then the transport gets up to 200 waits of 5 ms, about a second, to
    // finish its work. A request still active after that fails the test as a leak.
    app.reset();
    for (int i = 0; i < 200 && transport->active() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(transport->active(), 0u);
  }

  // Sends one command and runs the fake's loop until the reply is there, expecting exactly one. A
  // rejected command is returned like an answered one, so callers check error() themselves.
  shell::FakeReply call(std::string_view label, std::string cmd, Json args) {
    auto r = fake->invoke(*app, label, "plugin:http|" + cmd, std::move(args));
    EXPECT_TRUE(fake->run_until([&] { return r.done(); })) << cmd;
    EXPECT_EQ(r.replies(), 1);
    return r;
  }
  // Starts a request and returns its id. If fetch is rejected or gives no number, the failure is
  // recorded and the id is 0.
  std::uint64_t open(std::string_view label, Json args) {
    auto r = call(label, "fetch", std::move(args));
    EXPECT_EQ(r.error(), "");
    return r.value().is_number() ? r.value().get<std::uint64_t>() : 0;
  }
};

TEST_F(HttpPluginTest, ARoundTripCarriesMethodHeadersAndBodyBothWays) {
  LoopbackServer server([](const Recorded& r, Connection& c) {
    // The X-Client value is sent back as X-Echo and the body's size as JSON, so the answer itself
    // shows what reached the server.
    c.respond(201, "Created", {{"Content-Type", "application/json"}, {"X-Echo", r.header("X-Client").value_or("")}},
              "{\"got\":" + std::to_string(r.body.size()) + "}");
  });
  // The length is given because the first byte is NUL, where a plain C string would end. Three raw
  // bytes and the seven of {"a":1} make the 10 expected below.
  const std::string body("\x00\x01\xff{\"a\":1}", 10);
  auto rid = open("main", {{"method", "POST"},
                           {"url", server.url("/rest/v1/items?select=*")},
                           {"headers", Json::array({Json::array({"X-Client", "page"}),
                                                    Json::array({"Content-Type", "application/octet-stream"}),
                                                    Json::array({"Content-Length", "999"})})},
                           {"body", Json::binary(std::vector<std::uint8_t>(body.begin(), body.end()))}});
  auto head = call("main", "fetch_send", {{"rid", rid}});
  ASSERT_EQ(head.error(), "");
  const Json h = head.value();
  EXPECT_EQ(h["status"], 201);
  EXPECT_EQ(h["statusText"], "Created");
  EXPECT_EQ(h["url"], server.url("/rest/v1/items?select=*"));
  // Headers come as a list of pairs in the server's order, so X-Echo follows Content-Type at index
  // 1.
  EXPECT_EQ(h["headers"][1], Json::array({"X-Echo", "page"}));
  // A small answer normally comes whole with its head; either way the body reads the same.
  std::string got = body_of(h["body"]);
  // The loop is skipped when the head already says done. Reading on in that case would fail,
  // because a completed request no longer has an id.
  for (bool done = h["done"].get<bool>(); !done;) {
    auto piece = call("main", "fetch_read_body", {{"rid", rid}});
    ASSERT_EQ(piece.error(), "");
    got += body_of(piece.value()["data"]);
    done = piece.value()["done"].get<bool>();
  }
  EXPECT_EQ(got, "{\"got\":10}");
  // Once the body is complete the request is gone.
  EXPECT_EQ(call("main", "fetch_read_body", {{"rid", rid}}).error(), "no open request with id " + std::to_string(rid));

  auto req = server.requests().at(0);
  EXPECT_EQ(req.request_line, "POST /rest/v1/items?select=* HTTP/1.1");
  EXPECT_EQ(req.body, body);
  // The page's Content-Length is dropped; the transport writes the true one.
  EXPECT_EQ(req.header("Content-Length"), "10");
  // The exact list shows that the page's headers keep their order and case, and that nothing
  // besides Host and the length is added.
  EXPECT_EQ(req.header_names(), (std::vector<std::string>{"Host", "X-Client", "Content-Type", "Content-Length"}));
}

TEST_F(HttpPluginTest, ABodyMayAlsoComeAsAnArrayOfNumbers) {
  LoopbackServer server([](const Recorded& r, Connection& c) { c.respond(200, "OK", {}, r.body); });
  // The numbers are byte values: 104 and 105 are "hi", followed by a NUL and 0xFF, which a text
  // body could not carry unchanged.
  auto rid = open("main", {{"method", "PUT"}, {"url", server.url("/n")}, {"body", Json::array({104, 105, 0, 255})}});
  call("main", "fetch_send", {{"rid", rid}});
  EXPECT_EQ(server.requests().at(0).body, std::string("hi\0\xff", 4));
}

TEST_F(HttpPluginTest, AStreamedBodyIsReadPieceByPiece) {
  LoopbackServer server([](const Recorded&, Connection& c) {
    // The head goes out alone and the first chunk follows 50 ms later, so that the body is still
    // open when the head is answered. Each chunk is its size, 3, and then its bytes; the chunk of
    // size 0 ends the body.
    c.write("HTTP/2 200\r\nTransfer-Encoding: chunked\r\n\r\n");
    c.sleep(std::chrono::milliseconds(50));
    c.write("3\r\none\r\n");
    c.sleep(std::chrono::milliseconds(50));
    c.write("3\r\ntwo\r\n0\r\n\r\n");
  });
  auto rid = open("main", {{"url", server.url("/stream")}});
  auto head = call("main", "fetch_send", {{"rid", rid}}).value();
  EXPECT_EQ(head["statusText"], "OK");  // no phrase from the server: the standard one
  std::string got = body_of(head["body"]);
  bool done = head["done"].get<bool>();
  int reads = 0;
  while (!done) {
    auto piece = call("main", "fetch_read_body", {{"rid", rid}});
    ASSERT_EQ(piece.error(), "");
    ASSERT_TRUE(piece.get()->json_text) << "pieces go to the page as the text they already are";
    got += body_of(piece.value()["data"]);
    done = piece.value()["done"].get<bool>();
    ++reads;
  }
  // Only the joined text is compared, since how the chunks are grouped into replies depends on
  // timing.
  EXPECT_EQ(got, "onetwo");
  EXPECT_GE(reads, 1);
}

TEST_F(HttpPluginTest, BodiesComeAsTheirExactBytesEmptyOnesIncluded) {
  std::string every(256, '\0');
  // Byte i holds the value i, so each of the 256 values occurs once, including NUL and bytes that
  // are not valid UTF-8.
  for (std::size_t i = 0; i < every.size(); ++i) every[i] = static_cast<char>(i);
  for (const std::string& body : {std::string(), every}) {
    // The script holds the body by reference. That works because the server is destroyed, and its
    // threads joined, at the end of each round while the body still exists.
    LoopbackServer server([&](const Recorded&, Connection& c) { c.respond(200, "OK", {}, body); });
    auto rid = open("main", {{"url", server.url("/b")}});
    auto head = call("main", "fetch_send", {{"rid", rid}});
    ASSERT_EQ(head.error(), "");
    std::string got = body_of(head.value()["body"]);
    for (bool done = head.value()["done"].get<bool>(); !done;) {
      auto piece = call("main", "fetch_read_body", {{"rid", rid}});
      ASSERT_EQ(piece.error(), "");
      got += body_of(piece.value()["data"]);
      done = piece.value()["done"].get<bool>();
    }
    EXPECT_EQ(got, body) << body.size() << " bytes";
  }
}

TEST_F(HttpPluginTest, ALargeBinaryBodyArrivesWholeOverTheHeadAndItsPieces) {
  // Megabytes of every byte value, quotes and backslashes among them: more than the program reads
  // ahead of the page, so more than one reply holds them.
  std::string big(2 * net::kHttpReadAhead + (1 << 20), '\0');
  // Multiplying spreads the index over the bits and the cast keeps bits 24 to 31, so the bytes
  // start 0, 158, 60. Neighbours differ, which makes a lost or swapped piece show up in the
  // comparison.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 24);
  LoopbackServer server([&](const Recorded&, Connection& c) {
    c.respond(200, "OK", {{"Content-Type", "application/octet-stream"}}, big);
  });
  auto rid = open("main", {{"url", server.url("/big")}});
  auto head = call("main", "fetch_send", {{"rid", rid}});
  ASSERT_EQ(head.error(), "");
  ASSERT_TRUE(head.get()->json_text) << "the head goes to the page as text made once";
  // With a body of megabytes, a text this short proves that the bytes were not written into the
  // JSON.
  EXPECT_LT(head.get()->json_text->size(), 512u) << "the body's bytes travel apart from the text";
  const Json h = head.value();
  EXPECT_EQ(h["status"], 200);
  EXPECT_EQ(h["headers"][0], Json::array({"Content-Type", "application/octet-stream"}));
  std::string got = body_of(h["body"]);
  int replies = 1;
  // The count starts at 1 for the head and grows with each read, so more than 2 means that at
  // least two reads were needed.
  for (bool done = h["done"].get<bool>(); !done; ++replies) {
    auto piece = call("main", "fetch_read_body", {{"rid", rid}});
    ASSERT_EQ(piece.error(), "");
    got += body_of(piece.value()["data"]);
    EXPECT_LT(piece.get()->json_text->size(), 64u) << *piece.get()->json_text;
    done = piece.value()["done"].get<bool>();
  }
  EXPECT_GT(replies, 2) << "a slow reader is not sent the whole body at once";
  EXPECT_EQ(got.size(), big.size());
  // Compared as a plain truth value, so that a mismatch does not print megabytes of binary.
  EXPECT_TRUE(got == big);
}

TEST_F(HttpPluginTest, RefusesBadArgumentsAndUrlsOutsideTheScope) {
  struct Case {
    std::string label;
    Json args;
    std::string error;
  };
  // Each row is refused by fetch itself, so no request id is handed out. Json::array is spelled
  // out where a list is meant, because braces around pairs that begin with a string would build a
  // map, which is what the third row uses on purpose.
  const std::vector<Case> cases = {
      {"main", Json::object(),
       "invalid args `url` for command `plugin:http|fetch`: command plugin:http|fetch missing required key url"},
      {"main",
       {{"url", 5}},
       "invalid args `url` for command `plugin:http|fetch`: invalid type: integer `5`, expected a string"},
      {"main",
       {{"url", "http://h/"}, {"headers", {{"a", "b"}}}},
       "invalid args `headers` for command `plugin:http|fetch`: invalid type: map, expected a sequence of [name, "
       "value] pairs"},
      {"main",
       {{"url", "http://h/"}, {"headers", Json::array({Json::array({"a"})})}},
       "invalid args `headers` for command `plugin:http|fetch`: invalid type: sequence, expected a [name, value] pair "
       "of strings"},
      {"main",
       {{"url", "http://h/"}, {"body", "text"}},
       "invalid args `body` for command `plugin:http|fetch`: invalid type: string \"text\", expected a sequence"},
      {"main", {{"url", "file:///etc/passwd"}}, "url not allowed on the configured scope: file:///etc/passwd"},
      {"main", {{"url", "example.com/x"}}, "url not allowed on the configured scope: example.com/x"},
      {"narrow",
       {{"url", "https://elsewhere.example/"}},
       "url not allowed on the configured scope: https://elsewhere.example/"},
      {"main",
       {{"url", "http://h/"}, {"headers", Json::array({Json::array({"X", "a\r\nInjected: 1"})})}},
       "builder error"},
      {"capture-overlay-0", {{"url", "http://h/"}}, "plugin:http|fetch not allowed on window \"capture-overlay-0\""},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.label, "fetch", c.args).error(), c.error) << c.args.dump();
  // An id sent as text is refused for its type, before any request is looked up.
  EXPECT_EQ(call("main", "fetch_send", {{"rid", "1"}}).error(),
            "invalid args `rid` for command `plugin:http|fetch_send`: invalid type: string \"1\", expected usize");
  // A command that does not exist gets the permission error, because no capability lists it.
  EXPECT_EQ(call("main", "nosuch", Json::object()).error(), "plugin:http|nosuch not allowed on window \"main\"");
}

TEST_F(HttpPluginTest, AWindowReachesOnlyItsOwnRequestsAndOneAwaitAtATime) {
  // The server stays silent for up to 3 seconds, so the request remains open while the windows
  // compete for it. Destroying the server ends the wait early.
  LoopbackServer server([](const Recorded&, Connection& c) { c.hold(std::chrono::milliseconds(3000)); });
  auto rid = open("main", {{"url", server.url("/slow")}});
  // Another window's request gives the same message as an id that was never used, so the reply
  // does not reveal that it exists.
  const std::string missing = "no open request with id " + std::to_string(rid);
  EXPECT_EQ(call("dashboard", "fetch_send", {{"rid", rid}}).error(), missing);
  EXPECT_EQ(call("dashboard", "fetch_read_body", {{"rid", rid}}).error(), missing);
  // The reply is null as for a real cancel, but the request must survive it: the owner's
  // fetch_send below still finds it and waits.
  EXPECT_EQ(call("dashboard", "fetch_cancel", {{"rid", rid}}).value(), nullptr);  // ignored: not its own

  // Invoked directly because call() would wait for a reply that is not coming yet.
  auto pending = fake->invoke(*app, "main", "plugin:http|fetch_send", {{"rid", rid}});
  EXPECT_EQ(call("main", "fetch_send", {{"rid", rid}}).error(),
            "request " + std::to_string(rid) + " is already being awaited");
  // Cancelling ends the awaited send at once.
  EXPECT_EQ(call("main", "fetch_cancel", {{"rid", rid}}).value(), nullptr);
  // The limit of 1 second is shorter than the server's 3 seconds of silence, so only the cancel
  // can have ended the send in time.
  ASSERT_TRUE(fake->run_until([&] { return pending.done(); }, std::chrono::milliseconds(1000)));
  EXPECT_EQ(pending.error(), "request cancelled");
  EXPECT_EQ(call("main", "fetch_cancel", {{"rid", rid}}).value(), nullptr);  // twice is harmless
}

TEST_F(HttpPluginTest, FailuresRejectWithTheClientsDescription) {
  int port;
  {
    // This server exists only to obtain a port number. Once the block ends nothing listens there,
    // so connecting to it fails.
    LoopbackServer gone([](const Recorded&, Connection&) {});
    port = gone.port();
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x";
  // Opening works even though nobody listens on the port; the connection failure is reported by
  // fetch_send.
  auto rid = open("main", {{"url", url}});
  EXPECT_EQ(call("main", "fetch_send", {{"rid", rid}}).error(), "error sending request for url (" + url + ")");
  // The failed send has used up the request, so a second try no longer finds its id.
  EXPECT_EQ(call("main", "fetch_send", {{"rid", rid}}).error(), "no open request with id " + std::to_string(rid));

  LoopbackServer cut([](const Recorded&, Connection& c) {
    // The head promises 50 bytes but only 4 are sent before the connection ends, which leaves the
    // body incomplete.
    c.write("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nsome");
    c.sleep(std::chrono::milliseconds(50));
    c.close();
  });
  auto r2 = open("main", {{"url", cut.url("/cut")}});
  auto head = call("main", "fetch_send", {{"rid", r2}}).value();
  std::string got = body_of(head["body"]);
  std::string error;
  // Reads until one is rejected. The bytes that did arrive must be handed over before the error,
  // whether with the head or in a later piece.
  while (error.empty()) {
    auto piece = call("main", "fetch_read_body", {{"rid", r2}});
    error = piece.error();
    if (error.empty()) got += body_of(piece.value()["data"]);
  }
  EXPECT_EQ(got, "some");
  EXPECT_EQ(error, "error decoding response body");
}

}  // namespace

namespace {

TEST_F(HttpPluginTest, AReloadedPageOrAClosedWindowEndsItsRequests) {
  LoopbackServer server([](const Recorded&, Connection& c) { c.hold(std::chrono::milliseconds(3000)); });
  auto mine = open("main", {{"url", server.url("/main")}});
  auto theirs = open("dashboard", {{"url", server.url("/dashboard")}});
  auto pending = fake->invoke(*app, "main", "plugin:http|fetch_send", {{"rid", mine}});
  // Only the main window has called fetch_send, yet both requests must reach the server: fetch
  // alone already starts the transfer.
  ASSERT_TRUE(server.wait_for_requests(2));

  // Resetting the page must end the requests of this window only; the waiting send is rejected
  // instead of being left without a reply.
  app->page_reset("main");
  ASSERT_TRUE(fake->run_until([&] { return pending.done(); }, std::chrono::milliseconds(1000)));
  EXPECT_EQ(pending.error(), "request cancelled");
  EXPECT_EQ(call("main", "fetch_send", {{"rid", mine}}).error(), "no open request with id " + std::to_string(mine));

  // The other window's request is still there until its window goes.
  auto still = fake->invoke(*app, "dashboard", "plugin:http|fetch_send", {{"rid", theirs}});
  // One turn of the loop gives a wrongly cancelled request the chance to show itself before the
  // check that it is still waiting.
  fake->pump();
  EXPECT_FALSE(still.done());
  // Closing the window has the same effect as the reset: its waiting send is rejected well before
  // the server's 3 seconds are over.
  ASSERT_TRUE(fake->fake_window(*app, "dashboard")->close());
  ASSERT_TRUE(fake->run_until([&] { return still.done(); }, std::chrono::milliseconds(1000)));
  EXPECT_EQ(still.error(), "request cancelled");
}

}  // namespace
