/*
 * Keeps commands by name and builds the error texts for bad arguments. insert() fills a lookup map
 * and a list of names; dispatch() and runs() read the map, names() returns the list in
 * registration order, so both must change together.
 */
#include <shell/command_table.h>

#include <shell/app.h>

#include <stdexcept>

namespace shell {

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view cause) {
  std::string s = "invalid args `";
  s.append(key).append("` for command `").append(command).append("`: ").append(cause);
  return s;
}

namespace detail {
// Key `id` of command `open` gives: invalid args `id` for command `open`: command open missing
// required key id.
std::string missing_key_text(std::string_view key, std::string_view command) {
  std::string cause = "command ";
  cause.append(command).append(" missing required key ").append(key);
  return invalid_args_text(key, command, cause);
}

std::string bytes_payload_text(std::string_view key, std::string_view command) {
  std::string cause = "command ";
  cause.append(command)
      .append(" expected a value for key ")
      .append(key)
      .append(" but the IPC call used a bytes payload");
  return invalid_args_text(key, command, cause);
}

// With AtShutdown::finish, Runtime::shutdown() waits for the task, up to its drain deadline,
// before it aborts what is left.
void spawn_command_task(App& app, Task<void> task) {
  app.runtime().spawn(std::move(task), Runtime::AtShutdown::finish);
}
}  // namespace detail

void CommandTable::insert(std::string name, Runs runs, Entry entry) {
  auto [it, inserted] = entries_.emplace(name, std::make_pair(runs, std::move(entry)));
  // The throw comes before order_ changes, so a refused duplicate adds no second name.
  if (!inserted) throw std::logic_error("command registered twice: " + name);
  order_.push_back(std::move(name));
}

bool CommandTable::dispatch(App& app, std::string_view name, Invocation& inv) const {
  auto it = entries_.find(std::string(name));
  // On false inv has not been touched, so the caller can still reply.
  if (it == entries_.end()) return false;
  it->second.second(app, inv);
  return true;
}

std::optional<CommandTable::Runs> CommandTable::runs(std::string_view name) const {
  auto it = entries_.find(std::string(name));
  if (it == entries_.end()) return std::nullopt;
  return it->second.first;
}

std::vector<std::string> CommandTable::names() const { return order_; }

}  // namespace shell
