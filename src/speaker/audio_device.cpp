/*
 * Turns audio devices into JSON, singly or as an array, and fits device rates to a capture limit.
 */
#include <speaker/audio_host.h>

namespace tavelin::speaker {

base::Json to_json(const AudioDevice& device) {
  base::Json j = base::Json::object();
  j["id"] = device.id;
  j["name"] = device.name;
  j["is_default"] = device.is_default;
  return j;
}

base::Json to_json(const std::vector<AudioDevice>& devices) {
  base::Json arr = base::Json::array();
  for (const auto& d : devices) arr.push_back(to_json(d));
  return arr;
}

// Halves until the rate fits: 176400 becomes 88200, 384000 becomes 96000, 48000 stays.
std::uint32_t capture_rate_for(std::uint32_t device_rate) {
  constexpr std::uint32_t kHighest = 96000;
  while (device_rate > kHighest) device_rate /= 2;
  return device_rate;
}

}  // namespace tavelin::speaker
