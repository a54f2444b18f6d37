#pragma once
// Internal to the X11 backends (display layer, key grabs, screen grabs): connection ownership and
// X error traps. Never included by a public header.
#include <base/result.h>

#include <X11/Xlib.h>

#include <memory>
#include <string>
#include <string_view>

namespace tavelin::x11 {

struct DisplayCloser {
  void operator()(::Display* d) const;
};
using DisplayPtr = std::unique_ptr<::Display, DisplayCloser>;

// Opens a connection of our own. Its X errors are caught by our handler and never end the
// process; errors of other connections (GDK's) go to the handler that was installed before.
base::Result<DisplayPtr> open_display();

// Collects the first X error of one connection between construction and sync().
class ErrorTrap {
 public:
  explicit ErrorTrap(::Display* d);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  // XSync, then the error code seen so far (0 = none).
  int sync();
  // Text of the last error ("BadAccess (attempt to access private resource denied)").
  std::string text() const;

 private:
  ::Display* d_;
};

std::string atom_name(::Display* d, Atom a);

}  // namespace tavelin::x11
