# System libraries, each as an imported target named PkgConfig::<NAME>.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xrandr xext)
pkg_check_modules(SPNG REQUIRED IMPORTED_TARGET spng)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
pkg_check_modules(SQLITE REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(POPPLER REQUIRED IMPORTED_TARGET poppler-cpp)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(IDN2 REQUIRED IMPORTED_TARGET libidn2)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)

# Standalone asio (header only), configured here once for every target that includes it.
# asio decides some of its configuration from macros the standard library defines, so without
# them set here its choice would depend on whether a standard header came first in a file: its
# frame allocator, for one, takes memory with operator new in some files and frees it with
# free() in others. Every target that includes an asio header must link this target.
add_library(asio INTERFACE)
target_compile_definitions(asio INTERFACE
  ASIO_STANDALONE
  ASIO_NO_DEPRECATED
  # glibc has aligned_alloc: recycled handler memory is taken and freed with it everywhere.
  ASIO_HAS_STD_ALIGNED_ALLOC=1
  # Coroutine frames come from the ordinary allocator. asio's own frame cache pairs an inlined
  # aligned_alloc with an out-of-line class operator delete, which GCC 12 reports as a mismatch
  # in every coroutine where it inlines one and not the other; the cache saves little here (a
  # few frames per audio hop).
  ASIO_DISABLE_AWAITABLE_FRAME_RECYCLING)
target_link_libraries(asio INTERFACE Threads::Threads)

if(TAVELIN_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(TAVELIN_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
