// Every pattern of document analysis compiles. A pattern that does not is a program fault that would
// otherwise surface only on the first page that reaches it.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "doc/classify.hpp"
#include "doc/extract/amounts.hpp"
#include "doc/extract/date.hpp"
#include "doc/extract/docno.hpp"
#include "doc/extract/party.hpp"
#include "doc/extract/taxid.hpp"
#include "doc/regex.hpp"

using namespace tolvane::doc;

TEST(Patterns, EveryPatternCompiles) {
  const std::pair<const char*, std::vector<const Regex*>> modules[] = {
      {"classify", classify_patterns()},
      {"taxid", taxid_patterns()},
      {"party", party_patterns()},
      {"amounts", amount_patterns()},
      {"date", date_patterns()},
      {"docno", docno_patterns()},
  };
  for (const auto& [module, patterns] : modules) {
    SCOPED_TRACE(module);
    EXPECT_FALSE(patterns.empty());
    for (const Regex* pattern : patterns) {
      SCOPED_TRACE(pattern->pattern());
      pattern->compile();  // aborts with the pattern's text when it does not compile
    }
  }
}

// The check above means something only if a broken pattern is caught.
TEST(PatternsDeathTest, APatternThatDoesNotCompileStopsTheProgram) {
  EXPECT_DEATH(Regex("(unclosed").compile(), "does not compile.*\\(unclosed");
}
