/*
 * Checks the asset lookup on small hand-made tables, and then the table built into the program
 * against the web build's directory on disk. The helpers read entries through the same lookup and
 * decompression the program uses, and pick tags, attributes and urls out of the decompressed text
 * by plain string search. Later tests hold the page, script and stylesheet against the paths in
 * the table, so that a reference to a file that is not embedded fails here. The last test alters
 * the start page's entry to reach the decompression errors.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "assets/assets.hpp"

using namespace tolvane::app;
namespace fs = std::filesystem;

namespace {

// An array cannot have zero elements, so this one byte gives the empty spans of `entry` a real
// address to point at.
constexpr unsigned char no_bytes[1] = {0};

// The entry keeps only a view of the path, so the text must outlive it; the callers pass string
// literals.
EmbeddedAsset entry(std::string_view path) { return {path, "text/html; charset=utf-8", 0, {no_bytes, 0}}; }

std::string read_file(const fs::path& file) {
  // Binary mode keeps line ends as they are on disk, which the byte-for-byte comparison with the
  // embedded files needs. A file that cannot be opened reads as empty.
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The entry stored under exactly this path (no fallback), or null.
const EmbeddedAsset* stored(std::string_view path) {
  // The lookup answers an unknown path with the start page, so the path of the entry found is
  // compared to tell a real hit from a fallback.
  const EmbeddedAsset* found = find_asset(embedded_assets(), path);
  return found != nullptr && found->path == path ? found : nullptr;
}

// The served bytes of a stored path; fails the test when it is missing or damaged.
std::string served(std::string_view path) {
  const EmbeddedAsset* asset = stored(path);
  if (asset == nullptr) {
    // ADD_FAILURE records the failure without leaving the test, so the caller goes on with an
    // empty string.
    ADD_FAILURE() << path << " is not in the table";
    return {};
  }
  auto bytes = decompress_asset(*asset);
  if (!bytes) {
    ADD_FAILURE() << bytes.error();
    return {};
  }
  return *bytes;
}

// The paths come out in table order, which is ascending; the font checks index into the result on
// that ground.
std::vector<std::string> paths_with_extension(std::string_view ext) {
  std::vector<std::string> paths;
  for (const EmbeddedAsset& asset : embedded_assets()) {
    if (asset.path.ends_with(ext)) paths.emplace_back(asset.path);
  }
  return paths;
}

// The texts between each `open` and the next `close` after it.
std::vector<std::string> between(std::string_view text, std::string_view open, std::string_view close) {
  std::vector<std::string> found;
  // The search goes on one character after the last opening, not after its close, so openings
  // inside a found text are found too. An opening without a close ends the search and adds
  // nothing.
  for (auto at = text.find(open); at != std::string_view::npos; at = text.find(open, at + 1)) {
    const auto start = at + open.size();
    const auto end = text.find(close, start);
    if (end == std::string_view::npos) break;
    found.emplace_back(text.substr(start, end - start));
  }
  return found;
}

// The value of a double-quoted attribute inside a tag's text, or empty.
std::string attribute(std::string_view tag, std::string_view name) {
  // The space before the name keeps a longer name from matching by its tail: looking for `src`
  // does not find `data-src="..."`. An attribute that is missing and one that is empty both give
  // an empty string.
  const auto values = between(tag, " " + std::string(name) + "=\"", "\"");
  return values.empty() ? std::string() : values.front();
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  // The length counts both ends: for " ab " the first kept position is 1 and the last is 2, so 2 -
  // 1 + 1 = 2 characters are taken.
  return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

}  // namespace

// Each request runs through the three spellings in order before the start page. The empty request
// becomes "/index.html" by its third spelling, while "/" becomes "/.html" and "//index.html",
// matches neither and takes the fallback.
TEST(AssetLookup, PathsAndTheirFallbacks) {
  // Sorted by path, as the generated table is.
  const EmbeddedAsset table[] = {
      entry("/assets/app-1.js"), entry("/both"),       entry("/both.html"),      entry("/guide.html"),
      entry("/help/index.html"), entry("/index.html"), entry("/twice.html"), entry("/twice/index.html"),
  };
  struct Case { std::string_view request; std::string_view answer; };
  const Case cases[] = {
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/index", "/index.html"},
      {"/x/y", "/index.html"},
      {"", "/index.html"},
      {"/assets/app-1.js", "/assets/app-1.js"},
      {"/assets/app-1", "/index.html"},         // a prefix of a stored path is not that path
      {"/assets/app-1.jsx", "/index.html"},
      {"/assets/", "/index.html"},
      {"/guide", "/guide.html"},                // found only with ".html"
      {"/guide.html", "/guide.html"},
      {"/help", "/help/index.html"},            // found only with "/index.html"
      {"/help/", "/index.html"},
      {"/both", "/both"},                       // the path itself before the path with ".html"
      {"/twice", "/twice.html"},                // ".html" before "/index.html"
      {"/ASSETS/app-1.js", "/index.html"},      // paths are compared byte for byte
  };
  for (const Case& c : cases) {
    const EmbeddedAsset* found = find_asset(table, c.request);
    // A null result must stop the test here, because the next line reads through the pointer.
    ASSERT_NE(found, nullptr) << c.request;
    EXPECT_EQ(found->path, c.answer) << c.request;
  }
}

// With no start page to fall back on, a miss gives null, also for an empty table. The page
// spellings still work: "/b" finds "/b.html".
TEST(AssetLookup, WithoutTheStartPageAnUnknownPathFindsNothing) {
  const EmbeddedAsset table[] = {entry("/a.html"), entry("/b.html")};
  EXPECT_EQ(find_asset(table, "/c"), nullptr);
  EXPECT_EQ(find_asset(table, "/"), nullptr);
  EXPECT_EQ(find_asset({}, "/index.html"), nullptr);
  ASSERT_NE(find_asset(table, "/b"), nullptr);
  EXPECT_EQ(find_asset(table, "/b")->path, "/b.html");
}

// The answers are compared as pointers, not as paths, since both tables hold "/shared.html" and
// only the address tells which table answered.
TEST(AssetLookup, SeveralTablesAnswerInOrderAndFallBackOnTheStartPage) {
  const EmbeddedAsset program[] = {entry("/assets/app-1.js"), entry("/index.html"), entry("/shared.html")};
  const EmbeddedAsset extra[] = {entry("/extra/index.html"), entry("/extra/page.html"), entry("/shared"),
                                 entry("/shared.html")};
  const std::span<const EmbeddedAsset> both[] = {program, extra};
  const std::span<const EmbeddedAsset> extra_first[] = {extra, program};
  const std::span<const EmbeddedAsset> extra_only[] = {extra};
  struct Case {
    std::span<const std::span<const EmbeddedAsset>> tables;
    std::string_view request;
    const EmbeddedAsset* answer;
  };
  const Case cases[] = {
      {both, "/assets/app-1.js", &program[0]},
      {both, "/extra/page.html", &extra[1]},
      {both, "/extra/page", &extra[1]},   // ".html" in the second table before the first table's start page
      {both, "/extra", &extra[0]},        // "/index.html" likewise
      {both, "/shared", &program[2]},     // the first table answers, though only with ".html"
      {extra_first, "/shared", &extra[2]},
      {both, "/elsewhere", &program[1]},  // held by none: the start page
      {extra_first, "/elsewhere", &program[1]},  // of the first table that has one
      {extra_only, "/elsewhere", nullptr},
      {{}, "/index.html", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_asset_in(c.tables, c.request), c.answer) << c.request;
  }
}

TEST(EmbeddedAssets, HoldExactlyTheFilesOfTheWebBuild) {
  const fs::path dist = TOLVANE_UI_DIST_DIR;
  std::map<std::string, fs::path> files;  // request path -> file, in byte order
  // The expected table is rebuilt from the directory: each regular file's path relative to it,
  // with forward slashes and a leading "/", as requests spell it. The map's order is the byte
  // order the table must have.
  for (const auto& item : fs::recursive_directory_iterator(dist)) {
    if (item.is_regular_file()) files.emplace("/" + item.path().lexically_relative(dist).generic_string(), item.path());
  }
  // Stops at once when the directory is not a finished web build, before the comparisons below
  // report it less clearly.
  ASSERT_TRUE(files.contains("/index.html"));

  const auto table = embedded_assets();
  std::vector<std::string> table_paths;
  for (const EmbeddedAsset& asset : table) table_paths.emplace_back(asset.path);
  std::vector<std::string> file_paths;
  for (const auto& [path, file] : files) file_paths.push_back(path);
  // Same files, and strictly ascending as the lookup's binary search needs.
  EXPECT_EQ(table_paths, file_paths);
  // Looks for a neighbouring pair whose first path is not below its second, so a duplicate path
  // counts as a fault just as a wrong order does.
  EXPECT_TRUE(std::ranges::adjacent_find(table_paths, std::greater_equal<>{}) == table_paths.end());

  for (const EmbeddedAsset& asset : table) {
    SCOPED_TRACE(std::string(asset.path));
    const auto file = files.find(std::string(asset.path));
    ASSERT_NE(file, files.end());
    const std::string original = read_file(file->second);
    // The recorded size is checked against the file itself, because decompression trusts it both
    // for the buffer and for its final check.
    EXPECT_EQ(asset.size, original.size());
    const auto bytes = decompress_asset(asset);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    // Compared inside EXPECT_TRUE so that a mismatch does not print the contents of whole files,
    // fonts included.
    EXPECT_TRUE(*bytes == original);
  }
}

// The same fallback on the real table: a missing script is answered with the page too, not with
// null.
TEST(EmbeddedAssets, RootAndUnknownPathsGetTheStartPage) {
  for (const std::string_view request : {"/", "/x/y", "/assets/missing.js"}) {
    const EmbeddedAsset* found = find_asset(embedded_assets(), request);
    ASSERT_NE(found, nullptr) << request;
    EXPECT_EQ(found->path, "/index.html") << request;
  }
}

TEST(EmbeddedAssets, ContentTypeFollowsTheKindOfFile) {
  const std::map<std::string, std::string_view> types = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".ttf", "font/ttf"},
      {".woff2", "font/woff2"},
  };
  for (const EmbeddedAsset& asset : embedded_assets()) {
    // The extension includes its dot and is looked up in the map above. A kind of file that is not
    // listed there stops the test, so a new kind needs its content type added.
    const auto type = types.find(fs::path(asset.path).extension().string());
    ASSERT_NE(type, types.end()) << asset.path;
    EXPECT_EQ(asset.content_type, type->second) << asset.path;
  }
}

TEST(EmbeddedAssets, WebBuildIsOnePageOneScriptOneStylesheetAndThreeFonts) {
  EXPECT_EQ(paths_with_extension(".html"), std::vector<std::string>{"/index.html"});
  EXPECT_EQ(paths_with_extension(".js").size(), 1u);
  EXPECT_EQ(paths_with_extension(".css").size(), 1u);
  // Sarabun's two weights, and the monospace face for ids.
  const std::vector<std::string> sarabun = paths_with_extension(".ttf");
  // The count is asserted before the indexing below. Ascending table order puts "Sarabun-Regular-"
  // before "Sarabun-SemiBold-", which is what makes the fixed indices right.
  ASSERT_EQ(sarabun.size(), 2u);
  EXPECT_TRUE(sarabun[0].starts_with("/assets/Sarabun-Regular-")) << sarabun[0];
  EXPECT_TRUE(sarabun[1].starts_with("/assets/Sarabun-SemiBold-")) << sarabun[1];
  const std::vector<std::string> mono = paths_with_extension(".woff2");
  ASSERT_EQ(mono.size(), 1u);
  EXPECT_TRUE(mono[0].starts_with("/assets/CascadiaMono-Regular-")) << mono[0];
  for (const EmbeddedAsset& asset : embedded_assets()) {
    // Apart from the start page, the build's files must lie under "/assets/"; a file copied to the
    // root of the build fails here.
    if (asset.path != start_page) {
      EXPECT_TRUE(asset.path.starts_with("/assets/")) << asset.path;
    }
  }
}

TEST(PageFile, IsTheShellOfTheApplication) {
  const std::string page = served("/index.html");
  EXPECT_TRUE(page.starts_with("<!doctype html>")) << page;
  for (const char* part : {
           R"(<html lang="th">)",
           R"(<meta charset="UTF-8")",
           R"(<meta name="viewport" content="width=device-width, initial-scale=1.0")",
           R"(<title>Tolvane</title>)",
           R"(<link rel="icon" href="data:,")",  // an empty icon: no browser asks for /favicon.ico
       }) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }

  // The body holds only the root element.
  const auto body = between(page, "<body>", "</body>");
  // The opening is searched as the literal "<body>", so a body tag with attributes gives no match
  // and fails here.
  ASSERT_EQ(body.size(), 1u);
  EXPECT_EQ(trimmed(body[0]), R"(<div id="root"></div>)");

  // One module script loaded from /assets/ with no inline code, and one stylesheet from /assets/.
  const auto scripts = between(page, "<script", ">");
  ASSERT_EQ(scripts.size(), 1u) << page;
  EXPECT_EQ(attribute(scripts[0], "type"), "module");
  EXPECT_EQ(attribute(scripts[0], "src"), paths_with_extension(".js").at(0));
  // The opening tag is put together again from its captured inside to find what stands between it
  // and its closing tag. The expected result is one empty text; an empty list would mean that no
  // closing tag follows.
  EXPECT_EQ(between(page, "<script" + scripts[0] + ">", "</script>"), std::vector<std::string>{""});
  const auto links = between(page, "<link", ">");
  ASSERT_EQ(links.size(), 2u) << page;  // the icon and the stylesheet
  // The stylesheet is found by its `rel`, so the order of the two links does not matter.
  const auto stylesheet = std::ranges::find_if(links, [](const std::string& link) {
    return attribute(link, "rel") == "stylesheet";
  });
  ASSERT_NE(stylesheet, links.end()) << page;
  // `at` throws when the table has no stylesheet, which fails the test instead of reading past the
  // end.
  EXPECT_EQ(attribute(*stylesheet, "href"), paths_with_extension(".css").at(0));
}

TEST(Bundle, RunsWithoutEvalAndCarriesTheProgramVersion) {
  for (const std::string& path : paths_with_extension(".js")) {
    const std::string script = served(path);
    // A plain text search, so the words also count inside a string or at the end of a longer name
    // followed by a bracket.
    EXPECT_EQ(script.find("eval("), std::string::npos) << path;
    EXPECT_EQ(script.find("new Function"), std::string::npos) << path;
    // The version is a string constant of the bundle, whichever quotes the minifier chose.
    const std::string version = TOLVANE_VERSION;
    // The same quote must stand on both sides, so the version does not match as part of a longer
    // one: 1.2.3 is not found in "11.2.3".
    EXPECT_TRUE(std::ranges::any_of(std::string_view("\"'`"),
                                    [&](char q) { return script.find(q + version + q) != std::string::npos; }))
        << path;
  }
}

TEST(Bundle, StylesheetTakesEveryFontFromTheTable) {
  const std::string css = served(paths_with_extension(".css").at(0));
  std::vector<std::string> urls;
  for (const std::string& url : between(css, "url(", ")")) {
    // A CSS url may be bare or quoted.
    std::string path = trimmed(url);
    // The quotes go only when both ends carry the same one, and the length check keeps a lone
    // quote from counting as a pair. '/a.ttf' with its quotes has 8 characters, and the 6 from
    // position 1 remain.
    if (path.size() >= 2 && (path.front() == '"' || path.front() == '\'') && path.back() == path.front()) {
      path = path.substr(1, path.size() - 2);
    }
    urls.push_back(path);
  }
  std::ranges::sort(urls);
  std::vector<std::string> fonts = paths_with_extension(".ttf");
  std::ranges::copy(paths_with_extension(".woff2"), std::back_inserter(fonts));
  std::ranges::sort(fonts);
  // Both lists are sorted and compared whole, so the test fails for a url outside the table, for
  // an embedded font the stylesheet does not use, and for a font it names twice.
  EXPECT_EQ(urls, fonts);
}

TEST(AssetDecompression, DamagedEntriesGiveAnError) {
  const EmbeddedAsset* page = stored("/index.html");
  ASSERT_NE(page, nullptr);
  const auto bytes = page->compressed;
  const std::vector<unsigned char> garbage(bytes.size(), 0xff);
  struct Case { const char* what; EmbeddedAsset asset; };
  // The cases reach different checks. One byte fewer leaves the decoder without room for its
  // output; one byte more lets it succeed but with a count below the recorded size; the size
  // beyond memory already fails when the buffer is resized, before decoding starts.
  const Case cases[] = {
      {"one byte fewer recorded", {page->path, page->content_type, page->size - 1, bytes}},
      {"one byte more recorded", {page->path, page->content_type, page->size + 1, bytes}},
      {"stream cut short", {page->path, page->content_type, page->size, bytes.first(bytes.size() / 2)}},
      {"no stream", {page->path, page->content_type, page->size, bytes.first(0)}},
      {"not a Brotli stream", {page->path, page->content_type, page->size, garbage}},
      {"size beyond memory", {page->path, page->content_type, std::numeric_limits<std::size_t>::max(), bytes}},
  };
  for (const Case& c : cases) {
    const auto result = decompress_asset(c.asset);
    ASSERT_FALSE(result.has_value()) << c.what;
    // The error must name the entry's path, so that a damaged asset can be told from the message
    // alone.
    EXPECT_NE(result.error().find("/index.html"), std::string::npos) << c.what << ": " << result.error();
  }
}
