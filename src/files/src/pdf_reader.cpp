#include <tavelin/files/pdf_reader.h>

#include "bounded_read.h"

#include <tavelin/database/utf8.h>
#include <tavelin/files/pdf_layout.h>

#include <base/process.h>

#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/redirect_error.hpp>
#include <asio/this_coro.hpp>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace tavelin {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kReaderFlag = "--read-pdf-text";
// The reader's exit statuses besides 0 (the text is on its standard output).
constexpr int kExitFailed = 65;       // its standard output holds the error text
constexpr int kExitOutOfMemory = 66;  // an allocation failed at the memory limit

constexpr std::string_view kExtractFailed = "Failed to extract PDF text: ";

// ---- The reader's side --------------------------------------------------------------------

// Poppler reports through one process-wide callback; keep the last message as the cause of a
// failed load (and keep it off standard error).
std::string poppler_last_error;

void poppler_error(const std::string& message, void*) { poppler_last_error = message; }

std::string utf8_of(const poppler::ustring& text) {
  auto bytes = text.to_utf8();
  return std::string(bytes.data(), bytes.size());
}

std::string_view trim_newlines(std::string_view s) {
  while (!s.empty() && (s.front() == '\n' || s.front() == '\f')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\f' || s.back() == ' ')) s.remove_suffix(1);
  return s;
}

// One page as the reader lays it out (indentation and the page's columns side by side on each
// line), unless its words stand in columns (reading_order_parts): then each part as laid out,
// one after the other, separated by blank lines.
std::string page_text(const poppler::page& page) {
  std::vector<PageBox> upright;
  std::size_t turned = 0;
  PageBox bounds{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                 std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
  for (const auto& box : page.text_list()) {
    const auto r = box.bbox();
    const PageBox b{r.left(), r.top(), r.right(), r.bottom()};
    bounds = {std::min(bounds.left, b.left), std::min(bounds.top, b.top), std::max(bounds.right, b.right),
              std::max(bounds.bottom, b.bottom)};
    // A turned word's box lies across the lines (a watermark up the margin): it tells nothing of
    // the columns, and a page of much turned text is left as laid out.
    if (box.rotation() != 0) ++turned;
    else upright.push_back(b);
  }
  std::vector<PageBox> parts;
  if (turned * 10 <= upright.size() && !upright.empty()) {
    constexpr double kMargin = 2;
    parts = reading_order_parts(upright, {bounds.left - kMargin, bounds.top - kMargin, bounds.right + kMargin,
                                          bounds.bottom + kMargin});
  }
  if (parts.empty()) return utf8_of(page.text());
  std::string out;
  for (const auto& p : parts) {
    const std::string text = utf8_of(page.text(poppler::rectf(p.left, p.top, p.right - p.left, p.bottom - p.top)));
    const std::string_view body = trim_newlines(text);
    if (body.find_first_not_of(" \n") == std::string_view::npos) continue;
    if (!out.empty()) out += "\n\n";
    out += body;
  }
  out += "\n\f";
  return out;
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

int fail_with(std::string_view message) {
  write_all(STDOUT_FILENO, message);
  return kExitFailed;
}

// Writes the text page by page, pages separated by a line feed.
int write_pdf_text(const std::string& bytes) {
  poppler::set_debug_error_function(poppler_error, nullptr);
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    return fail_with(std::string(kExtractFailed) + "the file is too large");
  std::unique_ptr<poppler::document> doc(
      poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
  if (!doc) {
    return fail_with(std::string(kExtractFailed) +
                     (poppler_last_error.empty() ? "the file is not a readable PDF document" : poppler_last_error));
  }
  if (doc->is_locked()) return fail_with(std::string(kExtractFailed) + "the document is password-protected");
  const int pages = doc->pages();
  for (int i = 0; i < pages; ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    std::string text = i > 0 ? "\n" : "";
    if (page) text += page_text(*page);
    if (!write_all(STDOUT_FILENO, text)) return kExitFailed;
  }
  return 0;
}

// The address space this process holds now, in bytes (0 when it cannot be told).
std::uint64_t address_space_now() {
  std::FILE* f = std::fopen("/proc/self/statm", "re");
  if (f == nullptr) return 0;
  unsigned long long pages = 0;
  const bool read = std::fscanf(f, "%llu", &pages) == 1;
  std::fclose(f);
  return read ? pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

// Poppler's C allocations abort when they fail; at the memory limit that is what stops it.
// errno still holds the failed allocation's ENOMEM when abort raises the signal.
void on_abort(int) {
  if (errno == ENOMEM) ::_exit(kExitOutOfMemory);
  ::signal(SIGABRT, SIG_DFL);
  ::raise(SIGABRT);
}

void limit(int resource, std::uint64_t value) {
  struct rlimit r {};
  r.rlim_cur = r.rlim_max = static_cast<rlim_t>(value);
  ::setrlimit(resource, &r);
}

template <class T>
bool parse_number(std::string_view text, T& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

int reader_main(std::uint64_t memory, unsigned cpu_seconds, const std::string& path) {
  // Ends with the program that asked; never leaves a core file of a hostile document.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  ::prctl(PR_SET_DUMPABLE, 0);
  limit(RLIMIT_CORE, 0);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGXCPU, SIG_DFL);
  ::signal(SIGPIPE, SIG_DFL);
  ::signal(SIGABRT, on_abort);
  // A backstop for the wall-clock limit the program keeps: a reader it can no longer end stops
  // itself. The hard limit ends one that ignores the soft one's signal.
  struct rlimit cpu {};
  cpu.rlim_cur = cpu_seconds;
  cpu.rlim_max = cpu_seconds + 1;
  ::setrlimit(RLIMIT_CPU, &cpu);
  // Counted from what the process holds already: the program's libraries (and a sanitizer's
  // reserved ranges) vary from build to build.
  if (const auto now = address_space_now(); now > 0) limit(RLIMIT_AS, now + memory);
  try {
    auto bytes = files_detail::read_bounded(path);
    if (!bytes) return fail_with(bytes.message());
    return write_pdf_text(*bytes);
  } catch (const std::bad_alloc&) {
    return kExitOutOfMemory;
  }
}

// ---- The program's side ---------------------------------------------------------------------

// The reader until it is collected: one that is still running when its wait ends (the wait was
// abandoned, the program is stopping) is killed and collected in the background.
struct Reader {
  pid_t pid = -1;
  bool collected = false;
  int status = 0;
  struct rusage usage {};
  Reader() = default;
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ~Reader() {
    if (pid <= 0 || collected) return;
    ::kill(pid, SIGKILL);
    base::reap_when_done(pid);
  }
  bool try_collect() {
    if (collected) return true;
    pid_t done = 0;
    do {
      done = ::wait4(pid, &status, WNOHANG, &usage);
    } while (done < 0 && errno == EINTR);
    collected = done == pid || done < 0;
    if (done < 0) status = -1;
    return collected;
  }
};

struct Pipe {
  int read = -1, write = -1;
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
};

std::string sys_error(int e) { return std::error_code(e, std::generic_category()).message(); }

base::Error extract_failed(std::string_view why) { return base::Error{std::string(kExtractFailed) + std::string(why)}; }

// Reads the reader's output until it ends or passes the largest text.
shell::Task<void> read_output(asio::posix::stream_descriptor& out, std::string& text, bool& over) {
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    std::error_code ec;
    const std::size_t n = co_await out.async_read_some(asio::buffer(buffer),
                                                       asio::redirect_error(asio::use_awaitable, ec));
    if (n > 0) {
      if (text.size() + n > kMaxPdfTextBytes) {
        over = true;
        co_return;
      }
      text.append(buffer.data(), n);
    }
    if (ec) co_return;
  }
}

}  // namespace

std::optional<int> run_pdf_reader_if_asked(int argc, char** argv) {
  if (argc < 2 || std::string_view(argv[1]) != kReaderFlag) return std::nullopt;
  std::uint64_t memory = 0;
  unsigned cpu_seconds = 0;
  if (argc != 5 || !parse_number(argv[2], memory) || !parse_number(argv[3], cpu_seconds) || cpu_seconds == 0) {
    std::fprintf(stderr, "usage: %s %s MEMORY-BYTES CPU-SECONDS PATH\n", argv[0], kReaderFlag.data());
    return 2;
  }
  return reader_main(memory, cpu_seconds, argv[4]);
}

shell::Task<base::Result<std::string>> read_pdf_text(std::string path, PdfReadLimits limits) {
  auto executor = co_await asio::this_coro::executor;
  Pipe pipe;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) co_return extract_failed("the PDF reader could not start: " + sys_error(errno));
  pipe.read = fds[0];
  pipe.write = fds[1];
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(limits.time).count();
  const auto started = base::spawn_program({"/proc/self/exe", std::string(kReaderFlag), std::to_string(limits.memory),
                                            std::to_string(seconds), path},
                                           pipe.write);
  if (!started) co_return extract_failed("the PDF reader could not start: " + sys_error(started.error));
  Reader reader;
  reader.pid = started.pid;
  ::close(pipe.write);
  pipe.write = -1;

  const auto deadline = std::chrono::steady_clock::now() + limits.time;
  asio::posix::stream_descriptor out(executor, pipe.read);
  pipe.read = -1;
  std::string text;
  bool over = false;
  bool late = false;
  {
    using namespace asio::experimental::awaitable_operators;
    asio::steady_timer timer(executor, deadline);
    auto first = co_await (read_output(out, text, over) || timer.async_wait(asio::use_awaitable));
    late = first.index() == 1;
  }
  out.close();
  // The reader ends right after its output does; one that does not by the deadline is killed.
  bool killed = late || over;
  if (killed) ::kill(reader.pid, SIGKILL);
  while (!reader.try_collect()) {
    if (!killed && std::chrono::steady_clock::now() >= deadline) {
      ::kill(reader.pid, SIGKILL);
      killed = late = true;
    }
    asio::steady_timer pause(executor, 5ms);
    co_await pause.async_wait(asio::use_awaitable);
  }

  if (late) co_return extract_failed(kPdfTookTooLong);
  if (over) co_return extract_failed(kPdfNeedsTooMuchMemory);
  const int status = reader.status;
  if (status == -1) co_return extract_failed("the PDF reader was lost");
  if (WIFEXITED(status)) {
    switch (WEXITSTATUS(status)) {
      case 0:
        if (!is_valid_utf8(text)) text = utf8_lossy(text);
        co_return text;
      case kExitFailed:
        co_return base::Error{text.empty() ? std::string(kExtractFailed) + "the PDF reader failed" : text};
      case kExitOutOfMemory: co_return extract_failed(kPdfNeedsTooMuchMemory);
      default: co_return extract_failed("the PDF reader stopped with status " + std::to_string(WEXITSTATUS(status)));
    }
  }
  const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  if (signal == SIGXCPU) co_return extract_failed(kPdfTookTooLong);
  // Killed by no one here: the processor time's hard limit, or the system short of memory.
  if (signal == SIGKILL) {
    const auto used = reader.usage.ru_utime.tv_sec + reader.usage.ru_stime.tv_sec;
    co_return extract_failed(used + 1 >= seconds ? kPdfTookTooLong : kPdfNeedsTooMuchMemory);
  }
  const char* name = sigabbrev_np(signal);
  co_return extract_failed(std::string("the PDF reader stopped (") +
                           (name ? "SIG" + std::string(name) : "signal " + std::to_string(signal)) + ")");
}

base::Result<std::string> read_pdf_text_blocking(const std::string& path, PdfReadLimits limits) {
  asio::io_context io;
  std::optional<base::Result<std::string>> result;
  auto run = [&]() -> shell::Task<void> { result.emplace(co_await read_pdf_text(path, limits)); };
  asio::co_spawn(io, run(), [&](std::exception_ptr failed) {
    if (failed && !result) result.emplace(extract_failed("the PDF reader's wait failed"));
  });
  io.run();
  if (!result) return extract_failed("the PDF reader's wait failed");
  return std::move(*result);
}

}  // namespace tavelin
