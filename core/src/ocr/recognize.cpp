/*
 * Builds a text recogniser from a model folder and its configuration, then turns line crops into
 * text. Crops are scaled to one height, flattened, sorted by shape, padded into batch tensors, run
 * through a model and decoded into characters; each reading returns to its crop's own index. Page
 * reading adds two passes: tall crops are also read turned both ways, and lines with Latin letters
 * inside Thai words go to a second model when one is loaded. The class list ties loading to
 * decoding, because a winning index is a position in it, so its size is checked against each model
 * first.
 */
#include "ocr/recognize.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <new>
#include <numeric>
#include <system_error>
#include <utility>

#include "ocr/fault.hpp"
#include "ocr/flatten.hpp"
#include "ocr/imgops.hpp"
#include "ocr/numeric.hpp"
#include "ocr/texts.hpp"
#include "ocr/util.hpp"

namespace tolvane::ocr {

namespace fs = std::filesystem;

namespace {

// The one colour mode the recogniser has: the first channel, background flattened.
constexpr std::string_view flatten_color = "flatten";

// The narrowest batch tensor, and the width of the probe tensor.
constexpr std::size_t min_batch_width = 16;

// A configured text as the settings show it in messages: between double quotes, with a backslash before a
// double quote or backslash and control characters as escapes.
std::string debug_quoted(std::string_view value) {
  std::string out = "\"";
  // Walks code points rather than bytes, so that a character of several bytes is copied whole and
  // the controls from 0x80 to 0x9F can be told from parts of other characters.
  for (const char32_t c : decode_utf8_lossy(value)) {
    switch (c) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        else
          append_utf8(out, c);
    }
  }
  out += '"';
  return out;
}

// `rec2.file` must name an entry of the model folder itself: joined with an absolute path, a root or a
// path with separators it would load a model from elsewhere. A NUL would end the name early at the OS.
bool is_plain_file_name(std::string_view name) {
  if (name == "." || name == ".." || name.find('\0') != std::string_view::npos) return false;
  // Both separators are refused on every platform, so a configuration is accepted or refused alike
  // everywhere.
  if (name.find_first_of("/\\") != std::string_view::npos) return false;
  const fs::path path(name);
  // A drive-relative Windows name such as C:rec.onnx has no separator, yet joining it to the model
  // folder could leave that folder; its root name gives it away.
  return !path.has_root_name() && !path.has_root_directory();
}

// The metadata of the entry can be read (whatever kind of entry it is).
bool is_present(const fs::path& path) {
  std::error_code ec;
  static_cast<void>(fs::status(path, ec));
  return !ec;
}

// ceil(h × r) as an unsigned size in 64-bit floats, saturating (below 0 and NaN give 0).
std::size_t scaled_width(std::size_t height, double ratio) {
  // For height 48 and ratio 5.3 the product is 254.4, which gives 255 columns.
  return saturating_cast<std::size_t>(std::ceil(static_cast<double>(height) * ratio));
}

// Runs the all-zero tensor [1, 3, height, 16] and compares the model's class count with the class list.
std::expected<void, EngineError> probe_class_count(InferenceSession& session, std::string_view name, std::size_t height,
                                                   std::size_t class_count) {
  // The narrowest batch width keeps this run cheap, and it is enough because only the class count
  // of the output is looked at.
  const BatchTensor probe(1, height, min_batch_width);
  auto output = recognize_run(session, probe);
  if (!output) return std::unexpected(output.error());
  // Decoding uses the model's class index directly as a position in the class list. With lists of
  // different lengths some indices would have no text or the wrong one, so the mismatch fails the
  // load instead of spoiling readings.
  if (output->classes != class_count)
    return std::unexpected(
        EngineError::model(fmt::format(texts::class_count_mismatch, name, output->classes, class_count)));
  return {};
}

// Checks the colour mode before any file is opened, then loads the class list, the first model
// and, if configured, the second. The first failure ends the build, so a returned recogniser has a
// class list and a first session that have passed the probe together.
std::expected<Recognizer, EngineError> build_recognizer(const fs::path& model_dir, std::size_t threads,
                                                        const Config& config) {
  if (config.rec.color != flatten_color)
    return std::unexpected(
        EngineError::model(fmt::format(texts::rec_color_unsupported, debug_quoted(config.rec.color))));

  Recognizer recognizer;
  auto classes = read_class_list(model_dir / "rec_dict.txt");
  if (!classes) return std::unexpected(classes.error());
  recognizer.classes = std::move(*classes);

  const bool low_memory = config.runtime.ort_low_memory;
  auto session = build_session(model_dir / "rec.onnx", threads, low_memory);
  if (!session) return std::unexpected(session.error());
  recognizer.session = std::move(*session);

  // An empty file name means that there is no second model; session2 then stays unset, which
  // read_crops and recognize_page_lines both test for.
  if (!config.rec2.file.empty()) {
    if (!is_plain_file_name(config.rec2.file))
      return std::unexpected(
          EngineError::model(fmt::format(texts::rec2_not_a_file_name, debug_quoted(config.rec2.file))));
    const fs::path path = model_dir / config.rec2.file;
    if (!is_present(path)) return std::unexpected(EngineError::model(fmt::format(texts::rec2_missing, path.string())));
    auto session2 = build_session(path, threads, low_memory);
    if (!session2) return std::unexpected(session2.error());
    recognizer.session2 = std::move(*session2);
  }

  // Both models are probed at the same height and against the same class list, because read_batch
  // prepares tensors and decodes alike for either of them.
  const std::size_t height = config.rec.height;
  if (auto probed = probe_class_count(*recognizer.session, "rec", height, recognizer.classes.size()); !probed)
    return std::unexpected(probed.error());
  if (recognizer.session2) {
    if (auto probed = probe_class_count(*recognizer.session2, "rec2", height, recognizer.classes.size()); !probed)
      return std::unexpected(probed.error());
  }

  // These copies supply the height, width limit, batch size and min_mixed at reading time, so the
  // configuration need not outlive the build.
  recognizer.rec = config.rec;
  recognizer.rec2 = config.rec2;
  return recognizer;
}

// Reads one batch (the indices of its crops, in ratio order) with one model run and stores each reading at
// its crop's own index.
std::expected<void, EngineError> read_batch(const Recognizer& recognizer, InferenceSession& session,
                                            std::span<const Raster> prepared, std::span<const double> ratios,
                                            std::span<const std::size_t> batch, std::vector<RecText>& readings) {
  const std::size_t height = recognizer.rec.height;

  // The widest crop of the batch sets the tensor's width, as all crops in one tensor share it.
  double widest = -std::numeric_limits<double>::infinity();
  for (const std::size_t i : batch) {
    if (ratios[i] > widest) widest = ratios[i];
  }
  // The limit max_w is applied last and so wins even over the minimum of 16. At height 48 a widest
  // ratio of 0.2 gives 10 columns, raised to 16; a ratio of 100 gives 4800, cut to max_w.
  const std::size_t batch_width =
      std::min<std::size_t>(recognizer.rec.max_w, std::max(min_batch_width, scaled_width(height, widest)));

  // The model's value of every sample, worked out once per sample value.
  static const std::array<float, 256> unit_values = [] {
    // Maps samples from 0..255 to -1..1: 0 becomes -1, 255 becomes 1, and 128 lands just above 0.
    std::array<float, 256> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
      const float v = static_cast<float>(i) / 255.0f;
      values[i] = (v - 0.5f) * 2.0f;
    }
    return values;
  }();

  BatchTensor tensor(batch.size(), height, batch_width);
  std::vector<std::size_t> widths(batch.size());
  for (std::size_t k = 0; k < batch.size(); ++k) {
    // A crop keeps its own proportions up to the batch width; one that would be wider is squeezed
    // into it. At least one column is kept, so the decoder never divides by a zero width.
    const std::size_t width = std::min(batch_width, std::max<std::size_t>(1, scaled_width(height, ratios[batch[k]])));
    widths[k] = width;
    // The prepared crop has one channel; the model reads it in all three.
    const Raster sized = resize_image(prepared[batch[k]], width, height);
    // Only the first `width` columns are written. The columns to the right keep the constructor's
    // 0.0, midway between black and white, as padding.
    for (std::size_t y = 0; y < height; ++y) {
      const std::uint8_t* row = sized.pixel(y, 0);
      float* first = &tensor.at(k, 0, y, 0);
      for (std::size_t x = 0; x < width; ++x) first[x] = unit_values[row[x]];
      for (std::size_t c = 1; c < 3; ++c) std::copy_n(first, width, &tensor.at(k, c, y, 0));
    }
  }

  auto output = recognize_run(session, tensor);
  if (!output) return std::unexpected(output.error());
  // Pixels of the tensor per model step: a batch 320 wide with 40 steps gives 8. The padded batch
  // width is used here, not the crop's, because the steps span the whole tensor.
  const double step_width = static_cast<double>(batch_width) / static_cast<double>(output->steps);
  const std::size_t row_size = output->steps * output->classes;
  // The output holds the crops one after another, steps × classes values each. Position k in the
  // batch is turned back into the crop's own index through batch[k].
  for (std::size_t k = 0; k < batch.size(); ++k) {
    const StepScores row{std::span<const float>(output->values).subspan(k * row_size, row_size), output->steps,
                         output->classes};
    readings[batch[k]] = ctc_greedy_decode(row, recognizer.classes, step_width, widths[k]);
  }
  return {};
}

// Prepares all crops first, since the batches are formed from the ratios of the prepared images.
// One failed batch fails the whole call, and the readings already made are dropped.
std::expected<std::vector<RecText>, EngineError> read_crops(const Recognizer& recognizer, std::span<const Raster> crops,
                                                            bool use_second) {
  if (crops.empty()) return std::vector<RecText>{};
  // Asking for the second model when none is loaded falls back to the first without an error.
  InferenceSession& session = use_second && recognizer.session2 ? *recognizer.session2 : *recognizer.session;
  const std::size_t height = recognizer.rec.height;

  std::vector<Raster> prepared;
  std::vector<double> ratios;
  prepared.reserve(crops.size());
  ratios.reserve(crops.size());
  for (const Raster& crop : crops) {
    prepared.push_back(prepare_rec_crop(crop, height));
    const Raster& p = prepared.back();
    // The lower bound of 1 avoids a division by zero for a crop without rows, which
    // prepare_rec_crop hands back as it came.
    ratios.push_back(static_cast<double>(p.cols) / static_cast<double>(std::max<std::size_t>(p.rows, 1)));
  }

  std::vector<std::size_t> order(crops.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Neighbours in ratio order have similar widths, so little of each tensor is padding. With
  // ratios 8, 1, 7, 2 and batches of two, crops 1 and 3 go together, then crops 2 and 0. The
  // stable sort keeps equal ratios in input order, so batches are the same on every run.
  std::stable_sort(order.begin(), order.end(),
                   [&ratios](std::size_t a, std::size_t b) { return ratios[a] < ratios[b]; });

  // A configured batch size of 0 counts as 1; otherwise the loop below would never advance.
  const std::size_t batch_size = std::max<std::size_t>(recognizer.rec.batch, 1);
  std::vector<RecText> readings(crops.size());
  for (std::size_t first = 0; first < order.size(); first += batch_size) {
    const std::size_t count = std::min(batch_size, order.size() - first);
    auto done = read_batch(recognizer, session, prepared, ratios, std::span(order).subspan(first, count), readings);
    if (!done) return std::unexpected(done.error());
  }
  return readings;
}

// A crop 40 columns wide is tall from 60 rows on.
bool is_tall(const Raster& crop) { return static_cast<double>(crop.rows) >= 1.5 * static_cast<double>(crop.cols); }

// The range ends before the Thai digits, so a number in Thai digits does not by itself make a word
// Thai.
bool is_thai_letter(char32_t c) { return c >= 0x0E01 && c <= 0x0E4E; }

bool is_latin_letter(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }

// Lines whose reading the second model may improve, read again; a reading with fewer Latin letters inside
// Thai words replaces the first one whole.
std::expected<void, EngineError> reread_mixed_lines(const Recognizer& recognizer, std::span<const Raster> crops,
                                                    std::vector<RecText>& readings) {
  std::vector<std::size_t> selected;
  std::vector<Raster> again;
  for (std::size_t i = 0; i < readings.size(); ++i) {
    // Readings taken from a turned crop have no `chars` and are left out: `crops` holds the
    // upright images, and reading those again would not match the chosen orientation.
    if (readings[i].chars && mixed_latin_count(readings[i].text) >= recognizer.rec2.min_mixed) {
      selected.push_back(i);
      again.push_back(crops[i]);
    }
  }
  if (selected.empty()) return {};
  auto second = recognizer.recognize_batch(again, true);
  if (!second) return std::unexpected(second.error());
  for (std::size_t s = 0; s < selected.size(); ++s) {
    RecText& current = readings[selected[s]];
    // Fewer must be strictly fewer, so on a tie the first model's reading stays. With 3 mixed
    // letters at first, a second reading with 3 is dropped and one with 2 is taken, along with its
    // characters and confidence.
    if (mixed_latin_count((*second)[s].text) < mixed_latin_count(current.text)) current = std::move((*second)[s]);
  }
  return {};
}

}  // namespace

BatchTensor::BatchTensor(std::size_t crops_, std::size_t rows_, std::size_t cols_)
    : crops(crops_), rows(rows_), cols(cols_) {
  // A size that does not fit cannot be allocated either.
  std::size_t count = 3;
  // The product is tested by division before each multiplication, so it cannot wrap round to a
  // small buffer that later writes would overrun. A zero dimension skips the test, which would
  // divide by it, and leaves the tensor empty.
  for (const std::size_t dim : {crops, rows, cols}) {
    if (dim != 0 && count > std::numeric_limits<std::size_t>::max() / dim) throw std::bad_alloc();
    count *= dim;
  }
  values.assign(count, 0.0f);
}

// Exceptions thrown while building, such as a failed allocation, become a model error here, so
// callers have one kind of failure to handle.
std::expected<Recognizer, EngineError> recognizer_new(const fs::path& model_dir, std::size_t threads,
                                                      const Config& config) {
  try {
    return build_recognizer(model_dir, threads, config);
  } catch (const std::exception& e) {
    return std::unexpected(EngineError::model(fmt::format(texts::rec_run_failed, e.what())));
  }
}

// Index 0 is an empty text for the decoder's blank, the non-empty lines follow in file order, and
// a space comes last. A file with the lines ก and ข gives four classes, with the space at index 3.
// Order and repeated lines matter, because a line's place is its class index.
std::expected<std::vector<std::string>, EngineError> read_class_list(const fs::path& path) {
  auto text = read_text_file(path);
  if (!text) return std::unexpected(text.error());
  std::vector<std::string> classes{""};
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    if (!line.empty()) classes.emplace_back(line);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  // Only the blank is in the list at this point, so a size of 1 means that the file had no usable
  // line. The test must come before the space is added.
  if (classes.size() == 1) return std::unexpected(EngineError::model(std::string(texts::dictionary_empty)));
  classes.emplace_back(" ");
  return classes;
}

std::expected<std::vector<RecText>, EngineError> Recognizer::recognize_batch(std::span<const Raster> crops,
                                                                             bool use_second) const {
  try {
    return read_crops(*this, crops, use_second);
  } catch (const std::exception& e) {
    return std::unexpected(EngineError::model(fmt::format(texts::rec_run_failed, e.what())));
  }
}

// Reads everything in a single recognize_batch call, laid out as n upright crops, then t tall ones
// turned once, then the same t turned three times. With n = 4 and tall crops 1 and 3, the turned
// versions of crop 1 are at 4 and 6, those of crop 3 at 5 and 7.
std::expected<std::vector<RecText>, EngineError> recognize_page_lines(const Recognizer& recognizer,
                                                                      std::span<const Raster> line_crops) {
  const std::size_t n = line_crops.size();
  if (n == 0) return std::vector<RecText>{};

  std::vector<Raster> crops;
  crops.reserve(3 * n);
  crops.insert(crops.end(), line_crops.begin(), line_crops.end());
  std::vector<std::size_t> tall;
  for (std::size_t i = 0; i < n; ++i) {
    if (is_tall(crops[i])) tall.push_back(i);
  }
  const std::size_t t = tall.size();
  for (const int turns : {1, 3}) {
    // The tall crops are appended in the same order for both turns; the index arithmetic below
    // depends on that.
    for (const std::size_t i : tall) crops.push_back(rotate_quarter_turns(crops[i], turns));
  }

  auto read = recognizer.recognize_batch(crops, false);
  if (!read) return std::unexpected(read.error());
  std::vector<RecText>& readings = *read;

  // Upright first, then a quarter turn counter-clockwise, then clockwise: a later reading must be strictly
  // more confident to win.
  for (std::size_t c = 0; c < t; ++c) {
    RecText& current = readings[tall[c]];
    for (const std::size_t turned : {n + c, n + t + c}) {
      // The comparison is with the best reading so far: upright 0.80 beats a first turn at 0.80
      // but loses to a second at 0.85. The winner's `chars` are dropped, since their positions run
      // along the turned crop, not the line's own.
      if (readings[turned].confidence > current.confidence)
        current = RecText{std::move(readings[turned].text), std::nullopt, readings[turned].confidence};
    }
  }
  // Drops the turned readings, leaving one per input line in input order.
  readings.resize(n);

  if (recognizer.session2) {
    auto reread = reread_mixed_lines(recognizer, std::span(crops).first(n), readings);
    if (!reread) return std::unexpected(reread.error());
  }
  // `readings` is a reference into `read`, so without the move the whole vector would be copied.
  return std::move(readings);
}

// Runs one tensor and checks that the output can be cut into one block of steps × classes values
// per crop. Callers index the values without further checks and rely on this.
std::expected<RecOutput, EngineError> recognize_run(InferenceSession& session, const BatchTensor& tensor) {
  const std::int64_t shape[] = {static_cast<std::int64_t>(tensor.crops), 3, static_cast<std::int64_t>(tensor.rows),
                                static_cast<std::int64_t>(tensor.cols)};
  auto output = session.run(tensor.values, shape);
  if (!output) return std::unexpected(EngineError::model(fmt::format(texts::rec_run_failed, output.error().text)));

  const std::vector<std::int64_t>& dims = output->shape;
  auto wrong_shape = [&dims] {
    return std::unexpected(
        EngineError::model(fmt::format(texts::rec_output_shape, fmt::format("[{}]", fmt::join(dims, ", ")))));
  };
  // A model with another rank or batch dimension is reported as an ordinary error; values that
  // contradict the session's own dimensions are treated as an internal fault below.
  if (dims.size() != 3 || dims[0] != shape[0]) return wrong_shape();
  const auto steps = static_cast<std::size_t>(dims[1]);
  const auto classes = static_cast<std::size_t>(dims[2]);
  // A session gives as many values as its output's dimensions say.
  const std::size_t count = output->values.size();
  // Divides the count down instead of multiplying the dimensions, which could overflow. For 4
  // crops, 40 steps and 100 classes, 16000 values give 400, then 4. Negative dimensions are ruled
  // out first, as their unsigned forms would be huge.
  const bool consistent = dims[1] >= 0 && dims[2] >= 0 &&
                          (steps == 0 || classes == 0 ? count == 0
                                                      : count % steps == 0 && count / steps % classes == 0 &&
                                                            count / steps / classes == tensor.crops);
  if (!consistent) internal_fault("recognize_run: output values do not match the output's shape");
  return RecOutput{tensor.crops, steps, classes, std::move(output->values)};
}

// Scales the crop to the model's height in proportion and then evens out its background, so
// flattening works on text of a uniform size. The result has one channel, which read_batch relies
// on when it steps through a row sample by sample.
Raster prepare_rec_crop(const Raster& crop, std::size_t height) {
  if (crop.rows == 0 || crop.cols == 0) return crop;
  if (crop.channels == 0) internal_fault("prepare_rec_crop: crop without channels");

  // A crop of 20 rows and 101 columns at height 32 gives 161.6, so 162 columns; a very narrow crop
  // still gets one.
  const double scaled = static_cast<double>(crop.cols * height) / static_cast<double>(crop.rows);
  const std::size_t width = std::max<std::size_t>(saturating_cast<std::size_t>(std::ceil(scaled)), 1);
  // Each channel is resized on its own: only the first is read.
  Raster sized = crop.channels == 1 ? resize_image(crop, width, height) : resize_image(first_channel(crop), width, height);
  Plane first;
  first.rows = sized.rows;
  first.cols = sized.cols;
  first.data = std::move(sized.data);
  Plane flat = flatten_background(first);

  Raster out;
  out.rows = flat.rows;
  out.cols = flat.cols;
  out.channels = 1;
  out.data = std::move(flat.data);
  return out;
}

// Picks the best class of each step, merges equal neighbours into one character and drops the
// blank, class 0. The winners 5, 5, 0, 5 give class 5 twice: the blank between them keeps a
// doubled letter from merging.
RecText ctc_greedy_decode(StepScores row, std::span<const std::string> classes, double step_width,
                          std::size_t crop_width) {
  // The winning class of every step.
  std::vector<std::size_t> winners(row.steps);
  for (std::size_t s = 0; s < row.steps; ++s) {
    const std::span<const float> values = row.values.subspan(s * row.classes, row.classes);
    float best = -std::numeric_limits<float>::infinity();
    std::size_t index = 0;
    for (std::size_t c = 0; c < values.size(); ++c) {
      // On equal values the lowest index wins. A NaN beats any number and the first NaN then
      // stays, so the outcome is fixed even for a broken output.
      if (values[c] > best || (std::isnan(values[c]) && !std::isnan(best))) {
        best = values[c];
        index = c;
      }
    }
    winners[s] = index;
  }

  const double width = static_cast<double>(crop_width);
  RecText result;
  std::vector<CharInfo> chars;
  double sum = 0.0;
  for (std::size_t j = 0; j < row.steps;) {
    std::size_t g = j + 1;
    while (g < row.steps && winners[g] == winners[j]) ++g;
    const std::size_t index = winners[j];
    if (index != 0) {
      CharInfo info;
      // An index beyond the list gives an empty text, yet the character still counts in `chars`
      // and in the mean score.
      info.text = index < classes.size() ? classes[index] : std::string();
      // Positions are relative to the crop's own width, not the padded batch. Steps 3 and 4 at 8
      // pixels each in a crop 100 wide give 0.24 to 0.40; in one 30 wide the end would pass 1 and
      // is cut to it.
      info.start = std::min(static_cast<double>(j) * step_width / width, 1.0);
      info.end = std::min(static_cast<double>(g) * step_width / width, 1.0);
      info.score = static_cast<double>(row.values[j * row.classes + index]);
      result.text += info.text;
      sum += info.score;
      chars.push_back(std::move(info));
    }
    j = g;
  }
  result.confidence = chars.empty() ? 0.0 : sum / static_cast<double>(chars.size());
  result.chars = std::move(chars);
  return result;
}

// Counts the Latin letters in those words, split at white space, that also contain a Thai letter.
// In "ab กcd" the first word adds nothing and the second adds 2, so plain English words beside
// Thai ones do not trigger a second reading.
std::size_t mixed_latin_count(std::string_view text) {
  std::size_t total = 0;
  std::size_t latin = 0;
  bool thai = false;
  for (const char32_t c : decode_utf8_lossy(text)) {
    if (is_white_space(c)) {
      // The count is added only at the word's end, because a Thai letter may come after the Latin
      // ones.
      if (thai) total += latin;
      latin = 0;
      thai = false;
      continue;
    }
    if (is_thai_letter(c)) thai = true;
    if (is_latin_letter(c)) ++latin;
  }
  // The last word has no white space after it to close it, so it is added here.
  if (thai) total += latin;
  return total;
}

}  // namespace tolvane::ocr
