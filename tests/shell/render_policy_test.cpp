#include <render_policy.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace shell::gtk {
namespace {

TEST(RenderPolicy, CpuRenderingOnlyWhenGlCanOnlyBeSoftwareAndNobodyChose) {
  struct Case {
    const char* what;
    RenderEnvironment env;
    bool gpu;
    bool cpu;
  };
  // An explicit cpu_rendering value yields false whether it is "1" or "0": the function only says
  // whether to step in, and a user who chose leaves nothing to decide.
  const Case cases[] = {
      {"no GPU", {}, false, true},
      {"a GPU", {}, true, false},
      {"the user asked for CPU rendering already", {.cpu_rendering = "1"}, false, false},
      {"the user asked for GPU rendering", {.cpu_rendering = "0"}, false, false},
      {"software GL forced over a GPU", {.always_software = "1"}, true, true},
      {"software GL forced, spelt true", {.always_software = "true"}, true, true},
      {"software GL not forced", {.always_software = "0"}, true, false},
      {"an unreadable value changes nothing", {.always_software = "maybe"}, true, false},
      {"the user's choice wins over forced software GL", {.cpu_rendering = "0", .always_software = "1"}, true, false},
  };
  for (const auto& c : cases) EXPECT_EQ(prefer_cpu_rendering(c.env, c.gpu), c.cpu) << c.what;
}

// Each test gets an empty folder, removed afterwards even when an expectation failed.
struct DevFolder : ::testing::Test {
  std::filesystem::path dev = std::filesystem::temp_directory_path() / ("tavelin-dev-" + std::to_string(::getpid()));
  void SetUp() override { std::filesystem::create_directories(dev); }
  void TearDown() override { std::filesystem::remove_all(dev); }
  void touch(const std::filesystem::path& rel) {
    std::filesystem::create_directories((dev / rel).parent_path());
    std::ofstream(dev / rel).put('\0');
  }
};

TEST_F(DevFolder, RenderNodesAndNvidiaCountAsGpus) {
  EXPECT_FALSE(has_gpu_device(dev)) << "no dri folder at all";
  touch("dri/card0");  // a display controller without rendering, as virtual machines have
  EXPECT_FALSE(has_gpu_device(dev));
  touch("dri/renderD128");
  EXPECT_TRUE(has_gpu_device(dev));

  std::filesystem::remove_all(dev / "dri");
  touch("nvidiactl");  // NVIDIA's driver without its DRM module
  EXPECT_TRUE(has_gpu_device(dev));
}

}  // namespace
}  // namespace shell::gtk
