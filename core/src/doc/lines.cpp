#include "doc/lines.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "doc/line_box.hpp"
#include "common/numeric.hpp"
#include "common/unicode.hpp"

namespace tolvane::doc {

std::vector<PageLine> page_lines_from_ocr(const std::vector<ocr::OcrLine>& lines) {
  std::vector<PageLine> out;
  out.reserve(lines.size());
  for (const auto& line : lines) {
    PageLine page_line{line.text, line.quad, line.confidence, std::nullopt};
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
      const std::uint32_t c = f[i - 1] == r[j - 1] ? 0 : 1;
      at(i, j) = std::min({at(i - 1, j - 1) + c, at(i - 1, j) + 1, at(i, j - 1) + 1});
    }

  std::vector<std::optional<float>> out(n);
  std::size_t i = n, j = m;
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
  if (s.size() != r->size()) return std::nullopt;

  const auto f = common::decode_utf8(text);
  if (!f) return std::nullopt;
  if (*f == *r) return std::vector<std::optional<float>>(s.begin(), s.end());
  if (f->size() > max_aligned_chars || r->size() > max_aligned_chars) return std::nullopt;
  return align_by_edit_distance(*f, *r, s);
}

namespace {

bool total_less(float a, float b) { return common::total_order_key(a) < common::total_order_key(b); }

float height(const PageLine& line) { return line_box(line.quad).height(); }

float centre_y(const PageLine& line) { return line_box(line.quad).centre(); }

float left_edge(const PageLine& line) { return line_box(line.quad).left; }

}  // namespace

void order_lines(std::vector<PageLine>& lines) {
  const std::size_t n = lines.size();
  if (n < 2) return;

  std::vector<float> heights;
  heights.reserve(n);
  for (const auto& line : lines) heights.push_back(height(line));
  std::stable_sort(heights.begin(), heights.end(), total_less);
  const float half_median = 0.5f * heights[n / 2];
  const float threshold = std::isnan(half_median) ? 1.0f : std::max(half_median, 1.0f);

  std::stable_sort(lines.begin(), lines.end(),
                   [](const PageLine& a, const PageLine& b) { return total_less(centre_y(a), centre_y(b)); });

  // Rows are runs of the centre-sorted list; each is put left to right where it lies.
  auto close_row = [&](std::size_t begin, std::size_t end) {
    std::stable_sort(lines.begin() + static_cast<std::ptrdiff_t>(begin), lines.begin() + static_cast<std::ptrdiff_t>(end),
                     [](const PageLine& a, const PageLine& b) { return total_less(left_edge(a), left_edge(b)); });
  };
  std::size_t row_begin = 0;
  float sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const float centre = centre_y(lines[i]);
    const std::size_t count = i - row_begin;
    if (count > 0 && std::fabs(centre - sum / static_cast<float>(count)) > threshold) {
      close_row(row_begin, i);
      row_begin = i;
      sum = 0;
    }
    sum += centre;
  }
  close_row(row_begin, n);
}

}  // namespace tolvane::doc
