// The audio commands on a real PulseAudio server (started by e2e_pulse.sh): a null sink
// "speakers" (Virtual_Speakers) with its monitor, a null sink "micsink" and a virtual
// microphone "mic" (Virtual_Mic) recording it. espeak-ng speech is played with paplay.
#include <speaker/audio_host.h>

#include "speaker_test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include <sys/wait.h>

namespace {

using namespace speaker_test;
using namespace tavelin::speaker;

// Never returns null, so SetUp can look at the first character to tell whether a fixture path was
// given.
const char* speech_wav() {
  const char* p = std::getenv("TAVELIN_E2E_SPEECH_WAV");
  return p ? p : "";
}

// Length from the file size and the byte rate at offset 28, assuming the samples start right after
// a 44-byte header. At 44100 bytes per second, a file of 88244 bytes gives (88244 - 44) / 44100 =
// 2.0 s. A file that cannot be opened or is shorter than the header gives 0.
double wav_seconds(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  std::vector<std::uint8_t> b(44);
  const bool ok = std::fread(b.data(), 1, 44, f) == 44;
  std::fclose(f);
  if (!ok) return 0;
  const double rate = le32(b, 24), bytes_per_sec = le32(b, 28);
  (void)rate;
  return static_cast<double>(std::filesystem::file_size(path) - 44) / bytes_per_sec;
}

// Plays the fixture into a sink and waits until it has been played.
void play(const std::string& sink) {
  const std::string cmd = "paplay --device=" + sink + " '" + speech_wav() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// GoogleTest builds a new fixture for each test, so the event counts start from zero every time.
// The host is made before SetUp runs, even for a test that is then skipped.
struct PulseE2E : testing::Test {
  void SetUp() override {
    if (!*speech_wav()) GTEST_SKIP() << "run through tests/speaker/e2e_pulse.sh";
  }
  AudioApp a{make_pulse_audio_host()};

  // Starts a capture and returns once its first chunk has been analysed: idle null sinks hand
  // over the first data up to ~3 s late.
  void start_and_wait_for_audio(const std::string& command, const std::string& level_event) {
    // Must come before play(): speech played before audio flows could be missed by the capture.
    auto r = a.call(command);
    ASSERT_EQ(r.error(), "");
    ASSERT_TRUE(a.events.wait_for(level_event, 1, 8s)) << "no audio from the sound server";
  }

  // The prefix selects the event family: empty for system audio, "mic-" for the microphone. The
  // payload of started_event is the capture rate, which the segment's WAV header has to repeat.
  void expect_one_segment(const std::string& prefix, const std::string& started_event) {
    const std::string start = prefix + "speech-start", detected = prefix + "speech-detected";
    ASSERT_TRUE(a.events.wait_for(detected, 1, 15s)) << "no segment";
    a.pump_for(1500ms);  // anything further would have come by now
    EXPECT_EQ(a.events.count(start), 1u);
    ASSERT_EQ(a.events.count(detected), 1u);
    const auto rate = a.events.payloads(started_event).at(0).get<std::uint32_t>();
    const Wav w = decode_wav(a.events.payloads(detected)[0].get<std::string>());
    EXPECT_EQ(w.rate, rate);
    EXPECT_EQ(w.channels, 1u);
    EXPECT_EQ(w.bits, 16u);
    // Dividing by the rate alone is enough because the segment was just checked to be mono.
    const double secs = static_cast<double>(w.samples.size()) / rate;
    // For 2.0 s of speech, a segment longer than 1.2 s and shorter than 3.5 s passes.
    const double spoken = wav_seconds(speech_wav());
    // The segment holds the speech plus up to 0.26 s of pre-roll and 0.15 s of tail.
    EXPECT_GT(secs, spoken * 0.6) << "spoken " << spoken;
    EXPECT_LT(secs, spoken + 1.5) << "spoken " << spoken;
  }
};

TEST_F(PulseE2E, DeviceListsAccessAndRate) {
  const Json outputs = a.call("get_output_devices").value();
  // Searched for rather than compared as a whole list, so further sinks on the server do no harm.
  // The input list below is compared whole, because an extra entry there would be the error.
  EXPECT_NE(std::find(outputs.begin(), outputs.end(),
                      Json::parse(R"({"id":"speakers","name":"Virtual_Speakers","is_default":true})")),
            outputs.end())
      << outputs.dump();
  EXPECT_NE(std::find(outputs.begin(), outputs.end(),
                      Json::parse(R"({"id":"micsink","name":"Mic_Feed","is_default":false})")),
            outputs.end())
      << outputs.dump();
  // Inputs: the virtual microphone only; the sinks' monitors are not microphones.
  EXPECT_EQ(a.call("get_input_devices").value(),
            Json::parse(R"([{"id":"mic","name":"Virtual_Mic","is_default":true}])"));
  EXPECT_EQ(a.call("check_system_audio_access").value(), Json(true));
  const Json rate = a.call("get_audio_sample_rate").value();
  ASSERT_TRUE(rate.is_number_unsigned()) << rate.dump();
  // A range, since the actual rate depends on how the server is set up.
  EXPECT_GE(rate.get<std::uint32_t>(), 8000u);
  EXPECT_LE(rate.get<std::uint32_t>(), 96000u);
}

TEST_F(PulseE2E, SystemAudioSpeechBecomesOneSegment) {
  start_and_wait_for_audio("start_system_audio_capture", "audio-level");
  play("speakers");
  expect_one_segment("", "capture-started");
  // System audio must not raise microphone events; the microphone test checks the reverse.
  EXPECT_EQ(a.events.count("mic-speech-start"), 0u);
  EXPECT_EQ(a.call("stop_system_audio_capture").error(), "");
  EXPECT_EQ(a.call("get_capture_status").value(), Json(false));
}

TEST_F(PulseE2E, MicrophoneSpeechBecomesOneSegment) {
  start_and_wait_for_audio("start_mic_capture", "mic-audio-level");
  // Played into the sink that feeds the virtual microphone, not into the microphone itself.
  play("micsink");
  expect_one_segment("mic-", "mic-capture-started");
  EXPECT_EQ(a.events.count("speech-start"), 0u);
  EXPECT_EQ(a.call("stop_mic_capture").error(), "");
}

TEST_F(PulseE2E, AnUnknownDeviceFallsBackToTheDefault) {
  auto r = a.call("start_system_audio_capture", {{"deviceId", "no-such-sink"}});
  ASSERT_EQ(r.error(), "");
  // A start without an error is not enough; a level event shows that audio really arrives.
  EXPECT_TRUE(a.events.wait_for("audio-level", 1, 8s));
  EXPECT_EQ(a.call("stop_system_audio_capture").error(), "");
}

TEST_F(PulseE2E, AnOutputFasterThanWeDetectAtIsCapturedAtHalfItsRate) {
  std::string module;
  {
    // pactl prints the index of the loaded module, which is kept to unload it at the end. Its
    // trailing newline is stripped because the index becomes part of a shell command.
    FILE* p = ::popen(
        "pactl load-module module-null-sink sink_name=studio rate=192000 "
        "sink_properties=device.description=Studio",
        "r");
    ASSERT_NE(p, nullptr);
    char buf[64] = {};
    if (std::fgets(buf, sizeof buf, p)) module = buf;
    ASSERT_EQ(::pclose(p), 0);
  }
  while (!module.empty() && (module.back() == '\n' || module.back() == '\r')) module.pop_back();
  ASSERT_FALSE(module.empty());
  // From here on the checks are EXPECT, not ASSERT, so a failed one still reaches the unload and
  // the extra sink does not stay behind for later tests.
  auto r = a.call("start_system_audio_capture", {{"deviceId", "studio"}});
  EXPECT_EQ(r.error(), "");
  // 192000 / 2 = 96000, and the event is sent exactly once.
  EXPECT_EQ(a.events.payloads("capture-started"), std::vector<Json>{96000});
  EXPECT_TRUE(a.events.wait_for("audio-level", 1, 8s)) << "no audio from the 192 kHz device";
  EXPECT_EQ(a.call("stop_system_audio_capture").error(), "");
  EXPECT_EQ(std::system(("pactl unload-module " + module).c_str()), 0);
}

// The server is killed under a running capture (TAVELIN_E2E_PULSE_PID).
TEST(PulseGone, ACaptureWhoseServerDiesEndsAndSaysSo) {
  // Has its own variable instead of using the fixture, because it takes down the server the other
  // tests need.
  const char* pid_text = std::getenv("TAVELIN_E2E_PULSE_PID");
  if (!pid_text) GTEST_SKIP() << "run through tests/speaker/e2e_pulse.sh";
  AudioApp a{make_pulse_audio_host()};
  ASSERT_EQ(a.call("start_system_audio_capture").error(), "");
  ASSERT_TRUE(a.events.wait_for("audio-level", 1, 8s));
  // Sent only after a level event, so the server goes away under a capture that is known to be
  // delivering.
  ASSERT_EQ(::kill(static_cast<pid_t>(std::atoi(pid_text)), SIGTERM), 0);
  ASSERT_TRUE(a.events.wait_for("capture-stopped", 1, 10s));
  // Checked once, without waiting: when capture-stopped has arrived, the status must already be
  // false and the task handle gone.
  EXPECT_EQ(a.call("get_capture_status").value(), Json(false));
  EXPECT_FALSE(a.state->capture_task.get().handle.has_value());
}

// No server at all.
TEST(PulseGone, WithoutASoundServer) {
  if (!std::getenv("TAVELIN_E2E_NO_SERVER")) GTEST_SKIP() << "run through tests/speaker/e2e_pulse.sh";
  AudioApp a{make_pulse_audio_host()};
  const std::string started = a.call("start_system_audio_capture").error();
  // rfind with position 0 is a starts-with test; the rest of the message is left open.
  EXPECT_EQ(started.rfind("Failed to access system audio: ", 0), 0u) << started;
  // With no server this is a plain false, not an error as for the other commands.
  EXPECT_EQ(a.call("check_system_audio_access").value(), Json(false));
  const std::string mic = a.call("start_mic_capture").error();
  EXPECT_EQ(mic.rfind("Failed to access microphone: ", 0), 0u) << mic;
  const std::string listed = a.call("get_output_devices").error();
  EXPECT_EQ(listed.rfind("Failed to get output devices: " + std::string(kSoundServerUnreachable) + ": ", 0), 0u)
      << listed;
  const std::string inputs = a.call("get_input_devices").error();
  EXPECT_EQ(inputs.rfind("Failed to get input devices: " + std::string(kSoundServerUnreachable) + ": ", 0), 0u)
      << inputs;
  EXPECT_EQ(a.call("get_capture_status").value(), Json(false));
  // A start that failed must not have announced itself first.
  EXPECT_EQ(a.events.count("capture-started"), 0u);
}

}  // namespace
