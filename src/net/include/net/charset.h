#pragma once
// Response text: bytes to UTF-8 by the charset a Content-Type declares.
#include <optional>
#include <string>
#include <string_view>

namespace net {

// UTF-8 with every invalid or incomplete sequence replaced by U+FFFD (one per maximal
// ill-formed subpart, as browsers decode).
std::string utf8_lossy(std::string_view bytes);

// Decodes UTF-8 that arrives in pieces: a character split between two pieces comes out whole
// with the second one, not as two replacement characters.
class Utf8StreamDecoder {
 public:
  // Appends the text of `bytes` to `out`; an incomplete sequence at the end waits for the next piece.
  void feed(std::string_view bytes, std::string& out);
  // At the end of the stream: a sequence still waiting becomes U+FFFD.
  void finish(std::string& out);

 private:
  std::string tail_;
};

// The charset parameter of a Content-Type value, lower-cased and unquoted; nullopt without one.
std::optional<std::string> content_type_charset(std::string_view content_type);

// The body as text: decoded by the declared charset (UTF-8 when none is declared or the label
// is unknown), undecodable bytes replaced by U+FFFD.
std::string decode_text(std::string_view body, std::optional<std::string_view> content_type);

}  // namespace net
