// A tiny shell program for the WebDriver check: one window with a page and an `echo` command.
// With --automation WebKitWebDriver may drive it; without, automation stays refused.
#include <shell/app.h>
#include <shell/gtk_backend.h>

#include <brotli/encode.h>

#include <cstring>
#include <filesystem>
#include <iostream>

namespace {
constexpr std::string_view kIndex = R"(<!doctype html><html><head><meta charset="utf-8"><title>Automation main</title>
</head><body><p id="out">ready</p></body></html>)";

// Compresses at run time, so the page can stay readable in the source. The result of the encoder
// is not looked at.
std::vector<std::uint8_t> compress(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  // In: the room in the buffer. Out: the bytes written, used for the final resize.
  std::size_t n = out.size();
  BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &n, out.data());
  out.resize(n);
  return out;
}
}  // namespace

int main(int argc, char** argv) {
  shell::GtkOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
  }
  // Static storage keeps the bytes and the entry below alive until the process ends, whatever the
  // asset table keeps of them.
  static const auto index = compress(kIndex);
  static const shell::Asset assets[] = {{"/index.html", index, kIndex.size()}};
  shell::Context ctx;
  ctx.package = {"AutomationSmoke", "3.4.5", "org.example.automation", "", "automation-smoke"};
  ctx.data_dir = (std::filesystem::temp_directory_path() / "shell-automation-smoke").string();
  ctx.assets = shell::AssetTable(assets);
  shell::WindowConfig w;
  w.label = "main";
  w.width = 400;
  w.height = 300;
  ctx.windows.push_back(w);
  shell::AppBuilder builder;
  // Returning false leaves a command to the shell; true says it has been answered here. The echo
  // reply carries the window's label and the arguments unchanged, so the driver can check both
  // directions.
  builder.invoke_handler([](shell::App&, shell::Invocation& inv) {
    if (inv.command != "echo") return false;
    inv.reply.resolve({{"label", inv.window ? inv.window->label() : ""}, {"args", inv.args()}});
    return true;
  });
  auto app = builder.build(ctx, shell::make_gtk_backend(options));
  // A failed build ends with code 1; otherwise the exit code is whatever run returns.
  if (!app) {
    std::cerr << "error while running application: " << app.message() << std::endl;
    return 1;
  }
  return (*app)->run();
}
