/*
 * Turns text bytes into UTF-8, putting a replacement character where they do not decode. One
 * routine walks UTF-8 input for both the whole-body call and the stream decoder, which differ in
 * what happens to a sequence cut off at the end. decode_text takes the charset label from the
 * content type and goes through iconv for other charsets; with no label, a UTF-8 label or one
 * iconv does not know, the body is read as UTF-8.
 */
#include <net/charset.h>

#include <base/text.h>

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace net {

namespace {
// U+FFFD encoded as UTF-8.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Decodes `s`; when `keep_tail`, an incomplete sequence at the end is returned in `tail` instead.
void decode_utf8(std::string_view s, std::string& out, bool keep_tail, std::string* tail) {
  std::size_t i = 0;
  while (i < s.size()) {
    // Runs of ASCII are the common case.
    std::size_t j = i;
    while (j < s.size() && static_cast<unsigned char>(s[j]) < 0x80) ++j;
    out.append(s.substr(i, j - i));
    i = j;
    if (i >= s.size()) break;
    const base::Utf8Sequence seq = base::utf8_sequence_at(s, i);
    if (seq.length > 0) {
      out.append(s.substr(i, seq.length));
      i += seq.length;
    } else if (seq.truncated) {
      // `tail` is touched only under keep_tail, so callers that pass false may pass null.
      if (keep_tail) {
        tail->assign(s.substr(i));
        return;
      }
      out.append(kReplacement);
      i = s.size();
    } else {
      out.append(kReplacement);
      // One mark stands for the whole ill-formed run. The run must be at least one byte long, or
      // the loop would not advance.
      i += seq.ill;
    }
  }
}

std::string lower(std::string_view s) {
  std::string r(s);
  std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return r;
}

bool is_utf8_label(std::string_view label) {
  return label == "utf-8" || label == "utf8" || label == "unicode-1-1-utf-8";
}

// Converts with iconv, replacing what does not convert; false when iconv does not know `label`.
bool decode_with_iconv(std::string_view body, const std::string& label, std::string& out) {
  iconv_t cd = iconv_open("UTF-8", label.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  auto* in = const_cast<char*>(body.data());
  std::size_t in_left = body.size();
  std::string buf(4096, '\0');
  while (in_left > 0) {
    char* o = buf.data();
    std::size_t o_left = buf.size();
    const std::size_t r = iconv(cd, &in, &in_left, &o, &o_left);
    out.append(buf.data(), buf.size() - o_left);
    if (r == static_cast<std::size_t>(-1)) {
      // The output buffer was full, not the input bad: it has just been emptied into `out`, and
      // iconv has moved `in` past what it converted.
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (incomplete at the end): replace one byte and go on.
      out.append(kReplacement);
      ++in;
      --in_left;
      // Back to the initial shift state, so that the bad byte does not colour what follows it.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  // A null input makes iconv write out anything it still holds back.
  char* o = buf.data();
  std::size_t o_left = buf.size();
  iconv(cd, nullptr, nullptr, &o, &o_left);
  out.append(buf.data(), buf.size() - o_left);
  iconv_close(cd);
  return true;
}
}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  decode_utf8(bytes, out, false, nullptr);
  return out;
}

void Utf8StreamDecoder::feed(std::string_view bytes, std::string& out) {
  if (tail_.empty()) {
    decode_utf8(bytes, out, true, &tail_);
    return;
  }
  // The held bytes go in front of the new ones: E2 82 from one call and AC from the next decode
  // together as one euro sign.
  std::string joined = std::move(tail_);
  tail_.clear();
  joined.append(bytes);
  decode_utf8(joined, out, true, &tail_);
}

void Utf8StreamDecoder::finish(std::string& out) {
  if (!tail_.empty()) out.append(kReplacement);
  tail_.clear();
}

std::optional<std::string> content_type_charset(std::string_view content_type) {
  std::size_t pos = content_type.find(';');
  while (pos != std::string_view::npos) {
    std::string_view rest = content_type.substr(pos + 1);
    const std::size_t next = rest.find(';');
    std::string_view param = base::trim(rest.substr(0, next));
    const std::size_t eq = param.find('=');
    if (eq != std::string_view::npos && lower(base::trim(param.substr(0, eq))) == "charset") {
      std::string_view value = base::trim(param.substr(eq + 1));
      // The size test keeps a lone quote from counting as both the opening and the closing one.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      if (!value.empty()) return lower(value);
    }
    // `next` counts from pos + 1. In "a;b;c" pos is 1 and next is 1 within "b;c", which gives 3,
    // the second semicolon.
    pos = next == std::string_view::npos ? next : pos + 1 + next;
  }
  return std::nullopt;
}

std::string decode_text(std::string_view body, std::optional<std::string_view> content_type) {
  std::optional<std::string> label;
  if (content_type) label = content_type_charset(*content_type);
  if (label && !is_utf8_label(*label)) {
    std::string out;
    if (decode_with_iconv(body, *label, out)) return out;
  }
  return utf8_lossy(body);
}

}  // namespace net
