#pragma once
// Follows the overlay panel's key focus: one diagnostic line on standard output each time the
// panel gains or loses focus.
#include <shell/window.h>

#include <iostream>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

namespace tavelin {

class PanelDelegate {
 public:
  explicit PanelDelegate(std::string product_name, std::ostream& out = std::cout);
  // Writes the line for a change of focus; a repeated report of the same state writes nothing.
  void focus_changed(bool focused);

  static std::string became_key_line(const std::string& product_name);
  static constexpr const char* kResignedLine = "[info]: panel resigned from key window!";

 private:
  std::string product_name_;
  std::ostream& out_;
  std::mutex mu_;
  std::optional<bool> last_;
};

// Makes a delegate for `window` that lives as long as the window's focus callback.
void install_panel_delegate(shell::Window& window, const std::string& product_name);

}  // namespace tavelin
