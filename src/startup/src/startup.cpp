#include <tavelin/startup/startup.h>

#include <cstdio>

#include <api/commands.h>
#include <api/machine_id.h>
#include <capture/commands.h>
#include <capture/selection.h>
#include <capture/x11_screen_grabber.h>
#include <net/http_plugin.h>
#include <net/transport.h>
#include <plugins/analytics.h>
#include <plugins/clipboard.h>
#include <plugins/dialog.h>
#include <plugins/keychain.h>
#include <plugins/opener.h>
#include <shell/gtk_backend.h>
#include <shortcuts/commands.h>
#include <shortcuts/plugin.h>
#include <shortcuts/shortcut_table.h>
#include <shortcuts/x11_key_grabber.h>
#include <speaker/audio_commands.h>
#include <speaker/audio_host.h>
#include <speaker/audio_state.h>
#include <tavelin/command/table.h>
#include <tavelin/database/sql_plugin.h>
#include <tavelin/files/file_commands.h>
#include <tavelin/startup/analytics_settings.h>
#include <tavelin/startup/app_commands.h>
#include <tavelin/startup/context.h>
#include <tavelin/startup/setup_hook.h>
#include <tavelin/startup/updater_settings.h>
#include <updater/install.h>
#include <updater/plugin.h>
#include <window/commands.h>
#include <window/move_window.h>
#include <window/overlay_hit.h>
#include <window/x11_display.h>

#include <cstdio>
#include <cstdlib>

namespace tavelin {

namespace {

// The analytics plugin's settings: host and key from the build (or the environment), the one
// event, and the application's identifier to key the machine id's hash.
plugins::AnalyticsSettings analytics_plugin_settings(const base::Json& conf) {
  std::vector<std::string> notes;
  auto resolved = resolve_analytics_settings(
      conf, [](const char* name) { return std::getenv(name); }, &notes);
  for (const auto& n : notes) std::fprintf(stderr, "tavelin: %s\n", n.c_str());
  return {std::move(resolved.host),
          std::move(resolved.project_key),
          {kAppStartedEvent},
          conf.value("identifier", std::string())};
}

}  // namespace

base::Result<Assembly> assemble(const RunOptions& options) {
  Assembly a;
  // Spoken questions start after a request that may outlast the web view's click window.
  a.backend = shell::make_gtk_backend(shell::GtkOptions{.automation = options.automation, .autoplay = true});

  // The database first: its migrations must be applied before any window loads a page.
  SqlPluginOptions sql;
  sql.preload_url = kDatabaseUrl;
  a.builder.plugin(make_sql_plugin(std::move(sql)));

  // The program's shared state, in this order.
  a.builder.manage(std::make_shared<speaker::AudioState>());
  a.builder.manage(std::make_shared<capture::CaptureState>());
  a.builder.manage(std::make_shared<shortcuts::RegisteredShortcuts>());
  a.builder.manage(std::make_shared<window::MoveWindowState>());
  a.builder.manage(std::make_shared<window::OverlayHit>());

  // The plugins, in this order. The one HTTP client serves the updater, the pages' http plugin,
  // the analytics events and the service client.
  auto transport = std::make_shared<net::Transport>();
  a.builder.manage(transport);
  auto machine_id = std::make_shared<api::LinuxMachineId>();
  base::Json conf = base::Json::parse(embedded_app_config(), nullptr, false);
  if (!conf.is_object()) conf = base::Json::object();
  a.builder.plugin(plugins::make_opener_plugin(plugins::make_linux_opener()));
  // Updates: the running program's file is read now, before an update can replace it.
  if (auto program = updater::running_program()) a.program = *program;
  else std::fprintf(stderr, "tavelin: updates cannot be installed: %s\n", program.message().c_str());
  updater::UpdaterOptions updates;
  updates.endpoint = updater_settings().endpoint;
  updates.public_key = updater_settings().public_key;
  updates.current_version = updater_settings().version;
  updates.program = a.program;
  updates.restart = [flag = a.restart](shell::App& app) {
    flag->store(true);
    app.exit(0);
  };
  a.builder.plugin(updater::make_updater_plugin(transport, std::move(updates)));
  a.builder.plugin(net::make_http_plugin(transport));
  a.builder.plugin(plugins::make_keychain_plugin(
      plugins::make_secret_service_store({.schema = conf.value("identifier", std::string("tavelin")),
                                          .label = conf.value("productName", std::string())})));
  a.builder.plugin(plugins::make_dialog_plugin(plugins::make_gtk_dialogs()));
  a.builder.plugin(plugins::make_analytics_plugin(
      analytics_plugin_settings(conf), [machine_id] { return machine_id->read(); }, transport));
  a.builder.plugin(api::make_machine_id_plugin(machine_id));
  a.builder.plugin(plugins::make_clipboard_plugin(plugins::make_gtk_clipboard()));

  // Desktop services, shared by the commands, the plugins and the set-up hook.
  SetupServices services;
  services.display = window::make_x11_display();
  services.keys = shortcuts::make_x11_key_grabber();
  auto grabber = capture::make_x11_screen_grabber();
  auto audio = speaker::make_pulse_audio_host();

  auto table = std::make_shared<CommandTable>();
  register_file_commands(*table);
  register_app_commands(*table);
  window::register_window_commands(*table, services.display);
  shortcuts::register_shortcut_commands(*table, services.keys, services.display);
  capture::register_capture_commands(*table, services.display, grabber);
  speaker::register_audio_commands(*table, audio);
  api::register_service_commands(*table);

  a.builder.invoke_handler([table](shell::App& app, shell::Invocation& inv) { return table->dispatch(app, inv); });
  a.builder.setup([services](shell::App& app) { return setup_app(app, services); });
  return a;
}

}  // namespace tavelin
