#pragma once
// The platform's audio services as the capture commands need them. The Linux implementation
// talks to the sound server (PulseAudio or PipeWire's PulseAudio service); the simulated one
// plays scripted samples and fails on demand.
#include <speaker/sample_stream.h>

#include <base/json.h>
#include <base/result.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavelin::speaker {

struct AudioDevice {
  std::string id;    // what the start commands take as `deviceId`
  std::string name;  // for people
  bool is_default = false;

  bool operator==(const AudioDevice&) const = default;
};
base::Json to_json(const AudioDevice& device);
base::Json to_json(const std::vector<AudioDevice>& devices);

// A capture chosen but not yet running: the first of the two opening steps. Owns no platform
// object, so dropping it releases nothing.
struct CaptureTarget {
  enum class Kind { output, input };
  Kind kind = Kind::output;
  std::string device;  // the platform's name of the device chosen
  std::string source;  // the platform's name of what is recorded (an output's monitor, an input)
  std::uint32_t native_rate = 0;
};

// Speech detection works at 8000 to 96000 Hz. A device running faster is captured at its rate
// halved until it is in that range (192000 -> 96000, 176400 -> 88200): the sound server
// resamples by a whole factor. Every other rate, 0 (unknown) included, is returned as it is.
std::uint32_t capture_rate_for(std::uint32_t device_rate);

class AudioHost {
 public:
  virtual ~AudioHost() = default;

  // Chooses the output device (absent, empty or "default" = the default one; an unknown id falls
  // back to the default and is logged) and what records its mix.
  virtual base::Result<CaptureTarget> resolve_output(const std::optional<std::string>& device_id) = 0;
  // Chooses the input device the same way.
  virtual base::Result<CaptureTarget> resolve_input(const std::optional<std::string>& device_id) = 0;
  // Starts the capture: mono 32-bit float samples at the rate found in the stream, which is
  // capture_rate_for(the device's rate).
  virtual base::Result<std::unique_ptr<SampleStream>> open_capture(const CaptureTarget& target) = 0;

  virtual base::Result<std::vector<AudioDevice>> list_output_devices() = 0;
  virtual base::Result<std::vector<AudioDevice>> list_input_devices() = 0;

  // Opens the desktop's sound settings (no waiting for the program).
  virtual base::Result<void> open_sound_settings() = 0;
  // Opens whatever grants access to system audio; on Linux the sound settings too.
  virtual base::Result<void> open_access_settings() = 0;
};

// Every failure to reach the sound server begins with these words, whatever was being done
// ("Failed to get output devices: cannot connect to the sound server: Connection refused"): the
// pages recognise them and tell the user how to start the server instead of showing no devices.
inline constexpr std::string_view kSoundServerUnreachable = "cannot connect to the sound server";

// The sound server of this desktop.
std::shared_ptr<AudioHost> make_pulse_audio_host();

}  // namespace tavelin::speaker
