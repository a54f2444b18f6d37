// Build-time tool: embeds every file under a folder as a Brotli-compressed shell::Asset table.
//
//   embed_assets --dir web/dist --out assets.cpp --header assets.h --symbol app_assets [--quality 9]
//                [--blobs DIR]
//
// The source defines `extern const shell::Asset app_assets[]` and `app_assets_count`, sorted by
// path; paths are absolute ("/index.html"). The header declares both plus `app_assets_span()`.
//
// With --blobs, each file's compressed bytes go to a file of DIR named after a hash of its
// content, which the source takes in whole with the assembler's .incbin: a file that did not
// change is neither compressed nor compiled again, so tens of megabytes of runtimes cost a build
// nothing after the first. Blobs no longer used are removed.
#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Options {
  fs::path dir, out, header, blobs;
  std::string symbol;
  int quality = 9;
};

int usage(const char* why) {
  std::cerr << "embed_assets: " << why
            << "\nusage: embed_assets --dir DIR --out FILE.cpp --header FILE.h --symbol NAME [--quality 0-11]\n";
  return 2;
}

bool valid_symbol(const std::string& s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

bool read_file(const fs::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return static_cast<bool>(in) || in.eof();
}

// Octal escapes are at most three digits, so unlike \x they never swallow the next character.
void append_literal(std::string& out, const std::uint8_t* data, std::size_t size) {
  out += "\"";
  std::size_t line = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char c = data[i];
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
      out.push_back(static_cast<char>(c));
      line += 1;
    } else {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
      line += 4;
    }
    if (line >= 120 && i + 1 < size) {
      out += "\"\n\"";
      line = 0;
    }
  }
  out += "\"";
}

// FNV-1a, 64 bits: names a blob by what it holds.
std::uint64_t content_hash(const std::string& data) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (const unsigned char c : data) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

std::string hex(std::uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// A path as an assembler string inside the generated C++ string literal. Paths that would need
// escaping twice over are refused.
bool asm_string(const std::string& s, std::string& out) {
  if (s.find_first_of("\"\\\n") != std::string::npos) return false;
  out = "\\\"" + s + "\\\"";
  return true;
}

bool compress(const std::string& data, int quality, std::string& packed) {
  std::vector<std::uint8_t> buf(BrotliEncoderMaxCompressedSize(data.size()) + 16);
  std::size_t size = buf.size();
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const std::uint8_t*>(data.data()), &size, buf.data())) {
    return false;
  }
  packed.assign(reinterpret_cast<const char*>(buf.data()), size);
  return true;
}

// The compressed bytes of `data`, from the blob folder when an earlier run left them there;
// a new blob is written under a temporary name first, so an interrupted build leaves none half
// written.
bool cached_blob(const fs::path& dir, const std::string& data, int quality, fs::path& blob, std::size_t& packed_size) {
  blob = dir / (hex(content_hash(data)) + "-" + std::to_string(data.size()) + "-q" + std::to_string(quality) + ".br");
  std::error_code ec;
  if (fs::is_regular_file(blob, ec)) {
    packed_size = static_cast<std::size_t>(fs::file_size(blob, ec));
    if (!ec) return true;
  }
  std::string packed;
  if (!compress(data, quality, packed)) return false;
  const fs::path tmp = blob.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << packed;
    if (!out) return false;
  }
  fs::rename(tmp, blob, ec);
  packed_size = packed.size();
  return !ec;
}

std::string c_string(const std::string& s) {
  std::string out;
  append_literal(out, reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  return out;
}

bool write_if_changed(const fs::path& p, const std::string& text) {
  std::string old;
  if (fs::exists(p) && read_file(p, old) && old == text) return true;  // keeps dependants from rebuilding
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return usage(("missing value for " + a).c_str());
    const std::string v = argv[++i];
    if (a == "--dir") opt.dir = v;
    else if (a == "--out") opt.out = v;
    else if (a == "--header") opt.header = v;
    else if (a == "--symbol") opt.symbol = v;
    else if (a == "--blobs") opt.blobs = v;
    else if (a == "--quality") opt.quality = std::atoi(v.c_str());
    else return usage(("unknown option " + a).c_str());
  }
  if (opt.dir.empty() || opt.out.empty() || opt.header.empty()) return usage("--dir, --out and --header are required");
  if (!valid_symbol(opt.symbol)) return usage("--symbol must be a C identifier");
  if (opt.quality < 0 || opt.quality > 11) return usage("--quality must be 0 to 11");
  std::error_code ec;
  if (!fs::is_directory(opt.dir, ec)) {
    std::cerr << "embed_assets: " << opt.dir << " is not a folder\n";
    return 1;
  }

  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(opt.dir, fs::directory_options::follow_directory_symlink, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file()) files.push_back(it->path());
  }
  if (ec) {
    std::cerr << "embed_assets: cannot list " << opt.dir << ": " << ec.message() << "\n";
    return 1;
  }
  std::vector<std::pair<std::string, fs::path>> entries;
  for (const auto& f : files) entries.emplace_back("/" + fs::relative(f, opt.dir).generic_string(), f);
  std::sort(entries.begin(), entries.end());

  if (!opt.blobs.empty()) {
    fs::create_directories(opt.blobs, ec);
    if (ec) {
      std::cerr << "embed_assets: cannot make " << opt.blobs << ": " << ec.message() << "\n";
      return 1;
    }
    opt.blobs = fs::absolute(opt.blobs);
  }

  std::string src;
  src += "// Generated by embed_assets from " + opt.dir.generic_string() + ". Do not edit.\n";
  src += "#include <shell/config.h>\n\n#include <cstddef>\n#include <cstdint>\n#include <span>\n\n";
  std::string blob_asm, blob_decls;
  std::set<fs::path> blobs_used;
  std::size_t total_in = 0, total_out = 0;
  std::vector<std::size_t> sizes;
  std::vector<std::string> literals;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string data;
    if (!read_file(entries[i].second, data)) {
      std::cerr << "embed_assets: cannot read " << entries[i].second << "\n";
      return 1;
    }
    total_in += data.size();
    sizes.push_back(data.size());
    const std::string name = opt.symbol + "_blob_" + std::to_string(i);
    if (!opt.blobs.empty()) {
      fs::path blob;
      std::size_t packed_size = 0;
      if (!cached_blob(opt.blobs, data, opt.quality, blob, packed_size)) {
        std::cerr << "embed_assets: cannot compress " << entries[i].second << " into " << opt.blobs << "\n";
        return 1;
      }
      std::string quoted;
      if (!asm_string(blob.string(), quoted)) {
        std::cerr << "embed_assets: the blob folder's path cannot be given to the assembler: " << opt.blobs << "\n";
        return 1;
      }
      blobs_used.insert(blob);
      total_out += packed_size;
      blob_asm += "    \".globl " + name + "\\n.hidden " + name + "\\n" + name + ":\\n.incbin " + quoted + "\\n\"\n";
      blob_decls += "extern \"C\" const std::uint8_t " + name + "[];\n";
      literals.push_back("std::span<const std::uint8_t>(" + name + ", " + std::to_string(packed_size) + ")");
      continue;
    }
    std::string packed;
    if (!compress(data, opt.quality, packed)) {
      std::cerr << "embed_assets: compression failed for " << entries[i].second << "\n";
      return 1;
    }
    total_out += packed.size();
    src += "// " + entries[i].first + "\nstatic const char " + name + "[] =\n";
    append_literal(src, reinterpret_cast<const std::uint8_t*>(packed.data()), packed.size());
    src += ";\n";
    literals.push_back("bytes(" + name + ")");
  }
  if (!blob_asm.empty()) {
    src += "// The compressed files, taken in whole by the assembler.\n__asm__(\n    \".pushsection .rodata\\n\"\n";
    src += blob_asm;
    src += "    \".popsection\\n\");\n" + blob_decls + "\n";
  }
  src += "namespace {\n";
  src +=
      "template <std::size_t N>\n[[maybe_unused]] std::span<const std::uint8_t> bytes(const char (&a)[N]) {\n"
      "  return {reinterpret_cast<const std::uint8_t*>(a), N - 1};\n}\n}  // namespace\n\n";
  src += "extern const shell::Asset " + opt.symbol + "[] = {\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    src += "    {" + c_string(entries[i].first) + ", " + literals[i] + ", " + std::to_string(sizes[i]) + "},\n";
  }
  if (entries.empty()) src += "    {\"\", {}, 0},  // an array may not be empty; the count below is 0\n";
  src += "};\nextern const std::size_t " + opt.symbol + "_count = " + std::to_string(entries.size()) + ";\n";

  const std::string hdr =
      "// Generated by embed_assets. Do not edit.\n#pragma once\n#include <shell/config.h>\n\n"
      "#include <cstddef>\n#include <span>\n\n"
      "extern const shell::Asset " +
      opt.symbol +
      "[];\n"
      "extern const std::size_t " +
      opt.symbol +
      "_count;\n"
      "inline std::span<const shell::Asset> " +
      opt.symbol + "_span() { return {" + opt.symbol + ", " + opt.symbol + "_count}; }\n";
  if (!write_if_changed(opt.out, src) || !write_if_changed(opt.header, hdr)) {
    std::cerr << "embed_assets: cannot write the output\n";
    return 1;
  }
  if (!opt.blobs.empty()) {
    for (const auto& e : fs::directory_iterator(opt.blobs, ec)) {
      if (e.path().extension() == ".br" && !blobs_used.contains(e.path())) fs::remove(e.path(), ec);
    }
  }
  std::cout << "embed_assets: " << entries.size() << " files, " << total_in << " -> " << total_out << " bytes\n";
  return 0;
}
