/*
 * Moves the main window step by step while a direction is held. begin hands out a stop flag per
 * direction, a spawned task moves and sleeps until that flag is set, and end sets it and forgets
 * it. Different directions run as separate tasks, and because each step starts from the position
 * read at that moment, their moves add up.
 */
#include <window/move_window.h>

#include <window/diagnostics.h>
#include <window/geometry.h>
#include <window/placement.h>

namespace tavelin::window {

MoveWindowState::Flag MoveWindowState::begin(const std::string& direction) {
  std::lock_guard lock(mu_);
  // A null flag tells the caller that this direction is already running.
  if (flags_.count(direction)) return nullptr;
  auto flag = std::make_shared<std::atomic<bool>>(false);
  flags_.emplace(direction, flag);
  return flag;
}

bool MoveWindowState::end(const std::string& direction) {
  std::lock_guard lock(mu_);
  auto it = flags_.find(direction);
  if (it == flags_.end()) return false;
  // The task holds its own share of the flag, so erasing the entry is harmless. A new begin gets a
  // fresh flag and cannot revive a task that was told to stop.
  it->second->store(true);
  flags_.erase(it);
  return true;
}

void MoveWindowState::end_all() {
  std::lock_guard lock(mu_);
  for (auto& [_, flag] : flags_) flag->store(true);
  flags_.clear();
}

std::size_t MoveWindowState::running() const {
  std::lock_guard lock(mu_);
  return flags_.size();
}

// Failures are printed because the repeating task has nobody to return them to; it keeps trying
// until stopped.
void handle_move_window(shell::App& app, const std::string& direction) {
  auto main = app.get_window("main");
  if (!main) {
    print_error_line("Main window not found");
    return;
  }
  auto p = main->outer_position();
  if (!p) {
    print_error_line("Failed to get window position: " + p.message());
    return;
  }
  auto to = stepped(*p, direction, kMoveStep);
  if (!to) {
    print_error_line("Invalid direction: " + direction);
    return;
  }
  if (auto r = main->set_position(*to); !r) print_error_line("Failed to set window position: " + r.message());
}

void start_move_window(shell::App& app, std::shared_ptr<Display> display, MoveWindowState& state,
                       const std::string& direction) {
  auto flag = state.begin(direction);
  if (!flag) return;  // a held key's repeated press starts nothing
  // Everything is passed as parameters, which the coroutine copies into its frame; captures would
  // die with the temporary lambda. The app is only a pointer, so it must outlive the task.
  app.runtime().spawn([](shell::App* app, std::shared_ptr<Display> display, std::string direction,
                         MoveWindowState::Flag stop) -> shell::Task<void> {
    while (!stop->load()) {
      handle_move_window(*app, direction);
      co_await shell::Runtime::sleep(kMovePeriod);
    }
    // A long hold may have pushed the overlay off screen: bring it back when the move ends.
    if (auto main = app->get_window("main")) keep_on_own_monitor(*display, *main);
  }(&app, std::move(display), direction, std::move(flag)));
}

void stop_move_window(MoveWindowState& state, const std::string& direction) { state.end(direction); }

void stop_all_move_windows(MoveWindowState& state) { state.end_all(); }

}  // namespace tavelin::window
