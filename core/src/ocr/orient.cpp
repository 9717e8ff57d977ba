/*
 * Finds out by trial reading whether a page needs turning. Both tests classify the boxes by shape,
 * take the longest ones, read turned crops of them in one batch and compare confidences.
 * quarter_turn_test sets the two sideways turns against each other, while detect_upside_down sets
 * a half turn against readings the caller already has. Neither turns the page itself;
 * turn_transform supplies the coordinate map for a turn.
 */
#include "ocr/orient.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "ocr/fault.hpp"
#include "ocr/imgops.hpp"
#include "ocr/stable_order.hpp"
#include "ocr/stats.hpp"
#include "ocr/util.hpp"

namespace tolvane::ocr {

namespace {

// The number of crops a test reads: ori.sample, or all there are when fewer.
std::size_t sample_count(const Config& config, std::size_t available) {
  // The minimum is taken in 64 bits and never exceeds `available`, so the cast back loses nothing.
  return static_cast<std::size_t>(std::min<std::uint64_t>(config.ori.sample, available));
}

// Confidences added one after the other in 64-bit floats.
double confidence_sum(std::span<const RecText> texts) {
  double sum = 0.0;
  for (const RecText& t : texts) sum = sum + t.confidence;
  return sum;
}

// The recogniser's promise of one reading per crop; a broken one is a program fault, not a page error.
void check_reading_count(const std::vector<RecText>& readings, std::size_t crops) {
  if (readings.size() != crops) internal_fault("recognize_batch: not one reading per crop");
}

}  // namespace

std::vector<int> box_shape_code(std::span<const Quad> quads) {
  std::vector<int> codes;
  codes.reserve(quads.size());
  for (const Quad& q : quads) {
    const float w = q.width(), h = q.height();
    // The floor of 1 keeps specks out: 1.5 high by 0.5 wide gives 1.5 < 2, hence 0 despite the
    // ratio of 3.
    if (h >= 2.0f * at_least_one(w)) {
      codes.push_back(1);
    } else if (w >= 2.0f * at_least_one(h)) {
      codes.push_back(-1);
    } else {
      codes.push_back(0);
    }
  }
  return codes;
}

std::expected<int, EngineError> quarter_turn_test(const BatchRecognizer& recognizer, const Config& config,
                                                  const Raster& page, std::span<const Quad> boxes) {
  const std::vector<int> codes = box_shape_code(boxes);
  std::vector<std::size_t> tall;
  std::size_t wide = 0;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (codes[i] == 1) tall.push_back(i);
    if (codes[i] == -1) ++wide;
  }
  // A tie counts as upright: four tall against four wide returns 0 before any crop is read.
  if (tall.size() < 3 || tall.size() <= wide) return 0;

  // Indexed by box, as the entries of `tall` are; the slots of other boxes stay 0 and are not
  // compared.
  std::vector<float> heights(boxes.size());
  for (std::size_t i : tall) heights[i] = boxes[i].height();
  stable_order(tall, [&](std::size_t a, std::size_t b) { return heights[a] > heights[b]; });
  const std::size_t n = sample_count(config, tall.size());

  // Box j of the sample fills slots j and n + j, one per direction; the sums below rely on this
  // split.
  std::vector<Raster> crops(2 * n);
  for (std::size_t j = 0; j < n; ++j) {
    const Raster crop = crop_quad(page, boxes[tall[j]], Keep::first_channel);
    crops[j] = rotate_quarter_turns(crop, 1);
    crops[n + j] = rotate_quarter_turns(crop, -1);
  }
  auto readings = recognizer.recognize_batch(crops, false);
  if (!readings) return std::unexpected(std::move(readings.error()));
  check_reading_count(*readings, crops.size());

  const std::span<const RecText> all(*readings);
  const double counter_clockwise = confidence_sum(all.first(n));
  const double clockwise = confidence_sum(all.subspan(n));
  // Both sums cover the same n boxes, so they compare without averaging; equal sums give -1.
  return counter_clockwise > clockwise ? 1 : -1;
}

std::expected<bool, EngineError> detect_upside_down(const BatchRecognizer& recognizer, const Config& config,
                                                    const Raster& page, std::span<const Quad> quads,
                                                    std::span<const RecText> texts) {
  if (quads.size() != texts.size()) internal_fault("detect_upside_down: not one reading per box");

  std::vector<double> confidences;
  for (const RecText& t : texts) {
    // Short readings are left out of the median only; their boxes can still become candidates
    // below, which are chosen by shape.
    if (utf8_length(t.text) >= 2) confidences.push_back(t.confidence);
  }
  if (confidences.size() < 3) return false;
  // Also false when the median is not a number.
  if (!(median(std::move(confidences)) < config.ori.flip_below)) return false;

  const std::vector<int> codes = box_shape_code(quads);
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (codes[i] == -1) candidates.push_back(i);
  }
  std::vector<float> widths(quads.size());
  for (std::size_t i : candidates) widths[i] = quads[i].width();
  stable_order(candidates, [&](std::size_t a, std::size_t b) { return widths[a] > widths[b]; });
  const std::size_t c = sample_count(config, candidates.size());
  // An ori.sample below 3 also ends here, and the divisions by c below never meet zero.
  if (c < 3) return false;

  double upright = 0.0;
  std::vector<Raster> crops(c);
  for (std::size_t j = 0; j < c; ++j) {
    // Summed over the very lines that are turned, so both averages describe the same boxes.
    upright = upright + texts[candidates[j]].confidence;
    crops[j] = rotate_quarter_turns(crop_quad(page, quads[candidates[j]], Keep::first_channel), 2);
  }
  auto readings = recognizer.recognize_batch(crops, false);
  if (!readings) return std::unexpected(std::move(readings.error()));
  check_reading_count(*readings, crops.size());

  const double turned = confidence_sum(*readings);
  const double n = static_cast<double>(readings->size());
  // With four lines, upright sum 2.0 and margin 0.1, a turned sum of 2.6 passes: 0.65 > 0.6.
  return turned / n > upright / static_cast<double>(c) + config.ori.flip_margin;
}

PageTransform turn_transform(int k, std::size_t width, std::size_t height) {
  // Converted before subtracting, so a zero size gives -1 instead of wrapping around.
  const double w1 = static_cast<double>(width) - 1.0;
  const double h1 = static_cast<double>(height) - 1.0;
  switch (k) {
    case 1:
      // For a page 100 wide, (x, y) goes to (y, 99 - x): the top right pixel (99, 0) lands on (0,
      // 0).
      return {{0, 1, 0, -1, 0, w1, 0, 0, 1}};
    case -1:
      return {{0, -1, h1, 1, 0, 0, 0, 0, 1}};
    case 2:
      return {{-1, 0, w1, 0, -1, h1, 0, 0, 1}};
    default:
      // k = 0 ends here too, so quarter_turn_test's "no turn" answer must not be passed on.
      internal_fault("turn_transform: a turn other than +1, -1 or 2");
  }
}

}  // namespace tolvane::ocr
