#pragma once
// How the GTK backend has WebKit paint pages, decided once before the web context exists. Free
// of GTK and WebKit headers, so the decision is testable without a display.
#include <filesystem>

namespace shell::gtk {

// The environment variables the decision reads; null = unset.
struct RenderEnvironment {
  const char* cpu_rendering = nullptr;    // WEBKIT_SKIA_ENABLE_CPU_RENDERING
  const char* always_software = nullptr;  // LIBGL_ALWAYS_SOFTWARE (Mesa)
  static RenderEnvironment current();
};

// True when `dev` (normally /dev) holds a device that a GL driver renders with on the GPU: a
// DRM render node (dri/renderD*) or NVIDIA's control device (nvidiactl).
bool has_gpu_device(const std::filesystem::path& dev);

// True when Skia should paint page content on the CPU rather than through GL: nobody chose
// either way, and GL can only be Mesa's software rasteriser (no GPU device, or software GL
// forced). Compositing is not affected: it stays on GL either way.
bool prefer_cpu_rendering(const RenderEnvironment& env, bool gpu);

}  // namespace shell::gtk
