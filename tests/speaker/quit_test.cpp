// Quitting while captures run: the tasks' frames, their stop listeners and their streams must go
// before the application's listener map and state (a use after free under AddressSanitizer).
#include <speaker/simulated_audio_host.h>

#include "speaker_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace tavelin::speaker;
using namespace speaker_test;
using Kind = CaptureTarget::Kind;

TEST(Quit, WithSystemAndMicrophoneCapturesRunning) {
  for (const bool speech_detection : {true, false}) {
    SCOPED_TRACE(speech_detection ? "speech detection" : "continuous recording");
    auto host = std::make_shared<SimulatedAudioHost>();
    host->set_script(Kind::output, {{}, false, true});
    host->set_script(Kind::input, {{}, false, true});
    auto a = std::make_unique<AudioApp>(host);
    VadConfig config;
    config.enabled = speech_detection;
    ASSERT_EQ(a->call("start_system_audio_capture", {{"vadConfig", to_json(config)}}).error(), "");
    ASSERT_EQ(a->call("start_mic_capture").error(), "");
    a->pump_for(50ms);  // both tasks are waiting for samples now

    a->app->exit(0);
    a->app.reset();
    // The streams were released with their tasks, in the application's tear-down.
    EXPECT_TRUE(host->last_capture(Kind::output)->released());
    EXPECT_TRUE(host->last_capture(Kind::input)->released());
  }
}

}  // namespace
