/*
 * Keeps three things in step while a page is straightened: the working image, the boxes found on
 * it, and the transform from the handed image to it. Whenever the image is turned or rotated, the
 * transform gains a factor on its left and detection runs again, because the boxes of the previous
 * image no longer fit. The boxes then pass through recognition and grouping, and later steps
 * address the resulting layout by index, so its quads, texts and drop flags must keep one order.
 * The inverse transform is applied last, when lines are written out. Model failures travel back as
 * error values, while exhausted memory is caught at the outer entry point.
 */
#include "ocr/engine.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "ocr/checksums.hpp"
#include "ocr/config_load.hpp"
#include "ocr/imgops.hpp"
#include "ocr/layout.hpp"
#include "ocr/orient.hpp"
#include "ocr/reading_crop.hpp"
#include "ocr/stats.hpp"
#include "ocr/text.hpp"
#include "ocr/texts.hpp"
#include "ocr/util.hpp"
#include "platform/platform.hpp"

namespace tolvane::ocr {

namespace {

// The engine's own models behind the pipeline's view of them.
class EngineModels final : public PageModels {
 public:
  explicit EngineModels(Engine& engine) : engine_(engine) {}

  std::expected<std::vector<Quad>, EngineError> detect(const Raster& page) override {
    return detect_with_rescan(engine_.detector, page);
  }
  // The boxes stay unnamed because this implementation reads from the crops alone; the crops must
  // therefore already be in box order.
  std::expected<std::vector<RecText>, EngineError> read_lines(std::span<const Quad>,
                                                              std::span<const Raster> crops) const override {
    return recognize_page_lines(engine_.recognizer, crops);
  }
  std::expected<std::vector<RecText>, EngineError> recognize_batch(std::span<const Raster> crops,
                                                                   bool use_second) const override {
    return engine_.recognizer.recognize_batch(crops, use_second);
  }

 private:
  // Held by reference, so this adapter must not outlive the engine; ocr_page builds one on its
  // stack for a single call.
  Engine& engine_;
};

constexpr PageTransform identity{{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0}};

// s × t, each element the sum of three products added left to right.
PageTransform multiply(const PageTransform& s, const PageTransform& t) {
  PageTransform p;
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) {
      // Elements are stored row by row, so row i starts at i * 3. With column vectors the product
      // applies t first and then s, which is why each new page step is passed as s and the
      // transform so far as t.
      p.m[i * 3 + j] = s.m[i * 3] * t.m[j] + s.m[i * 3 + 1] * t.m[3 + j] + s.m[i * 3 + 2] * t.m[6 + j];
    }
  }
  return p;
}

// The adjugate divided element by element by the determinant; none when the determinant is zero, infinite
// or not a number.
std::optional<PageTransform> invert(const PageTransform& t) {
  const auto [m00, m01, m02, m10, m11, m12, m20, m21, m22] = t.m;
  // Expansion along the first row.
  const double d = m00 * (m11 * m22 - m12 * m21) - m01 * (m10 * m22 - m12 * m20) + m02 * (m10 * m21 - m11 * m20);
  // Only an exact zero is refused; a tiny finite determinant still gets divided by.
  if (d == 0.0 || !std::isfinite(d)) return std::nullopt;
  // The cofactors are already transposed here: the second element belongs to row 0, column 1, yet
  // is built from the minor of m10. Reordering them by row would yield the transposed inverse.
  return PageTransform{{
      (m11 * m22 - m12 * m21) / d,
      (m02 * m21 - m01 * m22) / d,
      (m01 * m12 - m02 * m11) / d,
      (m12 * m20 - m10 * m22) / d,
      (m00 * m22 - m02 * m20) / d,
      (m02 * m10 - m00 * m12) / d,
      (m10 * m21 - m11 * m20) / d,
      (m01 * m20 - m00 * m21) / d,
      (m00 * m11 - m01 * m10) / d,
  }};
}

// The number of characters (scalar values) other than U+0020.
std::size_t non_space_count(std::string_view text) {
  // Counting after decoding makes a three-byte Thai letter count as one. Combining vowels and tone
  // marks are scalar values of their own and count too, as do tabs.
  const std::u32string chars = decode_utf8_lossy(text);
  return static_cast<std::size_t>(std::count_if(chars.begin(), chars.end(), [](char32_t c) { return c != U' '; }));
}

// The one box covering a whole image of `width` × `height` pixels.
Quad whole_image_box(std::size_t width, std::size_t height) {
  // Corners name the last pixel, not the edge past it: a 640 × 100 image ends at (639, 99). Both
  // sides must be at least 1, or the unsigned subtraction wraps; read_page returns early for empty
  // pages.
  const auto right = static_cast<float>(width - 1);
  const auto bottom = static_cast<float>(height - 1);
  return Quad{0.0f, 0.0f, right, 0.0f, right, bottom, 0.0f, bottom};
}

// A strip low and wide enough to be a single cropped text line.
bool reads_as_one_line(std::size_t width, std::size_t height) {
  const auto w = static_cast<double>(width);
  const auto h = static_cast<double>(height);
  // Both bounds are inclusive: 300 × 200 passes, since 200 * 1.5 = 300, while 299 × 200 does not.
  return h <= 200.0 && h * 1.5 <= w;
}

// The answer for an image without pixels: nothing read, no model run.
OcrOutput empty_output(std::uint32_t width, std::uint32_t height) {
  OcrOutput out;
  out.engine = engine_build_tag();
  out.width = width;
  out.height = height;
  return out;
}

// The smallest and largest of the four corner x (or y) values.
struct Range {
  float lo;
  float hi;
};
Range x_range(const Quad& q) { return {std::min({q.x0, q.x1, q.x2, q.x3}), std::max({q.x0, q.x1, q.x2, q.x3})}; }
Range y_range(const Quad& q) { return {std::min({q.y0, q.y1, q.y2, q.y3}), std::max({q.y0, q.y1, q.y2, q.y3})}; }

Quad narrow_to_quad(const std::array<double, 8>& c) {
  return Quad{static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]), static_cast<float>(c[3]),
              static_cast<float>(c[4]), static_cast<float>(c[5]), static_cast<float>(c[6]), static_cast<float>(c[7])};
}

std::optional<std::vector<CharSpan>> char_spans(const std::optional<std::vector<CharInfo>>& chars) {
  // No character data stays distinct from an empty list of characters.
  if (!chars) return std::nullopt;
  std::vector<CharSpan> spans;
  spans.reserve(chars->size());
  for (const CharInfo& c : *chars) {
    spans.push_back(CharSpan{c.text, static_cast<float>(c.start), static_cast<float>(c.end), static_cast<float>(c.score)});
  }
  return spans;
}

// The lines of the final layout sorted into accepted and rejected, with the page text, in block order.
// Dropped lines go into neither list.
void collect_lines(const PageLayout& layout, const std::vector<bool>& drop, const PageTransform& inverse,
                   const Config& config, OcrOutput& out) {
  // The median covers every quad of the layout, including those flagged to be dropped, so dropping
  // a fragment does not shift the relative heights of the others.
  const double med = median_line_height(layout.quads);  // 1.0 without boxes
  std::vector<std::string> parts;
  for (std::size_t b = 0; b < layout.blocks.size(); ++b) {
    std::vector<std::string> accepted;
    for (const std::size_t i : layout.blocks[b]) {
      if (drop[i]) continue;
      const RecText& reading = layout.texts[i];
      // The repairs work on normalised text, so normalisation has to come first.
      std::string t = repair_script_confusions(normalize_thai_text(reading.text));
      if (config.join.decimal_comma) t = repair_decimal_comma(t);

      const Quad quad = narrow_to_quad(map_quad_to_page(layout.quads[i], inverse));
      // Taken from the quad on the working page, in the same scale as the median, and not from the
      // mapped one.
      const double rel = static_cast<double>(layout.quads[i].height()) / med;
      const double confidence = round_confidence(reading.confidence);
      // Judged on the unrounded confidence; the rounded value is only reported. Otherwise a
      // reading just under a limit could be rounded over it.
      const auto code = line_quality_code(t, reading.confidence, rel, config.rec);
      if (code) {
        out.rejected.push_back(RejectedLine{std::move(t), std::string(*code), confidence, b, quad});
      } else {
        // Copied before the next statement moves t away.
        accepted.push_back(t);
        // Carries both the repaired text and the reading as recognised. The block number b is the
        // layout's own, and is not renumbered when a block yields no accepted line.
        out.lines.push_back(OcrLine{std::move(t), reading.text, char_spans(reading.chars), confidence, b, quad});
      }
    }
    // A block without accepted lines adds no blank line. If block 1 of blocks 0, 1 and 2 is wholly
    // rejected, the text has two lines while the accepted lines still carry blocks 0 and 2.
    if (!accepted.empty()) parts.push_back(fmt::format("{}", fmt::join(accepted, " ")));
  }
  out.text = fmt::format("{}", fmt::join(parts, "\n"));
}

// The page pipeline itself; ocr_page keeps its memory failures in.
std::expected<OcrOutput, EngineError> read_page(PageModels& models, const Config& config, std::size_t threads,
                                                const Raster& page);

}  // namespace

std::expected<Engine, EngineError> engine_new(const std::filesystem::path& model_dir, std::size_t threads) {
  // The digests are checked before any setting or model is loaded from the folder.
  if (auto checked = verify_model_checksums(model_dir); !checked) return std::unexpected(std::move(checked.error()));
  auto config = load_config(model_dir);
  if (!config) return std::unexpected(std::move(config.error()));
  auto detector = detector_new(model_dir, threads, *config);
  if (!detector) return std::unexpected(std::move(detector.error()));
  auto recognizer = recognizer_new(model_dir, threads, *config);
  if (!recognizer) return std::unexpected(std::move(recognizer.error()));
  // The settings are moved only now, because both builders above read them by reference.
  return Engine{std::move(*config), std::move(*detector), std::move(*recognizer), std::max<std::size_t>(threads, 1)};
}

std::expected<OcrOutput, EngineError> ocr_page(Engine& engine, const Raster& page) {
  EngineModels models(engine);
  return ocr_page(models, engine.config, engine.threads, page);
}

std::expected<OcrOutput, EngineError> ocr_page(PageModels& models, const Config& config, std::size_t threads,
                                               const Raster& page) {
  // A page too big for memory, or a size beyond what a container holds, is this page's error; the
  // engine and the caller's other pages go on.
  try {
    return read_page(models, config, threads, page);
  } catch (const std::bad_alloc&) {
    return std::unexpected(EngineError::image(platform::system_error_text(ENOMEM)));
  } catch (const std::length_error&) {
    return std::unexpected(EngineError::image(platform::system_error_text(ENOMEM)));
  }
}

namespace {

std::expected<OcrOutput, EngineError> read_page(PageModels& models, const Config& config, std::size_t threads,
                                                const Raster& page) {
  if (page.channels != 3) {
    return std::unexpected(
        EngineError::image(fmt::format(texts::page_channels, page.channels)));
  }
  // Taken from the handed page before any turn, since the answer reports its size and coordinates.
  const auto width = static_cast<std::uint32_t>(page.cols);
  const auto height = static_cast<std::uint32_t>(page.rows);
  if (page.rows == 0 || page.cols == 0) return empty_output(width, height);

  // The working page: the handed page until the first turn or rotation replaces it. Each successor is
  // assigned over its predecessor, which is released at once.
  Raster turned;
  // Points at the caller's page, later at turned. Once it points there, assigning a new image to
  // turned keeps the pointer valid, and the right-hand side is complete before the old pixels are
  // released.
  const Raster* working = &page;
  PageTransform transform = identity;
  std::uint16_t rotation = 0;
  double skew = 0.0;

  auto boxes = models.detect(*working);
  if (!boxes) return std::unexpected(std::move(boxes.error()));
  // When detection finds nothing on a strip shaped like a single line, the whole image is tried as
  // its box, so a tightly cropped line still reaches the recogniser.
  if (boxes->empty() && reads_as_one_line(page.cols, page.rows)) boxes->push_back(whole_image_box(page.cols, page.rows));

  const Ori& ori = config.ori;
  if (ori.enabled) {
    const auto k = quarter_turn_test(models, config, *working, *boxes);
    if (!k) return std::unexpected(std::move(k.error()));
    if (*k != 0) {
      // Must precede the turn: it needs the width and height of the image before its sides swap.
      transform = multiply(turn_transform(*k, working->cols, working->rows), transform);
      turned = rotate_quarter_turns(*working, *k);
      working = &turned;
      boxes = models.detect(*working);
      if (!boxes) return std::unexpected(std::move(boxes.error()));
      // The reported rotation treats one quarter turn as 270 and the other nonzero answer as 90. A
      // nonzero value also switches off the upside-down test below.
      rotation = *k == 1 ? 270 : 90;
    }

    // Measured on the boxes found after any quarter turn, so it describes the working page and not
    // the handed one.
    skew = median_line_angle(*boxes);
    if (std::abs(skew) >= ori.deskew_above) {
      RotatedPage rotated = rotate_image(*working, skew, threads);
      transform = multiply(rotated.transform, transform);
      turned = std::move(rotated.page);
      working = &turned;
      boxes = models.detect(*working);
      if (!boxes) return std::unexpected(std::move(boxes.error()));
    }
  }

  auto layout = recognize_and_layout(models, config, *working, *boxes);
  if (!layout) return std::unexpected(std::move(layout.error()));

  // A page turned on its side is never tested for upside down, and nothing follows a half turn.
  if (ori.enabled && rotation == 0) {
    // Works from the layout just read, so an upright page needs no second full detection and
    // reading.
    const auto upside_down = detect_upside_down(models, config, *working, layout->quads, layout->texts);
    if (!upside_down) return std::unexpected(std::move(upside_down.error()));
    if (*upside_down) {
      transform = multiply(turn_transform(2, working->cols, working->rows), transform);
      turned = rotate_quarter_turns(*working, 2);
      working = &turned;
      boxes = models.detect(*working);
      if (!boxes) return std::unexpected(std::move(boxes.error()));
      // The first layout is replaced whole: its boxes, readings and residual angle belong to the
      // page before the half turn.
      layout = recognize_and_layout(models, config, *working, *boxes);
      if (!layout) return std::unexpected(std::move(layout.error()));
      rotation = 180;
    }
  }

  // Flags are used instead of erasing lines, because the blocks hold indices into quads and would
  // point at the wrong lines after an erase.
  const std::vector<bool> drop = drop_small_lines(layout->quads, layout->texts);
  // The transform leads from the handed page to the working page; boxes need the way back. For a
  // page that was never turned, both are the identity.
  const auto inverse = invert(transform);
  if (!inverse) return std::unexpected(singular_transform_error());

  OcrOutput out = empty_output(width, height);
  collect_lines(*layout, drop, *inverse, config, out);
  // Repeats the deskew condition so that only a skew that was really removed is added. With a
  // limit of 0.5, a skew of 0.3 is left in the page and already shows up in the residual angle;
  // adding it would count it twice.
  const double applied = std::abs(skew) >= ori.deskew_above ? skew : 0.0;
  // Rounds to hundredths: an applied 1.5 plus a residual 0.034 gives 153.4, then 153, then 1.53.
  // Under the default rounding mode, exact halves go to the even neighbour.
  out.angle = std::nearbyint((applied + layout->residual_angle) * 100.0) / 100.0;
  out.rotation = rotation;
  return out;
}

}  // namespace

std::expected<PageLayout, EngineError> recognize_and_layout(const PageModels& models, const Config& config,
                                                            const Raster& page, std::span<const Quad> boxes) {
  const std::size_t n = boxes.size();
  // Each box is cut once, in the one channel that splitting and reading look at; the crop serves both,
  // unless the box's top edge cuts through its line's marks: the recogniser then reads it raised over them.
  std::vector<Raster> box_crops(n);
  // An empty optional means that the box stays whole; the loops below branch on this.
  std::vector<std::optional<std::vector<Quad>>> pieces(n);
  for (std::size_t i = 0; i < n; ++i) {
    box_crops[i] = crop_quad(page, boxes[i], Keep::first_channel);
    pieces[i] = split_line_at_gaps(box_crops[i], boxes[i], config.det.split_gap);
  }

  // Every box's pieces (or the box itself when it stays whole), then every split box whole. first[i] is
  // where box i's own entries start, whole[i] where a split box's whole reading lies.
  std::vector<Quad> reading_list;
  std::vector<Raster> reading_crops;
  std::vector<std::size_t> first(n), whole(n);
  for (std::size_t i = 0; i < n; ++i) {
    // For boxes A, B and C where only B splits, into three pieces, first is 0, 1, 4 and whole[B]
    // is 5, with six entries in the list.
    first[i] = reading_list.size();
    if (pieces[i]) {
      for (const Quad& piece : *pieces[i]) {
        reading_list.push_back(piece);
        // Pieces are cut afresh from the page, which leaves the crop of the whole box intact for
        // the second loop.
        reading_crops.push_back(reading_crop(page, piece, crop_quad(page, piece, Keep::first_channel)));
      }
    } else {
      reading_list.push_back(boxes[i]);
      reading_crops.push_back(reading_crop(page, boxes[i], std::move(box_crops[i])));
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (pieces[i]) {
      whole[i] = reading_list.size();
      reading_list.push_back(boxes[i]);
      // This crop still holds its pixels: the first loop moved out only the crops of boxes that
      // did not split.
      reading_crops.push_back(reading_crop(page, boxes[i], std::move(box_crops[i])));
    }
  }

  // Everything is read in one call, and the results are found again through first and whole, so
  // the readings must match the list in length and order.
  auto readings = models.read_lines(reading_list, reading_crops);
  if (!readings) return std::unexpected(std::move(readings.error()));

  PageLayout layout;
  for (std::size_t i = 0; i < n; ++i) {
    if (!pieces[i]) {
      layout.quads.push_back(boxes[i]);
      layout.texts.push_back(std::move((*readings)[first[i]]));
      continue;
    }
    const std::size_t count = pieces[i]->size();
    // If no piece has a numeric confidence this stays infinite, the confidence test cannot fail,
    // and the character count alone decides.
    double lowest = std::numeric_limits<double>::infinity();
    std::size_t piece_chars = 0;
    for (std::size_t p = 0; p < count; ++p) {
      const RecText& r = (*readings)[first[i] + p];
      if (!std::isnan(r.confidence)) lowest = std::min(lowest, r.confidence);
      piece_chars += non_space_count(r.text);
    }
    RecText& whole_reading = (*readings)[whole[i]];
    // Allows the pieces to lose a tenth of the characters: for a whole reading of 20, 18 are
    // enough and 17 are not. An empty whole reading needs none.
    const double needed = 0.9 * static_cast<double>(non_space_count(whole_reading.text));
    // One weak piece is enough to discard the whole split; pieces and whole are never mixed for
    // the same box.
    if (lowest < config.rec.drop_below || static_cast<double>(piece_chars) < needed) {
      layout.quads.push_back(boxes[i]);
      layout.texts.push_back(std::move(whole_reading));
    } else {
      for (std::size_t p = 0; p < count; ++p) {
        layout.quads.push_back((*pieces[i])[p]);
        layout.texts.push_back(std::move((*readings)[first[i] + p]));
      }
    }
  }
  // Computed after the choice, since pieces and whole boxes give different quads, and before
  // grouping, which takes the angle as input.
  layout.residual_angle = median_line_angle(layout.quads);
  layout.blocks = group_lines(layout.quads, layout.residual_angle);
  return layout;
}

std::vector<bool> drop_small_lines(std::span<const Quad> quads, std::span<const RecText> texts) {
  const std::size_t n = quads.size();
  std::vector<bool> drop(n, false);
  if (n < 3) return drop;

  std::vector<double> heights(n);
  for (std::size_t j = 0; j < n; ++j) heights[j] = static_cast<double>(quads[j].height());
  const double med = median_line_height(quads);
  // Narrowed to a 32-bit float to match the width of the gap it is compared with.
  const auto near = static_cast<float>(0.5 * med);

  for (std::size_t k = 0; k < n; ++k) {
    // Written as a negation so that a height that is not a number also skips the line, and such a
    // line is never dropped.
    if (!(heights[k] < 0.35 * med)) continue;
    // A quad without a matching text is judged by its shape alone.
    if (k < texts.size() && non_space_count(texts[k].text) > 3) continue;
    const Range kx = x_range(quads[k]), ky = y_range(quads[k]);
    for (std::size_t l = 0; l < n && !drop[k]; ++l) {
      if (l == k) continue;
      // A height that is not a number counts as ordinary here. Any other neighbour must reach 0.6
      // of the median, above the 0.35 limit for dropping, so dropped fragments do not serve as
      // neighbours and the order of k does not matter.
      if (!(std::isnan(heights[l]) || heights[l] >= 0.6 * med)) continue;
      const Range lx = x_range(quads[l]), ly = y_range(quads[l]);
      // Ranges that merely touch still count as overlapping.
      if (lx.lo > kx.hi || kx.lo > lx.hi) continue;
      // fmin passes over a difference that is not a number.
      const float gap = std::fmin(std::fabs(ly.lo - ky.hi), std::fabs(ky.lo - ly.hi));
      // With a median of 40, a fragment must be under 14 high, its neighbour at least 24, and the
      // gap at most 20. A fragment from y 62 to 72 below a line from 10 to 50 gives distances 62
      // and 12, so 12 decides and it is dropped.
      drop[k] = gap <= near;
    }
  }
  return drop;
}

std::array<double, 8> map_quad_to_page(const Quad& quad, const PageTransform& inverse) {
  const auto& a = inverse.m;
  const std::array<float, 8> corners{quad.x0, quad.y0, quad.x1, quad.y1, quad.x2, quad.y2, quad.x3, quad.y3};
  std::array<double, 8> out{};
  for (std::size_t c = 0; c < 4; ++c) {
    const auto x = static_cast<double>(corners[2 * c]);
    const auto y = static_cast<double>(corners[2 * c + 1]);
    // Computes a[0] * x + a[1] * y + a[2], with the y product and the first sum rounded once;
    // splitting the fma can change the last bits. The bottom row is not used and nothing is
    // divided by it, so the result holds for transforms whose last row is 0, 0, 1.
    out[2 * c] = std::fma(y, a[1], a[0] * x) + a[2];
    out[2 * c + 1] = std::fma(y, a[4], a[3] * x) + a[5];
  }
  return out;
}

EngineError singular_transform_error() { return EngineError::image(std::string(texts::singular_transform)); }

}  // namespace tolvane::ocr
