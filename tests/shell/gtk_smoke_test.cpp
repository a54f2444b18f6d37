// A real GTK window and web view under a display (Xvfb in the harness): the page's bridge, the
// asset scheme with its 404 and route fallback, the content policy, navigation refusal, events,
// the shared web storage of two windows and a window closed mid-call.
#include <shell/app.h>
#include <shell/gtk_backend.h>

#include <brotli/encode.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

namespace {

using base::Json;

// The page's inline script sets a flag that the content policy should keep unset; /app.js reads it
// back as r.inline, which must be false. The title is also the marker that the fetch of
// /settings/page looks for, to tell that index.html was served in place of a 404.
constexpr std::string_view kIndex = R"(<!doctype html><html><head><meta charset="utf-8"><title>smoke</title>
<script>window.inlineRan = true;</script>
<script type="module" src="/app.js"></script></head><body>smoke ü</body></html>)";

// Runs as a module, so it can await at top level. Findings gather in r and go out in one report at
// the end, after both listeners are registered: the native side answers "results" with the ping
// event, which would be lost if it came earlier. An unexpected exception lands in r.error, so the
// report is still sent.
constexpr std::string_view kApp = R"JS(
const B = window.__SMOKE__;
const report = (name, value) => B.invoke('report', { name, value });
const r = {};
try {
  r.label = B.label;
  r.frozen = Object.isFrozen(B);
  try { window.__SMOKE__ = 1; } catch (e) {}
  r.replaceable = window.__SMOKE__ !== B;
  r.inline = window.inlineRan === true;
  r.echo = await B.invoke('echo', { a: 1, s: 'ü' });
  try { await B.invoke('fail'); r.fail = 'resolved'; } catch (e) { r.failType = typeof e; r.fail = e; }
  try { await B.invoke('nope'); } catch (e) { r.nope = e; }
  try { await B.invoke('plugin:app|identifier'); } catch (e) { r.refused = e; }
  r.name = await B.invoke('plugin:app|name');
  r.late = await B.invoke('late');
  const miss = await fetch('/missing.js');
  r.status404 = miss.status;
  const data = await fetch('/data.json');
  r.json = await data.json();
  r.jsonType = data.headers.get('content-type');
  r.csp = data.headers.get('content-security-policy');
  const route = await fetch('/settings/page');
  r.route = (await route.text()).includes('<title>smoke</title>');
  try { eval('1'); r.eval = 'allowed'; } catch (e) { r.eval = 'blocked'; }
  r.popup = window.open('https://example.com/') === null;
  const stop = await B.listen('ping', (e) => {
    report('ping', e.payload);
    stop();
    location.href = 'https://example.com/';
    setTimeout(() => report('stayed', location.href), 300);
  });
  await B.listen('write', () => localStorage.setItem('shared', 'hello'));
} catch (e) {
  r.error = String((e && e.message) || e);
}
await report('results', r);
)JS";

constexpr std::string_view kSecondHtml = R"(<!doctype html><html><head><meta charset="utf-8"><title>second</title>
<script type="module" src="/second.js"></script></head><body>second</body></html>)";

// The storage listener must be in place before second-ready is reported, since that report makes
// the main window write. Browsers fire a storage event in the other documents of an origin, not in
// the one that wrote, so hearing it proves that the two windows share one store.
constexpr std::string_view kSecond = R"JS(
const B = window.__SMOKE__;
addEventListener('storage', async (e) => {
  await B.invoke('report', { name: 'storage', value: e.key + '=' + e.newValue });
  B.invoke('close_me_then_reply').then((v) => B.invoke('report', { name: 'after_close', value: v }));
});
B.invoke('report', { name: 'second-ready', value: B.label });
)JS";

constexpr std::string_view kData = R"({"hello":"world"})";

// An asset ready for the table; size is the length of the text before compression, not that of
// bytes.
struct Compressed {
  std::string path;
  std::vector<std::uint8_t> bytes;
  std::size_t size;
};

Compressed compress(std::string path, std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  // On input n is the buffer's capacity, on output the number of bytes written, which the resize
  // below cuts the vector to.
  std::size_t n = out.size();
  BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &n, out.data());
  out.resize(n);
  return {std::move(path), std::move(out), text.size()};
}

// Collects what the page and the native code observe, by name, until main checks it. The lock is
// needed because a runtime task writes here as well as the invoke handler. A second value under
// the same name replaces the first.
struct Recorder {
  std::mutex mu;
  std::map<std::string, Json> reports;
  void put(const std::string& k, Json v) {
    std::lock_guard lock(mu);
    reports[k] = std::move(v);
  }
  // Returns a copy made under the lock. A name that was never reported gives null, which the
  // after_close check relies on.
  Json get(const std::string& k) {
    std::lock_guard lock(mu);
    auto it = reports.find(k);
    return it == reports.end() ? Json() : it->second;
  }
};

int failures = 0;
// Counts a failure and carries on, so one run shows every broken expectation. A null got prints no
// detail.
void check(bool ok, const std::string& what, const Json& got = Json()) {
  if (ok) return;
  ++failures;
  std::cerr << "FAILED: " << what;
  if (!got.is_null()) std::cerr << " (got " << got.dump() << ")";
  std::cerr << std::endl;
}

}  // namespace

// The run is a chain in which each report sets off the next step: results emits ping, the page
// tries to navigate and reports stayed, that opens the second window, its second-ready makes the
// main window write to storage, and the storage event leads to close_me_then_reply, which exits
// with 0. A broken link stalls the chain until the watchdog ends the run with code 3.
int main() {
  // The process id keeps runs apart. A stored "hello" left by an earlier run would also make
  // setItem change nothing, and then no storage event would fire.
  const auto data_dir = std::filesystem::temp_directory_path() / ("shell-smoke-" + std::to_string(::getpid()));
  std::vector<Compressed> files = {compress("/index.html", kIndex), compress("/app.js", kApp),
                                   compress("/second.html", kSecondHtml), compress("/second.js", kSecond),
                                   compress("/data.json", kData)};
  std::vector<shell::Asset> assets;
  for (const auto& f : files) assets.push_back({f.path, f.bytes, f.size});

  shell::Context ctx;
  ctx.package = {"Smoke", "2.3.4", "org.example.smoke", "", "smoke"};
  ctx.scheme = "tavelin";
  ctx.bridge_global = "__SMOKE__";
  ctx.data_dir = data_dir.string();
  ctx.assets = shell::AssetTable(assets);
  shell::WindowConfig main_window;
  main_window.label = "main";
  main_window.title = "Smoke";
  main_window.width = 320;
  main_window.height = 200;
  main_window.transparent = true;
  main_window.decorations = false;
  main_window.always_on_top = true;
  main_window.focus = false;
  ctx.windows.push_back(main_window);
  shell::Capability cap;
  cap.identifier = "default";
  cap.windows = {"main", "second"};
  // Of the app plugin only name is granted, so plugin:app|identifier must be refused; listen is
  // what the page's B.listen calls need. The handler's own commands, such as echo, are not listed
  // here.
  cap.commands = {{"app", {"name"}}, {"event", {"listen", "unlisten", "emit"}}};
  ctx.permissions.capabilities.push_back(cap);

  Recorder rec;
  std::atomic<bool> timed_out{false};
  shell::AppBuilder builder;
  // Returning false means the command is unknown, which the page sees as "Command nope not found";
  // each handled branch falls through to return true.
  builder.invoke_handler([&](shell::App& app, shell::Invocation& inv) {
    const std::string& cmd = inv.command;
    if (cmd == "echo") {
      inv.reply.resolve(inv.args());
    } else if (cmd == "fail") {
      inv.reply.reject("boom");
    } else if (cmd == "late") {
      // Replies from a worker thread: the backend hands it to the main thread.
      auto owned = std::make_shared<shell::Invocation>(std::move(inv));
      // The invocation was moved to the heap because inv is only a reference to the caller's
      // object, while this thread replies after the handler has returned.
      std::thread([owned] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        owned->reply.resolve("late reply");
      }).detach();
    } else if (cmd == "close_me_then_reply") {
      auto owned = std::make_shared<shell::Invocation>(std::move(inv));
      (void)owned->window->close();
      // The window is closed first and the reply follows 100 ms later, so it has no page left to
      // reach. If it did arrive, the page would report after_close.
      std::thread([owned, &app] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        owned->reply.resolve("too late");
        // Let the main thread run the orphaned reply before ending.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // This is the normal end of the run, about 300 ms after the close.
        app.main_thread().post([&app] { app.exit(0); });
      }).detach();
    } else if (cmd == "report") {
      const std::string name = inv.args().value("name", "");
      // A report without a value is stored as null, the same as no report at all.
      rec.put(name, inv.args().value("value", Json()));
      inv.reply.resolve(nullptr);
      if (name == "results") {
        app.emit("ping", {{"n", 1}});
      } else if (name == "stayed") {
        // The page sends stayed from a timer 300 ms after it set location.href. A page that had
        // been replaced would have lost that timer, so the report itself shows that the navigation
        // was refused.
        shell::WindowConfig second;
        second.label = "second";
        second.url = "second.html";
        second.width = 200;
        second.height = 100;
        auto w = app.create_window(second);
        check(w.ok(), "second window created");
      } else if (name == "second-ready") {
        // Sent only now because the second page is listening for storage events; an earlier write
        // would go unnoticed.
        app.emit_to("main", "write", nullptr);
      }
    } else {
      return false;
    }
    return true;
  });
  builder.setup([&](shell::App& app) -> base::Result<void> {
    // Window calls from a worker go through the main-thread gate.
    app.runtime().spawn([](shell::App* app, Recorder* rec) -> shell::Task<void> {
      // The coroutine takes its pointers as parameters, not captures: the lambda object is gone
      // after the spawn statement, while parameters live in the coroutine's frame. Without a
      // window nothing is recorded, and the three checks on these values fail on null.
      auto w = app->get_window("main");
      if (!w) co_return;
      rec->put("native_id", w->native_id());
      auto size = w->inner_size();
      rec->put("inner", size ? Json{size->width, size->height} : Json("error"));
      // The chain stops at the first failing call. Ignoring the cursor is switched on and then off
      // again, so the window ends up taking input.
      rec->put("region", w->set_input_region({{0, 0, 50, 50}}).ok() && w->set_ignore_cursor_events(true).ok() &&
                             w->set_ignore_cursor_events(false).ok());
      co_return;
    }(&app, &rec));
    // Watchdog for a stalled chain: the flag is set before the exit, so main sees it once run
    // returns.
    std::thread([&app, &timed_out] {
      std::this_thread::sleep_for(std::chrono::seconds(30));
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
  // Blocks until something calls exit; the checks below then read what was recorded on the way.
  const int code = (*built)->run();
  check(!timed_out, "finished before the watchdog");
  check(code == 0, "exit code 0", code);

  const Json r = rec.get("results");
  check(r.is_object(), "page reported its results", r);
  if (r.is_object()) {
    check(!r.contains("error"), "page script ran without error", r.value("error", Json()));
    check(r.value("label", "") == "main", "bridge label", r.value("label", Json()));
    // The fallback values here and below are chosen to fail: a field the page never set reads as
    // not frozen, replaceable or inline script run, so a missing result cannot pass.
    check(r.value("frozen", false), "bridge frozen");
    check(!r.value("replaceable", true), "bridge global not replaceable");
    check(!r.value("inline", true), "inline script blocked by the content policy");
    // Compares the serialized text, since {"s":"ü","a":1} would be an equal object but must not
    // pass.
    check(r.value("echo", Json()).dump() == R"({"a":1,"s":"ü"})", "echo round trip keeps key order",
          r.value("echo", Json()));
    // Checks the type too, because an Error object carrying the text "boom" would not be the plain
    // string that pages expect.
    check(r.value("failType", "") == "string" && r.value("fail", "") == "boom", "rejects with the plain string",
          r.value("fail", Json()));
    check(r.value("nope", "") == "Command nope not found", "unknown command", r.value("nope", Json()));
    check(r.value("refused", "") == "plugin:app|identifier not allowed on window \"main\"", "permission refusal",
          r.value("refused", Json()));
    check(r.value("name", "") == "Smoke", "app plugin name", r.value("name", Json()));
    check(r.value("late", "") == "late reply", "reply from a worker thread", r.value("late", Json()));
    check(r.value("status404", 0) == 404, "missing asset is 404", r.value("status404", Json()));
    check(r.value("json", Json()) == Json{{"hello", "world"}}, "json asset", r.value("json", Json()));
    check(r.value("jsonType", "") == "application/json; charset=utf-8", "json mime", r.value("jsonType", Json()));
    check(r.value("csp", "") == shell::content_security_policy(ctx), "csp header", r.value("csp", Json()));
    check(r.value("route", false), "route falls back to index.html");
    check(r.value("eval", "") == "blocked", "eval blocked", r.value("eval", Json()));
    check(r.value("popup", false), "new windows refused");
  }
  check(rec.get("ping") == Json{{"n", 1}}, "back-end event reached the page", rec.get("ping"));
  check(rec.get("stayed") == "tavelin://localhost/index.html", "navigation away refused", rec.get("stayed"));
  check(rec.get("second-ready") == "second", "second window's bridge", rec.get("second-ready"));
  check(rec.get("storage") == "shared=hello", "storage event across windows", rec.get("storage"));
  check(rec.get("after_close").is_null(), "reply to a closed window goes nowhere", rec.get("after_close"));
  check(rec.get("native_id").is_number() && rec.get("native_id").get<std::uint64_t>() != 0, "X11 window id",
        rec.get("native_id"));
  check(rec.get("inner") == Json{320, 200}, "inner size", rec.get("inner"));
  check(rec.get("region") == true, "input region calls", rec.get("region"));
  check(std::filesystem::exists(data_dir / "data"), "website data under the data folder");

  // The application goes before its data folder is deleted, so it is not still using the files.
  // The error code keeps a failed removal from throwing or changing the result.
  built.value().reset();
  std::error_code ec;
  std::filesystem::remove_all(data_dir, ec);
  if (failures == 0) std::cout << "gtk smoke: all checks passed" << std::endl;
  return failures == 0 ? 0 : 1;
}
