// The audio commands through the command table, on the simulated host and the fake shell.
#include <speaker/capture_tasks.h>
#include <speaker/simulated_audio_host.h>

#include "speaker_test_support.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

using namespace tavelin::speaker;
using namespace speaker_test;
using Kind = CaptureTarget::Kind;
using Step = SimulatedAudioHost::Step;
using Clock = std::chrono::steady_clock;

// The defaults with one change applied, as the JSON the commands take and return. Called without a
// change it gives the plain defaults, which several tests use as the expected "untouched" value.
Json config_json(std::function<void(VadConfig&)> change = {}) {
  VadConfig c;
  if (change) change(c);
  return to_json(c);
}

// Speech a segmenter with the defaults picks up: quiet, a tone, then enough silence to end it.
std::vector<float> utterance(std::uint32_t rate = 48000) {
  // At 48000 Hz this is 24000 samples of quiet, 48000 of tone and 72000 of silence, 144000 samples
  // or 3 seconds in all. The other parts scale with the rate in the same way.
  return concat({silence(rate / 2), sine(rate, 0.1f, 440.0f, rate), silence(rate * 3 / 2)});
}

// Fixture with a fresh simulated host and app for each test. Tests steer the host through scripts
// and planned failures, call commands on the app, then look at events, at the task slots in the
// state and at the host's captures.
struct AudioCommands : testing::Test {
  // Declared before the app because members are initialised in this order and the app is built
  // from the host.
  std::shared_ptr<SimulatedAudioHost> host = std::make_shared<SimulatedAudioHost>();
  AudioApp a{host};

  // Asks the slots first, because a stop takes its fixed pauses even with nothing to stop; tests
  // that leave no task skip that wait.
  void TearDown() override {
    // Leave no task running into the next test.
    if (a.state->capture_task.get().handle) a.call("stop_system_audio_capture");
    if (a.state->mic_task.get().handle) a.call("stop_mic_capture");
  }
  std::string error_of(const shell::FakeReply& r) { return r.error(); }
};

TEST_F(AudioCommands, VadConfigRoundTripAndChecks) {
  EXPECT_EQ(a.call("get_vad_config").value(), config_json());
  EXPECT_EQ(a.call("get_capture_status").value(), Json(false));

  struct Case {
    Json config;
    std::string error;
  };
  // Each case spoils a single field, so the message can come from that check alone. The last one
  // drops a field and fails earlier, while the argument is being read.
  const Case cases[] = {
      {config_json([](VadConfig& c) { c.sensitivity_rms = 1.5f; }), "Invalid sensitivity_rms: must be 0.0-1.0"},
      {config_json([](VadConfig& c) { c.sensitivity_rms = -0.1f; }), "Invalid sensitivity_rms: must be 0.0-1.0"},
      {config_json([](VadConfig& c) { c.max_recording_duration_secs = 3601; }),
       "Invalid max_recording_duration_secs: must be <= 3600 (1 hour)"},
      {config_json([](VadConfig& c) { c.hop_size = 0; }), "Invalid hop_size: must be at least 1"},
      {config_json([](VadConfig& c) { c.pre_speech_chunks = 1u << 30; }), "Invalid pre_speech_chunks: must be <= 1000"},
      {[] {
         Json j = config_json();
         j.erase("peak_threshold");
         return j;
       }(),
       "invalid args `config` for command `update_vad_config`: missing field `peak_threshold`"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(a.call("update_vad_config", {{"config", c.config}}).error(), c.error);
    // Read back after each refusal, so that a setting stored before its check would be caught at
    // the case that caused it.
    EXPECT_EQ(a.call("get_vad_config").value(), config_json()) << "unchanged after " << c.error;
  }
  // Both limits are inclusive: exactly 1.0 and exactly 3600 are accepted and come back unchanged.
  const Json edge = config_json([](VadConfig& c) {
    c.sensitivity_rms = 1.0f;
    c.max_recording_duration_secs = 3600;
  });
  auto ok = a.call("update_vad_config", {{"config", edge}});
  EXPECT_EQ(ok.error(), "");
  EXPECT_EQ(ok.value(), Json(nullptr));
  EXPECT_EQ(a.call("get_vad_config").value(), edge);
}

TEST_F(AudioCommands, SystemCaptureDetectsSpeechAndStops) {
  host->set_script(Kind::output, {utterance(), false, true});
  auto r = a.call("start_system_audio_capture", {{"deviceId", "default"}});
  ASSERT_EQ(r.error(), "");
  // The payload is the capture's sample rate.
  EXPECT_EQ(a.events.payloads("capture-started"), std::vector<Json>{48000});
  EXPECT_EQ(a.call("get_capture_status").value(), Json(true));
  ASSERT_TRUE(a.events.wait_for("speech-detected", 1, 10s));
  const Wav w = decode_wav(a.events.payloads("speech-detected")[0].get<std::string>());
  EXPECT_EQ(w.rate, 48000u);
  // The clip must hold more than the one-second tone, 48000 samples, and less than two seconds.
  // Some quiet around the tone is kept, but not the whole three seconds of the script.
  EXPECT_GT(w.samples.size(), 48000u);
  EXPECT_LT(w.samples.size(), 48000u * 2);
  EXPECT_EQ(a.events.count("speech-start"), 1u);

  const auto t0 = Clock::now();
  EXPECT_EQ(a.call("stop_system_audio_capture").error(), "");
  // A stop has a built-in pause of at least half a second, measured here on the steady clock so
  // that a change of the system time cannot disturb it.
  EXPECT_GE(Clock::now() - t0, 500ms);
  EXPECT_EQ(a.events.count("manual-stop-continuous"), 1u);
  EXPECT_EQ(a.events.count("capture-stopped"), 1u);
  EXPECT_EQ(a.call("get_capture_status").value(), Json(false));
  // The reply to a stop means the source is already released and the slot already empty, so a
  // caller may start again straight away.
  EXPECT_TRUE(host->last_capture(Kind::output)->released());
  EXPECT_FALSE(a.state->capture_task.get().handle.has_value());
}

TEST_F(AudioCommands, SecondStartIsRefusedAndKeepsTheFirstSettings) {
  host->set_script(Kind::output, {{}, false, true});
  // The two starts differ in hop_size, 512 against 256, so the settings read back tell which start
  // stored them.
  const Json first = config_json([](VadConfig& c) { c.hop_size = 512; });
  ASSERT_EQ(a.call("start_system_audio_capture", {{"vadConfig", first}}).error(), "");
  const Json second = config_json([](VadConfig& c) { c.hop_size = 256; });
  EXPECT_EQ(a.call("start_system_audio_capture", {{"vadConfig", second}}).error(), "Capture already running");
  // A start stores the settings it is given, so the check for a running capture has to come before
  // that. Otherwise a refused start would change what get_vad_config reports.
  EXPECT_EQ(a.call("get_vad_config").value(), first);
  EXPECT_EQ(host->captures(Kind::output).size(), 1u);
}

TEST_F(AudioCommands, StartChecksTheGivenSettings) {
  // Unchecked, a huge limit would make a continuous recording grow without bound and a zero hop
  // would spin; both are refused before anything is opened or stored.
  struct Case {
    std::function<void(VadConfig&)> change;
    std::string error;
  };
  // The second case also turns detection off, which selects continuous recording, the mode where
  // the duration limit bounds how much is kept.
  const Case cases[] = {
      {[](VadConfig& c) { c.hop_size = 0; }, "Invalid hop_size: must be at least 1"},
      {[](VadConfig& c) {
         c.enabled = false;
         c.max_recording_duration_secs = 1'000'000'000'000ull;
       },
       "Invalid max_recording_duration_secs: must be <= 3600 (1 hour)"},
      {[](VadConfig& c) { c.sensitivity_rms = 3.0f; }, "Invalid sensitivity_rms: must be 0.0-1.0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(a.call("start_system_audio_capture", {{"vadConfig", config_json(c.change)}}).error(), c.error);
    EXPECT_EQ(a.call("get_vad_config").value(), config_json());
  }
  // No call to resolve_output at all: the settings were refused before the host was asked for
  // anything.
  EXPECT_EQ(host->calls(Step::resolve_output), 0);
  EXPECT_EQ(a.call("get_capture_status").value(), Json(false));
}

TEST_F(AudioCommands, SourceFailuresAndTheRateCheck) {
  const Json given = config_json([](VadConfig& c) { c.silence_chunks = 30; });
  // Without a count, fail() spoils one call. The next start therefore gets past this step and runs
  // into the failure planned for open_output.
  host->fail(Step::resolve_output, "no sound server");
  EXPECT_EQ(a.call("start_system_audio_capture", {{"vadConfig", given}}).error(),
            "Failed to access system audio: no sound server");
  // The given settings were stored before the input failed.
  EXPECT_EQ(a.call("get_vad_config").value(), given);

  host->fail(Step::open_output, "device busy");
  EXPECT_EQ(a.call("start_system_audio_capture").error(), "Failed to start system audio stream: device busy");

  struct RateCase {
    std::uint32_t device_rate;
    std::uint32_t captured;  // 0: refused
  };
  // Both ends of 8000-96000 are accepted. Above that the rate is halved: 192000 becomes 96000,
  // 176400 becomes 88200, and 96001 becomes 48000 by integer division. 7999 is too low and is
  // refused.
  const RateCase rates[] = {{7999, 0}, {8000, 8000}, {96000, 96000}, {96001, 48000}, {192000, 96000}, {176400, 88200}};
  for (auto [rate, captured] : rates) {
    host->set_sample_rate(rate);
    // Cleared in each round, so that capture-started holds this round's rate and not those of
    // earlier ones.
    a.events.clear();
    auto r = a.call("start_system_audio_capture");
    if (captured) {
      EXPECT_EQ(r.error(), "") << rate;
      EXPECT_EQ(a.events.payloads("capture-started"), std::vector<Json>{captured}) << rate;
      // Without this stop the next round would be answered with "Capture already running".
      a.call("stop_system_audio_capture");
    } else {
      EXPECT_EQ(r.error(), "Invalid sample rate: " + std::to_string(rate) + ". Expected 8000-96000 Hz");
    }
    // Holds for refused rates too: the source is opened before its rate is judged, so the refusal
    // has to release it again.
    EXPECT_TRUE(host->last_capture(Kind::output)->released()) << rate;
  }
  // A fast microphone is taken the same way.
  host->set_sample_rate(384000);
  // 384000 is four times 96000, so one halving would not be enough here.
  ASSERT_EQ(a.call("start_mic_capture").error(), "");
  EXPECT_EQ(a.events.payloads("mic-capture-started"), std::vector<Json>{96000});
  EXPECT_EQ(a.call("stop_mic_capture").error(), "");
  EXPECT_FALSE(a.state->capture_task.get().handle.has_value());
}

TEST_F(AudioCommands, MicStreamIsRetriedOnce) {
  host->fail(Step::open_input, "first failure", 1);
  ASSERT_EQ(a.call("start_mic_capture").error(), "");
  // Two calls, the failed one and its retry. The caller sees a plain success.
  EXPECT_EQ(host->calls(Step::open_input), 2);
  EXPECT_EQ(a.events.payloads("mic-capture-started"), std::vector<Json>{48000});
  EXPECT_TRUE(a.state->mic_task.get().handle.has_value());

  // Already running: success without a second capture.
  EXPECT_EQ(a.call("start_mic_capture").error(), "");
  EXPECT_EQ(host->captures(Kind::input).size(), 1u);
}

TEST_F(AudioCommands, MicFailsAfterTwoStreamAttempts) {
  // A count of -1 keeps the step failing, so the retry fails as well.
  host->fail(Step::open_input, "no stream", -1);
  std::string log;
  const auto t0 = Clock::now();
  shell::FakeReply r;
  {
    // Captures standard output in a scope of its own, so that it is given back before the checks
    // below print anything. The text is read while the capture is still in place.
    CapturedFd out(1);
    r = a.call("start_mic_capture", {{"deviceId", "sim_mic"}});
    log = out.text();
  }
  EXPECT_GE(Clock::now() - t0, 500ms);
  EXPECT_EQ(r.error(), "Failed to start microphone stream: no stream");
  EXPECT_EQ(occurrences(log, "Mic stream start attempt 1 failed: no stream"), 1u) << log;
  EXPECT_EQ(occurrences(log, "Mic stream start attempt 2 failed: no stream"), 1u) << log;
  // The flag has to come down after a failure too, because a start that finds it up waits for the
  // other one.
  EXPECT_FALSE(a.state->mic_starting.load());

  // An input that cannot be opened at all is not retried.
  host->fail(Step::resolve_input, "no microphone");
  EXPECT_EQ(a.call("start_mic_capture").error(), "Failed to access microphone: no microphone");
  // Two calls from the start above, since each attempt resolves the input anew, and one from the
  // start that was not retried.
  EXPECT_EQ(host->calls(Step::resolve_input), 3);
}

TEST_F(AudioCommands, AMicStartWhileAnotherIsStartingReportsWhatThatStartDid) {
  // The first start is retrying (250 ms) when the second comes: the second waits for it and
  // answers with the outcome, never with a success that did not happen.
  struct Case {
    int failures;  // of the stream step: 1 = the first start's retry succeeds, -1 = it fails
    std::string first_error, second_error;
    std::size_t captures;
  };
  const Case cases[] = {
      {1, "", "", 1},
      {-1, "Failed to start microphone stream: no stream", "Failed to start microphone stream: no stream", 0},
  };
  for (const auto& c : cases) {
    host->fail(Step::open_input, "no stream", c.failures);
    // The host's counter runs on over both rounds, so the wait below compares with this round's
    // starting value and not with zero.
    const int before = host->calls(Step::open_input);
    // start() returns without waiting for the answer, which lets the second start be sent while
    // the first is between its attempts.
    auto first = a.start("start_mic_capture");
    ASSERT_TRUE(a.fake->run_until([&] { return host->calls(Step::open_input) > before; }, 5s));  // now retrying
    auto second = a.start("start_mic_capture");
    ASSERT_TRUE(a.wait(second));
    // The second has just answered; if the first were still open at this point, the second could
    // not have known its outcome.
    EXPECT_TRUE(first.done()) << "the second start answered before the first one ended";
    ASSERT_TRUE(a.wait(first));
    EXPECT_EQ(first.error(), c.first_error);
    EXPECT_EQ(second.error(), c.second_error);
    EXPECT_EQ(a.state->mic_task.get().handle.has_value(), c.captures == 1);
    // One event at most, although two starts reported success in the first case: both answers
    // stand for the same capture.
    EXPECT_EQ(a.events.count("mic-capture-started"), c.captures);
    EXPECT_FALSE(a.state->mic_starting.load());
    if (c.captures) {
      // Empties the slot, so that the next round begins with a real start and not with "already
      // running".
      EXPECT_EQ(a.call("stop_mic_capture").error(), "");
    }
    // Takes back the endless failure of the second case.
    host->fail(Step::open_input, "", 0);
    a.events.clear();
  }
}

TEST_F(AudioCommands, MicAlwaysDetectsSpeech) {
  // With detection off a system capture records continuously. The checks below show that the
  // microphone does not follow this setting.
  ASSERT_EQ(a.call("update_vad_config", {{"config", config_json([](VadConfig& c) { c.enabled = false; })}}).error(),
            "");
  host->set_script(Kind::input, {utterance(), false, true});
  ASSERT_EQ(a.call("start_mic_capture").error(), "");
  ASSERT_TRUE(a.events.wait_for("mic-speech-detected", 1, 10s));
  EXPECT_EQ(a.events.count("mic-speech-start"), 1u);
  EXPECT_GT(a.events.count("mic-audio-level"), 0u);
  // Microphone events carry names of their own, so a page listening for the system capture hears
  // nothing of this one.
  EXPECT_EQ(a.events.count("speech-detected"), 0u);
  EXPECT_EQ(a.events.count("continuous-recording-start"), 0u);
  EXPECT_EQ(a.call("stop_mic_capture").error(), "");
  EXPECT_EQ(a.events.count("mic-manual-stop"), 1u);
  EXPECT_EQ(a.events.count("mic-capture-stopped"), 1u);
  EXPECT_TRUE(host->last_capture(Kind::input)->released());
}

TEST_F(AudioCommands, StopsWhileIdle) {
  // Idle stops still take their pauses, at least 500 ms for the system capture and 200 ms for the
  // microphone. The upper bound on the second is relative, which tolerates a slow machine better
  // than a fixed number.
  auto t0 = Clock::now();
  EXPECT_EQ(a.call("stop_system_audio_capture").error(), "");
  const auto system_took = Clock::now() - t0;
  t0 = Clock::now();
  EXPECT_EQ(a.call("stop_mic_capture").error(), "");
  const auto mic_took = Clock::now() - t0;
  EXPECT_GE(system_took, 500ms);
  EXPECT_GE(mic_took, 200ms);
  EXPECT_LT(mic_took, system_took);
  // No manual-stop event comes first here: that one is sent when there is a task to stop.
  EXPECT_EQ(a.events.names(), (std::vector<std::string>{"capture-stopped", "mic-capture-stopped"}));
  EXPECT_EQ(a.call("get_capture_status").value(), Json(false));
}

TEST_F(AudioCommands, ATaskThatIgnoresItsStopIsAborted) {
  // A task that never looks at its stop event.
  auto stubborn = [](std::atomic<bool>* aborted) -> shell::Task<void> {
    try {
      // The abort arrives as an exception out of this sleep. It is noted and thrown on, so that
      // the task really ends instead of going round again.
      for (;;) co_await shell::Runtime::sleep(20ms);
    } catch (...) {
      aborted->store(true);
      throw;
    }
  };
  std::atomic<bool> aborted{false};
  auto handle = a.app->runtime().spawn(stubborn(&aborted));
  // Put into the slot by hand, so that the stop command takes this task for the running capture.
  a.state->capture_task.with([&](TaskSlot& s) { s.handle = handle; });
  std::string log;
  const auto t0 = Clock::now();
  {
    CapturedFd out(1);
    EXPECT_EQ(a.call("stop_system_audio_capture").error(), "");
    log = out.text();
  }
  const auto took = Clock::now() - t0;
  EXPECT_GE(took, 2000ms);  // 1.5 s of grace, then 300 + 200 ms
  // The upper bound shows that the stop gave up waiting; the task by itself would run for ever.
  EXPECT_LT(took, 4000ms);
  // The task has to be over before its flag is read, since the abort is carried out on the runtime
  // and not inside the stop command.
  EXPECT_TRUE(handle.wait_blocking(1s));
  EXPECT_TRUE(aborted.load());
  EXPECT_EQ(occurrences(log, "Capture task did not stop gracefully within 1.5s; aborting"), 1u) << log;
  EXPECT_EQ(a.events.names(), (std::vector<std::string>{"manual-stop-continuous", "capture-stopped"}));
}

TEST_F(AudioCommands, AStartDuringAStopKeepsItsOwnSlot) {
  // The first capture's source takes a while to release (its audio thread is in a 1 s callback),
  // so the old task ends only after the new start has stored its handle.
  host->set_script(Kind::output, {silence(48000 * 3), true, false, false, 48000});
  ASSERT_EQ(a.call("start_system_audio_capture").error(), "");
  auto old = a.state->capture_task.get().handle;
  ASSERT_TRUE(old.has_value());
  // Gives the audio thread time to enter its long callback. A stop sent earlier could end the old
  // task too soon for the overlap this test needs.
  a.pump_for(100ms);

  auto stop = a.start("stop_system_audio_capture");
  // The stop has taken the handle and waits for the old task.
  ASSERT_TRUE(a.fake->run_until([&] { return !a.state->capture_task.get().handle.has_value(); }, 5s));
  // The new capture must not inherit the slow script, which was meant for the old one.
  host->clear_script(Kind::output);
  auto restart = a.call("start_system_audio_capture");
  ASSERT_EQ(restart.error(), "");
  // Guards the test itself: if the old task were already over, the checks below would pass without
  // the overlap ever having happened.
  ASSERT_FALSE(old->is_finished()) << "the old task ended before the restart; nothing was raced";
  ASSERT_TRUE(a.wait(stop));
  ASSERT_TRUE(old->wait_blocking(3s));

  // The old task ended after the restart: the slot still holds the new task, so a third start
  // is refused rather than launching a second task beside it.
  auto current = a.state->capture_task.get().handle;
  ASSERT_TRUE(current.has_value());
  // Different ids show that the slot holds the restarted task. The old one, on ending, must clear
  // the slot only if its own id is in there.
  EXPECT_NE(current->id(), old->id());
  EXPECT_FALSE(current->is_finished());
  EXPECT_EQ(a.call("start_system_audio_capture").error(), "Capture already running");
  EXPECT_EQ(host->captures(Kind::output).size(), 2u);
  // The stop also finished after the restart, and must not have lowered the flag that the new
  // start raised.
  EXPECT_EQ(a.call("get_capture_status").value(), Json(true));
}

TEST_F(AudioCommands, ACaptureThatEndsByItselfSaysSo) {
  // With this script the stream ends after its samples, so capture-stopped arrives without any
  // stop command.
  host->set_script(Kind::output, {utterance(), false, false, true});
  ASSERT_EQ(a.call("start_system_audio_capture").error(), "");
  ASSERT_TRUE(a.events.wait_for("capture-stopped", 1, 10s));
  EXPECT_EQ(a.events.count("speech-detected"), 1u);
  EXPECT_EQ(a.call("get_capture_status").value(), Json(false));
  EXPECT_FALSE(a.state->capture_task.get().handle.has_value());
  // The source is free again.
  host->clear_script(Kind::output);
  EXPECT_EQ(a.call("start_system_audio_capture").error(), "");

  // The microphone gets 4800 samples of silence, a tenth of a second at 48000 Hz: its end is
  // announced even when no speech was found.
  host->set_script(Kind::input, {silence(4800), false, false, true});
  ASSERT_EQ(a.call("start_mic_capture").error(), "");
  ASSERT_TRUE(a.events.wait_for("mic-capture-stopped", 1, 10s));
  EXPECT_FALSE(a.state->mic_task.get().handle.has_value());
}

TEST_F(AudioCommands, ATaskThatFailsFreesItsSourceForTheNextStart) {
  // Whatever throws inside a capture task (here a listener of its level events), the task
  // ends as if its stream had ended: slot empty, flag down, the pages told.
  struct Case {
    const char* start;
    const char* stop;
    const char* level;
    const char* stopped;
    Kind kind;
  };
  // The same steps for both captures, which differ in command names, event names and slot but must
  // recover alike.
  for (const Case& c :
       {Case{"start_system_audio_capture", "stop_system_audio_capture", "audio-level", "capture-stopped", Kind::output},
        Case{"start_mic_capture", "stop_mic_capture", "mic-audio-level", "mic-capture-stopped", Kind::input}}) {
    host->set_script(c.kind, {silence(48000), false, true});
    // The throw comes out of the emit inside the capture task, so it hits the task in the middle
    // of its work.
    const auto id = a.app->listen(c.level, [](const Json&) { throw std::runtime_error("listener failed"); });
    ASSERT_EQ(a.call(c.start).error(), "") << c.start;
    ASSERT_TRUE(a.events.wait_for(c.stopped, 1, 5s)) << c.start;
    // Removed before the second start, which would otherwise fail in the same way.
    a.app->unlisten(id);
    // A reference to the slot in the shared state, so each get() below reads its current content.
    auto& slot = c.kind == Kind::output ? a.state->capture_task : a.state->mic_task;
    EXPECT_FALSE(slot.get().handle.has_value()) << c.start;
    EXPECT_EQ(a.call("get_capture_status").value(), Json(false));
    EXPECT_TRUE(host->last_capture(c.kind)->released()) << c.start;
    ASSERT_EQ(a.call(c.start).error(), "") << c.start;
    EXPECT_EQ(host->captures(c.kind).size(), 2u) << c.start;  // a second capture, not "already running"
    EXPECT_EQ(a.call(c.stop).error(), "");
  }
}

TEST_F(AudioCommands, AFinishedTaskStillInItsSlotCountsAsNone) {
  for (auto* slot : {&a.state->capture_task, &a.state->mic_task}) {
    auto done = a.app->runtime().spawn([]() -> shell::Task<void> { co_return; }());
    // The task must be finished before it goes into the slot; a running one would rightly make the
    // start refuse.
    ASSERT_TRUE(done.wait_blocking(2s));
    slot->with([&](TaskSlot& s) { s.handle = done; });
  }
  host->set_script(Kind::output, {{}, false, true});
  host->set_script(Kind::input, {{}, false, true});
  // Checking merely whether a handle is present would answer "Capture already running" here. The
  // start has to ask whether that task is finished.
  EXPECT_EQ(a.call("start_system_audio_capture").error(), "");
  EXPECT_EQ(a.call("start_mic_capture").error(), "");
  EXPECT_EQ(host->captures(Kind::output).size(), 1u);
  EXPECT_EQ(host->captures(Kind::input).size(), 1u);
}

TEST_F(AudioCommands, ATaskThatEndsBeforeItsStartLetsGoOfTheSlotStillEmptiesIt) {
  // A start stores the task's id while it holds the slot's lock. A task quick enough to end in
  // that window (a short stream that ends by itself) waits for the lock, and must then compare
  // against the id that was stored, not the zero it would have read before waiting.
  Guarded<TaskSlot> slot;
  std::atomic<std::uint64_t> id{0};
  // Declared after slot and id, so it is destroyed first. A future from std::async waits for its
  // thread when destroyed, which keeps both alive while the thread still uses them.
  std::future<bool> cleared;
  slot.with([&](TaskSlot& s) {
    // launch::async forces a thread of its own. A deferred call would not run until get(), after
    // the lock is free, and would never have to wait for it.
    cleared = std::async(std::launch::async, [&] { return clear_own_slot(slot, id); });
    std::this_thread::sleep_for(50ms);  // the task's clear reaches the lock meanwhile
    auto handle = a.app->runtime().spawn([]() -> shell::Task<void> { co_return; }());
    // Stored while the lock is held, so the waiting clear finds both the id and the handle in
    // place once it gets in.
    id.store(handle.id());
    s.handle = std::move(handle);
  });
  EXPECT_TRUE(cleared.get());
  EXPECT_FALSE(slot.get().handle.has_value());
}

TEST_F(AudioCommands, ManualStopEndsTheTaskButNotTheCapturingFlag) {
  host->set_script(Kind::output, {{}, false, true});
  ASSERT_EQ(a.call("start_system_audio_capture").error(), "");
  EXPECT_EQ(a.call("manual_stop_continuous").error(), "");
  auto handle = a.state->capture_task.get().handle;
  // The reply to manual_stop_continuous does not wait for the task, so the empty slot has to be
  // waited for.
  a.fake->run_until([&] { return !a.state->capture_task.get().handle.has_value(); }, 2s);
  EXPECT_FALSE(a.state->capture_task.get().handle.has_value());
  // A manual stop leaves the flag up and sends no capture-stopped. Both are left to the full stop
  // below, which must work with the slot already empty.
  EXPECT_EQ(a.call("get_capture_status").value(), Json(true));
  EXPECT_EQ(a.events.count("capture-stopped"), 0u);
  EXPECT_EQ(a.call("stop_system_audio_capture").error(), "");
  EXPECT_EQ(a.call("get_capture_status").value(), Json(false));
}

TEST_F(AudioCommands, RunningTaskKeepsItsSettings) {
  host->set_script(Kind::output, {silence(48000), true, true, false});
  ASSERT_EQ(a.call("start_system_audio_capture").error(), "");
  // Nothing would count as speech with these.
  ASSERT_EQ(a.call("update_vad_config", {{"config", config_json([](VadConfig& c) {
                                            c.sensitivity_rms = 1.0f;
                                            c.peak_threshold = 1.0f;
                                          })}})
                .error(),
            "");
  auto capture = host->last_capture(Kind::output);
  // The scripted silence must be used up first, so that the utterance follows it and meets a
  // detector already running on its old settings.
  ASSERT_TRUE(capture->wait_drained(5s));
  capture->feed(utterance());
  EXPECT_TRUE(a.events.wait_for("speech-detected", 1, 10s));
}

// --- continuous recording ---

struct Continuous : AudioCommands {
  // A failed ASSERT in here leaves this helper but not the calling test, which then runs on and
  // fails at its own checks.
  void start_recording(std::uint32_t rate, std::uint64_t max_secs, SimulatedAudioHost::Script script) {
    host->set_sample_rate(rate);
    host->set_script(Kind::output, std::move(script));
    ASSERT_EQ(a.call("start_system_audio_capture", {{"vadConfig", config_json([&](VadConfig& c) {
                                                       c.enabled = false;
                                                       c.max_recording_duration_secs = max_secs;
                                                     })}})
                  .error(),
              "");
  }
  // Leaves out the events of the surrounding start and stop, so a test can compare the recording's
  // own sequence exactly.
  std::vector<std::string> recording_events() const {
    std::vector<std::string> out;
    for (const auto& n : a.events.names())
      if (n != "capture-started" && n != "manual-stop-continuous" && n != "capture-stopped") out.push_back(n);
    return out;
  }
};

TEST_F(Continuous, StopBeforeAnySample) {
  start_recording(48000, 180, {});  // a source that delivers nothing
  EXPECT_EQ(a.call("manual_stop_continuous").error(), "");
  ASSERT_TRUE(a.events.wait_for("continuous-recording-stopped", 1, 5s));
  // An empty recording reports an error in place of speech-detected, and still ends with the
  // stopped event that pages can wait for.
  EXPECT_EQ(recording_events(), (std::vector<std::string>{"continuous-recording-start", "audio-encoding-error",
                                                          "continuous-recording-stopped"}));
  // The payload is the duration limit in seconds.
  EXPECT_EQ(a.events.payloads("continuous-recording-start"), std::vector<Json>{180});
  EXPECT_EQ(a.events.payloads("audio-encoding-error"), std::vector<Json>{"No audio recorded"});
  EXPECT_EQ(a.call("get_capture_status").value(), Json(true));
}

TEST_F(Continuous, SampleLimit) {
  // Three seconds of tone at 16000 Hz are 48000 samples, against a limit of two seconds, so 32000
  // are kept and the last 16000 are dropped. Progress is reported once for each full second, twice
  // here.
  start_recording(16000, 2, {sine(16000 * 3, 0.2f, 300.0f, 16000), false, true});
  ASSERT_TRUE(a.events.wait_for("continuous-recording-stopped", 1, 5s));
  EXPECT_EQ(recording_events(),
            (std::vector<std::string>{"continuous-recording-start", "recording-progress", "recording-progress",
                                      "speech-detected", "continuous-recording-stopped"}));
  const Wav w = decode_wav(a.events.payloads("speech-detected")[0].get<std::string>());
  EXPECT_EQ(w.rate, 16000u);
  EXPECT_EQ(w.samples.size(), 32000u);
  for (const auto& p : a.events.payloads("recording-progress")) EXPECT_TRUE(p.is_number_integer());
  // Reached its limit by itself: the slot is freed, the flag stays until the stop.
  EXPECT_TRUE(a.fake->run_until([&] { return !a.state->capture_task.get().handle.has_value(); }, 2s));
  EXPECT_EQ(a.call("get_capture_status").value(), Json(true));
}

TEST_F(Continuous, StreamEndsEarly) {
  start_recording(16000, 180, {sine(16000 * 5, 0.2f, 300.0f, 16000), false, false, true});
  ASSERT_TRUE(a.events.wait_for("capture-stopped", 1, 5s));
  // Progress events are taken out here and counted separately below.
  EXPECT_EQ(a.events.names_without("recording-progress"),
            (std::vector<std::string>{"capture-started", "continuous-recording-start", "speech-detected",
                                      "continuous-recording-stopped", "capture-stopped"}));
  // Five seconds at 16000 Hz give 80000 samples: a stream that ends before its limit loses nothing
  // of what it delivered.
  EXPECT_EQ(decode_wav(a.events.payloads("speech-detected")[0].get<std::string>()).samples.size(), 80000u);
  EXPECT_EQ(a.events.count("recording-progress"), 5u);
  // The end of the stream lowers the flag, whereas reaching the limit leaves it up until a stop.
  EXPECT_EQ(a.call("get_capture_status").value(), Json(false));
}

TEST_F(Continuous, ZeroLimitKeepsOneSample) {
  start_recording(48000, 0, {sine(4800, 0.2f, 300.0f, 48000), false, true});
  ASSERT_TRUE(a.events.wait_for("continuous-recording-stopped", 1, 5s));
  // A limit of 0 seconds comes to 0 samples, but at least one is kept. The result is therefore a
  // valid clip and not the "No audio recorded" error.
  EXPECT_EQ(decode_wav(a.events.payloads("speech-detected")[0].get<std::string>()).samples.size(), 1u);
  // These belong to speech detection, which stays out of a continuous recording.
  for (const char* never : {"speech-start", "audio-level", "speech-discarded"}) EXPECT_EQ(a.events.count(never), 0u);
}

// --- devices, probes, settings ---

TEST_F(AudioCommands, DeviceListsAndProbes) {
  host->set_output_devices({{"speakers", "Virtual Speakers", true}, {"hdmi", "HDMI", false}});
  EXPECT_EQ(a.call("get_output_devices").value(),
            Json::parse(R"([{"id":"speakers","name":"Virtual Speakers","is_default":true},)"
                        R"({"id":"hdmi","name":"HDMI","is_default":false}])"));
  EXPECT_EQ(a.call("get_input_devices").value(),
            Json::parse(R"([{"id":"sim_mic","name":"Simulated Microphone","is_default":true}])"));
  host->fail(Step::list_output, "server gone");
  EXPECT_EQ(a.call("get_output_devices").error(), "Failed to get output devices: server gone");
  host->fail(Step::list_input, "server gone");
  EXPECT_EQ(a.call("get_input_devices").error(), "Failed to get input devices: server gone");

  EXPECT_EQ(a.call("check_system_audio_access").value(), Json(true));
  // The probe turns a failure into false instead of an error, so a page can ask without handling a
  // refusal.
  host->fail(Step::resolve_output, "no monitor");
  EXPECT_EQ(a.call("check_system_audio_access").value(), Json(false));

  host->set_sample_rate(44100);
  EXPECT_EQ(a.call("get_audio_sample_rate").value(), Json(44100));
  // Finding the rate means opening a capture for a moment, and it has to be released again or the
  // source would stay in use.
  EXPECT_TRUE(host->last_capture(Kind::output)->released());
  host->fail(Step::resolve_output, "no server");
  EXPECT_EQ(a.call("get_audio_sample_rate").error(), "Failed to access system audio: no server");

  EXPECT_EQ(a.call("open_sound_settings").error(), "");
  EXPECT_EQ(a.call("request_system_audio_access").error(), "");
  // Both commands open the same settings, hence two openings.
  EXPECT_EQ(host->settings_opened(), 2);
  // The failure is planned for two calls, one for each of the commands below.
  host->fail(Step::settings, "No sound settings program is installed", 2);
  EXPECT_EQ(a.call("open_sound_settings").error(), "No sound settings program is installed");
  EXPECT_EQ(a.call("request_system_audio_access").error(), "No sound settings program is installed");
}

// Without a sound server every device and capture command says so in the words the pages look
// for; the access probe answers false (and only logs why), the settings still open.
TEST_F(AudioCommands, WithoutASoundServerEveryCommandNamesIt) {
  host->set_server_reachable(false);
  const std::string unreachable = std::string(kSoundServerUnreachable) + ": Connection refused";
  EXPECT_EQ(a.call("get_output_devices").error(), "Failed to get output devices: " + unreachable);
  EXPECT_EQ(a.call("get_input_devices").error(), "Failed to get input devices: " + unreachable);
  EXPECT_EQ(a.call("check_system_audio_access").value(), Json(false));
  EXPECT_EQ(a.call("get_audio_sample_rate").error(), "Failed to access system audio: " + unreachable);
  EXPECT_EQ(a.call("start_system_audio_capture").error(), "Failed to access system audio: " + unreachable);
  // The failed start above must not leave the flag up.
  EXPECT_EQ(a.call("get_capture_status").value(), Json(false));
  EXPECT_EQ(a.call("open_sound_settings").error(), "");

  // No failure is remembered: as soon as the server answers again, so does the probe.
  host->set_server_reachable(true);
  EXPECT_EQ(a.call("check_system_audio_access").value(), Json(true));
}

TEST_F(AudioCommands, EveryAudioCommandIsATask) {
  const std::vector<std::string> expected = {"get_vad_config",
                                             "update_vad_config",
                                             "get_capture_status",
                                             "start_system_audio_capture",
                                             "stop_system_audio_capture",
                                             "start_mic_capture",
                                             "stop_mic_capture",
                                             "manual_stop_continuous",
                                             "get_input_devices",
                                             "get_output_devices",
                                             "get_audio_sample_rate",
                                             "check_system_audio_access",
                                             "request_system_audio_access",
                                             "open_sound_settings"};
  // Both lists are sorted because the order of the table does not matter. Comparing them whole
  // also catches a command that was added to the table but not listed above.
  auto names = a.table.names();
  std::sort(names.begin(), names.end());
  auto sorted = expected;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(names, sorted);
  for (const auto& n : expected) EXPECT_EQ(a.table.runs(n), tavelin::CommandTable::Runs::task) << n;
}

}  // namespace
