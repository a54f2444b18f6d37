// A service in the real GTK backend, under a display (Xvfb in the harness): a window's page sends
// it requests and gets its page's replies; the service page has no bridge and runs in a web
// process of its own; a request past its limit ends that process (a page spinning for ever stops
// taking a core) and the page loads again for the next request.
#include <shell/app.h>
#include <shell/gtk_backend.h>

#include <brotli/encode.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace {

using base::Json;

// Nothing runs inline: the page only loads /app.js, which sends the requests and reports back.
constexpr std::string_view kIndex = R"(<!doctype html><html><head><meta charset="utf-8"><title>main</title>
<script type="module" src="/app.js"></script></head><body>main</body></html>)";

// The window's page: requests to the service, then the results.
constexpr std::string_view kApp = R"JS(
const B = window.__SMOKE__;
const ask = (message, limitMs = 10000, name = 'svc') => B.invoke('plugin:service|request', { name, message, limitMs });
const r = {};
try {
  r.first = await ask({ op: 'echo', value: 'ü' });
  r.second = await ask({ op: 'echo', value: 2 });
  // The service page's main thread spins for ever: only ending its process stops it.
  await B.invoke('report', { name: 'spinning', value: null });
  r.spin = await ask({ op: 'spin' }, 500);
  r.after = await ask({ op: 'echo', value: 3 });
  try { await ask({ op: 'echo' }, 1000, 'missing'); } catch (e) { r.missing = e; }
  try { await ask({ op: 'throw' }); } catch (e) { r.thrown = e; }
} catch (e) {
  r.error = String((e && e.message) || e);
}
await B.invoke('report', { name: 'results', value: r });
)JS";

constexpr std::string_view kServiceHtml = R"(<!doctype html><html><head><meta charset="utf-8"><title>svc</title>
<script type="module" src="/service.js"></script></head><body></body></html>)";

// The service page: what it can reach, how many requests this load of it has had, and a spin.
constexpr std::string_view kService = R"JS(
let handled = 0;
window.__service = {
  handle(m) {
    handled += 1;
    if (m.op === 'spin') for (;;) {}
    if (m.op === 'throw') throw new Error('no such op');
    return { echo: m.value, handled, bridge: typeof window.__SMOKE__, handlers: typeof window.webkit?.messageHandlers?.shell };
  },
};
dispatchEvent(new Event('service-ready'));
)JS";

// Owns the compressed bytes and keeps the original length beside them, since an asset needs both.
struct Compressed {
  std::string path;
  std::vector<std::uint8_t> bytes;
  std::size_t size;
};

Compressed compress(std::string path, std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  // Capacity on the way in, compressed length on the way out.
  std::size_t n = out.size();
  BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &n, out.data());
  out.resize(n);
  return {std::move(path), std::move(out), text.size()};
}

// Counted and not fatal, so one run shows every failed check; main turns the count into the exit
// code.
int failures = 0;
void check(bool ok, const std::string& what, const Json& got = Json()) {
  if (ok) return;
  ++failures;
  std::cerr << "FAILED: " << what;
  if (!got.is_null()) std::cerr << " (got " << got.dump() << ")";
  std::cerr << std::endl;
}

// A file that cannot be opened gives an empty string. Both /proc readers below rely on this, since
// a process may vanish between listing and reading.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The web processes this program started, by pid.
std::set<int> web_processes() {
  std::set<int> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    // Only the entries of /proc made up of digits are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = read_file("/proc/" + name + "/stat");
    // The program name stands in parentheses and may itself contain ")", so fields are counted
    // from the last one.
    const auto close = stat.rfind(')');
    // Linux cuts the name in this file to 15 characters, hence the missing final "s".
    if (close == std::string::npos || stat.find("(WebKitWebProces") == std::string::npos) continue;
    // Skipping ") " leaves the state as the first field and the parent's pid as the second.
    std::istringstream rest(stat.substr(close + 2));
    std::string state;
    int ppid = 0;
    rest >> state >> ppid;
    // Other programs' web processes are left out by the parent check, and ended ones not yet
    // reaped by the "Z" check.
    if (ppid == ::getpid() && state != "Z") out.insert(std::stoi(name));
  }
  return out;
}

// CPU ticks (user + system, 10 ms each) of a process; -1 once it is gone.
long ticks(int pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  // Counted from 0 after the name: 0 is the state, 1 the parent, 11 the user time and 12 the
  // system time.
  for (int i = 0; i < 13 && rest >> field; ++i) {
    if (i == 11) utime = std::stol(field);
    if (i == 12) stime = std::stol(field);
  }
  return utime + stime;
}

}  // namespace

// Runs the application until the page reports its results or the watchdog fires, then checks the
// processes first and the page's results after them. The application is kept until the end,
// because its web processes have to be there to be measured.
int main() {
  // The pid in the name keeps runs at the same time out of each other's data.
  const auto data_dir = std::filesystem::temp_directory_path() / ("shell-service-" + std::to_string(::getpid()));
  std::vector<Compressed> files = {compress("/index.html", kIndex), compress("/app.js", kApp),
                                   compress("/service.html", kServiceHtml), compress("/service.js", kService)};
  std::vector<shell::Asset> assets;
  for (const auto& f : files) assets.push_back({f.path, f.bytes, f.size});

  shell::Context ctx;
  ctx.package = {"Smoke", "2.3.4", "org.example.smoke", "", "smoke"};
  ctx.scheme = "tavelin";
  // Must be the name the page script reads from window; the service page looks for the same name
  // to show that it is absent there.
  ctx.bridge_global = "__SMOKE__";
  ctx.data_dir = data_dir.string();
  ctx.assets = shell::AssetTable(assets);
  shell::WindowConfig main_window;
  main_window.label = "main";
  main_window.width = 320;
  main_window.height = 200;
  ctx.windows.push_back(main_window);
  // The page asks for "svc" by this name. A name not listed here, such as "missing", gets the not
  // found error checked below.
  ctx.services = {{"svc", "service.html"}};
  shell::Capability cap;
  cap.identifier = "default";
  cap.windows = {"main"};
  cap.commands = {{"service", {"request"}}};
  ctx.permissions.capabilities.push_back(cap);

  std::mutex mu;
  Json results;
  std::set<int> while_spinning;
  // Atomic because the watchdog thread sets it and main reads it.
  std::atomic<bool> timed_out{false};
  shell::AppBuilder builder;
  builder.invoke_handler([&](shell::App& app, shell::Invocation& inv) {
    if (inv.command != "report") return false;
    const std::string name = inv.args().value("name", "");
    if (name == "spinning") {
      std::lock_guard lock(mu);
      // The page waits for this report's reply before it sends the spin request, so the snapshot
      // is taken while the first service process is still alive.
      while_spinning = web_processes();
    } else if (name == "results") {
      std::lock_guard lock(mu);
      results = inv.args().value("value", Json());
      // Ends run() below with code 0; the results are stored before that.
      app.exit(0);
    }
    inv.reply.resolve(nullptr);
    return true;
  });
  builder.setup([&](shell::App& app) -> base::Result<void> {
    std::thread([&app, &timed_out] {
      std::this_thread::sleep_for(std::chrono::seconds(60));
      // Set before the exit, so a run that hangs fails on the flag as well as on code 3.
      timed_out = true;
      app.exit(3);
    }).detach();
    return {};
  });

  auto built = builder.build(ctx, shell::make_gtk_backend({}));
  if (!built) {
    std::cerr << "build failed: " << built.message() << std::endl;
    return 1;
  }
  const int code = (*built)->run();
  check(!timed_out, "finished before the watchdog");
  check(code == 0, "exit code 0", code);

  // Every web process still there after the restart takes next to no CPU: the spinning one is gone.
  const std::set<int> now = web_processes();
  std::map<int, long> before;
  for (int pid : now) before[pid] = ticks(pid);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  long spent = 0;
  // A process that ended in between reads as -1, which would give a negative difference: -1 - 120
  // = -121. The max turns that into 0, so it cannot hide what the others used.
  for (int pid : now) spent += std::max(0L, ticks(pid) - before[pid]);
  // At 10 ms a tick, a page still spinning would use about 100 ticks in this second, well over 30,
  // while idle pages stay far below.
  check(spent < 30, "the web processes are quiet after the restart (ticks in 1 s)", Json(spent));
  check(now.size() == 2, "a web process for the window and one for the service", Json(now.size()));

  std::lock_guard lock(mu);
  const Json& r = results;
  // If the page never reported, results is still null and fails here; the detailed checks are then
  // skipped.
  check(r.is_object() && !r.contains("error"), "page script ran without error", r);
  if (r.is_object()) {
    const Json first = r.value("first", Json());
    // The default is true, so a reply without the timedOut key fails too.
    check(first.value("timedOut", true) == false && first["reply"]["echo"] == "ü" && first["reply"]["handled"] == 1,
          "the service page's reply", first);
    check(first["reply"]["bridge"] == "undefined" && first["reply"]["handlers"] == "undefined",
          "the service page reaches no bridge and no message handler", first);
    check(r.value("second", Json())["reply"]["handled"] == 2, "the loaded page takes the next request",
          r.value("second", Json()));
    // The whole object is compared, so a timed out request must carry no reply.
    check(r.value("spin", Json()) == Json{{"timedOut", true}}, "a request past its limit times out",
          r.value("spin", Json()));
    // A new load of the page: it counts from one again.
    const Json after = r.value("after", Json());
    // The old page had counted first, second and spin, so it would answer 4 here. A count of 1 can
    // only come from a fresh load.
    check(after["reply"]["echo"] == 3 && after["reply"]["handled"] == 1,
          "the page loaded again answers the next request", after);
    check(r.value("missing", "") == "service missing not found", "an unknown service", r.value("missing", Json()));
    check(r.value("thrown", "") == "service svc failed: Error: no such op", "a handler that throws",
          r.value("thrown", Json()));
  }
  // The service's process after the restart is a new one.
  check(while_spinning.size() == 2, "two web processes before the request that runs past its limit",
        Json(while_spinning.size()));
  // The pids in both snapshots. With {101, 102} before and {101, 103} now, only 101 is kept: the
  // window's process stayed and the service's was replaced.
  std::set<int> kept;
  for (int pid : now)
    if (while_spinning.count(pid)) kept.insert(pid);
  check(kept.size() == 1, "only the window's web process outlives the restart", Json(kept.size()));

  // The application goes first, so it is no longer using the data folder when that is removed. An
  // error in the removal is ignored and does not change the outcome.
  built.value().reset();
  std::error_code ec;
  std::filesystem::remove_all(data_dir, ec);
  if (failures == 0) std::cout << "gtk service: all checks passed" << std::endl;
  return failures == 0 ? 0 : 1;
}
