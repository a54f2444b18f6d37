#pragma once
// Reading order of a PDF page from the positions of its words.
#include <span>
#include <vector>

namespace tavelin {

// A rectangle on the page, in points, y growing downwards (as the PDF reader gives word boxes).
struct PageBox {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// The parts of a page to read one after the other, when its words stand in two columns in at
// least half of its lines: full-width stretches (a title, a header, a heading across both
// columns) as they are, and each two-column stretch as its left column, then its right one.
// Empty when the page reads best as laid out: one column, a few lines with something on the
// right (dates beside titles), a narrow column that stands beside only a few lines of the other
// (dates or labels in a margin), bullets or numbers set apart from their items, tables of three
// columns or more, or a two-column patch (a small table) inside full-width text.
//
// A stretch of four lines or more is in two columns when a vertical strip one and a half line
// heights wide (the words' median height) runs through it with no line's text across it (gaps
// narrower than that do not count, so a title's spaces are no gutter), each side holds text on
// two lines or more and three line heights wide, and the sides are about as wide as each other
// or mostly beside each other; and when neither side stands in columns of its own (narrow ones,
// a table's). `words` are the word boxes; `page` bounds them all, and the parts cover it.
std::vector<PageBox> reading_order_parts(std::span<const PageBox> words, PageBox page);

}  // namespace tavelin
