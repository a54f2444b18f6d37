/*
 * Environment and devices are read by separate functions, and prefer_cpu_rendering decides purely
 * from what it is passed.
 */
#include "render_policy.h"

#include <cstdlib>
#include <string_view>

namespace shell::gtk {

RenderEnvironment RenderEnvironment::current() {
  // These point into the process environment rather than to copies, so changing either variable
  // later can invalidate them.
  return {std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), std::getenv("LIBGL_ALWAYS_SOFTWARE")};
}

bool has_gpu_device(const std::filesystem::path& dev) {
  std::error_code ec;
  if (std::filesystem::exists(dev / "nvidiactl", ec)) return true;
  // A missing or unreadable directory sets ec, which skips the loop instead of throwing.
  for (auto it = std::filesystem::directory_iterator(dev / "dri", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (it->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

bool prefer_cpu_rendering(const RenderEnvironment& env, bool gpu) {
  // WebKit's own variable, whatever its value, is the user's choice.
  if (env.cpu_rendering) return false;
  if (env.always_software) {
    // The values Mesa reads as true.
    const std::string_view v = env.always_software;
    if (v == "1" || v == "y" || v == "yes" || v == "t" || v == "true") return true;
  }
  // Other values, such as "0", also end here.
  return !gpu;
}

}  // namespace shell::gtk
