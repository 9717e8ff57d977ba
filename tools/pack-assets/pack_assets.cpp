// Build tool: packs every file of the web build into the C++ table that the program embeds. Each file is
// compressed with Brotli at the highest quality and stored with its request path, content type and size.
//
//   pack_assets <web build folder> <output .cpp> [--table <namespace>::<function>]
//
// The table is answered by tolvane::app::embedded_assets(), and the web build must hold the start page. A
// table given a function of another name is served beside the program's, whose start page answers every
// path it lacks, so it needs no start page of its own.
//
// The output is rewritten only when its text changes, so an unchanged web build compiles nothing again.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <brotli/encode.h>

#include "platform/platform.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view program_table = "tolvane::app::embedded_assets";

struct PackedFile {
  std::string path;  // request path, "/" + the path inside the web build
  std::string_view content_type;
  std::size_t size = 0;
  std::vector<std::uint8_t> compressed;
};

std::optional<std::string_view> content_type_of(const fs::path& file) {
  const std::string ext = file.extension().string();
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".js") return "text/javascript; charset=utf-8";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".ttf") return "font/ttf";
  if (ext == ".woff2") return "font/woff2";
  return std::nullopt;
}

std::expected<std::string, std::string> read_bytes(const fs::path& file) {
  auto opened = tolvane::platform::BlockFile::open(file);
  if (!opened) {
    return std::unexpected(file.string() + ": " + opened.error());
  }
  std::string bytes(opened->size(), '\0');
  if (!opened->read_at(0, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size())) {
    return std::unexpected(file.string() + ": cannot be read whole");
  }
  return bytes;
}

std::expected<std::vector<std::uint8_t>, std::string> compress(const std::string& bytes, bool text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()));
  std::size_t out_size = out.size();
  if (out.empty() ||
      !BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC,
                             bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()), &out_size, out.data())) {
    return std::unexpected(std::string("Brotli could not compress the file"));
  }
  out.resize(out_size);
  return out;
}

// Every regular file under the folder, sorted by request path (byte order, as the lookup searches).
std::expected<std::vector<PackedFile>, std::string> pack_folder(const fs::path& root, bool needs_start_page) {
  std::vector<PackedFile> files;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec)) continue;
    const fs::path& file = it->path();
    if (!it->is_regular_file(ec)) {
      return std::unexpected(file.string() + ": not a regular file");
    }
    const auto type = content_type_of(file);
    if (!type) {
      return std::unexpected(file.string() + ": no content type for this kind of file");
    }
    auto bytes = read_bytes(file);
    if (!bytes) return std::unexpected(bytes.error());
    auto compressed = compress(*bytes, type->starts_with("text/"));
    if (!compressed) return std::unexpected(file.string() + ": " + compressed.error());
    files.push_back({"/" + file.lexically_relative(root).generic_string(), *type, bytes->size(), std::move(*compressed)});
  }
  if (ec) {
    return std::unexpected(root.string() + ": " + ec.message());
  }
  std::ranges::sort(files, {}, &PackedFile::path);
  if (needs_start_page && !std::ranges::binary_search(files, std::string_view("/index.html"), {}, &PackedFile::path)) {
    return std::unexpected(root.string() + ": the web build has no index.html");
  }
  return files;
}

// A C++ string literal; every byte outside plain printable ASCII is written as a three-digit octal escape.
std::string literal(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && c != '"' && c != '\\' && c != '?') {
      out += c;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\%03o", byte);
      out += escaped;
    }
  }
  return out + "\"";
}

// `table` is the qualified name of the function that answers the table.
std::string generate(const std::vector<PackedFile>& files, std::string_view table) {
  const auto split = table.rfind("::");
  const std::string space(table.substr(0, split));
  const std::string function(table.substr(split + 2));
  std::string out =
      "// Generated by pack_assets from the web build; do not edit.\n"
      "#include \"assets/assets.hpp\"\n\n"
      "namespace " + space + " {\nnamespace {\n\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    out += "// " + files[i].path + "\nconstexpr unsigned char asset_" + std::to_string(i) + "[] = {";
    const auto& bytes = files[i].compressed;
    for (std::size_t b = 0; b < bytes.size(); ++b) {
      out += b % 24 == 0 ? "\n  " : "";
      out += std::to_string(bytes[b]) + ",";
    }
    out += "\n};\n\n";
  }
  out += "constexpr ::tolvane::app::EmbeddedAsset table[] = {\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    out += "  {" + literal(files[i].path) + ", " + literal(files[i].content_type) + ", " +
           std::to_string(files[i].size) + ", asset_" + std::to_string(i) + "},\n";
  }
  out +=
      "};\n\n}  // namespace\n\n"
      "std::span<const ::tolvane::app::EmbeddedAsset> " + function + "() { return table; }\n\n"
      "}  // namespace " + space + "\n";
  return out;
}

std::expected<void, std::string> write_if_changed(const fs::path& target, const std::string& text) {
  if (const auto existing = read_bytes(target); existing && *existing == text) {
    return {};
  }
  fs::path temporary = target;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out.flush()) {
      return std::unexpected(temporary.string() + ": cannot be written");
    }
  }
  std::error_code ec;
  fs::rename(temporary, target, ec);
  if (ec) {
    return std::unexpected(target.string() + ": " + ec.message());
  }
  return {};
}

// A qualified C++ name: identifiers joined by "::", at least a namespace and the function.
bool is_qualified_name(std::string_view name) {
  const auto identifier = [](std::string_view part) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto word = [&](char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || digit(c); };
    return !part.empty() && !digit(part[0]) && std::ranges::all_of(part, word);
  };
  if (name.rfind("::") == std::string_view::npos) return false;
  for (std::size_t start = 0;;) {
    const auto end = name.find("::", start);
    if (!identifier(name.substr(start, end - start))) return false;
    if (end == std::string_view::npos) return true;
    start = end + 2;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool named = argc == 5 && std::string_view(argv[3]) == "--table" && is_qualified_name(argv[4]);
  if (argc != 3 && !named) {
    std::fprintf(stderr, "usage: pack_assets <web build folder> <output .cpp> [--table <namespace>::<function>]\n");
    return 2;
  }
  const std::string_view table = named ? std::string_view(argv[4]) : program_table;
  const auto files = pack_folder(argv[1], table == program_table);
  const auto written = files ? write_if_changed(argv[2], generate(*files, table))
                             : std::expected<void, std::string>(std::unexpect, files.error());
  if (!written) {
    std::fprintf(stderr, "pack_assets: %s\n", written.error().c_str());
    return 1;
  }
  return 0;
}
