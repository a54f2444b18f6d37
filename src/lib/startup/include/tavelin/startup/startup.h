#pragma once
// Assembling the application: plugins, shared state, the command table of every subsystem and
// the set-up hook, over the real desktop services.
#include <base/result.h>
#include <shell/app.h>
#include <tavelin/startup/run.h>

#include <memory>

namespace tavelin {

struct Assembly {
  shell::AppBuilder builder;
  std::unique_ptr<shell::Backend> backend;
};

base::Result<Assembly> assemble(const RunOptions& options);

}  // namespace tavelin
