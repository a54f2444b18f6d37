#pragma once
// The machine identifier the service requests send. A source reads it; the machine-identifier
// plugin puts the program's source in the shell's state registry, where requests find it.
#include <base/result.h>
#include <shell/plugin.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace api {

class MachineIdSource {
 public:
  virtual ~MachineIdSource() = default;
  // The identifier text (possibly empty), or a failure.
  virtual base::Result<std::string> read() = 0;
};

// Linux: the systemd machine id, /etc/machine-id, else D-Bus's /var/lib/dbus/machine-id,
// trimmed of surrounding white space.
class LinuxMachineId final : public MachineIdSource {
 public:
  LinuxMachineId();
  explicit LinuxMachineId(std::vector<std::filesystem::path> candidates);
  base::Result<std::string> read() override;

 private:
  std::vector<std::filesystem::path> candidates_;
};

// For tests: a fixed identifier, or a failure.
class SimulatedMachineId final : public MachineIdSource {
 public:
  explicit SimulatedMachineId(std::optional<std::string> id) : id_(std::move(id)) {}
  void set(std::optional<std::string> id);
  base::Result<std::string> read() override;

 private:
  std::mutex mu_;
  std::optional<std::string> id_;
};

// The state-registry entry.
struct MachineIdentifier {
  std::shared_ptr<MachineIdSource> source;
};

// The "machine-id" plugin: registers `source` as the program's MachineIdentifier. Pages can
// call nothing of it.
std::unique_ptr<shell::Plugin> make_machine_id_plugin(std::shared_ptr<MachineIdSource> source);

}  // namespace api
