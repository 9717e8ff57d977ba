/*
 * Reads candidate amounts from page lines and picks the base, VAT and total among them. Line text
 * has its percentages blanked, is normalised and is then scanned; a token holding a space can give
 * two candidates with the same end, and the arithmetic later decides between them. Labels pass
 * their roles to the rightmost amount of their own line or of a box to the right. The choice tries
 * labelled triples first, then triples among all positive amounts, then single labels. Labelled
 * amounts and the full list must use the same line indices, because candidates are matched by full
 * equality.
 */
#include "doc/extract/amounts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "doc/extract/numbers.hpp"
#include "doc/line_box.hpp"
#include "common/numeric.hpp"
#include "common/unicode.hpp"

namespace tolvane::doc {

// Each pattern is kept byte for byte as it was tuned, every character between the delimiters included.
constinit const Regex re_amount_token{R"re((?:\d{1,3}(?:[, ]\d{3})+|\d+)\.\d{2})re"};
constinit const Regex re_percent{R"re(\d{1,2}(?:[.,]\d+)?\s*%+)re"};
// The word boundaries keep "vatable" out of this pattern; that word is a base label.
constinit const Regex re_vat_label{R"re((?i)(ภาษีมูลค่าเพิ่ม|\bvat\b|ภาษี\s*7))re"};
constinit const Regex re_vat_qualified{R"re((?i)(vat\s*included|รวม\s*vat|ราคารวมภาษี|ไม่รวม|ก่อน))re"};
constinit const Regex re_base_label{
    R"re((?i)(มูลค่าสินค้า|มูลค่าก่อนภาษี|ราคาก่อนภาษี|ราคาหลังหักส่วนลด|ยอดก่อนภาษี|vatable|มูลค่าที่คำนวณภาษี|มูลค่าไม่รวมภาษี|ไม่รวมภาษี|ก่อนภาษี|before\s*vat|sub\s*total|รวมเป็นเงิน))re"};
// A bare "total" counts only at the start of the line, so a line reading "sub total" stays a base
// label.
constinit const Regex re_total_label{
    R"re((?i)(รวมทั้งสิ้น|ยอดรวมสุทธิ|จำนวนเงินรวม(?:ทั้งสิ้น)?|ยอดเงินสุทธิ|ยอดชำระ|grand\s*total|net\s*total|total\s*amount|^\s*(รวม|total)\b|รวมเงิน))re"};

std::vector<const Regex*> amount_patterns() {
  return {&re_amount_token, &re_percent, &re_vat_label, &re_vat_qualified, &re_base_label, &re_total_label};
}

namespace {

// A VAT within one baht of the expected one still counts as 7 %.
constexpr std::int64_t vat_tolerance = 100;
// Without two labels an unlabelled triple must be closer: within 3 satang.
constexpr std::int64_t unlabelled_vat_tolerance = 3;
// The unlabelled search is cubic in its pool.
constexpr std::size_t max_unlabelled_pool = 60;

// The VAT contained in a total that includes 7 % VAT, and the base of such a total.
std::int64_t vat_in_vat_included(std::int64_t total) { return (7 * total + 53) / 107; }
// Adding 53 makes the truncating division round to the nearest satang, and as 107 is odd there are
// no ties. A total of 10700 holds 700 VAT on a base of 10000.
std::int64_t base_of_vat_included(std::int64_t total) { return (100 * total + 53) / 107; }

// Keeps the line and split flag of the amount it was computed from, so a derived amount still
// points to a place on the page.
AmountCandidate derived_from(const AmountCandidate& x, std::int64_t value) {
  return AmountCandidate{value, 0, 0, x.split, x.line};
}

// The rightmost amount of a line: the candidates that end where its last one ends (both readings of a split
// token).
std::vector<AmountCandidate> rightmost_group(const std::vector<AmountCandidate>& amounts) {
  std::vector<AmountCandidate> group;
  if (amounts.empty()) return group;
  // Tokens come in text order, so the last one ends furthest right. For "12 345.00" both 1234500
  // and 34500 end there, and both are kept.
  const std::size_t end = amounts.back().end;
  for (const AmountCandidate& c : amounts) {
    if (c.end == end) group.push_back(c);
  }
  return group;
}

// The box on the same row that starts at least one line height right of line i, nearest first.
std::optional<std::size_t> right_neighbour(std::span<const LineBox> boxes,
                                           const std::vector<std::vector<AmountCandidate>>& amounts,
                                           std::size_t i) {
  const LineBox& own = boxes[i];
  const float h = own.height();
  std::optional<std::size_t> best;
  for (std::size_t j = 0; j < boxes.size(); ++j) {
    if (j == i || amounts[j].empty()) continue;
    const LineBox& other = boxes[j];
    // A neighbour without a usable height is measured by this line's own height.
    const float other_h = std::isnan(other.height()) ? h : other.height();
    // The negated comparisons here and below also reject NaN, so a line whose own height is NaN
    // finds no neighbour.
    if (!(other.left >= own.left + h)) continue;
    // Same row means that the centres differ by less than half of the taller box's height.
    if (!(std::fabs(other.centre() - own.centre()) < 0.5f * std::max(h, other_h))) continue;
    if (!best || common::total_order_key(other.left) < common::total_order_key(boxes[*best].left)) best = j;
  }
  return best;
}

// A VAT line gets no other role, while a line such as "Total vatable" is both total and base. A
// VAT label with a qualifying wording such as "vat included" is no VAT line but may still match
// the other two patterns.
std::vector<AmountRole> line_roles(std::string_view text) {
  const bool vat_line = re_vat_label.is_match(text) && !re_vat_qualified.is_match(text);
  std::vector<AmountRole> roles;
  if (!vat_line && re_total_label.is_match(text)) roles.push_back(AmountRole::total);
  if (vat_line) roles.push_back(AmountRole::vat);
  if (!vat_line && re_base_label.is_match(text)) roles.push_back(AmountRole::base);
  return roles;
}

std::size_t unsplit_count(std::initializer_list<const AmountCandidate*> cs) {
  return static_cast<std::size_t>(std::count_if(cs.begin(), cs.end(), [](const auto* c) { return !c->split; }));
}

// The pointers lead into the caller's span and keep its order; they must not outlive it.
std::vector<const AmountCandidate*> with_role(std::span<const LabelledAmount> labelled, AmountRole role) {
  std::vector<const AmountCandidate*> out;
  for (const LabelledAmount& l : labelled) {
    if (l.role == role) out.push_back(&l.candidate);
  }
  return out;
}

// VAT may be up to one baht off 7 % of the base, but base plus VAT must equal the total exactly.
// With base 100000 and VAT 7050 the total has to be 107050.
std::optional<AmountChoice> labelled_triple(std::span<const LabelledAmount> labelled) {
  const auto bases = with_role(labelled, AmountRole::base);
  const auto vats = with_role(labelled, AmountRole::vat);
  const auto totals = with_role(labelled, AmountRole::total);
  std::optional<AmountChoice> best;
  std::size_t best_lines = 0, best_unsplit = 0;
  for (const AmountCandidate* b : bases) {
    for (const AmountCandidate* v : vats) {
      if (std::llabs(v->value - expected_vat(b->value)) > vat_tolerance) continue;
      for (const AmountCandidate* t : totals) {
        if (b->value + v->value != t->value) continue;
        const std::size_t lines = b->line + v->line + t->line;
        const std::size_t unsplit = unsplit_count({b, v, t});
        // The triple with the largest sum of line indices wins, then the one with more unsplit
        // amounts; on a full tie the first one found stays.
        if (best && (lines < best_lines || (lines == best_lines && unsplit <= best_unsplit))) continue;
        best = AmountChoice{*b, *v, *t, std::nullopt, false};
        best_lines = lines;
        best_unsplit = unsplit;
      }
    }
  }
  return best;
}

// Which roles labels gave to exactly this candidate (value, line, position and split flag alike).
struct LabelledRoles {
  bool base = false, vat = false, total = false;
};

// The two readings of one split token differ in value, so each is matched to its own labels.
LabelledRoles roles_of(const AmountCandidate& c, std::span<const LabelledAmount> labelled) {
  LabelledRoles r;
  for (const LabelledAmount& l : labelled) {
    if (l.candidate != c) continue;
    switch (l.role) {
      case AmountRole::base: r.base = true; break;
      case AmountRole::vat: r.vat = true; break;
      case AmountRole::total: r.total = true; break;
    }
  }
  return r;
}

// Looks for the same relation without requiring labels; labels only loosen the tolerance and raise
// the rank. The order of preference is matching labels, then unsplit amounts, then line sum,
// unlike the labelled search, which puts the line sum first.
std::optional<AmountChoice> unlabelled_triple(std::span<const LabelledAmount> labelled,
                                              std::span<const AmountCandidate> all) {
  std::vector<AmountCandidate> pool;
  for (const AmountCandidate& c : all) {
    if (c.value > 0) pool.push_back(c);
  }
  if (pool.size() > max_unlabelled_pool) {
    // Keep the amounts of the lowest lines of the page, where the totals stand.
    std::stable_sort(pool.begin(), pool.end(),
                     [](const AmountCandidate& a, const AmountCandidate& b) { return a.line > b.line; });
    pool.resize(max_unlabelled_pool);
  }
  std::vector<LabelledRoles> roles;
  roles.reserve(pool.size());
  // Entry i describes pool[i], so this has to come after the sort and the cut.
  for (const AmountCandidate& c : pool) roles.push_back(roles_of(c, labelled));

  std::optional<AmountChoice> best;
  int best_m = 0;
  std::size_t best_unsplit = 0, best_lines = 0;
  for (std::size_t qi = 0; qi < pool.size(); ++qi) {
    const AmountCandidate& q = pool[qi];
    if (q.value < 100) continue;  // a base of at least one baht
    const std::int64_t vat = expected_vat(q.value);
    for (std::size_t si = 0; si < pool.size(); ++si) {
      const AmountCandidate& s = pool[si];
      // The three amounts must come from three different lines, which also keeps both readings of
      // one token out of the same triple.
      if (s.line == q.line) continue;
      const std::int64_t d = std::llabs(s.value - vat);
      if (d > vat_tolerance) continue;
      for (std::size_t ri = 0; ri < pool.size(); ++ri) {
        const AmountCandidate& r = pool[ri];
        if (r.value != q.value + s.value || r.line == q.line || r.line == s.line) continue;
        // Counts how many of the three amounts carry a label that agrees with the role tried here.
        const int m = int{roles[qi].base} + int{roles[si].vat} + int{roles[ri].total};
        // For a base of 100000, a VAT of 7003 passes without labels, while 7004 needs at least two
        // matching ones.
        if (d > unlabelled_vat_tolerance && m < 2) continue;
        const std::size_t unsplit = unsplit_count({&q, &s, &r});
        const std::size_t lines = q.line + s.line + r.line;
        if (best) {
          if (m != best_m) {
            if (m < best_m) continue;
          } else if (unsplit != best_unsplit) {
            if (unsplit < best_unsplit) continue;
          } else if (lines <= best_lines) {
            continue;
          }
        }
        // With fewer than two matching labels the triple rests mainly on arithmetic, hence weak.
        best = AmountChoice{q, s, r, std::nullopt, m < 2};
        best_m = m;
        best_unsplit = unsplit;
        best_lines = lines;
      }
    }
  }
  return best;
}

// Later entries win. The whole reading of a split token comes before its tail, so the tail is the
// one returned.
const AmountCandidate* last_with_role(std::span<const LabelledAmount> labelled, AmountRole role) {
  const AmountCandidate* last = nullptr;
  for (const LabelledAmount& l : labelled) {
    if (l.role == role) last = &l.candidate;
  }
  return last;
}

std::optional<AmountCandidate> copy_of(const AmountCandidate* c) {
  return c ? std::optional<AmountCandidate>(*c) : std::nullopt;
}

// Reached when no triple fits. It takes the last amount of each role and, where two of them allow
// it, derives the third; derived values keep base + VAT = total exact.
AmountChoice single_labels(std::span<const LabelledAmount> labelled, bool abbreviated) {
  const AmountCandidate* b = last_with_role(labelled, AmountRole::base);
  const AmountCandidate* v = last_with_role(labelled, AmountRole::vat);
  const AmountCandidate* t = last_with_role(labelled, AmountRole::total);
  if (t && v) {
    const std::int64_t d = t->value - v->value;
    // The second test is slightly wider than the first. Total 107000 with VAT 7100 leaves 99900,
    // whose expected VAT 6993 is 107 away, but the VAT contained in the total is 7000, just within
    // 100.
    const bool agree = std::llabs(v->value - expected_vat(d)) <= vat_tolerance ||
                       std::llabs(v->value - vat_in_vat_included(t->value)) <= vat_tolerance;
    if (agree) {
      if (b && b->value == d) return AmountChoice{*b, *v, *t, std::nullopt, false};
      return AmountChoice{derived_from(*v, d), *v, *t, Computed::base_from_total_minus_vat, false};
    }
    // The total does not fit the VAT, so a labelled base outweighs it and the total is computed
    // anew. Without a base the total is kept below.
    if (b) {
      return AmountChoice{*b, *v, derived_from(*v, b->value + v->value), Computed::total_from_base_plus_vat, false};
    }
  }
  if (t) {
    // Only the total is used here; labelled base or VAT amounts are replaced. VAT is the remainder
    // after the base, so 10700 splits into 10000 and 700.
    if (abbreviated) {
      const std::int64_t base = base_of_vat_included(t->value);
      return AmountChoice{derived_from(*t, base), derived_from(*t, t->value - base), *t,
                          Computed::base_from_vat_included_total, false};
    }
    return AmountChoice{copy_of(b), copy_of(v), *t, std::nullopt, false};
  }
  if (b && v) {
    return AmountChoice{*b, *v, derived_from(*v, b->value + v->value), Computed::total_from_base_plus_vat, false};
  }
  // At most one of base and VAT is present here, too little to derive the others from, so missing
  // members stay empty.
  return AmountChoice{copy_of(b), copy_of(v), std::nullopt, std::nullopt, false};
}

}  // namespace

// Match start and end count characters, while byte_start and offsets inside the token count bytes;
// the two must not be mixed. A token that does not parse is dropped.
std::vector<AmountToken> find_amounts(std::string_view text) {
  const std::string t = normalize_amount_text(text);
  std::vector<AmountToken> tokens;
  for (const Match& m : re_amount_token.find_all(t)) {
    const std::string_view token = m.whole().text(t);
    const std::size_t start = m.start(), end = m.end();
    const std::size_t last_space = token.rfind(' ');
    if (last_space == std::string_view::npos) {
      if (const auto value = parse_amount_int(token)) tokens.push_back({*value, start, end, false});
      continue;
    }
    // A token such as '234 567.00' right after a digit or a comma is the tail of a longer number: its head
    // is not an amount of its own. Bytes of longer UTF-8 sequences are never ASCII, so the last byte decides.
    const std::size_t before = m.whole().byte_start;
    // In "1234 567.00" the pattern matches "234 567.00" right after the 1, so only the tail 56700
    // is kept.
    const bool follows_number = before > 0 && ((t[before - 1] >= '0' && t[before - 1] <= '9') || t[before - 1] == ',');
    if (!follows_number) {
      if (const auto value = parse_amount_int(token)) tokens.push_back({*value, start, end, true});
    }
    const std::string_view tail = token.substr(last_space + 1);
    if (const auto value = parse_amount_int(tail)) {
      // The token's characters up to and including the last space are added to its start: "12
      // 345.00" at position 0 gives a tail from 3 to 9.
      tokens.push_back({*value, start + common::utf8_length(token.substr(0, last_space + 1)), end, true});
    }
  }
  return tokens;
}

// Without the blanking, "7.00 %" would be read as an amount of 700 satang.
std::vector<AmountCandidate> amounts_in_line(std::string_view text, std::size_t line) {
  // Percentages become spaces of the same character count, so positions stay those of the text.
  std::string blanked;
  blanked.reserve(text.size());
  std::size_t copied = 0;
  for (const Match& m : re_percent.find_all(text)) {
    blanked += text.substr(copied, m.whole().byte_start - copied);
    // A percentage is at least two characters long, and the amount pattern takes a single space
    // between digit groups, so the blanks cannot join the numbers on either side.
    blanked.append(m.end() - m.start(), ' ');
    copied = m.whole().byte_end;
  }
  blanked += text.substr(copied);

  std::vector<AmountCandidate> out;
  for (const AmountToken& a : find_amounts(blanked)) out.push_back({a.value, a.start, a.end, a.split, line});
  return out;
}

// All amounts and boxes are collected before any label is looked at, because a label may take its
// amount from a line that comes later.
std::vector<LabelledAmount> find_labelled_amounts(std::span<const PageLine> lines) {
  std::vector<std::vector<AmountCandidate>> amounts;
  std::vector<LineBox> boxes;
  amounts.reserve(lines.size());
  boxes.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    amounts.push_back(amounts_in_line(lines[i].text, i));
    boxes.push_back(line_box(lines[i].quad));
  }

  std::vector<LabelledAmount> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::vector<AmountRole> roles = line_roles(lines[i].text);
    if (roles.empty()) continue;
    std::vector<AmountCandidate> group;
    if (!amounts[i].empty()) {
      group = rightmost_group(amounts[i]);
    } else if (const auto j = right_neighbour(boxes, amounts, i)) {
      // These candidates keep the line index of the box they were read from, not that of the
      // label.
      group = rightmost_group(amounts[*j]);
    }
    for (const AmountCandidate& c : group) {
      for (const AmountRole role : roles) out.push_back({c, role});
    }
  }
  return out;
}

// The order matters: a consistent triple found without labels is preferred to single labels that
// do not add up.
AmountChoice choose_amounts(std::span<const LabelledAmount> labelled, std::span<const AmountCandidate> all,
                            bool abbreviated) {
  if (auto triple = labelled_triple(labelled)) return *triple;
  if (auto triple = unlabelled_triple(labelled, all)) return *triple;
  return single_labels(labelled, abbreviated);
}

}  // namespace tolvane::doc
