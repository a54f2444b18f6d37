/*
 * Runs the audio commands in-process and lets a test observe them from outside. AudioApp fills a
 * command table, builds an App over the fake backend and then hooks its EventLog to the audio
 * events; a call goes in through the backend, whose loop must be run for the reply to arrive.
 * Events are stored under a mutex, so a test can read or wait for them while captures run. The
 * payload of a segment event goes through decode_wav to get back to samples, and CapturedFd
 * diverts a descriptor to a temporary file until its text is read.
 */
#pragma once
// Shared pieces of the audio tests: an App on the fake backend with the audio commands, an
// event recorder, synthetic signals and a capture of what a file descriptor receives.
#include <speaker/audio_commands.h>
#include <speaker/audio_state.h>

#include <shell/app.h>
#include <shell/fake_backend.h>
#include <tavelin/command/table.h>

#include <base/base64.h>
#include <base/json.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace speaker_test {

using base::Json;
using namespace std::chrono_literals;

// Every back-end event the audio code emits, in arrival order.
class EventLog {
 public:
  // The time is read while the log's lock is held, so times never decrease from one entry to the
  // next.
  struct Entry {
    std::string name;
    Json payload;
    std::chrono::steady_clock::time_point at;
  };

  // Each listener keeps the log's address and its own copy of the name, so the log must stay in
  // place while events are delivered. Names not passed here are not recorded.
  void attach(shell::App& app, const std::vector<std::string>& names) {
    for (const auto& n : names) {
      app.listen(n, [this, n](const Json& payload) {
        {
          std::lock_guard lock(mu_);
          entries_.push_back({n, payload, std::chrono::steady_clock::now()});
        }
        // Notifies after the inner block has released the lock, so a woken waiter can take it at
        // once.
        cv_.notify_all();
      });
    }
  }

  // Returns a copy made under the lock. The filters below work on such a copy, so two calls in a
  // row may see different numbers of entries.
  std::vector<Entry> all() const {
    std::lock_guard lock(mu_);
    return entries_;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : all()) out.push_back(e.name);
    return out;
  }
  // Names without the level events, which come on every second chunk.
  std::vector<std::string> names_without(const std::string& skip) const {
    std::vector<std::string> out;
    for (const auto& e : all())
      if (e.name != skip) out.push_back(e.name);
    return out;
  }
  std::vector<Json> payloads(const std::string& name) const {
    std::vector<Json> out;
    for (const auto& e : all())
      if (e.name == name) out.push_back(e.payload);
    return out;
  }
  std::size_t count(const std::string& name) const { return payloads(name).size(); }
  // Returns true as soon as n events of this name are stored, including those that came before the
  // call, and false on timeout. It sleeps without running the backend's loop, and clear() starts
  // the count again from zero.
  bool wait_for(const std::string& name, std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [&] {
      std::size_t c = 0;
      for (const auto& e : entries_) c += e.name == name;
      return c >= n;
    });
  }
  void clear() {
    std::lock_guard lock(mu_);
    entries_.clear();
  }

 private:
  // Mutable so that the const readers can lock and wait.
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<Entry> entries_;
};

inline const std::vector<std::string>& all_audio_events() {
  // AudioApp listens to these names alone; an event missing from the list would never appear in
  // the log, and a test for its absence would pass for the wrong reason.
  static const std::vector<std::string> names = {"speech-start",
                                                 "speech-detected",
                                                 "audio-level",
                                                 "speech-discarded",
                                                 "audio-encoding-error",
                                                 "mic-speech-start",
                                                 "mic-speech-detected",
                                                 "mic-audio-level",
                                                 "mic-speech-discarded",
                                                 "mic-audio-encoding-error",
                                                 "continuous-recording-start",
                                                 "recording-progress",
                                                 "continuous-recording-stopped",
                                                 "capture-started",
                                                 "capture-stopped",
                                                 "mic-capture-started",
                                                 "mic-capture-stopped",
                                                 "manual-stop-continuous",
                                                 "mic-manual-stop"};
  return names;
}

// An App with AudioState and the audio commands over `host`.
class AudioApp {
 public:
  explicit AudioApp(std::shared_ptr<tavelin::speaker::AudioHost> host)
      : state(std::make_shared<tavelin::speaker::AudioState>()) {
    // The table is filled before the App exists, and the handler below reaches it through this
    // object. The object therefore has to keep its address, which the mutex in EventLog ensures by
    // making it impossible to copy or move.
    tavelin::speaker::register_audio_commands(table, std::move(host));
    auto backend = std::make_unique<shell::FakeBackend>();
    // Taken before the unique_ptr is moved into build; this pointer does not own the backend.
    fake = backend.get();
    shell::AppBuilder builder;
    builder.manage(state);
    builder.invoke_handler([this](shell::App& a, shell::Invocation& inv) { return table.dispatch(a, inv); });
    shell::Context ctx;
    ctx.package = {"Tavelin", "1.1.12", "com.tavelin.test", "test", "tavelin"};
    auto built = builder.build(std::move(ctx), std::move(backend));
    // A constructor has no result to return, so a failed build is thrown with its message.
    if (!built) throw std::runtime_error(built.message());
    app = std::move(built).value();
    events.attach(*app, all_audio_events());
  }

  // Starts a call; `wait` finishes it.
  shell::FakeReply start(std::string command, Json args = Json::object()) {
    return fake->invoke(*app, "", std::move(command), std::move(args));
  }
  bool wait(const shell::FakeReply& r, std::chrono::milliseconds timeout = 10s) {
    return fake->run_until([&] { return r.done(); }, timeout);
  }
  // The expectation is not fatal: after a timeout the test goes on with a reply that is not done.
  shell::FakeReply call(std::string command, Json args = Json::object()) {
    auto r = start(std::move(command), std::move(args));
    EXPECT_TRUE(wait(r)) << "no reply";
    return r;
  }
  // Lets the runtime work while the main thread keeps replies flowing.
  void pump_for(std::chrono::milliseconds d) {
    const auto until = std::chrono::steady_clock::now() + d;
    // The timeout is a second longer than the deadline, so it is normally the predicate that ends
    // the run.
    fake->run_until([&] { return std::chrono::steady_clock::now() >= until; }, d + 1s);
  }

  // Declared ahead of app and so destroyed after it, because the App's handler dispatches through
  // this table.
  tavelin::CommandTable table;
  std::shared_ptr<tavelin::speaker::AudioState> state;
  shell::FakeBackend* fake = nullptr;
  std::unique_ptr<shell::App> app;
  EventLog events;
};

// --- signals ---
inline std::vector<float> sine(std::size_t n, float amplitude, float hz, std::uint32_t rate) {
  // Each call starts at phase zero, so chunks from separate calls do not join into one continuous
  // tone. The rate must not be 0, or the first sample is 0 / 0.
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i)
    out[i] = amplitude * std::sin(6.2831853f * hz * static_cast<float>(i) / static_cast<float>(rate));
  return out;
}
inline std::vector<float> silence(std::size_t n) { return std::vector<float>(n, 0.0f); }
inline std::vector<float> concat(std::initializer_list<std::vector<float>> parts) {
  std::vector<float> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// --- WAV decoding, for checking what a segment event carries ---
struct Wav {
  std::uint32_t rate = 0;
  std::uint16_t channels = 0, bits = 0;
  std::vector<std::int16_t> samples;
};
inline std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  // The lower bytes are shifted as int, but the top one is widened to unsigned first, since
  // shifting it by 24 could reach the sign bit. Nothing checks that at + 3 is inside the buffer;
  // callers do.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}
inline std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
// Decodes a base64 WAV of the form the encoder writes; fails the test on anything else.
inline Wav decode_wav(const std::string& b64) {
  Wav w;
  auto bytes = base::base64_decode(b64);
  EXPECT_TRUE(bytes.has_value()) << "not base64";
  // Expectations do not stop the function, so this return keeps the header reads below inside the
  // buffer. The caller then gets a rate of 0 and no samples.
  if (!bytes || bytes->size() < 44) return w;
  const auto& b = *bytes;
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(le32(b, 4), b.size() - 8);
  EXPECT_EQ(le32(b, 40), b.size() - 44);
  w.rate = le32(b, 24);
  w.channels = le16(b, 22);
  w.bits = le16(b, 34);
  for (std::size_t i = 44; i + 1 < b.size(); i += 2) w.samples.push_back(static_cast<std::int16_t>(le16(b, i)));
  return w;
}

// What a file descriptor (1 = the log, 2 = the audio callback's lines) receives while alive.
class CapturedFd {
 public:
  explicit CapturedFd(int fd) : fd_(fd) {
    // Text still buffered belongs to the old target and has to leave before the descriptor is
    // switched.
    std::fflush(nullptr);
    char path[] = "/tmp/speaker-test-XXXXXX";
    tmp_ = ::mkstemp(path);
    // Copied only now because mkstemp replaces the X characters with the real name.
    path_ = path;
    saved_ = ::dup(fd_);
    ::dup2(tmp_, fd_);
  }
  ~CapturedFd() {
    restore();
    ::unlink(path_.c_str());
  }
  // Ends the capture: the descriptor is put back before the file is read, so later output is not
  // included. Calling it again reads the same file.
  std::string text() {
    restore();
    std::ifstream in(path_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  void restore() {
    // A negative saved_ means the descriptor is already back, so the destructor does nothing more
    // here after text().
    if (saved_ < 0) return;
    // Flushed while the descriptor still points at the file; otherwise buffered text would go to
    // the restored target and be missing from the capture.
    std::fflush(nullptr);
    ::dup2(saved_, fd_);
    ::close(saved_);
    ::close(tmp_);
    saved_ = -1;
  }
  int fd_;
  int tmp_ = -1;
  int saved_ = -1;
  std::string path_;
};

// Counts matches that do not overlap, so "aa" is found twice in "aaaa". The text sought must not
// be empty, or the search would never move forward.
inline std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

}  // namespace speaker_test
