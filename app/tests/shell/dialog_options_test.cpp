// What the page asks of the dialogs and what comes back: arguments, filter patterns, path texts, answers
// and the save dialog's extension.
#include "app/shell/dialog_options.hpp"

#include <fnmatch.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/file_drops.hpp"

namespace tolvane::app {
namespace {

// The raw strings need the delimiter j because the filter's name ends in a parenthesis followed by
// a quote, which would close a plain raw string early. The two literals join into one JSON text.
TEST(DialogOptions, ReadsTheOpenArgumentsAsThePageSendsThem) {
  const auto options = read_open_options(
      R"j({"directory":false,"multiple":true,"filters":[{"name":"เอกสาร (PDF / ภาพ)","extensions":["pdf","jpg"]}],)j"
      R"j("defaultPath":null})j");
  ASSERT_TRUE(options.has_value()) << options.error();
  EXPECT_FALSE(options->directory);
  EXPECT_TRUE(options->multiple);
  ASSERT_EQ(options->filters.size(), 1u);
  EXPECT_EQ(options->filters[0].name, "เอกสาร (PDF / ภาพ)");
  EXPECT_EQ(options->filters[0].extensions, (std::vector<std::string>{"pdf", "jpg"}));
  EXPECT_FALSE(options->default_path.has_value());

  // The save dialog's extension is not an argument of its own; default_extension takes it from the
  // filters.
  const auto save = read_save_options(R"({"defaultPath":"รายงาน 2568-01.xlsx","filters":[{"name":"Excel","extensions":["xlsx"]}]})");
  ASSERT_TRUE(save.has_value()) << save.error();
  EXPECT_EQ(save->default_path, "รายงาน 2568-01.xlsx");
  EXPECT_EQ(default_extension(save->filters), "xlsx");
}

// A call without arguments arrives as null and must act like an empty object. Without filters
// there is no default extension, so the result is empty rather than a guess.
TEST(DialogOptions, MissingMembersTakeTheirDefaults) {
  for (const char* args : {"{}", "null", R"({"filters":null,"defaultPath":""})"}) {
    const auto options = read_open_options(args);
    ASSERT_TRUE(options.has_value()) << args;
    EXPECT_FALSE(options->directory || options->multiple) << args;
    EXPECT_TRUE(options->filters.empty()) << args;
    EXPECT_FALSE(options->default_path.has_value()) << args;
    const auto save = read_save_options(args);
    ASSERT_TRUE(save.has_value()) << args;
    EXPECT_FALSE(default_extension(save->filters).has_value()) << args;
  }
}

// A wrong type is refused, not converted: 1 is not taken for true. Faults inside a filter, such as
// absent extensions or a number among them, are reported under the outer member, filters.
TEST(DialogOptions, MembersOfTheWrongTypeAreRefusedWithTheirName) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"[]", "args"},
      {"not json", "args"},
      {R"({"directory":"yes"})", "directory"},
      {R"({"multiple":1})", "multiple"},
      {R"({"filters":{"name":"x"}})", "filters"},
      {R"({"filters":[{"name":"x"}]})", "filters"},
      {R"({"filters":[{"name":"x","extensions":[7]}]})", "filters"},
      {R"({"filters":[{"name":"x","extensions":[""]}]})", "filters"},
      {R"({"defaultPath":42})", "defaultPath"},
  };
  for (const auto& [args, member] : cases) {
    const auto options = read_open_options(args);
    ASSERT_FALSE(options.has_value()) << args;
    // Only the end of the message is fixed, so its wording may change as long as the member's name
    // stays last.
    EXPECT_TRUE(options.error().ends_with(member)) << args << " -> " << options.error();
  }
  EXPECT_FALSE(read_save_options(R"({"defaultPath":["a"]})").has_value());
}

// Each letter becomes a bracket pair with the lower case first, whatever case came in; a digit has
// no case and stands as it is, so mp4 ends in a bare 4.
TEST(DialogOptions, PatternsMatchEveryLetterCase) {
  EXPECT_EQ(extension_pattern("pdf"), "*.[pP][dD][fF]");
  EXPECT_EQ(extension_pattern("JPG"), "*.[jJ][pP][gG]");
  EXPECT_EQ(extension_pattern("mp4"), "*.[mM][pP]4");
  for (const char* name : {"SCAN.JPG", "scan.jpg", "Scan.JpG", "สแกน ๑.Jpg"})
    EXPECT_TRUE(fnmatch(extension_pattern("jpg").c_str(), name, 0) == 0) << name;
  // fnmatch returns 0 on a match and compares the whole name, so scan.jpg.bak fails on what
  // follows the extension and scanjpg on the missing dot.
  for (const char* name : {"scan.jpeg", "scan.jpg.bak", "scanjpg", "scan.png"})
    EXPECT_FALSE(fnmatch(extension_pattern("jpg").c_str(), name, 0) == 0) << name;
}

// The shape follows the multiple flag and not the number of paths: one path is a string when
// multiple is false and a list when it is true. No choice is null in both modes, never an empty
// list.
TEST(DialogOptions, OpenAnswersNullOnePathOrAList) {
  const std::vector<std::string> none, one = {"/tmp/ก.pdf"}, two = {"/tmp/a.pdf", "/tmp/b \"q\".png"};
  EXPECT_EQ(open_dialog_answer(none, false), "null");
  EXPECT_EQ(open_dialog_answer(none, true), "null");
  EXPECT_EQ(open_dialog_answer(one, false), "\"/tmp/ก.pdf\"");
  EXPECT_EQ(open_dialog_answer(one, true), "[\"/tmp/ก.pdf\"]");
  EXPECT_EQ(open_dialog_answer(two, true), R"(["/tmp/a.pdf","/tmp/b \"q\".png"])");
}

// Only the last extension of the last path component counts, compared without regard to case.
// Another extension is kept and added to, so report.xls becomes report.xls.xlsx, and a dot in a
// folder's name has no effect.
TEST(DialogOptions, TheExtensionIsAppendedWhereTheExportWouldAppendIt) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/d/report", "/d/report.xlsx"},
      {"/d/report.xlsx", "/d/report.xlsx"},
      {"/d/report.XLSX", "/d/report.XLSX"},
      {"/d/report.xls", "/d/report.xls.xlsx"},
      {"/d/report.xlsx.bak", "/d/report.xlsx.bak.xlsx"},
      {"/d/.xlsx", "/d/.xlsx.xlsx"},  // a leading dot starts a name, not an extension
      {"/d.xlsx/report", "/d.xlsx/report.xlsx"},
      {"/d/รายงาน ม.ค.", "/d/รายงาน ม.ค..xlsx"},
  };
  for (const auto& [typed, expected] : cases) EXPECT_EQ(with_extension(typed, "xlsx"), expected) << typed;
}

TEST(DialogOptions, NamesThatAreNotUtf8ArriveWithReplacementCharacters) {
  EXPECT_EQ(path_text("/tmp/ไฟล์ ทดสอบ.pdf"), "/tmp/ไฟล์ ทดสอบ.pdf");
  // The lone byte E9 is not valid UTF-8 and becomes U+FFFD, the three bytes EF BF BD; the rest of
  // the name is kept.
  EXPECT_EQ(path_text("/tmp/caf\xe9.pdf"), "/tmp/caf\xef\xbf\xbd.pdf");
}

TEST(FileDrops, LocalFileUrisBecomePathsAndOthersAreSkipped) {
  // The list ends at the null pointer, as no length is passed. An empty host and localhost both
  // mean this machine; another host or scheme is skipped without affecting its neighbours. Percent
  // escapes are decoded first, so %E9 yields an invalid byte that is replaced, and the file stays
  // in the list.
  const char* const uris[] = {
      "file:///tmp/%E0%B9%84%E0%B8%9F%E0%B8%A5%E0%B9%8C%20%E0%B8%97%E0%B8%94%E0%B8%AA%E0%B8%AD%E0%B8%9A.pdf",
      "file://localhost/tmp/a.png",
      "https://example.com/a.pdf",
      "file://elsewhere/tmp/b.pdf",
      "file:///tmp/caf%E9.pdf",
      "not a uri",
      nullptr};
  EXPECT_EQ(dropped_paths(uris),
            (std::vector<std::string>{"/tmp/ไฟล์ ทดสอบ.pdf", "/tmp/a.png", "/tmp/caf\xef\xbf\xbd.pdf"}));
}

TEST(FileDrops, PayloadCarriesTypeAndPaths) {
  const std::vector<std::string> paths = {"/tmp/ไฟล์ ทดสอบ.pdf"};
  // The payload is compared as text, so paths must come before type, and no paths must give an
  // empty list rather than null.
  EXPECT_EQ(drag_payload("enter", {}), R"({"paths":[],"type":"enter"})");
  EXPECT_EQ(drag_payload("drop", paths), R"({"paths":["/tmp/ไฟล์ ทดสอบ.pdf"],"type":"drop"})");
}

}  // namespace
}  // namespace tolvane::app
