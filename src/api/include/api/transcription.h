#pragma once
// Audio transcription: the audio argument's decoding and the reading of an endpoint's answer.
#include <base/result.h>

#include <string>
#include <string_view>

namespace api {

// The base64 audio text to bytes: white space around it is ignored, everything up to the first
// comma (a data-URL prefix) is dropped, and the rest must be standard, padded base64. Failures
// read "Failed to decode audio data: " and the decoder's description.
base::Result<std::string> decode_audio_base64(std::string_view text);

// What a successful answer's body gives: a JSON object's `text`, `transcription` or `result`
// string, else the JSON written back compactly, else (not JSON) the body as it came.
std::string transcription_text(const std::string& body);

}  // namespace api
