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

}  // namespace tavelin::speaker
