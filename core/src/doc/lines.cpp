/*
 * Turns recogniser output into page lines and puts lines into reading order. Scores given per
 * character of the raw text are carried to the final text, directly when the two are equal and
 * otherwise through an edit-distance table. Ordering sorts lines by vertical centre, cuts that
 * list into rows and sorts each row by left edge. Turned pages get the same ordering on quads
 * mapped by upright_quad, which upright_page also uses to rebuild a whole page.
 */
#include "doc/lines.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "doc/line_box.hpp"
#include "common/numeric.hpp"
#include "common/unicode.hpp"

namespace tolvane::doc {

std::vector<PageLine> page_lines_from_ocr(const std::vector<ocr::OcrLine>& lines) {
  std::vector<PageLine> out;
  out.reserve(lines.size());
  for (const auto& line : lines) {
    PageLine page_line{line.text, line.quad, line.confidence, std::nullopt};
    // char_p stays absent without spans or when the alignment gives up; the line is kept either
    // way.
    if (line.chars) page_line.char_p = align_char_scores(line.text, line.raw_text, *line.chars);
    out.push_back(std::move(page_line));
  }
  return out;
}

namespace {

// Edit-distance alignment of final text F to raw text R; scores S are per character of R.
std::vector<std::optional<float>> align_by_edit_distance(const std::u32string& f, const std::u32string& r,
                                                         const std::vector<float>& s) {
  const std::size_t n = f.size(), m = r.size(), width = m + 1;
  std::vector<std::uint32_t> d((n + 1) * width);
  auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return d[i * width + j]; };
  for (std::size_t i = 0; i <= n; ++i) at(i, 0) = static_cast<std::uint32_t>(i);
  for (std::size_t j = 0; j <= m; ++j) at(0, j) = static_cast<std::uint32_t>(j);
  for (std::size_t i = 1; i <= n; ++i)
    for (std::size_t j = 1; j <= m; ++j) {
      // at(i, j) is the fewest edits between the first i characters of f and the first j of r; the
      // row-by-row order has its three neighbours filled already.
      const std::uint32_t c = f[i - 1] == r[j - 1] ? 0 : 1;
      at(i, j) = std::min({at(i - 1, j - 1) + c, at(i - 1, j) + 1, at(i, j - 1) + 1});
    }

  std::vector<std::optional<float>> out(n);
  std::size_t i = n, j = m;
  // Walks back from the ends of both texts. For f "a b" and r "ab", b takes s[1], the space counts
  // as inserted and stays absent, and a takes s[0]. Characters of f left over when r runs out stay
  // absent too.
  while (i > 0 && j > 0) {
    const std::uint32_t c = f[i - 1] == r[j - 1] ? 0 : 1;
    if (at(i, j) == at(i - 1, j - 1) + c) {  // match or substitution: the diagonal wins every tie
      out[i - 1] = s[j - 1];
      --i;
      --j;
    } else if (at(i, j) == at(i - 1, j) + 1) {  // inserted by normalisation: no score
      --i;
    } else {  // removed by normalisation
      --j;
    }
  }
  return out;
}

}  // namespace

std::optional<std::vector<std::optional<float>>> align_char_scores(std::string_view text, std::string_view raw,
                                                                   const std::vector<ocr::CharSpan>& spans) {
  const auto r = common::decode_utf8(raw);
  if (!r) return std::nullopt;
  std::vector<float> s;
  s.reserve(r->size());
  for (const auto& span : spans) {
    if (!common::is_valid_utf8(span.text)) return std::nullopt;
    s.insert(s.end(), common::utf8_length(span.text), span.score);
  }
  // The alignment indexes s by position in r, so there must be one score per code point; only the
  // counts are compared, not the characters.
  if (s.size() != r->size()) return std::nullopt;

  const auto f = common::decode_utf8(text);
  if (!f) return std::nullopt;
  // Equal texts need no table, so the length cap below does not apply to them.
  if (*f == *r) return std::vector<std::optional<float>>(s.begin(), s.end());
  if (f->size() > max_aligned_chars || r->size() > max_aligned_chars) return std::nullopt;
  return align_by_edit_distance(*f, *r, s);
}

namespace {

bool total_less(float a, float b) { return common::total_order_key(a) < common::total_order_key(b); }

// Rows from top to bottom, each from left to right, of items whose quads `quad_of` gives.
template <class T, class QuadOf>
void order_by_rows(std::vector<T>& items, QuadOf quad_of) {
  const std::size_t n = items.size();
  if (n < 2) return;
  const auto height = [&](const T& item) { return line_box(quad_of(item)).height(); };
  const auto centre_y = [&](const T& item) { return line_box(quad_of(item)).centre(); };
  const auto left_edge = [&](const T& item) { return line_box(quad_of(item)).left; };

  std::vector<float> heights;
  heights.reserve(n);
  for (const auto& item : items) heights.push_back(height(item));
  std::stable_sort(heights.begin(), heights.end(), total_less);
  // The upper median when the count is even: heights 10, 12, 20 and 30 give 20, hence a threshold
  // of 10.
  const float half_median = 0.5f * heights[n / 2];
  const float threshold = std::isnan(half_median) ? 1.0f : std::max(half_median, 1.0f);

  std::stable_sort(items.begin(), items.end(),
                   [&](const T& a, const T& b) { return total_less(centre_y(a), centre_y(b)); });

  // Rows are runs of the centre-sorted list; each is put left to right where it lies.
  auto close_row = [&](std::size_t begin, std::size_t end) {
    std::stable_sort(items.begin() + static_cast<std::ptrdiff_t>(begin), items.begin() + static_cast<std::ptrdiff_t>(end),
                     [&](const T& a, const T& b) { return total_less(left_edge(a), left_edge(b)); });
  };
  std::size_t row_begin = 0;
  float sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const float centre = centre_y(items[i]);
    const std::size_t count = i - row_begin;
    // Measured from the mean centre of the row so far. With threshold 10, centres 100, 108 and 113
    // share a row (113 is 9 from 104), while 118 is 11 from their mean 107 and opens the next.
    if (count > 0 && std::fabs(centre - sum / static_cast<float>(count)) > threshold) {
      close_row(row_begin, i);
      row_begin = i;
      sum = 0;
    }
    sum += centre;
  }
  // The loop closes a row only when another begins, so the last one is still open here.
  close_row(row_begin, n);
}

bool is_turned(std::uint16_t rotation) { return rotation == 90 || rotation == 180 || rotation == 270; }

}  // namespace

void order_lines(std::vector<PageLine>& lines) {
  order_by_rows(lines, [](const PageLine& line) -> const ocr::Quad& { return line.quad; });
}

void order_lines(std::vector<PageLine>& lines, std::uint16_t rotation, float width, float height) {
  if (!is_turned(rotation)) return order_lines(lines);
  // Each line travels with its upright quad, so that the image's quads are kept exactly.
  std::vector<std::pair<ocr::Quad, PageLine>> turned;
  turned.reserve(lines.size());
  // upright_quad has read the quad before emplace_back moves the line, since std::move itself is
  // only a cast.
  for (PageLine& line : lines) turned.emplace_back(upright_quad(line.quad, rotation, width, height), std::move(line));
  order_by_rows(turned, [](const auto& item) -> const ocr::Quad& { return item.first; });
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i] = std::move(turned[i].second);
}

ocr::Quad upright_quad(const ocr::Quad& q, std::uint16_t rotation, float width, float height) {
  // The last pixel column and row. On a 100 × 50 image with rotation 90, (10, 20) goes to (49 −
  // 20, 10) = (29, 10).
  const float w1 = width - 1.0f, h1 = height - 1.0f;
  switch (rotation) {
    case 270: return {q.y0, w1 - q.x0, q.y1, w1 - q.x1, q.y2, w1 - q.x2, q.y3, w1 - q.x3};
    case 90: return {h1 - q.y0, q.x0, h1 - q.y1, q.x1, h1 - q.y2, q.x2, h1 - q.y3, q.x3};
    case 180: return {w1 - q.x0, h1 - q.y0, w1 - q.x1, h1 - q.y1, w1 - q.x2, h1 - q.y2, w1 - q.x3, h1 - q.y3};
    default: return q;
  }
}

std::optional<Page> upright_page(const Page& page) {
  if (!is_turned(page.rotation)) return std::nullopt;
  Page upright = page;
  // Maps with the untouched page's width and height; those of the copy are swapped only
  // afterwards.
  for (PageLine& line : upright.lines) line.quad = upright_quad(line.quad, page.rotation, page.width, page.height);
  if (page.rotation != 180) std::swap(upright.width, upright.height);
  upright.rotation = 0;
  return upright;
}

}  // namespace tolvane::doc
