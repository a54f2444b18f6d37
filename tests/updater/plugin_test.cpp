// The updater plugin over a fake shell and a scripted update server: the check, the download
// with its progress, verification before anything is put in place, and the restart.
#include "loopback_server.h"
#include "signing.h"

#include <shell/app.h>
#include <shell/fake_backend.h>
#include <updater/plugin.h>
#include <updater/signature.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <testing/files.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using base::Json;
using net_test::Connection;
using net_test::LoopbackServer;
using net_test::Recorded;
using updater_test::TestKey;

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so a missing program shows up as a content
// mismatch in the tests.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The content is the same on each call: a 19-byte script head plus 300000 letters, 300019 bytes in
// all. That leaves room for a cut half-way and for a changed byte at index 200000.
std::string new_program() {
  std::string s = "#!/bin/sh\necho new\n";
  for (int i = 0; i < 300000; ++i) s.push_back(static_cast<char>('a' + i % 26));
  return s;
}

// What the update server offers; the test changes it between calls.
struct Offer {
  // Held by the server's handler for a whole reply and by the tests while they change the fields,
  // so a reply never mixes two offers.
  std::mutex mu;
  // While this is empty the server answers 404 for the manifest.
  std::string manifest;
  std::string file;
  // When false, the reply carries no Content-Length and the body ends where the connection closes.
  bool announce_length = true;
  bool cut_short = false;  // closes the connection half-way through the file
};

// Each test gets its own server, scratch folder, program file and app with two windows. The usual
// path is to publish an offer, let a window check, then let it install, and finally compare the
// program file, the folder and the events. Member order matters: offer comes before server, whose
// handler captures it, and scratch before dir, which copies its path.
struct UpdaterPluginTest : testing::Test {
  TestKey key = TestKey::make(0x21);
  // Shared with the handler, which keeps its own reference to it.
  std::shared_ptr<Offer> offer = std::make_shared<Offer>();
  LoopbackServer server{[o = offer](const Recorded& r, Connection& c) {
    std::lock_guard lock(o->mu);
    if (r.target == "/storage/v1/object/public/downloads/latest.json") {
      if (o->manifest.empty()) return c.respond(404, "Not Found", {}, "{}");
      return c.respond(200, "OK", {{"Content-Type", "application/json"}}, o->manifest);
    }
    if (r.target == "/downloads/tavelin") {
      // cut_short wins over announce_length: a cut reply needs the hand-written head below even
      // when a length is announced.
      if (o->announce_length && !o->cut_short)
        return c.respond(200, "OK", {{"Content-Type", "application/octet-stream"}}, o->file);
      std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
      // The full size is announced but only half is sent, 150009 of 300019 bytes, so the client
      // can tell that the body is incomplete.
      if (o->cut_short) head += "Content-Length: " + std::to_string(o->file.size()) + "\r\n";
      c.write(head + "Connection: close\r\n\r\n");
      c.write(o->cut_short ? std::string_view(o->file).substr(0, o->file.size() / 2) : std::string_view(o->file));
      return c.close();
    }
    c.respond(404, "Not Found", {}, "");
  }};
  tavelin::testing::TempDir scratch;
  fs::path dir = scratch.path();
  fs::path program;
  // Does not own the backend, which is moved into build() during SetUp; do not use it after
  // TearDown has reset the app.
  shell::FakeBackend* fake = nullptr;
  std::unique_ptr<shell::App> app;
  int restarts = 0;

  void SetUp() override {
    program = dir / "tavelin";
    std::ofstream(program, std::ios::binary) << "#!/bin/sh\necho old\n";
    // Permissions of 0750, unlike the usual ones of a newly created file, so the install test can
    // tell whether they were carried over.
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);

    shell::Context ctx;
    ctx.package = {"Tavelin", "1.1.12", "com.tavelin.test", "", "tavelin"};
    shell::Capability cap;
    cap.identifier = "default";
    cap.windows = {"main", "dashboard"};
    // The list includes download although the last test expects that command not to be found; the
    // answer there is thus about the command and not about a missing permission.
    cap.commands = {{"updater", {"check", "download", "download_and_install", "restart"}}, {"event", {"listen"}}};
    ctx.permissions.capabilities.push_back(cap);
    auto backend = std::make_unique<shell::FakeBackend>();
    // Taken before the unique_ptr is moved away below, after which backend is null.
    fake = backend.get();
    updater::UpdaterOptions options;
    options.endpoint = server.url("/storage/v1/object/public/downloads/latest.json");
    options.public_key = key.config();
    options.current_version = "1.1.12";
    options.program = program;
    // Counts the request instead of restarting, so the test process carries on.
    options.restart = [this](shell::App&) { ++restarts; };
    shell::AppBuilder builder;
    builder.plugin(updater::make_updater_plugin(std::make_shared<net::Transport>(), std::move(options)));
    auto built = builder.build(std::move(ctx), std::move(backend));
    ASSERT_TRUE(built) << built.message();
    app = std::move(built).value();
    for (const char* label : {"main", "dashboard"}) {
      shell::WindowConfig wc;
      wc.label = label;
      ASSERT_TRUE(app->create_window(wc));
      // Both windows listen, so an empty event list in the dashboard means that nothing was sent
      // to it, not that it had no listener.
      EXPECT_EQ(call(label, "plugin:event|listen", {{"event", "updater-progress"}}).error(), "");
    }
  }
  // The app goes first, while the server, the scratch folder and the restart counter its callback
  // uses still exist.
  void TearDown() override { app.reset(); }

  // Takes the signature as given and does not check it, which lets the tests offer bad ones.
  void publish(std::string_view version, const std::string& file, const std::string& signature) {
    std::lock_guard lock(offer->mu);
    offer->file = file;
    Json m = {{"version", version},
              {"notes", "Faster **start**"},
              {"pub_date", "2025-02-01T10:00:00Z"},
              {"platforms", {{"linux-x86_64", {{"url", server.url("/downloads/tavelin")}, {"signature", signature}}}}}};
    offer->manifest = m.dump();
  }
  void publish_signed(std::string_view version, const std::string& file) {
    updater_test::SignOptions release;
    // The signed comment carries the version between two names. It has to match the manifest's
    // version, or the install is refused.
    release.trusted_comment = "tavelin " + std::string(version) + " tavelin";
    publish(version, file, updater_test::b64(updater_test::sign_file(key, file, release)));
  }

  // Runs the fake event loop until the reply arrives, for at most 20 seconds, and expects exactly
  // one reply. These checks do not stop the test, so after a timeout the caller gets an unfinished
  // reply.
  shell::FakeReply call(std::string_view label, std::string cmd, Json args = Json::object()) {
    auto r = fake->invoke(*app, label, std::move(cmd), std::move(args));
    EXPECT_TRUE(fake->run_until([&] { return r.done(); }, std::chrono::seconds(20)));
    EXPECT_EQ(r.replies(), 1);
    return r;
  }
  shell::FakeReply updater(std::string_view label, std::string cmd) { return call(label, "plugin:updater|" + cmd); }

  // Pumps first so that queued events are delivered. The list holds the events of earlier calls
  // too; a test with two downloads must remember where the second begins.
  std::vector<Json> progress(std::string_view label) {
    fake->pump();
    return fake->fake_window(*app, label)->events_named("updater-progress");
  }
  // Lists whatever lies beside the program, which is where an unfinished staged file would show.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path() != program) out.push_back(e.path().filename().string());
    return out;
  }
};

TEST_F(UpdaterPluginTest, ANewerSignedReleaseIsDownloadedWithProgressAndInstalledInPlace) {
  const std::string file = new_program();
  publish_signed("1.2.0", file);
  auto check = updater("main", "check");
  ASSERT_EQ(check.error(), "");
  const Json offered = {{"version", "1.2.0"},
                        {"currentVersion", "1.1.12"},
                        {"body", "Faster **start**"},
                        {"date", "2025-02-01T10:00:00Z"}};
  // Equality covers the whole object, so an extra member would fail. The manifest's notes come
  // back as body and its pub_date as date.
  EXPECT_EQ(check.value(), offered);

  auto install = updater("main", "download_and_install");
  ASSERT_EQ(install.error(), "");
  EXPECT_EQ(read(program), file);
  EXPECT_EQ(fs::status(program).permissions(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  EXPECT_TRUE(leftovers().empty());

  auto events = progress("main");
  // Started, at least one Progress and Finished. Stopping here on fewer also keeps front() and
  // back() from being called on an empty list.
  ASSERT_GE(events.size(), 3u);
  // The extra parentheses are needed: the preprocessor does not group by braces and would split
  // the macro argument at the commas.
  EXPECT_EQ(events.front(), (Json{{"event", "Started"}, {"data", {{"contentLength", file.size()}}}}));
  EXPECT_EQ(events.back(), (Json{{"event", "Finished"}}));
  std::size_t total = 0;
  // Skips the first and last events, which carry no chunk. The chunk lengths between them must add
  // up to 300019.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i]["event"], "Progress");
    total += events[i]["data"]["chunkLength"].get<std::size_t>();
  }
  EXPECT_EQ(total, file.size());
  EXPECT_TRUE(progress("dashboard").empty());  // only the window that asked hears of it
}

TEST_F(UpdaterPluginTest, ANewerReleaseThatFailsVerificationLeavesTheProgramAsItWas) {
  const std::string file = new_program();
  std::string tampered = file;
  // Flips one bit, turning a 'p' into 'P'. The length stays the same, so only the signature can
  // reveal the change.
  tampered[200000] ^= 0x20;
  // The id is printed with its last byte first, hence 0807060504030201 in the expected error.
  // SignOptions keeps a pointer to this array, so it must live until the signing below is done.
  const std::array<std::uint8_t, 8> wrong_id{1, 2, 3, 4, 5, 6, 7, 8};
  updater_test::SignOptions other_id;
  other_id.key_id = &wrong_id;
  updater_test::SignOptions edited;
  // Puts a comment into the signature file that differs from the one that was signed.
  edited.comment_in_file = "tavelin 9.9.9 tavelin";
  updater_test::SignOptions older;  // a genuine release of 1.0.0, offered below as 1.2.0
  older.trusted_comment = "tavelin 1.0.0 tavelin";
  updater_test::SignOptions unnamed;  // the signing tool's own comment names no version
  unnamed.trusted_comment = "timestamp:1700000000\tfile:tavelin";

  struct Case {
    const char* name;
    std::string served;
    std::string signature;
    std::string error;
    bool downloads;  // the file is fetched before the verdict
  };
  // Only the tampered byte needs the file to be found out. The other faults show in the signature
  // and the offered version, so they must be reported without fetching anything.
  const std::vector<Case> cases = {
      {"tampered byte", tampered, updater_test::b64(updater_test::sign_file(key, file)),
       "Failed to verify update: the update's signature does not match the downloaded file", true},
      {"wrong key id", file, updater_test::b64(updater_test::sign_file(key, file, other_id)),
       "Failed to verify update: the update was signed with key 0807060504030201, not with this program's update key " +
           updater::key_id_text(key.id),
       false},
      {"bad trusted comment", file, updater_test::b64(updater_test::sign_file(key, file, edited)),
       "Failed to verify update: the update signature's trusted comment does not verify", false},
      {"an older release offered as a newer one", file, updater_test::b64(updater_test::sign_file(key, file, older)),
       "Failed to verify update: the update was signed as version 1.0.0, not as the offered 1.2.0", false},
      {"a signature that names no version", file, updater_test::b64(updater_test::sign_file(key, file, unnamed)),
       "Failed to verify update: the update's signature names no version: its trusted comment is "
       "\"timestamp:1700000000\tfile:tavelin\", not \"tavelin <version> <file name>\"",
       false},
      {"not a signature", file, updater_test::b64("untrusted comment: nothing\n"),
       "Failed to verify update: the update signature must be four lines", false},
  };
  const std::string before = read(program);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    publish("1.2.0", c.served, c.signature);
    // The check succeeds even for a bad signature; the verdict comes with the install. Checking
    // again for each case makes the window hold that case's offer.
    ASSERT_EQ(updater("main", "check").error(), "");
    // Counted after the check, so the manifest request is left out and any increase comes from the
    // install.
    const auto requests_before = server.requests().size();
    auto install = updater("main", "download_and_install");
    EXPECT_EQ(install.error(), c.error);
    EXPECT_EQ(read(program), before);
    EXPECT_TRUE(leftovers().empty());
    EXPECT_EQ(server.requests().size() > requests_before, c.downloads);
  }
}

TEST_F(UpdaterPluginTest, ASignatureMissingFromTheManifestIsNoUpdateToInstall) {
  {
    std::lock_guard lock(offer->mu);
    // A file is available, so a wrongly started download would reach it and raise the request
    // count.
    offer->file = new_program();
    offer->manifest = Json{{"version", "1.2.0"},
                           {"platforms", {{"linux-x86_64", {{"url", server.url("/downloads/tavelin")}}}}}}
                          .dump();
  }
  EXPECT_EQ(updater("main", "check").error(),
            "Failed to check for updates: the update manifest's entry for linux-x86_64 has no signature");
  // A failed check leaves no offer behind, so the install stops before any request.
  EXPECT_EQ(updater("main", "download_and_install").error(),
            "Failed to download update: no update was found; check for one first");
  EXPECT_EQ(server.requests().size(), 1u);  // the file was never fetched
}

TEST_F(UpdaterPluginTest, TheSameOrAnOlderVersionIsNoUpdateAndAMissingManifestIsAFailure) {
  // Both releases are properly signed, so version order alone decides. No update is reported as a
  // null value without an error, unlike the 404 further down.
  for (const char* version : {"1.1.12", "1.0.3"}) {
    publish_signed(version, new_program());
    auto check = updater("main", "check");
    EXPECT_EQ(check.error(), "") << version;
    EXPECT_TRUE(check.value().is_null()) << version;
  }
  EXPECT_EQ(updater("main", "download_and_install").error(),
            "Failed to download update: no update was found; check for one first");
  {
    std::lock_guard lock(offer->mu);
    offer->manifest.clear();
  }
  EXPECT_EQ(updater("main", "check").error(), "Failed to check for updates: the update server answered 404 Not Found");
}

TEST_F(UpdaterPluginTest, ADownloadWithoutALengthOrCutShort) {
  const std::string file = new_program();
  publish_signed("1.2.0", file);
  {
    std::lock_guard lock(offer->mu);
    // Set after publishing, so the signature still covers the whole file and the broken transfer
    // is the only fault.
    offer->cut_short = true;
  }
  ASSERT_EQ(updater("main", "check").error(), "");
  auto cut = updater("main", "download_and_install");
  // rfind with position 0 matches only at the start, which makes this a prefix test; the rest of
  // the message is left open.
  EXPECT_EQ(cut.error().rfind("Failed to download update: ", 0), 0u) << cut.error();
  EXPECT_EQ(read(program), "#!/bin/sh\necho old\n");
  EXPECT_TRUE(leftovers().empty());

  // Retried, from a server that announces no length: the first event says so.
  {
    std::lock_guard lock(offer->mu);
    offer->cut_short = false;
    offer->announce_length = false;
  }
  // Remembers how many events the broken attempt left, so that events[seen] is the first one of
  // the retry.
  const auto seen = progress("main").size();
  // No second check is made: the offer found earlier survives a failed download.
  ASSERT_EQ(updater("main", "download_and_install").error(), "");
  EXPECT_EQ(read(program), file);
  auto events = progress("main");
  ASSERT_GT(events.size(), seen);
  EXPECT_EQ(events[seen], (Json{{"event", "Started"}, {"data", {{"contentLength", nullptr}}}}));
}

TEST_F(UpdaterPluginTest, OneDownloadAtATimeAndEachWindowInstallsWhatItWasOffered) {
  publish_signed("1.2.0", new_program());
  ASSERT_EQ(updater("main", "check").error(), "");
  // The dashboard checked nothing: it has nothing to install.
  EXPECT_EQ(updater("dashboard", "download_and_install").error(),
            "Failed to download update: no update was found; check for one first");
  // Uses invoke directly because call() would wait for the first install to finish before the
  // second could start.
  auto first = fake->invoke(*app, "main", "plugin:updater|download_and_install");
  auto second = fake->invoke(*app, "main", "plugin:updater|download_and_install");
  ASSERT_TRUE(fake->run_until([&] { return first.done() && second.done(); }, std::chrono::seconds(20)));
  EXPECT_EQ(first.error(), "");
  // The second request is refused rather than queued, and the first still completes.
  EXPECT_EQ(second.error(), "Failed to download update: an update is already being downloaded");
}

TEST_F(UpdaterPluginTest, RestartRepliesThenAsksTheProgramToStartAgain) {
  auto r = updater("main", "restart");
  EXPECT_EQ(r.error(), "");
  // The restart is waited for separately, since the reply may arrive before the callback has run.
  ASSERT_TRUE(fake->run_until([&] { return restarts == 1; }));
  EXPECT_EQ(updater("main", "download").error(), "Command plugin:updater|download not found");
}

}  // namespace
