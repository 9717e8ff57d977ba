#include "ocr/detect.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "ocr/fault.hpp"
#include "ocr/geom.hpp"
#include "ocr/imgops.hpp"
#include "ocr/numeric.hpp"
#include "ocr/stats.hpp"
#include "ocr/texts.hpp"
#include "ocr/unclip.hpp"

namespace tolvane::ocr {

namespace {

// Per stored channel (blue, green, red for a page).
constexpr std::array<float, 3> kMean = {0.485f, 0.456f, 0.406f};
constexpr std::array<float, 3> kDeviation = {0.229f, 0.224f, 0.225f};

// The page inside its white border, and the factor that takes the padded page to the model's scale.
struct PaddedScale {
  std::size_t pad = 0;
  std::size_t height = 0;
  std::size_t width = 0;
  double factor = 1.0;
};

PaddedScale padded_scale(std::size_t rows, std::size_t cols, double limit) {
  PaddedScale s;
  const double shorter = static_cast<double>(std::min(rows, cols));
  s.pad = std::max<std::size_t>(8, saturating_cast<std::size_t>(std::trunc(0.05 * shorter)));
  s.height = rows + 2 * s.pad;
  s.width = cols + 2 * s.pad;
  if (limit != 0.0) {
    // fmin answers 4 for a limit that is not a number.
    s.factor = std::fmin(limit / static_cast<double>(std::max(s.height, s.width)), 4.0);
  }
  return s;
}

// 32 × rint(padded × factor / 32). A side that comes out at 0 or below (a negative limit) becomes 32.
std::size_t model_side(std::size_t padded, double factor) {
  const double units = std::nearbyint(static_cast<double>(padded) * factor * 0.03125);
  if (!(units > 0.0)) return 32;
  return 32 * saturating_cast<std::size_t>(units);
}

float clamp_to(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// How map coordinates of one pass become page coordinates.
struct PageMapping {
  float sx = 0;
  float sy = 0;
  float pad = 0;
  float max_x = 0;
  float max_y = 0;
};

void clamp_corners(Quad& q, const PageMapping& m) {
  for (float* x : {&q.x0, &q.x1, &q.x2, &q.x3}) *x = clamp_to(*x, 0.0f, m.max_x);
  for (float* y : {&q.y0, &q.y1, &q.y2, &q.y3}) *y = clamp_to(*y, 0.0f, m.max_y);
}

// A wide box grows along its left edge by g map pixels each way. Both components of the offset are
// scaled by sy, x included: a known quirk, kept because the box corners are fixed behaviour.
void grow_short_side(Quad& q, float g, const PageMapping& m) {
  const float dx = q.x3 - q.x0;
  const float dy = q.y3 - q.y0;
  const float length = std::sqrt(dx * dx + dy * dy);
  const float divisor = static_cast<float>(std::fmax(static_cast<double>(length), 0.000001));
  const float ox = dx / divisor * g * m.sy;
  const float oy = dy / divisor * g * m.sy;
  q.x0 -= ox;
  q.y0 -= oy;
  q.x1 -= ox;
  q.y1 -= oy;
  q.x2 += ox;
  q.y2 += oy;
  q.x3 += ox;
  q.y3 += oy;
  clamp_corners(q, m);
}

// Below one pixel of height the pad is v_pad × 0.5 pixels itself.
void pad_vertically(Quad& q, double v_pad, const PageMapping& m) {
  const float height = q.height();
  const float d = height >= 1.0f ? height * static_cast<float>(v_pad) * 0.5f : static_cast<float>(v_pad * 0.5);
  q.y0 -= d;
  q.y1 -= d;
  q.y2 += d;
  q.y3 += d;
  for (float* y : {&q.y0, &q.y1, &q.y2, &q.y3}) *y = clamp_to(*y, 0.0f, m.max_y);
}

bool wide_and_high_enough(const Quad& q) {
  const float min_x = std::fmin(std::fmin(q.x0, q.x1), std::fmin(q.x2, q.x3));
  const float max_x = std::fmax(std::fmax(q.x0, q.x1), std::fmax(q.x2, q.x3));
  const float min_y = std::fmin(std::fmin(q.y0, q.y1), std::fmin(q.y2, q.y3));
  const float max_y = std::fmax(std::fmax(q.y0, q.y1), std::fmax(q.y2, q.y3));
  return max_x - min_x >= 2.0f && max_y - min_y >= 2.0f;
}

// The share of det.box_thresh that the rectangle of a doubtful box must still score.
constexpr double doubtful_floor = 2.0 / 3.0;

// A region can be confidently text and still score under det.box_thresh on its rectangle: where a line's
// tall marks join its region, the rectangle around it grows higher (and tilts) and takes in background,
// and the whole line would be lost without a trace. Such a box is kept as doubtful when its rectangle
// scores at least two thirds of det.box_thresh and the region it encloses scores det.box_thresh.
bool region_reads_as_text(const Contour& contour, const ProbMap& map, const Det& det, float rectangle_score) {
  if (doubtful_floor * det.box_thresh > static_cast<double>(rectangle_score)) return false;
  return !(det.box_thresh > static_cast<double>(contour_score(map, contour)));
}

// One contour's box on the page with the short side of its first rectangle (map pixels).
struct ContourBox {
  Quad quad;
  double short_side = 0;
  bool doubtful = false;  // its rectangle scored under det.box_thresh, its region did not
};

// One contour's box, or nothing when a test drops it.
std::optional<ContourBox> box_of_contour(const Contour& contour, const ProbMap& map, const Det& det,
                                         const PageMapping& m) {
  const MiniBox first = mini_box_of_contour(contour);
  const double s1 = first.short_side;
  if (det.min_size > s1) return std::nullopt;
  const float score = box_score(map, first.quad);
  const bool doubtful = det.box_thresh > static_cast<double>(score);
  if (doubtful && !region_reads_as_text(contour, map, det, score)) return std::nullopt;
  const std::optional<Polygon> grown = unclip_polygon(first.quad, det.unclip);
  if (!grown) return std::nullopt;
  const MiniBox second = mini_box_of_polygon(*grown);
  const double s2 = second.short_side;
  if (det.min_size + 2.0 > s2) return std::nullopt;

  float g = 0.0f;
  if (det.short_pad != 0.0 && second.quad.width() >= second.quad.height()) {
    g = static_cast<float>(0.5 * std::fmax(0.0, det.short_pad * (det.unclip + 1.0) * s1 - s2));
  }

  Quad q = second.quad;
  for (float* x : {&q.x0, &q.x1, &q.x2, &q.x3}) *x = *x * m.sx - m.pad;
  for (float* y : {&q.y0, &q.y1, &q.y2, &q.y3}) *y = *y * m.sy - m.pad;
  clamp_corners(q, m);
  if (g > 0.0f) grow_short_side(q, g, m);
  if (det.v_pad != 0.0) pad_vertically(q, det.v_pad, m);
  if (!wide_and_high_enough(q)) return std::nullopt;
  return ContourBox{q, s1, doubtful};
}

// The boxes in contour order: every sure box, and a doubtful one only when it is at least as high as the
// median sure box (a whole line, not a fragment such as a mark beside its line); all doubtful boxes when
// no box is sure.
std::vector<Quad> sure_and_line_high(const std::vector<ContourBox>& found) {
  std::vector<double> sure_sides;
  for (const ContourBox& b : found) {
    if (!b.doubtful) sure_sides.push_back(b.short_side);
  }
  const double line_side = sure_sides.empty() ? 0.0 : median(std::move(sure_sides));
  std::vector<Quad> boxes;
  for (const ContourBox& b : found) {
    if (!b.doubtful || b.short_side >= line_side) boxes.push_back(b.quad);
  }
  return boxes;
}

}  // namespace

std::expected<Detector, EngineError> detector_new(const std::filesystem::path& model_dir, std::size_t threads,
                                                  const Config& config) {
  auto session = build_session(model_dir / "det.onnx", threads, config.runtime.ort_low_memory);
  if (!session) return std::unexpected(std::move(session.error()));
  return Detector{std::move(*session), config.det};
}

DetectionInput resize_for_detection(const Raster& page, double limit) {
  const PaddedScale s = padded_scale(page.rows, page.cols, limit);
  const std::size_t height = model_side(s.height, s.factor);
  const std::size_t width = model_side(s.width, s.factor);
  return {resize_image(pad_image(page, s.pad), width, height), s.pad, s.height, s.width};
}

FloatTensor detection_tensor(const Raster& image) {
  if (image.channels != 3) internal_fault("the detection input needs an image of 3 channels");
  const std::size_t plane = image.rows * image.cols;
  FloatTensor tensor;
  tensor.shape = {1, 3, static_cast<std::int64_t>(image.rows), static_cast<std::int64_t>(image.cols)};
  tensor.values.resize(3 * plane);
  for (std::size_t i = 0; i < plane; ++i) {
    for (std::size_t c = 0; c < 3; ++c) {
      const float v = static_cast<float>(image.data[i * 3 + c]);
      tensor.values[c * plane + i] = (v / 255.0f - kMean[c]) / kDeviation[c];
    }
  }
  return tensor;
}

std::expected<ProbMapData, EngineError> detect_run(Detector& detector, const FloatTensor& tensor) {
  auto output = detector.session->run(tensor.values, tensor.shape);
  if (!output) return std::unexpected(EngineError::model(fmt::format(texts::det_run_failed, output.error().text)));
  const std::vector<std::int64_t>& dims = output->shape;
  if (dims.size() != 4 || dims[0] == 0 || dims[1] == 0) {
    return std::unexpected(
        EngineError::model(fmt::format(texts::det_output_shape, fmt::format("[{}]", fmt::join(dims, ", ")))));
  }
  // A session answers exactly the values its shape holds, so the plane [0, 0] is their first rows × cols.
  std::size_t plane = 0;
  if (dims[2] < 0 || dims[3] < 0 ||
      __builtin_mul_overflow(static_cast<std::size_t>(dims[2]), static_cast<std::size_t>(dims[3]), &plane) ||
      plane > output->values.size()) {
    internal_fault("the detection model's output holds fewer values than its shape");
  }
  ProbMapData map{static_cast<std::size_t>(dims[2]), static_cast<std::size_t>(dims[3]), std::move(output->values)};
  map.values.resize(plane);
  return map;
}

std::vector<std::uint8_t> threshold_map(const ProbMap& map, double thresh) {
  const float t = static_cast<float>(thresh);
  std::vector<std::uint8_t> bits(map.rows * map.cols);
  for (std::size_t r = 0; r < map.rows; ++r) {
    for (std::size_t c = 0; c < map.cols; ++c) bits[r * map.cols + c] = t < map.at(r, c) ? 1 : 0;
  }
  return bits;
}

std::expected<std::vector<Quad>, EngineError> detect_boxes(Detector& detector, const Raster& page, double limit) {
  const DetectionInput input = resize_for_detection(page, limit);
  const auto probabilities = detect_run(detector, detection_tensor(input.image));
  if (!probabilities) return std::unexpected(probabilities.error());
  const ProbMap map = probabilities->view();

  const PageMapping mapping{
      static_cast<float>(static_cast<double>(input.padded_width) / static_cast<double>(map.cols)),
      static_cast<float>(static_cast<double>(input.padded_height) / static_cast<double>(map.rows)),
      static_cast<float>(input.pad),
      static_cast<float>(page.cols) - 1.0f,
      static_cast<float>(page.rows) - 1.0f,
  };
  const Det& det = detector.det;
  const std::vector<std::uint8_t> bits = threshold_map(map, det.thresh);
  const std::vector<Contour> contours = trace_contours(row_major_view(bits.data(), map.rows, map.cols));

  // Every contour looked at spends one unit, whether or not it gives a box.
  const std::size_t budget = std::min(saturating_cast<std::size_t>(det.max_candidates), contours.size());
  std::vector<ContourBox> found;
  for (std::size_t i = 0; i < budget; ++i) {
    if (auto box = box_of_contour(contours[i], map, det, mapping)) found.push_back(*box);
  }
  return sure_and_line_high(found);
}

std::expected<std::vector<Quad>, EngineError> detect_with_rescan(Detector& detector, const Raster& page) {
  const Det& det = detector.det;
  auto boxes = detect_boxes(detector, page, det.limit);
  if (!boxes) return boxes;
  if (det.rescan_below == 0.0 || det.limit == 0.0 || boxes->empty()) return boxes;

  const double median_height = median_line_height(*boxes);
  const double factor = padded_scale(page.rows, page.cols, det.limit).factor;
  if (factor >= 1.0) return boxes;
  // The median line height as the model saw it.
  const double seen = median_height * factor;
  if (!(det.rescan_below > seen)) return boxes;

  // fmin takes the other value when one is not a number.
  const double second_limit = std::fmin((det.rescan_target * det.limit) / std::fmax(seen, 1.0), det.rescan_max);
  if (second_limit > 1.15 * det.limit) return detect_boxes(detector, page, second_limit);
  return boxes;
}

}  // namespace tolvane::ocr
