#pragma once
// Assembling the application: plugins, shared state, the command table of every subsystem and
// the set-up hook, over the real desktop services.
#include <base/result.h>
#include <shell/app.h>
#include <tavelin/startup/run.h>

#include <atomic>
#include <filesystem>
#include <memory>

namespace tavelin {

struct Assembly {
  shell::AppBuilder builder;
  std::unique_ptr<shell::Backend> backend;
  // Set when the updater asked for a restart: once the loop has ended and the application is
  // gone, the program starts again from its file (which an update may have replaced).
  std::shared_ptr<std::atomic<bool>> restart = std::make_shared<std::atomic<bool>>(false);
  std::filesystem::path program;
};

base::Result<Assembly> assemble(const RunOptions& options);

}  // namespace tavelin
