/*
 * Reads whole files in layers, each built on the one before: raw bytes from the platform, the same
 * bytes checked as strict UTF-8, then text with its line ends unified. The upper two report a
 * failure as an EngineError whose text carries the path.
 */
#include "ocr/util.hpp"

#include <fmt/format.h>

#include "ocr/texts.hpp"
#include "platform/platform.hpp"

namespace tolvane::ocr {

std::expected<std::string, std::string> read_file_bytes(const std::filesystem::path& path) {
  return platform::read_whole_file(path);
}

std::expected<std::string, EngineError> read_utf8_file(const std::filesystem::path& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return std::unexpected(EngineError::model(fmt::format("{}: {}", path.string(), bytes.error())));
  if (!is_valid_utf8(*bytes))
    return std::unexpected(EngineError::model(fmt::format(texts::file_failed, path.string(), texts::not_utf8)));
  return std::move(*bytes);
}

std::expected<std::string, EngineError> read_text_file(const std::filesystem::path& path) {
  auto text = read_utf8_file(path);
  if (!text) return text;
  std::string out;
  // Dropping CRs can only shorten the text, so one allocation of the input's size is enough.
  out.reserve(text->size());
  const std::string_view s = *text;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;  // the LF that follows is kept
    out.push_back(s[i]);
  }
  return out;
}

}  // namespace tolvane::ocr
