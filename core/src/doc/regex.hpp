// Unicode regular expressions shared by document analysis.
//
// Patterns are written with named groups as `(?P<name>…)` and with `\b` as a
// Unicode word boundary that also sees combining and format characters; they are rewritten once for
// ICU, compiled on first use and then only read, so any thread may match with them. Positions are
// Unicode scalar values (characters) of the UTF-8 text, and also its byte offsets for slicing.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

struct URegularExpression;

namespace tolvane::doc {

// One capture's place in the text, in characters and in bytes.
struct Span {
  std::size_t start = 0;  // characters
  std::size_t end = 0;
  std::size_t byte_start = 0;
  std::size_t byte_end = 0;
  std::string_view text(std::string_view whole) const { return whole.substr(byte_start, byte_end - byte_start); }
  bool operator==(const Span&) const = default;
};

// A match: group 0 is the whole match; a group that took no part is absent.
struct Match {
  std::vector<std::optional<Span>> groups;
  const Span& whole() const { return *groups[0]; }
  std::size_t start() const { return groups[0]->start; }
  std::size_t end() const { return groups[0]->end; }
  bool has(std::size_t group) const { return group < groups.size() && groups[group].has_value(); }
};

// The compiled pattern is never freed: patterns live in static storage, and a worker may still match
// while the process ends and static objects are torn down.
class Regex {
 public:
  constexpr explicit Regex(const char* pattern) : pattern_(pattern) {}
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  // The pattern as written in the analysis.
  const char* pattern() const { return pattern_; }

  // Compiles now (a pattern that does not compile is a program fault and aborts).
  void compile() const;

  bool is_match(std::string_view text) const;
  // The first match starting at or after character `from_char`, with the whole text as context.
  std::optional<Match> find(std::string_view text, std::size_t from_char = 0) const;
  // Successive non-overlapping matches, left to right.
  std::vector<Match> find_all(std::string_view text) const;
  // The number of a named group (from 1).
  std::size_t group_number(std::string_view name) const;
  // The names of the named groups, in their order in the pattern (views into the pattern text).
  std::vector<std::string_view> group_names() const;

 private:
  const URegularExpression* compiled() const;

  const char* pattern_;
  mutable std::once_flag once_;
  mutable std::atomic<URegularExpression*> compiled_{nullptr};
};

static_assert(std::is_trivially_destructible_v<Regex>, "a pattern must outlive every thread that matches");

// The pattern in ICU's syntax: `(?P<` → `(?<`, `\b` → a boundary between \w and not-\w.
std::string rewrite_pattern_for_icu(std::string_view pattern);

}  // namespace tolvane::doc
