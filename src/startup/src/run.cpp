#include <tavelin/startup/run.h>

#include <base/log.h>
#include <malloc.h>
#include <pthread.h>
#include <shell/app.h>
#include <tavelin/files/pdf_reader.h>
#include <tavelin/startup/allocator.h>
#include <tavelin/startup/app_commands.h>
#include <tavelin/startup/context.h>
#include <tavelin/startup/log_setup.h>
#include <tavelin/startup/startup.h>
#include <updater/install.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace tavelin {

std::optional<int> run_helper_if_asked(int argc, char** argv) { return run_pdf_reader_if_asked(argc, argv); }

RunOptions parse_args(int argc, char** argv) {
  RunOptions options;
  for (int i = 0; i < argc; ++i) options.args.emplace_back(argv[i]);
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--automation") {
      options.automation = true;
    } else {
      std::fprintf(stderr, "tavelin: unknown argument %s\n", argv[i]);
      std::exit(2);
    }
  }
  return options;
}

namespace {

constexpr std::string_view kModule = "tavelin::startup";

struct ContextJob {
  std::span<const shell::Asset> assets;
  std::optional<base::Result<shell::Context>> result;
};

void* build_context_thread(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  job->result.emplace(build_context(job->assets));
  return nullptr;
}

// The generated context is large; it is built on a thread of its own with an 8 MiB stack.
// Returns the exit status to end with, or nullopt when the context was built.
std::optional<int> build_context_on_thread(ContextJob& job) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextThreadStack);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, build_context_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(rc));
    return 1;
  }
  pthread_setname_np(thread, "tavelin-context");
  pthread_join(thread, nullptr);
  if (!job.result || !*job.result) {
    std::fprintf(stderr, "the generated context failed during its creation: %s\n",
                 job.result ? job.result->message().c_str() : "no result");
    return 101;
  }
  return std::nullopt;
}

// glibc's defaults suit short programs, not one that runs for hours and now and then handles a
// call of many megabytes on one of a dozen threads: the large-block threshold rises to the
// largest block ever freed, so later large buffers come from the heap and stay there, and every
// thread can get an arena of its own that is never given back. A fixed threshold sends every
// block of 256 KiB or more straight to the system and back; a few arenas bound the rest.
// The processes the program starts (WebKit's web process above all, which paints on dozens of
// threads) get the same settings through the environment, read when each of them starts.
void tune_allocator() {
  constexpr AllocatorSettings s = kAllocatorSettings;
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(s.mmap_threshold));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(s.trim_threshold));
  mallopt(M_ARENA_MAX, s.arena_max);
  const std::string tunables = child_allocator_tunables(std::getenv(kAllocatorTunablesVariable));
  setenv(kAllocatorTunablesVariable, tunables.c_str(), 1);
}

}  // namespace

int run(const RunOptions& options, std::span<const shell::Asset> assets) {
  // 0. Before any thread starts.
  tune_allocator();

  // 1. Logging; a logger installed earlier stays.
  (void)base::log::install(log_filter_from_env(std::getenv(kLogFilterVariable)));
  base::log::debug(kModule, "process started");

  // 2-7. The builder with plugins, state and commands; the context on its own thread.
  ContextJob job;
  job.assets = assets;
  if (auto status = build_context_on_thread(job)) return *status;
  shell::Context ctx = std::move(*job.result).value();
  base::log::debug(kModule, "context built");

  auto parts = assemble(options);
  if (!parts) {
    std::fprintf(stderr, "error while running tavelin application: %s\n", parts.message().c_str());
    return 1;
  }

  // 8. Build: plugin set-ups run here (the database is opened and migrated before any window).
  auto app = parts->builder.build(std::move(ctx), std::move(parts->backend));
  if (!app) {
    std::fprintf(stderr, "error while running tavelin application: %s\n", app.message().c_str());
    return 1;
  }

  base::log::debug(kModule, "app built");

  // 9. The event loop owns the main thread from here on.
  const int code = (*app)->run();
  if (!parts->restart->load()) return code;

  // A restart after an update: every window, task and plugin goes first.
  app->reset();
  base::log::info(kModule, "restarting", {{"program", parts->program.string()}});
  auto started = updater::exec_program(parts->program, options.args);
  std::fprintf(stderr, "tavelin: %s\n", started.message().c_str());
  return 1;
}

}  // namespace tavelin
