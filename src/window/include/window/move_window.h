#pragma once
// Keyboard moves: while a move shortcut is held the overlay glides 12 physical pixels every 16 ms;
// one task per direction, stopped by the release or by a new shortcut table.
#include <shell/app.h>
#include <window/display.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace tavelin::window {

inline constexpr std::int32_t kMoveStep = 12;
inline constexpr std::chrono::milliseconds kMovePeriod{16};

class MoveWindowState {
 public:
  using Flag = std::shared_ptr<std::atomic<bool>>;
  // A new flag for `direction`, or none when a move already runs there.
  Flag begin(const std::string& direction);
  // Removes the direction's entry and sets its flag; false when there was none.
  bool end(const std::string& direction);
  void end_all();
  std::size_t running() const;

 private:
  mutable std::mutex mu_;
  std::map<std::string, Flag> flags_;
};

void start_move_window(shell::App& app, std::shared_ptr<Display> display, MoveWindowState& state,
                       const std::string& direction);
void stop_move_window(MoveWindowState& state, const std::string& direction);
void stop_all_move_windows(MoveWindowState& state);
// Moves "main" one step; failures are printed, never returned.
void handle_move_window(shell::App& app, const std::string& direction);

}  // namespace tavelin::window
