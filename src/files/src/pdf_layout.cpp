#include <tavelin/files/pdf_layout.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

namespace tavelin {

namespace {

constexpr std::size_t kMinLines = 4;
// In line heights (the words' median height):
constexpr double kGutter = 1.5;     // the least gap between a page's columns
constexpr double kColumn = 3.0;     // the least width of a column's text
constexpr double kCellGap = 0.8;    // the least gap between a table's columns (spaces are less)
constexpr double kCell = 1.2;       // the least width of a table's column (bullets are less)
constexpr double kSameWidth = 0.6;  // columns this close in width are alike
constexpr double kFullLine = 0.85;  // a line of running text fills this much of its column
constexpr std::size_t kMaxCandidates = 32;
constexpr std::size_t kMaxParts = 12;

double mid_y(const PageBox& b) { return (b.top + b.bottom) / 2; }

struct Line {
  double top = 0, bottom = 0;
  std::vector<std::size_t> words;  // from left to right
};

// Words whose middles lie within half the height of a line's first word of its middle share
// that line. Measured against the first word rather than the line so far, so lines of two
// columns whose baselines are a little apart do not chain into one.
std::vector<Line> lines_of(std::span<const PageBox> words) {
  std::vector<std::size_t> order(words.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return mid_y(words[a]) < mid_y(words[b]); });
  std::vector<Line> lines;
  double seed_mid = 0, seed_half = 0;
  for (std::size_t i : order) {
    const PageBox& w = words[i];
    if (lines.empty() || mid_y(w) - seed_mid > seed_half) {
      lines.push_back({w.top, w.bottom, {}});
      seed_mid = mid_y(w);
      seed_half = (w.bottom - w.top) / 2;
    }
    Line& line = lines.back();
    line.top = std::min(line.top, w.top);
    line.bottom = std::max(line.bottom, w.bottom);
    line.words.push_back(i);
  }
  for (auto& line : lines) {
    std::stable_sort(line.words.begin(), line.words.end(),
                     [&](std::size_t a, std::size_t b) { return words[a].left < words[b].left; });
  }
  return lines;
}

struct Extent {
  double left = std::numeric_limits<double>::infinity();
  double right = -std::numeric_limits<double>::infinity();
  void add(double from, double to) {
    left = std::min(left, from);
    right = std::max(right, to);
  }
  double width() const { return right > left ? right - left : 0; }
};

// The least gap between two columns and the least width of each.
struct Least {
  double gap = 0, width = 0;
};

struct Layout {
  std::span<const PageBox> words;
  std::vector<Line> lines;
  Least columns;  // of a page
  Least cells;    // of a table
};

// The stretches of a line (of the words `keep` accepts) that gaps narrower than `gap` join: what
// a gutter cannot run through, the spaces of a title across the page included.
template <class Keep>
std::vector<Extent> segments_of(const Layout& page, const Line& line, double gap, Keep keep) {
  std::vector<Extent> out;
  for (std::size_t i : line.words) {
    if (!keep(i)) continue;
    const PageBox& w = page.words[i];
    if (out.empty() || w.left - out.back().right >= gap) out.push_back({});
    out.back().add(w.left, w.right);
  }
  return out;
}

// Whether a line has text left of x, right of it, or across it.
struct Sides {
  bool left = false, right = false, across = false;
};

Sides sides_at(const std::vector<Extent>& segments, double x) {
  Sides s;
  for (const auto& e : segments) {
    if (e.right <= x) s.left = true;
    else if (e.left >= x) s.right = true;
    else s.across = true;
  }
  return s;
}

template <class Keep>
Sides sides_of(const Layout& page, const Line& line, double x, double gap, Keep keep) {
  return sides_at(segments_of(page, line, gap, keep), x);
}

bool overlap_y(const Line& a, const Line& b) { return a.top < b.bottom && b.top < a.bottom; }

// Whether lines [first, last] split at x into two sides that read as columns: nothing across x,
// each side on two lines or more and wide enough, the sides far enough apart, and either alike
// in width or mostly beside each other (a side's line counts as beside the other side when its
// own line or a line it overlaps has text there).
template <class Keep>
bool splits_at(const Layout& page, std::size_t first, std::size_t last, double x, Least least, Keep keep) {
  Extent left, right;
  std::size_t left_lines = 0, right_lines = 0, left_beside = 0, right_beside = 0;
  std::vector<Sides> sides;
  std::vector<double> left_ends, right_starts;  // of each line's text nearest the gutter
  for (std::size_t k = first; k <= last; ++k) {
    const auto segments = segments_of(page, page.lines[k], least.gap, keep);
    sides.push_back(sides_at(segments, x));
    if (sides.back().across) return false;
    Extent l, r;
    for (const auto& e : segments) (e.right <= x ? l : r).add(e.left, e.right);
    if (l.width() > 0) left.add(l.left, l.right), left_ends.push_back(l.right);
    if (r.width() > 0) right.add(r.left, r.right), right_starts.push_back(r.left);
  }
  // The gutter's width, letting one line of ten on each side reach into it (a page number
  // beside the header above a column).
  auto nearest = [](std::vector<double>& at, bool largest) {
    if (at.empty()) return 0.0;
    const std::size_t skip = std::min(at.size() / 10, std::size_t{1});
    std::nth_element(at.begin(), at.begin() + static_cast<std::ptrdiff_t>(skip), at.end(),
                     [&](double a, double b) { return largest ? a > b : a < b; });
    return at[skip];
  };
  const double gutter = nearest(right_starts, false) - nearest(left_ends, true);
  for (std::size_t k = first; k <= last; ++k) {
    const Sides& s = sides[k - first];
    bool left_near = s.left, right_near = s.right;
    for (std::size_t n : {k - 1, k + 1}) {
      if (n < first || n > last || !overlap_y(page.lines[k], page.lines[n])) continue;
      left_near = left_near || sides[n - first].left;
      right_near = right_near || sides[n - first].right;
    }
    if (s.left) {
      ++left_lines;
      if (right_near) ++left_beside;
    }
    if (s.right) {
      ++right_lines;
      if (left_near) ++right_beside;
    }
  }
  if (left_lines < 2 || right_lines < 2 || gutter < least.gap || left.width() < least.width ||
      right.width() < least.width)
    return false;
  // Columns of about one width are columns even when one is much shorter (the last page of a
  // text in two columns); a narrow side must stand beside the other, or it is a margin of
  // dates or labels that belong with the lines they stand beside.
  const bool beside = left_beside * 2 >= left_lines && right_beside * 2 >= right_lines;
  return beside || std::min(left.width(), right.width()) >= kSameWidth * std::max(left.width(), right.width());
}

// Candidate gutters across lines [first, last]: places that at most `most` of the lines (of the
// words `keep` accepts, gaps narrower than `gap` filled) cross, fewest first. Each stretch of
// the width where fewer lines cross than on both sides of it (a valley of the count) gives its
// middle: a gutter's count is that of the lines across it, the columns beside it have more.
template <class Keep>
std::vector<double> candidates(const Layout& page, std::size_t first, std::size_t last, std::size_t most, double gap,
                               Keep keep) {
  std::vector<std::vector<Extent>> segments;
  Extent all;
  for (std::size_t k = first; k <= last; ++k) {
    segments.push_back(segments_of(page, page.lines[k], gap, keep));
    for (const auto& e : segments.back()) all.add(e.left, e.right);
  }
  if (all.width() <= 0) return {};
  // Bin b stands for the point origin + b + 0.5.
  const double origin = std::floor(all.left);
  const auto bins = static_cast<std::size_t>(std::ceil(all.right) - origin) + 1;
  std::vector<std::size_t> crossing(bins, 0);
  for (const auto& line : segments) {
    for (const auto& e : line) {
      const auto from = static_cast<std::size_t>(std::max(0.0, std::ceil(e.left - origin - 0.5)));
      const auto to = static_cast<std::size_t>(std::max(0.0, std::floor(e.right - origin - 0.5)));
      for (std::size_t b = from; b <= std::min(to, bins - 1); ++b) ++crossing[b];
    }
  }
  struct Candidate {
    std::size_t crossing;
    double x;
  };
  std::vector<Candidate> found;
  for (std::size_t b = 0; b < bins;) {
    std::size_t end = b;
    while (end < bins && crossing[end] == crossing[b]) ++end;
    const bool valley = (b == 0 || crossing[b - 1] > crossing[b]) && (end == bins || crossing[end] > crossing[b]);
    if (valley && crossing[b] <= most)
      found.push_back({crossing[b], origin + static_cast<double>(b) + static_cast<double>(end - b) / 2});
    b = end;
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const Candidate& a, const Candidate& b) { return a.crossing < b.crossing; });
  if (found.size() > kMaxCandidates) found.resize(kMaxCandidates);
  std::vector<double> xs;
  for (const auto& c : found) xs.push_back(c.x);
  return xs;
}

// Whether the words of lines [first, last] that `keep` accepts stand in two columns of their
// own along four lines or more (a line across them, a table's title, may interrupt them): then
// the stretch they are part of holds three columns or more, a table. Its cells may be narrow
// and close together.
template <class Keep>
bool has_inner_columns(const Layout& page, std::size_t first, std::size_t last, Keep keep) {
  const Least least = page.cells;
  std::size_t with_words = 0;
  for (std::size_t k = first; k <= last; ++k) {
    if (std::any_of(page.lines[k].words.begin(), page.lines[k].words.end(), keep)) ++with_words;
  }
  for (double x : candidates(page, first, last, with_words / 2, least.gap, keep)) {
    for (std::size_t k = first; k <= last;) {
      if (sides_of(page, page.lines[k], x, least.gap, keep).across) {
        ++k;
        continue;
      }
      std::size_t end = k, lines = 0;
      for (; end <= last; ++end) {
        const Sides s = sides_of(page, page.lines[end], x, least.gap, keep);
        if (s.across) break;
        if (s.left || s.right) ++lines;
      }
      if (lines >= kMinLines && splits_at(page, k, end - 1, x, least, keep)) return true;
      k = end;
    }
  }
  return false;
}

// Whether lines [first, last], split at x, read as the rows of a table of two columns (labels
// and their values, a form): nearly every line has text on both sides, and neither side is
// running text (whose lines mostly fill the side's width).
bool reads_as_rows(const Layout& page, std::size_t first, std::size_t last, double x) {
  auto any = [](std::size_t) { return true; };
  struct Side {
    Extent all;
    std::vector<double> widths;
  } left, right;
  std::size_t lines = 0, both = 0;
  for (std::size_t k = first; k <= last; ++k) {
    Extent l, r;
    for (const auto& e : segments_of(page, page.lines[k], page.columns.gap, any))
      (e.right <= x ? l : r).add(e.left, e.right);
    const bool has_left = l.width() > 0, has_right = r.width() > 0;
    if (!has_left && !has_right) continue;
    ++lines;
    if (has_left && has_right) ++both;
    for (auto [side, e] : {std::pair{&left, l}, std::pair{&right, r}}) {
      if (e.width() <= 0) continue;
      side->all.add(e.left, e.right);
      side->widths.push_back(e.width());
    }
  }
  auto running_text = [](const Side& side) {
    const auto full = std::count_if(side.widths.begin(), side.widths.end(),
                                    [&](double w) { return w >= kFullLine * side.all.width(); });
    return static_cast<std::size_t>(full) * 2 >= side.widths.size();
  };
  return both * 10 >= lines * 9 && !running_text(left) && !running_text(right);
}

struct Stretch {
  std::size_t first = 0, last = 0;
  std::optional<double> split;  // where the columns part; none for a full-width stretch
};

// The page's stretches for a gutter at x: each run of four lines or more with nothing across x
// that reads as two columns (and not as a table's rows or columns), and full-width stretches
// between them.
std::vector<Stretch> stretches_at(const Layout& page, double x, std::size_t& in_columns, double& clear) {
  const double gap = page.columns.gap;
  auto any = [](std::size_t) { return true; };
  auto across = [&](std::size_t k) { return sides_of(page, page.lines[k], x, gap, any).across; };
  std::vector<Stretch> out;
  in_columns = 0;
  clear = std::numeric_limits<double>::infinity();
  auto full = [&](std::size_t k) {
    if (!out.empty() && !out.back().split && out.back().last + 1 == k) out.back().last = k;
    else out.push_back({k, k, std::nullopt});
  };
  const std::size_t n = page.lines.size();
  for (std::size_t k = 0; k < n;) {
    if (across(k)) {
      full(k++);
      continue;
    }
    std::size_t end = k;
    while (end < n && !across(end)) ++end;
    const std::size_t last = end - 1;
    bool columns = end - k >= kMinLines && splits_at(page, k, last, x, page.columns, any);
    if (columns) {
      auto on_left = [&](std::size_t i) { return page.words[i].right <= x; };
      auto on_right = [&](std::size_t i) { return page.words[i].left >= x; };
      columns = !reads_as_rows(page, k, last, x) && !has_inner_columns(page, k, last, on_left) &&
                !has_inner_columns(page, k, last, on_right);
    }
    if (columns) {
      Extent left, right;
      for (std::size_t j = k; j <= last; ++j) {
        for (std::size_t i : page.lines[j].words) {
          const PageBox& w = page.words[i];
          (w.right <= x ? left : right).add(w.left, w.right);
        }
      }
      out.push_back({k, last, (left.right + right.left) / 2});
      in_columns += end - k;
      clear = std::min(clear, right.left - left.right);
    } else {
      for (std::size_t j = k; j < end; ++j) full(j);
    }
    k = end;
  }
  return out;
}

}  // namespace

std::vector<PageBox> reading_order_parts(std::span<const PageBox> words, PageBox page) {
  std::vector<PageBox> kept;
  for (const auto& w : words) {
    if (w.right > w.left && w.bottom > w.top) kept.push_back(w);
  }
  if (kept.size() < kMinLines * 2) return {};
  std::vector<double> heights;
  for (const auto& w : kept) heights.push_back(w.bottom - w.top);
  std::nth_element(heights.begin(), heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2), heights.end());
  const double height = heights[heights.size() / 2];

  const Layout layout{kept, lines_of(kept), {kGutter * height, kColumn * height}, {kCellGap * height, kCell * height}};
  const std::size_t n = layout.lines.size();
  if (n < kMinLines) return {};

  // The gutter that puts the most lines in columns, if that is at least half of them; of two
  // that put as many, the one with the wider strip free of every line (the other may be a chance
  // gap beside a line that reaches into the gutter).
  std::vector<Stretch> best;
  std::size_t best_lines = 0;
  double best_clear = 0;
  for (double x : candidates(layout, 0, n - 1, n / 2, layout.columns.gap, [](std::size_t) { return true; })) {
    std::size_t in_columns = 0;
    double clear = 0;
    auto stretches = stretches_at(layout, x, in_columns, clear);
    if (in_columns * 2 < n) continue;
    if (in_columns > best_lines || (in_columns == best_lines && clear > best_clear)) {
      best = std::move(stretches);
      best_lines = in_columns;
      best_clear = clear;
    }
  }
  if (best.empty()) return {};

  std::vector<PageBox> parts;
  for (std::size_t s = 0; s < best.size(); ++s) {
    const Stretch& st = best[s];
    const double top = s == 0 ? page.top : (layout.lines[best[s - 1].last].bottom + layout.lines[st.first].top) / 2;
    const double bottom = s + 1 == best.size()
                              ? page.bottom
                              : (layout.lines[st.last].bottom + layout.lines[best[s + 1].first].top) / 2;
    if (st.split) {
      parts.push_back({page.left, top, *st.split, bottom});
      parts.push_back({*st.split, top, page.right, bottom});
    } else {
      parts.push_back({page.left, top, page.right, bottom});
    }
  }
  if (parts.size() > kMaxParts) return {};
  return parts;
}

}  // namespace tavelin
