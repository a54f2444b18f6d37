#pragma once
// A PDF's text, read in a process of its own under a time and a memory limit: a hostile or
// broken file costs at most that, and no thread of the program waits for it.
#include <base/result.h>
#include <shell/runtime.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavelin {

struct PdfReadLimits {
  // From the reader's start to its end; it is killed then.
  std::chrono::milliseconds time{20'000};
  // The address space the reader may take beyond what it holds when it starts.
  std::uint64_t memory = std::uint64_t{1} << 30;
};

inline constexpr std::string_view kPdfTookTooLong = "This PDF took too long to read";
inline constexpr std::string_view kPdfNeedsTooMuchMemory = "This PDF needs too much memory to read";

// The most text a reader may hand back; a PDF with more is refused as needing too much memory.
inline constexpr std::size_t kMaxPdfTextBytes = 256 * 1024 * 1024;

// The text of the PDF at `path`: its pages one after another, separated by a line feed, each as
// the PDF reader lays it out (indentation kept, what stands side by side on a line side by side)
// but for a page whose words stand in columns, which comes in the parts reading_order_parts
// gives, each laid out alone, separated by blank lines. It is read by this program's own
// executable started for it (`/proc/self/exe --read-pdf-text ...`, answered by
// run_pdf_reader_if_asked). The wait runs on the caller's executor (a timer and the reader's
// output pipe), so it holds no thread while the reader works. Errors: "Failed to read file: ..."
// when the file cannot be read; "Failed to extract PDF text: " followed by the reader's own
// error, kPdfTookTooLong, kPdfNeedsTooMuchMemory, or how the reader stopped.
shell::Task<base::Result<std::string>> read_pdf_text(std::string path, PdfReadLimits limits = {});

// The same, waiting on the calling thread.
base::Result<std::string> read_pdf_text_blocking(const std::string& path, PdfReadLimits limits = {});

// The reader itself: when the command line is the one read_pdf_text starts the program with,
// puts the limits on this process, writes the PDF's text to standard output and returns the
// exit status; nullopt for any other command line. The program's main (and that of a test
// binary that reads PDFs) calls it before anything else.
std::optional<int> run_pdf_reader_if_asked(int argc, char** argv);

}  // namespace tavelin
