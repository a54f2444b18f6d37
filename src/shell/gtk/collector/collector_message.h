#pragma once
// The one message the garbage collector extension (collector_extension.cpp) answers: the program
// sends it to a page, the extension collects the page's web process and replies with the same
// name and, as a string, JavaScriptCore's figures of the heap after it (JSON: heapSize,
// heapCapacity, extraMemorySize in bytes, objectCount, objectTypeCounts by class).

namespace shell::gtk {

inline constexpr char kCollectMessage[] = "shell:collect-garbage";

}  // namespace shell::gtk
