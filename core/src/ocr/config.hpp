// The engine's settings record, its built-in defaults and the reader from a JSON object.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tolvane::ocr {

struct Det {
  double limit = 1280;
  double thresh = 0.3;
  double box_thresh = 0.6;
  double unclip = 1.5;
  double min_size = 3;
  double max_candidates = 3000;
  double v_pad = 0.0;
  double short_pad = 0.0;
  double rescan_below = 0.0;
  double rescan_target = 20.0;
  double rescan_max = 3200;
  double split_gap = 1.2;

  bool operator==(const Det&) const = default;
};

struct Rec {
  std::uint64_t height = 48;
  std::uint64_t max_w = 3200;
  std::uint64_t batch = 16;
  double drop_below = 0.0;
  std::uint64_t min_chars = 1;
  std::optional<std::uint64_t> min_chars_digits;
  double min_chars_digits_height = 0.0;
  bool min_chars_latin = false;
  double junk_below = 0.0;
  double junk_invalid = 1.0;
  std::string color = "flatten";

  bool operator==(const Rec&) const = default;
};

struct Ori {
  bool enabled = true;
  std::uint64_t sample = 8;
  double flip_below = 0.8;
  double flip_margin = 0.15;
  double deskew_above = 2.5;

  bool operator==(const Ori&) const = default;
};

struct Rec2 {
  std::string file;
  std::uint64_t min_mixed = 1;

  bool operator==(const Rec2&) const = default;
};

struct Join {
  bool thai_no_space = false;
  bool decimal_comma = false;
  bool paragraphs = false;
  double paragraph_gap = 1.0;

  bool operator==(const Join&) const = default;
};

struct Runtime {
  bool ort_low_memory = false;

  bool operator==(const Runtime&) const = default;
};

struct Marks {
  bool enabled = true;

  bool operator==(const Marks&) const = default;
};

struct Config {
  Det det;
  Rec rec;
  Ori ori;
  Rec2 rec2;
  Join join;
  Runtime runtime;
  Marks marks;

  bool operator==(const Config&) const = default;
};

// The built-in defaults as a fresh JSON object (every key of every section).
nlohmann::json default_config();

// Reads a record from a JSON object; the error is the reader's text (no section or key named).
std::expected<Config, std::string> config_from_value(const nlohmann::json& value);

}  // namespace tolvane::ocr
