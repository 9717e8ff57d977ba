// The web UI built into the program: one table from request path to the Brotli-compressed bytes of each
// file of the web build, its lookup and its decompression.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace tolvane::app {

// One file of the web build as stored in the program.
struct EmbeddedAsset {
  std::string_view path;          // the request path: "/index.html", "/assets/index-<tag>.js"
  std::string_view content_type;  // the Content-Type it is served with
  std::size_t size;               // its bytes once decompressed
  std::span<const unsigned char> compressed;  // Brotli (RFC 7932)
};

// The page every unknown path is answered with.
inline constexpr std::string_view start_page = "/index.html";

// The table of the web build, sorted by path (byte order); generated when the program is built.
std::span<const EmbeddedAsset> embedded_assets();

// The entry that answers a request path in a table sorted by path: the path itself, else the path
// followed by ".html", else the path followed by "/index.html", else the start page. Null only when the
// table lacks the start page too.
const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view path);

// The same over several tables, each sorted by path and consulted in order: the first table that holds the
// path (itself, with ".html" or with "/index.html") answers it; a path that none holds is answered with the
// start page of the first table that has one.
const EmbeddedAsset* find_asset_in(std::span<const std::span<const EmbeddedAsset>> tables, std::string_view path);

// The served bytes of an entry; an error text when the stored bytes do not decompress to exactly its size.
std::expected<std::string, std::string> decompress_asset(const EmbeddedAsset& asset);

}  // namespace tolvane::app
