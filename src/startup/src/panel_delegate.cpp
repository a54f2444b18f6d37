#include <tavelin/startup/panel_delegate.h>

#include <base/json.h>

#include <memory>

namespace tavelin {

PanelDelegate::PanelDelegate(std::string product_name, std::ostream& out)
    : product_name_(std::move(product_name)), out_(out) {}

std::string PanelDelegate::became_key_line(const std::string& product_name) {
  // The product name as a quoted, escaped string.
  return "[info]: " + base::Json(product_name).dump() + " panel becomes key window!";
}

void PanelDelegate::focus_changed(bool focused) {
  std::lock_guard lock(mu_);
  if (last_ == focused) return;
  last_ = focused;
  // One write per line, flushed, so lines never interleave with other output.
  std::string line = (focused ? became_key_line(product_name_) : std::string(kResignedLine)) + "\n";
  out_ << line << std::flush;
}

void install_panel_delegate(shell::Window& window, const std::string& product_name) {
  auto delegate = std::make_shared<PanelDelegate>(product_name);
  window.on_focus_changed([delegate](bool focused) { delegate->focus_changed(focused); });
}

}  // namespace tavelin
