/*
 * Compares model files with the digests in the directory's SHA256SUMS list. The list is read whole
 * and checked as UTF-8, then each line is split into a digest and a name, and a name that is also
 * in checked_names has its file read, hashed and compared. The first failure ends the run and is
 * returned as an EngineError. A directory without a list passes.
 */
#include "ocr/checksums.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ocr/texts.hpp"
#include "ocr/util.hpp"

namespace tolvane::ocr {

namespace {

// The only files whose digests are compared; every other listed name is ignored.
constexpr std::array<std::string_view, 6> checked_names = {"det.yml",     "det.onnx",    "rec.onnx",
                                                           "rec2.onnx",   "config.json", "rec_dict.txt"};

// Splits one line into its fields at runs of Unicode white space.
std::vector<std::string> split_fields(std::string_view line) {
  std::vector<std::string> fields;
  const auto decoded = decode_utf8(line);
  if (!decoded) return fields;  // never: the whole list was checked to be UTF-8
  std::u32string field;
  for (char32_t c : *decoded) {
    if (is_white_space(c)) {
      // Empty pieces are dropped, so leading white space or a double space between digest and name
      // adds no field.
      if (!field.empty()) fields.push_back(encode_utf8(field));
      field.clear();
    } else {
      field.push_back(c);
    }
  }
  // The last field may have no white space after it and is still pending here.
  if (!field.empty()) fields.push_back(encode_utf8(field));
  return fields;
}

// Drops every leading "./", then every leading '*'.
std::string_view clean_name(std::string_view name) {
  while (name.starts_with("./")) name.remove_prefix(2);
  while (name.starts_with('*')) name.remove_prefix(1);
  return name;
}

// The SHA-256 digest as 64 lower-case hexadecimal digits; nothing when the digest cannot be computed.
std::optional<std::string> sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return std::nullopt;
  std::string hex;
  hex.reserve(2 * length);
  // Two digits per byte keep leading zeros, so 0x0a gives "0a" and the 32 bytes give 64 digits.
  for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

// Lets the list hold upper-case digests. Strings of different lengths are unequal, so a shortened
// digest does not match.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

std::expected<void, EngineError> verify_file(const std::filesystem::path& model_dir, std::string_view name,
                                             std::string_view expected_digest) {
  // The caller has already found `name` in checked_names, so it is a bare file name.
  const std::filesystem::path path = model_dir / name;
  const auto bytes = read_file_bytes(path);
  if (!bytes) return std::unexpected(EngineError::model(fmt::format(texts::file_failed, path.string(), bytes.error())));
  const auto digest = sha256_hex(*bytes);
  if (!digest)
    return std::unexpected(EngineError::model(fmt::format(texts::file_failed, path.string(), texts::digest_failed)));
  if (!equal_ignoring_ascii_case(*digest, expected_digest))
    return std::unexpected(EngineError::model(fmt::format(texts::digest_mismatch, name)));
  return {};
}

}  // namespace

std::expected<void, EngineError> verify_model_checksums(const std::filesystem::path& model_dir) {
  try {
    const std::filesystem::path list_path = model_dir / "SHA256SUMS";
    std::error_code ec;
    const auto status = std::filesystem::status(list_path, ec);
    if (ec || !std::filesystem::exists(status)) return {};

    const auto list = read_file_bytes(list_path);
    if (!list)
      return std::unexpected(EngineError::model(fmt::format(texts::file_failed, list_path.string(), list.error())));
    if (!is_valid_utf8(*list))
      return std::unexpected(EngineError::model(fmt::format(texts::file_failed, list_path.string(), texts::not_utf8)));

    // A line feed byte cannot occur inside a multi-byte UTF-8 character, so each line cut here is
    // still valid UTF-8.
    std::string_view rest = *list;
    while (!rest.empty()) {
      const auto newline = rest.find('\n');
      const std::string_view line = rest.substr(0, newline);
      // A last line without a line feed was taken whole above; emptying `rest` then ends the loop.
      rest = newline == std::string_view::npos ? std::string_view{} : rest.substr(newline + 1);
      const auto fields = split_fields(line);  // a CR before the LF is white space and drops out here
      // Blank lines and lines with a single field are skipped, not reported.
      if (fields.size() < 2) continue;
      const std::string_view name = clean_name(fields[1]);
      if (std::ranges::find(checked_names, name) == checked_names.end()) continue;
      if (auto checked = verify_file(model_dir, name, fields[0]); !checked) return checked;
    }
    return {};
  } catch (const std::exception& e) {
    // Path and string operations can throw; callers get those failures as an error value too.
    return std::unexpected(EngineError::model(e.what()));
  }
}

}  // namespace tolvane::ocr
