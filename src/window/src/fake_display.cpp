/*
 * An in-memory display whose monitors, cursor and failures are set by its user, so placement code
 * can run without a real screen. One mutex guards all of its state, and results are returned as
 * copies. A non-empty error text overrides the stored value until it is set back to empty.
 */
#include <window/display.h>

namespace tavelin::window {

base::Result<std::vector<Monitor>> FakeDisplay::monitors() {
  std::lock_guard lock(mu_);
  if (!monitors_error_.empty()) return base::Error{monitors_error_};
  return monitors_;
}

base::Result<PointF> FakeDisplay::cursor_position() {
  std::lock_guard lock(mu_);
  if (!cursor_error_.empty()) return base::Error{cursor_error_};
  return cursor_;
}

base::Result<void> FakeDisplay::make_panel(std::uint64_t native_id) {
  std::lock_guard lock(mu_);
  // Ids are kept in call order, repeats included, so panels() shows every request.
  panels_.push_back(native_id);
  return {};
}

void FakeDisplay::set_monitors(std::vector<Monitor> m) {
  std::lock_guard lock(mu_);
  monitors_ = std::move(m);
}
void FakeDisplay::set_monitors_error(std::string text) {
  std::lock_guard lock(mu_);
  monitors_error_ = std::move(text);
}
void FakeDisplay::set_cursor(PointF p) {
  std::lock_guard lock(mu_);
  cursor_ = p;
}
void FakeDisplay::set_cursor_error(std::string text) {
  std::lock_guard lock(mu_);
  cursor_error_ = std::move(text);
}
std::vector<std::uint64_t> FakeDisplay::panels() const {
  std::lock_guard lock(mu_);
  return panels_;
}

Monitor FakeDisplay::monitor(std::string name, int x, int y, int w, int h, double scale, bool primary) {
  Monitor m;
  m.name = std::move(name);
  m.bounds = {x, y, w, h};
  // The work area starts as the whole monitor, with nothing reserved for task bars.
  m.work_area = m.bounds;
  m.scale = scale;
  m.primary = primary;
  return m;
}

}  // namespace tavelin::window
