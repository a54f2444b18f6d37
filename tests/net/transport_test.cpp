// The client against a loopback server: what goes on the wire, the head/body split, pieces,
// redirects, time-outs, cancellation and the failure kinds.
#include "loopback_server.h"
#include "net_test_support.h"

#include <net/exchange.h>
#include <net/transport.h>

#include <gtest/gtest.h>

#include <chrono>
#include <latch>

#include <signal.h>
#include <sys/wait.h>

using namespace std::chrono_literals;
using net::Failure;
using net::FailureKind;
using net_test::Connection;
using net_test::LoopbackServer;
using net_test::Recorded;
using net_test::run;

namespace {

class TransportTest : public ::testing::Test {
 protected:
  // The pool first: it must outlive the transport, whose thread may still ring an exchange's
  // doorbell on it while the fixture goes away.
  asio::thread_pool pool{1};
  std::shared_ptr<net::Transport> transport = std::make_shared<net::Transport>();

  // Blocks the test's thread until the whole response or a failure is there. The coroutine runs on
  // the pool's single thread, so this must be called from outside the pool, or it would wait for
  // itself.
  net::Fallible<net::Response> fetch(net::Request r) { return run(pool, net::fetch(transport, std::move(r))); }
  // Gives back the exchange itself instead of a finished response, so that a test can read it step
  // by step with `head()`, `next()` or `rest()`, each wrapped in `run`.
  std::shared_ptr<net::Exchange> start(net::Request r, net::Exchange::Options o = {}) {
    return net::Exchange::start(transport, std::move(r), pool.get_executor(), o);
  }
  // A test can have its answer before the transport has finished its own bookkeeping, so the count
  // is polled for up to 200 * 5 ms = 1 s before it is checked.
  void TearDown() override {
    // Every request ended, one way or another: nothing is left on the transport's thread.
    for (int i = 0; i < 200 && transport->active() != 0; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(transport->active(), 0u);
  }
};

// Sets only the URL and the headers. Everything else keeps the defaults of `net::Request`, so each
// test changes just the fields it is about.
net::Request get(std::string url, std::vector<net::Header> headers = {}) {
  net::Request r;
  r.url = std::move(url);
  r.headers = std::move(headers);
  return r;
}

void ok_text(const Recorded&, Connection& c) { c.respond(200, "OK", {{"Content-Type", "text/plain"}}, "hello"); }

TEST_F(TransportTest, SendsExactlyTheGivenHeadersInOrderAndReadsTheWholeResponse) {
  LoopbackServer server([](const Recorded&, Connection& c) {
    // "Created Here" is not the standard phrase for 201, so the check below proves that the reason
    // is read from the wire and not looked up by code. The two cookies differ in the case of their
    // names and must still count as the same header.
    c.respond(201, "Created Here", {{"X-One", "1"}, {"set-cookie", "a=1"}, {"Set-Cookie", "b=2"}}, "body bytes");
  });
  auto r = fetch(get(server.url("/p/a%20th?q=1"), {{"Content-Type", "application/json"},
                                                   {"Authorization", "Bearer k"},
                                                   {"machine_id", ""},
                                                   {"app_version", "1.1.12"}}));
  ASSERT_TRUE(r) << r.failure().description();
  EXPECT_EQ(r->head.status, 201);
  EXPECT_EQ(r->head.reason, "Created Here");
  EXPECT_EQ(r->body, "body bytes");
  EXPECT_EQ(r->head.header("x-one"), "1");
  EXPECT_EQ(r->head.header("SET-COOKIE"), "a=1");  // the first of repeated headers
  EXPECT_EQ(r->head.headers.size(), 4u);           // both cookies and Content-Length kept
  EXPECT_EQ(r->head.url, server.url("/p/a%20th?q=1"));

  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].request_line, "GET /p/a%20th?q=1 HTTP/1.1");
  // Host, then ours exactly: no User-Agent, Accept, Expect or Content-Length of libcurl's own.
  EXPECT_EQ(reqs[0].header_names(),
            (std::vector<std::string>{"Host", "Content-Type", "Authorization", "machine_id", "app_version"}));
  EXPECT_EQ(reqs[0].header("machine_id"), "");  // an empty value is sent, not dropped
  EXPECT_EQ(reqs[0].header("Authorization"), "Bearer k");
}

TEST_F(TransportTest, RequestsTheUrlInItsCanonicalForm) {
  LoopbackServer server(ok_text);
  const std::string port = std::to_string(server.port());
  // Traced: the leading spaces go, the scheme becomes lower case, "./" vanishes and "b/../"
  // cancels out, which leaves "/a/c d". The spaces then become %20, the two UTF-8 bytes of the
  // accented letter become %C3%A9, and the fragment is neither sent nor reported.
  auto r = fetch(get("  HTTP://127.0.0.1:" + port + "/a/./b/../c d?q=\u00e9 x#frag"));
  ASSERT_TRUE(r) << r.failure().description();
  EXPECT_EQ(server.requests().at(0).request_line, "GET /a/c%20d?q=%C3%A9%20x HTTP/1.1");
  EXPECT_EQ(r->head.url, "http://127.0.0.1:" + port + "/a/c%20d?q=%C3%A9%20x");
}

TEST_F(TransportTest, PostsBytesWithoutAddingAContentTypeOrExpect) {
  LoopbackServer server(ok_text);
  net::Request r = get(server.url("/up"));
  r.method = "POST";
  // 3 MiB is large enough that libcurl would by default add an Expect header to the upload, so its
  // absence below means something. Because 7 is odd, `i * 7` cut to a byte runs through all 256
  // values, zero included, which shows the body is sent as raw bytes.
  std::string big(3 << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  r.body = big;
  auto res = fetch(r);
  ASSERT_TRUE(res) << res.failure().description();
  auto req = server.requests().at(0);
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.body, big);
  EXPECT_EQ(req.header_names(), (std::vector<std::string>{"Host", "Content-Length"}));

  // A POST without a body still says how long it is.
  net::Request empty = get(server.url("/none"));
  empty.method = "POST";
  ASSERT_TRUE(fetch(empty));
  auto req2 = server.requests().at(1);
  EXPECT_EQ(req2.header("Content-Length"), "0");
  EXPECT_FALSE(req2.header("Content-Type"));
}

TEST_F(TransportTest, OtherMethodsCarryTheirName) {
  LoopbackServer server(ok_text);
  for (std::string m : {"PUT", "PATCH", "DELETE", "HEAD"}) {
    net::Request r = get(server.url("/m"));
    r.method = m;
    // HEAD is sent without a body, and its response must come back with an empty one even though
    // `ok_text` answers it with "hello" like the rest.
    if (m != "HEAD") r.body = std::string("x=1");
    auto res = fetch(r);
    ASSERT_TRUE(res) << m << ": " << res.failure().description();
    EXPECT_EQ(res->body, m == "HEAD" ? "" : "hello") << m;
  }
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_EQ(reqs[0].method, "PUT");
  EXPECT_EQ(reqs[0].body, "x=1");
  EXPECT_EQ(reqs[1].method, "PATCH");
  EXPECT_EQ(reqs[2].method, "DELETE");
  EXPECT_EQ(reqs[3].method, "HEAD");
}

TEST_F(TransportTest, SendsAMultipartFormWithItsPartsInOrder) {
  LoopbackServer server(ok_text);
  net::Request r = get(server.url("/form"));
  r.method = "POST";
  r.headers = {{"Authorization", "Bearer t"}};
  // The explicit length of 12 (4 letters, 4 zero bytes, 4 letters) is needed: without it the
  // string would stop at the first zero byte and hold just "RIFF".
  const std::string wav("RIFF\0\0\0\0WAVE", 12);
  // Only the first part has a file name and a content type. The other two leave both unset, and
  // the expected text below shows that their parts then have neither a filename attribute nor a
  // Content-Type line.
  r.body = net::Form{{"file", wav, "audio.wav", "audio/wav"},
                     {"model", "whisper-1", {}, {}},
                     {"language", "en", {}, {}}};
  ASSERT_TRUE(fetch(r));
  auto req = server.requests().at(0);
  const auto ct = req.header("Content-Type").value_or("");
  ASSERT_EQ(ct.rfind("multipart/form-data; boundary=", 0), 0u) << ct;
  // The boundary is not known beforehand, so it is taken from the header and used to build the
  // expected body. The prefix was checked just above, so the first '=' is the one that belongs to
  // "boundary".
  const std::string boundary = ct.substr(ct.find('=') + 1);
  const std::string expected = "--" + boundary + "\r\n" +
                               "Content-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n"
                               "Content-Type: audio/wav\r\n\r\n" +
                               wav + "\r\n--" + boundary + "\r\n" +
                               "Content-Disposition: form-data; name=\"model\"\r\n\r\nwhisper-1\r\n--" + boundary +
                               "\r\n" + "Content-Disposition: form-data; name=\"language\"\r\n\r\nen\r\n--" + boundary +
                               "--\r\n";
  EXPECT_EQ(req.body, expected);
  EXPECT_FALSE(req.header("Expect"));
  EXPECT_EQ(req.header("Authorization"), "Bearer t");
}

TEST_F(TransportTest, RefusesWhatCannotBeSentBeforeConnecting) {
  LoopbackServer server(ok_text);
  struct Case {
    std::string url;
    std::vector<net::Header> headers;
    std::string description;
  };
  const std::string base = server.url("/");
  const std::vector<Case> cases = {
      {base, {{"Authorization", "Bearer a\r\nX-Injected: 1"}}, "builder error"},
      {base, {{"Authorization", "Bearer a\nb"}}, "builder error"},
      {base, {{"X", std::string("a\0b", 3)}}, "builder error"},
      {base, {{"X", "a\x7f"}}, "builder error"},
      {base, {{"Bad Name", "v"}}, "builder error"},
      {base, {{"", "v"}}, "builder error"},
      {"file:///etc/passwd", {}, "builder error for url (file:///etc/passwd)"},
      {"ftp://127.0.0.1/x", {}, "builder error for url (ftp://127.0.0.1/x)"},
      {"127.0.0.1:" + std::to_string(server.port()) + "/", {}, "builder error"},  // no scheme guessing
      {"/api/activity", {}, "builder error"},
      {"", {}, "builder error"},
  };
  for (const auto& c : cases) {
    auto r = fetch(get(c.url, c.headers));
    ASSERT_FALSE(r) << c.url;
    EXPECT_EQ(r.failure().kind, FailureKind::builder) << c.url;
    EXPECT_EQ(r.failure().description(), c.description) << c.url;
  }
  // A tab is a legal part of a value.
  EXPECT_TRUE(fetch(get(base, {{"X", "a\tb"}})));
  // The single request and connection belong to the tab case just above. Had a refused request
  // using `base` been sent, or had a connection been opened before the check, one of these counts
  // would be higher.
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.connections(), 1);
}

TEST_F(TransportTest, AnUnreachableHostIsASendFailureNamingTheUrl) {
  int port;
  {
    // This server exists only to obtain a port number. It is destroyed at the end of the block, so
    // the connects that follow find no listener there.
    LoopbackServer gone(ok_text);
    port = gone.port();
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x";
  auto r = fetch(get(url));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.failure().kind, FailureKind::send);
  EXPECT_EQ(r.failure().description(), "error sending request for url (" + url + ")");
  // A bare host is named with its path "/".
  auto bare = fetch(get("http://127.0.0.1:" + std::to_string(port)));
  EXPECT_EQ(bare.failure().description(),
            "error sending request for url (http://127.0.0.1:" + std::to_string(port) + "/)");
}

TEST_F(TransportTest, RedirectsAreFollowedButCredentialsStayWithTheirHost) {
  LoopbackServer target([](const Recorded&, Connection& c) { c.respond(200, "OK", {}, "landed"); });
  const std::string other_host = "http://localhost:" + std::to_string(target.port()) + "/landing";
  // The handler uses `other_host` by reference, so that string has to be declared before this
  // server and thereby outlive it.
  LoopbackServer origin([&](const Recorded& r, Connection& c) {
    if (r.target == "/away") c.respond(302, "Found", {{"Location", other_host}}, "");
    else if (r.target == "/here") c.respond(307, "Temporary Redirect", {{"Location", "/final"}}, "");
    else if (r.target == "/loop") c.respond(302, "Found", {{"Location", "/loop"}}, "");
    else if (r.target == "/file") c.respond(302, "Found", {{"Location", "file:///etc/passwd"}}, "");
    else c.respond(200, "OK", {}, "final");
  });
  const std::vector<net::Header> auth = {{"Authorization", "Bearer secret"}};

  auto away = fetch(get(origin.url("/away"), auth));
  ASSERT_TRUE(away) << away.failure().description();
  EXPECT_EQ(away->body, "landed");
  EXPECT_EQ(away->head.url, other_host);
  ASSERT_EQ(target.requests().size(), 1u);
  // The redirect leads to another host name and another port, so the header given for the origin
  // must not be passed on. The "/here" case below is the counterpart: the redirect stays on the
  // origin, and the header goes along.
  EXPECT_FALSE(target.requests()[0].header("Authorization"));

  auto here = fetch(get(origin.url("/here"), auth));
  ASSERT_TRUE(here);
  EXPECT_EQ(here->body, "final");
  EXPECT_EQ(origin.requests().back().header("Authorization"), "Bearer secret");

  net::Request loop = get(origin.url("/loop"));
  // "/loop" redirects to itself, so any limit is reached sooner or later; 3 keeps the test short.
  // The failure names the URL of the redirect that was not followed any more.
  loop.max_redirects = 3;
  auto looped = fetch(loop);
  ASSERT_FALSE(looped);
  EXPECT_EQ(looped.failure().kind, FailureKind::redirect);
  EXPECT_EQ(looped.failure().description(), "error following redirect for url (" + origin.url("/loop") + ")");

  // The same file URL given directly would be a builder failure. Here a request has already been
  // sent and answered, so refusing the target counts as a redirect failure.
  auto file = fetch(get(origin.url("/file")));
  ASSERT_FALSE(file);
  EXPECT_EQ(file.failure().kind, FailureKind::redirect);

  // Not following: the redirect itself is the answer.
  net::Request no_follow = get(origin.url("/away"));
  no_follow.follow_redirects = false;
  auto direct = fetch(no_follow);
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->head.status, 302);
  EXPECT_EQ(direct->head.header("location"), other_host);
}

TEST_F(TransportTest, TheHeadArrivesBeforeTheBodyAndPiecesAsTheyCome) {
  // Makes the order certain instead of likely: the server writes no body byte until the test has
  // read the head. A client that held the head back until body data arrived would leave both sides
  // waiting.
  std::latch head_seen(1);
  LoopbackServer server([&](const Recorded&, Connection& c) {
    c.write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n");
    head_seen.wait();  // the client has the head while the body has not begun
    for (std::string piece : {"data: one\n", "data: two\n", "data: three\n"}) {
      char size[16];
      // Chunk sizes are written in hexadecimal: "data: one\n" has 10 bytes and gives "a", "data:
      // three\n" has 12 and gives "c".
      std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
      c.write(std::string(size) + piece + "\r\n");
      // The pause gives the client time to take one chunk before the next is written, since the
      // test expects one piece for each chunk.
      c.sleep(30ms);
    }
    c.write("0\r\n\r\n");
  });
  auto x = start(get(server.url("/sse")));
  auto head = run(pool, x->head());
  ASSERT_TRUE(head) << head.failure().description();
  EXPECT_EQ(head->header("content-type"), "text/event-stream");
  head_seen.count_down();
  std::vector<std::string> pieces;
  for (;;) {
    auto p = run(pool, x->next());
    ASSERT_TRUE(p) << p.failure().description();
    // Bytes are stored before `end` is looked at, because the last piece may carry both. An empty
    // piece, such as one that only marks the end, is not counted.
    if (!p->bytes.empty()) pieces.push_back(p->bytes);
    if (p->end) break;
  }
  EXPECT_EQ(pieces, (std::vector<std::string>{"data: one\n", "data: two\n", "data: three\n"}));
}

TEST_F(TransportTest, AConnectionCutMidBodyIsABodyFailureAfterTheBytesThatCame) {
  LoopbackServer server([](const Recorded&, Connection& c) {
    // Promises 100 bytes and delivers 7, so closing the connection cannot pass for a normal end of
    // the body.
    c.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial");
    c.close();
  });
  auto x = start(get(server.url("/cut")));
  ASSERT_TRUE(run(pool, x->head()));
  std::string got;
  for (;;) {
    auto p = run(pool, x->next());
    // What arrived before the cut is handed out first, and the failure comes only after it. The
    // loop therefore collects bytes until a read fails, and `got` must then hold all of "partial".
    if (!p) {
      EXPECT_EQ(p.failure().kind, FailureKind::body);
      EXPECT_EQ(p.failure().description(), "error decoding response body");
      break;
    }
    ASSERT_FALSE(p->end) << "a cut body must not read as complete";
    got += p->bytes;
  }
  EXPECT_EQ(got, "partial");
}

TEST_F(TransportTest, APeerThatSaysNothingIsASendFailureAfterTheStallTimeOut) {
  // The request is accepted but not one byte of the head comes back. That makes it a send failure;
  // once a head has arrived, the same silence counts as a body failure.
  LoopbackServer server([](const Recorded&, Connection& c) { c.hold(); });
  net::Request r = get(server.url("/quiet"));
  r.stall_timeout = 300ms;
  auto res = fetch(r);
  ASSERT_FALSE(res);
  EXPECT_EQ(res.failure().kind, FailureKind::send);
  EXPECT_EQ(res.failure().description(), "error sending request for url (" + server.url("/quiet") + ")");
}

// A listener whose accept queue is full and never drained: the kernel drops further SYNs, so a
// connect to it neither succeeds nor fails until the client gives up.
class FullBacklog {
 public:
  // Binds to port 0, so the kernel picks a free one. `getsockname` then writes the real port into
  // `a`, which is why the same structure can serve as the address for the connects below.
  FullBacklog() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(listener_, 0) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      ADD_FAILURE() << "cannot listen on loopback";
    port_ = ntohs(a.sin_port);
    for (int i = 0; i < 4; ++i) {
      // Non-blocking, because the connects that no longer fit in the queue would otherwise hang
      // here. Four are more than a backlog of 0 leaves room for, and their results do not matter.
      const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      (void)::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
      // The sockets stay open for the life of the object, so that the places they take in the
      // queue stay taken.
      fillers_.push_back(c);
    }
    std::this_thread::sleep_for(100ms);  // the handshakes that can complete have completed
  }
  ~FullBacklog() {
    for (int c : fillers_) ::close(c);
    ::close(listener_);
  }
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

TEST_F(TransportTest, AConnectThatNeverCompletesIsASendFailureAfterTheConnectTimeOut) {
  FullBacklog silent;
  const std::string url = "http://127.0.0.1:" + std::to_string(silent.port()) + "/never";
  net::Request r = get(url);
  r.connect_timeout = 300ms;
  r.stall_timeout = 60s;  // only the connect time-out can end this one
  auto res = fetch(r);
  ASSERT_FALSE(res);
  EXPECT_EQ(res.failure().kind, FailureKind::send);
  EXPECT_EQ(res.failure().description(), "error sending request for url (" + url + ")");
}

TEST_F(TransportTest, ABodyThatStopsIsCutButOneThatTricklesIsNot) {
  // "/stops" sends a head and one byte, then falls silent, which must end as a body failure after
  // 300 ms. "/trickles" takes about 10 * 100 ms = 1 s in total, well over its 400 ms limit, but no
  // gap comes near that. The time-out must therefore measure silence, not the whole duration.
  LoopbackServer server([](const Recorded& r, Connection& c) {
    c.write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    if (r.target == "/stops") {
      c.write("1\r\na\r\n");
      c.hold();
      return;
    }
    // One byte every 100 ms for a second: slower than any rate limit, never silent for long.
    for (int i = 0; i < 10; ++i) {
      c.write("1\r\nb\r\n");
      c.sleep(100ms);
    }
    c.write("0\r\n\r\n");
  });
  net::Request stops = get(server.url("/stops"));
  stops.stall_timeout = 300ms;
  auto cut = fetch(stops);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.failure().kind, FailureKind::body);

  net::Request trickles = get(server.url("/trickles"));
  trickles.stall_timeout = 400ms;
  auto whole = fetch(trickles);
  ASSERT_TRUE(whole) << whole.failure().description();
  EXPECT_EQ(whole->body, std::string(10, 'b'));
}

TEST_F(TransportTest, AnIdleTransportSleepsUntilItIsGivenARequest) {
  LoopbackServer server(ok_text);
  // Sleeping is long enough to see a poll of a few times a second, yet a wake-up the thread
  // could not help (a signal, say) may come: one is allowed.
  auto quiet_for = [&](std::chrono::milliseconds span) {
    // The difference between two readings of `passes()` tells how often the transport's thread
    // went round its loop in the span. A poll every 500 ms would show about three passes in 1600
    // ms, above the one that is allowed.
    const auto before = transport->passes();
    std::this_thread::sleep_for(span);
    return transport->passes() - before;
  };
  std::this_thread::sleep_for(100ms);  // the thread's first pass
  EXPECT_LE(quiet_for(1600ms), 1u) << "woke with nothing to do";

  // A request wakes it at once, and once it is answered the thread sleeps again.
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(fetch(get(server.url("/a"))));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
  // Leaves time for the passes that still belong to finishing the request, so that they are not
  // counted as idle wake-ups.
  std::this_thread::sleep_for(100ms);
  EXPECT_LE(quiet_for(1600ms), 1u) << "woke with nothing to do after a request";
}

TEST_F(TransportTest, CancelEndsAWaitingRequestAtOnce) {
  // "/head" is held before its first byte, while other targets get a head and one chunk and then
  // silence. The target thus decides where the client is waiting when it is cancelled.
  LoopbackServer server([](const Recorded& r, Connection& c) {
    if (r.target == "/head") c.hold();
    c.write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nfirst\r\n");
    c.hold();
  });
  // While the head is awaited.
  auto x = start(get(server.url("/head")));
  // Makes sure the request has reached the server, so that the cancel hits a transfer in progress
  // and not one that has yet to begin.
  ASSERT_TRUE(server.wait_for_requests(1));
  // `run` blocks the test's thread, so the cancel has to come from another one. The 50 ms give
  // `head()` time to be waiting by then.
  std::thread canceller([&] {
    std::this_thread::sleep_for(50ms);
    x->cancel();
  });
  const auto t0 = std::chrono::steady_clock::now();
  auto head = run(pool, x->head());
  // Joined before the first ASSERT, because a failed ASSERT returns from the test at once, and
  // destroying a thread that can still be joined ends the whole program.
  canceller.join();
  ASSERT_FALSE(head);
  EXPECT_EQ(head.failure().kind, FailureKind::cancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);

  // While a piece is awaited.
  auto y = start(get(server.url("/body")));
  ASSERT_TRUE(run(pool, y->head()));
  auto first = run(pool, y->next());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->bytes, "first");
  y->cancel();
  // This read starts after the cancel, so the outcome has to be kept for later readers and not
  // just delivered to one already waiting.
  auto after = run(pool, y->next());
  ASSERT_FALSE(after);
  EXPECT_EQ(after.failure().description(), "request cancelled");

  // Dropping an exchange ends its transfer too.
  auto z = start(get(server.url("/body")));
  ASSERT_TRUE(run(pool, z->head()));
  // There is nothing left to read a result from. The check is in `TearDown`, which fails if the
  // dropped transfer still counts as active.
  z.reset();
}

TEST_F(TransportTest, ASlowReaderPausesTheTransferAndStillGetsEveryByte) {
  std::string big(8 << 20, '\0');
  // The pattern depends on the position and repeats every 2048 bytes, so a piece that is lost,
  // doubled or moved by less than that shows up in the comparison. A loss of whole repeats shows
  // in the size.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131) >> 3);
  LoopbackServer server([&](const Recorded&, Connection& c) { c.respond(200, "OK", {}, big); });
  net::Request r = get(server.url("/big"));
  r.stall_timeout = 400ms;  // a pause for the reader is not a stall
  auto x = start(r, {.high_water = 64 << 10});
  ASSERT_TRUE(run(pool, x->head()));
  std::string got;
  // The limit checked at the end, 1 MiB, is 16 times the 64 KiB mark and an eighth of the body. It
  // leaves room for overshoot but fails if the whole body is handed over at once.
  std::size_t largest = 0;
  int reads = 0;
  for (;;) {
    auto p = run(pool, x->next());
    ASSERT_TRUE(p) << p.failure().description();
    largest = std::max(largest, p->bytes.size());
    got += p->bytes;
    if (p->end) break;
    // One long pause after the third read lets the buffer fill to the mark and the transfer stop.
    // At 700 ms it outlasts the 400 ms stall time-out, so a pause wrongly counted as silence would
    // fail the next read.
    if (++reads == 3) std::this_thread::sleep_for(700ms);  // longer than the stall time-out
  }
  EXPECT_EQ(got.size(), big.size());
  // Compared as a bool, so that a mismatch does not print two strings of 8 MiB each.
  EXPECT_TRUE(got == big);
  // Buffering stops near the mark instead of holding the whole body.
  EXPECT_LT(largest, std::size_t{1} << 20);
}

TEST_F(TransportTest, ConnectionsAreReusedOnlyWhenAllowed) {
  LoopbackServer server(ok_text);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(fetch(get(server.url("/a"))));
  EXPECT_EQ(server.connections(), 1);
  for (int i = 0; i < 3; ++i) {
    net::Request r = get(server.url("/b"));
    r.reuse_connection = false;
    ASSERT_TRUE(fetch(r));
  }
  // The first three requests ran one after another on one connection. The next three may not
  // share, so each opens its own: 1 + 3 = 4.
  EXPECT_EQ(server.connections(), 4);
}

TEST_F(TransportTest, ManyRequestsRunAtOnce) {
  // Each answer waits until all twenty requests are in: a client that sent them one after
  // another would only ever get "alone".
  LoopbackServer* self = nullptr;
  LoopbackServer server([&](const Recorded&, Connection& c) {
    c.respond(200, "OK", {}, self->wait_for_requests(20, 5000ms) ? "together" : "alone");
  });
  // The handler dereferences `self` and runs only once a request arrives, so this must be set
  // before the first `start`.
  self = &server;
  std::vector<std::shared_ptr<net::Exchange>> xs;
  // All twenty are started before any is read. The vector also keeps them alive, because dropping
  // an exchange ends its transfer.
  for (int i = 0; i < 20; ++i) xs.push_back(start(get(server.url("/" + std::to_string(i)))));
  for (auto& x : xs) {
    ASSERT_TRUE(run(pool, x->head()));
    auto body = run(pool, x->rest());
    ASSERT_TRUE(body);
    EXPECT_EQ(*body, "together");
  }
}

// An owner may cancel an exchange, drop it and destroy the executor at once (a plugin going
// away, then the run time). The transport's thread, busy meanwhile, must not be the one that
// lets the exchange's state go afterwards: its doorbell belongs to the executor's context.
// (Without the hand-over this is a use after free, which the sanitizer build reports.)
TEST(TransportShutdown, AnExchangeDroppedBeforeItsExecutorLeavesNothingOnTheTransportsThread) {
  LoopbackServer server([](const Recorded& r, Connection& c) {
    if (r.target == "/busy") c.respond(200, "OK", {}, "");
    else c.hold();
  });
  auto transport = std::make_shared<net::Transport>();
  // Holds the transport's thread inside a callback until it is let go.
  struct Busy : net::ResponseHandler {
    std::latch entered{1}, go{1};
    // Blocking in here stops the transport's thread, so the cancel made below cannot be carried
    // out until `go` is counted down.
    void on_head(net::ResponseHead) override {
      entered.count_down();
      go.wait();
    }
    bool on_data(std::string_view) override { return true; }
    void on_complete(std::optional<Failure>) override {}
  };
  auto pool = std::make_unique<asio::thread_pool>(1);
  auto x = net::Exchange::start(transport, get(server.url("/held")), pool->get_executor());
  // The held request must be under way before the busy one is started, because from then on the
  // transport's thread can do nothing for either.
  ASSERT_TRUE(server.wait_for_requests(1));
  auto busy = std::make_shared<Busy>();
  transport->start(get(server.url("/busy")), busy);
  busy->entered.wait();
  x->cancel();
  // `x.reset()` below blocks the test's thread, so the latch has to be released from another.
  // Otherwise the two would wait for each other for good.
  std::thread release([&] {
    std::this_thread::sleep_for(200ms);
    busy->go.count_down();
  });
  // Dropping the exchange waits until the transport's thread has let its handler go.
  const auto t0 = std::chrono::steady_clock::now();
  x.reset();
  // The bound is 150 ms and not the full 200, because the releasing thread may have begun its
  // sleep a little before `t0` was taken.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 150ms);
  pool.reset();
  release.join();
  for (int i = 0; i < 200 && transport->active() != 0; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(transport->active(), 0u);
}

TEST(TransportShutdown, EndsWhatIsStillRunningAsCancelled) {
  LoopbackServer server([](const Recorded&, Connection& c) { c.hold(); });
  // Records how the request ended. A promise can be set only once, so a second `on_complete` would
  // throw instead of going unnoticed.
  struct Probe : net::ResponseHandler {
    std::promise<std::optional<Failure>> done;
    void on_head(net::ResponseHead) override {}
    bool on_data(std::string_view) override { return true; }
    void on_complete(std::optional<Failure> f) override { done.set_value(std::move(f)); }
  };
  auto probe = std::make_shared<Probe>();
  auto fut = probe->done.get_future();
  {
    // The transport is destroyed at the end of this block while the server still holds the
    // request. Nobody calls cancel: the destructor alone must bring about the completion checked
    // below.
    net::Transport t;
    t.start(get(server.url("/")), probe);
    ASSERT_TRUE(server.wait_for_requests(1));
  }
  // The bounded wait turns a completion that never comes into a failed test, where `get()` alone
  // would block for ever.
  ASSERT_EQ(fut.wait_for(1s), std::future_status::ready);
  auto f = fut.get();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->kind, FailureKind::cancelled);
}

}  // namespace

namespace {

// A TLS server whose certificate no authority signed: `openssl s_server`, when the tool is here.
class SelfSignedServer {
 public:
  // Each early return leaves `pid_` at -1, so `ready()` is false and the test is skipped rather
  // than failed on a machine where the tool cannot be used.
  SelfSignedServer() {
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) return;
    // Has to be a writable array, because `mkdtemp` replaces the X's in place with the name it
    // chose.
    char tmpl[] = "/tmp/net-tls-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir_ = tmpl;
    const std::string gen = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " + dir_ +
                            "/key.pem -out " + dir_ + "/cert.pem >/dev/null 2>&1";
    if (std::system(gen.c_str()) != 0) return;
    {
      // Borrows a free port number from a short-lived server, which is gone by the end of the
      // block so that `openssl` can listen there.
      LoopbackServer probe([](const Recorded&, Connection&) {});
      port_ = probe.port();
    }
    pid_ = fork();
    if (pid_ == 0) {
      const std::string port = std::to_string(port_), cert = dir_ + "/cert.pem", key = dir_ + "/key.pem";
      std::freopen("/dev/null", "w", stdout);
      std::freopen("/dev/null", "w", stderr);
      execlp("openssl", "openssl", "s_server", "-quiet", "-www", "-accept", port.c_str(), "-cert", cert.c_str(), "-key",
             key.c_str(), static_cast<char*>(nullptr));
      // Reached only when `execlp` fails. `_exit` ends the child without running the exit handlers
      // and stream flushes it inherited from the test program.
      _exit(127);
    }
    // The child needs a moment before it listens, so the port is tried for up to about 200 * 10 ms
    // = 2 s.
    for (int i = 0; i < 200 && !accepting(); ++i) std::this_thread::sleep_for(10ms);
  }
  ~SelfSignedServer() {
    // The guard matters: with `pid_` still at -1, `kill` would signal every process this user may
    // signal. Waiting for the child afterwards reaps it before its files are removed.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (!dir_.empty()) std::system(("rm -rf " + dir_).c_str());
  }
  bool ready() const { return pid_ > 0 && accepting(); }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  // Makes a plain TCP connection and drops it without a TLS handshake. That is enough to learn
  // that the port is being listened on, but says nothing about the certificate.
  bool accepting() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port_));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
  }
  std::string dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

TEST_F(TransportTest, ACertificateNoAuthoritySignedIsRefused) {
  SelfSignedServer tls;
  if (!tls.ready()) GTEST_SKIP() << "openssl is not available";
  auto r = fetch(get(tls.url()));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.failure().kind, FailureKind::send);
  EXPECT_EQ(r.failure().description(), "error sending request for url (" + tls.url() + ")");
  // The description reads the same for every send failure, so the cause is what shows that the
  // certificate was refused and not, say, the connection.
  EXPECT_NE(r.failure().cause.find("certificate"), std::string::npos) << r.failure().cause;
}

}  // namespace

namespace {

TEST_F(TransportTest, PiecesCanBeReadAsTheyCameOrTogether) {
  std::latch apart_written(1), together_written(1);
  LoopbackServer server([&](const Recorded& r, Connection& c) {
    c.write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    for (std::string p : {"one", "two", "three"}) {
      // Dots pad each word to 5 bytes, so the fixed chunk size "5" fits them all: "one" becomes
      // "one..", while "three" gets none. A longer word would make `5 - p.size()` wrap round.
      c.write("5\r\n" + (p + std::string(5 - p.size(), '.')) + "\r\n");
      c.sleep(20ms);
    }
    c.write("0\r\n\r\n");
    (r.target == "/apart" ? apart_written : together_written).count_down();
  });
  // Read only once everything is in: together it is one piece, apart it is three.
  for (bool coalesce : {false, true}) {
    // Both rounds receive the same bytes from the same handler; only the option differs. The
    // target just picks which latch reports that the server has finished writing.
    auto x = start(get(server.url(coalesce ? "/together" : "/apart")), {.coalesce = coalesce});
    ASSERT_TRUE(run(pool, x->head()));
    (coalesce ? together_written : apart_written).wait();
    // Until the client has the whole body.
    for (int i = 0; i < 400 && transport->active() != 0; ++i) std::this_thread::sleep_for(5ms);
    std::vector<std::string> pieces;
    for (bool end = false; !end;) {
      auto p = run(pool, x->next());
      ASSERT_TRUE(p);
      if (!p->bytes.empty()) pieces.push_back(p->bytes);
      end = p->end;
    }
    // Nothing was read before the body was complete, so all three chunks were waiting. Joined they
    // form one piece of 15 bytes; otherwise the chunk borders survive the wait.
    if (coalesce) EXPECT_EQ(pieces, (std::vector<std::string>{"one..two..three"}));
    else EXPECT_EQ(pieces, (std::vector<std::string>{"one..", "two..", "three"}));
  }
}

}  // namespace
