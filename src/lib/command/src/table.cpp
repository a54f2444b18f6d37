/*
 * Keeps commands in a hash map for lookup by name, beside a list holding their registration order,
 * and words the argument errors the header's templates reply with.
 */
#include <tavelin/command/table.h>

namespace tavelin {

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view cause) {
  std::string s = "invalid args `";
  s.append(key).append("` for command `").append(command).append("`: ").append(cause);
  return s;
}

namespace detail {
// Key `db` of command `load` gives "invalid args `db` for command `load`: command load missing
// required key db".
std::string missing_key_text(std::string_view key, std::string_view command) {
  std::string cause = "command ";
  cause.append(command).append(" missing required key ").append(key);
  return invalid_args_text(key, command, cause);
}
}  // namespace detail

void CommandTable::insert(std::string name, Runs runs, Entry entry) {
  auto [it, inserted] = entries_.emplace(name, std::make_pair(runs, std::move(entry)));
  // Throwing before the push keeps order_ free of duplicates; the first registration stays.
  if (!inserted) throw std::logic_error("command registered twice: " + name);
  order_.push_back(std::move(name));
}

bool CommandTable::dispatch(shell::App& app, shell::Invocation& inv) const {
  auto it = entries_.find(inv.command);
  if (it == entries_.end()) return false;
  // A task entry moves from `inv`, so callers must not use its contents after true, which also
  // covers rejected arguments.
  it->second.second(app, inv);
  return true;
}

std::optional<CommandTable::Runs> CommandTable::runs(std::string_view name) const {
  auto it = entries_.find(std::string(name));
  if (it == entries_.end()) return std::nullopt;
  return it->second.first;
}

std::vector<std::string> CommandTable::names() const { return order_; }

}  // namespace tavelin
