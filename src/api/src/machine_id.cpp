/*
 * Finds the machine's identifier and hands it to the rest of the program. The file-based source
 * tries its candidate paths in order; the simulated one returns the id it holds, or an error when
 * it holds none. The plugin wraps a shared source in a MachineIdentifier that the app manages,
 * which is where read_machine_id in service.cpp looks it up.
 */
#include <api/machine_id.h>

#include <base/text.h>
#include <shell/app.h>

#include <fstream>
#include <sstream>

namespace api {

LinuxMachineId::LinuxMachineId() : LinuxMachineId({"/etc/machine-id", "/var/lib/dbus/machine-id"}) {}
LinuxMachineId::LinuxMachineId(std::vector<std::filesystem::path> candidates) : candidates_(std::move(candidates)) {}

base::Result<std::string> LinuxMachineId::read() {
  for (const auto& path : candidates_) {
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    std::ostringstream text;
    text << in.rdbuf();
    // The first file that opens ends the search, even a blank one, which yields an empty id rather
    // than a try at the next path.
    return std::string(base::trim(text.str()));
  }
  return base::err("no machine id file is readable");
}

void SimulatedMachineId::set(std::optional<std::string> id) {
  std::lock_guard lock(mu_);
  id_ = std::move(id);
}

base::Result<std::string> SimulatedMachineId::read() {
  std::lock_guard lock(mu_);
  if (!id_) return base::err("simulated machine id failure");
  return *id_;
}

namespace {
// Holds the machine id for the program's own use; the pages can call nothing of it.
class MachineIdPlugin final : public shell::Plugin {
 public:
  explicit MachineIdPlugin(std::shared_ptr<MachineIdSource> source) : source_(std::move(source)) {}
  std::string_view name() const override { return "machine-id"; }
  base::Result<void> setup(shell::App& app) override {
    return app.manage(std::make_shared<MachineIdentifier>(MachineIdentifier{source_}));
  }

 private:
  std::shared_ptr<MachineIdSource> source_;
};
}  // namespace

std::unique_ptr<shell::Plugin> make_machine_id_plugin(std::shared_ptr<MachineIdSource> source) {
  return std::make_unique<MachineIdPlugin>(std::move(source));
}

}  // namespace api
