#include "doc/extract/extract.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "doc/extract/amounts.hpp"
#include "doc/extract/date.hpp"
#include "doc/extract/docno.hpp"
#include "doc/extract/party.hpp"
#include "doc/extract/taxid.hpp"
#include "doc/line_box.hpp"
#include "ocr/text.hpp"
#include "common/unicode.hpp"

namespace tolvane::doc {

namespace {

// The factor for one sign of doubt about a value, and the stronger one for a tax id whose check digit is
// wrong.
constexpr float doubt = 0.7f;
constexpr float wrong_check_digit = 0.5f;

// With no buyer label and no other id to tell by, the client's id is taken for the seller's when its line
// starts in this top share of the page, where the issuer's letterhead stands.
constexpr float letterhead_share = 0.35f;

// One 13-digit number found on the page; start and end are characters of its line's text, end exclusive.
struct TaxIdCandidate {
  std::size_t line = 0;
  std::string digits;
  std::size_t start = 0;
  std::size_t end = 0;
  bool valid = false;     // the check digit is right
  bool labelled = false;  // the line carries a tax-id label
};

// Line by line in page order, left to right within a line.
std::vector<TaxIdCandidate> tax_id_candidates(const Page& page) {
  std::vector<TaxIdCandidate> out;
  for (std::size_t i = 0; i < page.lines.size(); ++i) {
    for (TaxIdHit& hit : find_tax_id_in_line(page.lines[i].text)) {
      out.push_back({i, std::move(hit.digits), hit.start, hit.end, hit.valid, hit.labelled});
    }
  }
  return out;
}

// The confidence of a value on the characters [start, end) of a line (the line's own when end ≤ start).
float span_confidence(const PageLine& line, std::size_t start, std::size_t end) {
  std::span<const std::optional<float>> scores;
  if (line.char_p) scores = *line.char_p;
  return ocr::line_span_confidence(line.text, line.confidence, scores, start, end);
}

// The confidence of a value read from a line as a whole (a branch, a name).
float line_confidence(const PageLine& line) { return static_cast<float>(line.confidence); }

// A value found on a line: its position is the whole line's quad, never the box of the value alone.
template <class T>
Field<T> found(T value, float confidence, const PageLine& line) {
  return Field<T>{std::move(value), confidence, line.quad};
}

std::optional<std::size_t> first_buyer_label_line(const Page& page) {
  for (std::size_t k = 0; k < page.lines.size(); ++k) {
    if (is_buyer_label_line(page.lines[k].text)) return k;
  }
  return std::nullopt;
}

// Whether the client's own id is the seller's, that is the job's client issued the page. Other ids decide
// through the buyer label: the client's id above it and every other id on or below it. Without other ids the
// client's id above the label decides, and without a label its place in the letterhead.
bool client_is_seller(const Page& page, std::span<const TaxIdCandidate> candidates, const TaxIdCandidate& client,
                      std::optional<std::size_t> buyer_label) {
  const std::size_t c = client.line;
  bool other_ids = false;
  bool others_at_or_below_label = true;
  for (const TaxIdCandidate& t : candidates) {
    if (t.digits == client.digits) continue;
    other_ids = true;
    if (!buyer_label || t.line < *buyer_label) others_at_or_below_label = false;
  }
  if (other_ids) return buyer_label && c < *buyer_label && others_at_or_below_label;
  if (buyer_label) return c < *buyer_label;
  return line_box(page.lines[c].quad).top < letterhead_share * page.height;
}

// The buyer is known only as the client: its id where the client's own id stands, and the branch near it.
void read_buyer(const Page& page, std::span<const TaxIdCandidate> candidates, const TaxIdCandidate& client,
                std::optional<std::size_t> buyer_label, Fields& fields) {
  const PageLine& line = page.lines[client.line];
  float confidence = span_confidence(line, client.start, client.end);
  if (!client.labelled) confidence *= doubt;
  fields.buyer_tax_id = found(client.digits, confidence, line);
  if (auto branch = find_branch_near(page, client.line)) {
    const PageLine& branch_line = page.lines[branch->line];
    fields.buyer_branch = found(std::move(branch->branch), line_confidence(branch_line), branch_line);
  }
  fields.seller_is_client = client_is_seller(page, candidates, client, buyer_label);
}

// The seller's id: of the candidates other than the client's own, the first of those with a right check
// digit, then with a label, then on the highest line. The client's digits on another line still count.
const TaxIdCandidate* choose_seller(std::span<const TaxIdCandidate> candidates, const TaxIdCandidate* client) {
  const auto better = [](const TaxIdCandidate& a, const TaxIdCandidate& b) {
    if (a.valid != b.valid) return a.valid;
    if (a.labelled != b.labelled) return a.labelled;
    return a.line < b.line;
  };
  const TaxIdCandidate* seller = nullptr;
  for (const TaxIdCandidate& t : candidates) {
    if (client && t.line == client->line && t.digits == client->digits) continue;
    if (!seller || better(t, *seller)) seller = &t;
  }
  return seller;
}

// Doubts: no label, a wrong check digit, and a third party's id above it (the seller's usually comes first).
float seller_tax_id_confidence(const Page& page, std::span<const TaxIdCandidate> candidates,
                               const TaxIdCandidate& seller, const TaxIdCandidate* client) {
  float confidence = span_confidence(page.lines[seller.line], seller.start, seller.end);
  if (!seller.labelled) confidence *= doubt;
  if (!seller.valid) confidence *= wrong_check_digit;
  const bool other_id_above = std::ranges::any_of(candidates, [&](const TaxIdCandidate& t) {
    return t.line < seller.line && t.digits != seller.digits && (!client || t.digits != client->digits);
  });
  if (other_id_above) confidence *= doubt;
  return confidence;
}

// The branch of the seller's block: of the lines above `bound` (and never short of the line after the
// seller's id), the one nearest to the id's line s, the upper one on a tie; else the lines around s.
std::optional<BranchNear> seller_branch(const Page& page, std::size_t s, std::size_t bound) {
  const std::size_t limit = std::min(std::max(s + 1, bound), page.lines.size());
  std::optional<BranchNear> nearest;
  std::size_t nearest_distance = 0;
  for (std::size_t k = 0; k < limit; ++k) {
    auto branch = read_branch(page.lines[k].text);
    if (!branch) continue;
    const std::size_t distance = k < s ? s - k : k - s;
    if (!nearest || distance < nearest_distance) {
      nearest = BranchNear{std::move(*branch), k};
      nearest_distance = distance;
    }
  }
  if (nearest) return nearest;
  return find_branch_near(page, s);
}

// The seller's id and branch, and the name above or on the id's line (anywhere on a page without an id).
void read_seller(const Page& page, std::span<const TaxIdCandidate> candidates, const TaxIdCandidate* client,
                 std::optional<std::size_t> buyer_label, Fields& fields) {
  const TaxIdCandidate* seller = choose_seller(candidates, client);
  if (seller) {
    const PageLine& line = page.lines[seller->line];
    fields.seller_tax_id =
        found(seller->digits, seller_tax_id_confidence(page, candidates, *seller, client), line);
    // The seller's block ends where the buyer's begins: at the buyer label or the client's id.
    std::size_t bound = page.lines.size();
    if (buyer_label) bound = *buyer_label;
    if (client) bound = std::min(bound, client->line);
    if (auto branch = seller_branch(page, seller->line, bound)) {
      const PageLine& branch_line = page.lines[branch->line];
      fields.seller_branch = found(std::move(branch->branch), line_confidence(branch_line), branch_line);
    }
  }
  if (auto name = company_name_candidate(page.lines, seller != nullptr, seller ? seller->line : 0)) {
    const PageLine& name_line = page.lines[name->line];
    fields.seller_name = found(std::move(name->name), line_confidence(name_line), name_line);
  }
}

void read_invoice_no(const Page& page, Fields& fields) {
  auto number = find_invoice_no_after_label(page.lines);
  if (!number) return;
  const PageLine& line = page.lines[number->line];
  float confidence = line_confidence(line);
  // The number as cleaned by the reader is looked for where it was read; dashes are normalised one character
  // for one, so a character position there is one in the line's text. Characters are counted as the line's
  // scores count them (a malformed byte is one character).
  const std::string text = normalize_dashes(line.text);
  if (const std::size_t at = text.find(number->number); at != std::string::npos) {
    const std::size_t start = common::decode_utf8_lossy(std::string_view(text).substr(0, at)).size();
    const std::size_t length = common::decode_utf8_lossy(number->number).size();
    confidence = span_confidence(line, start, start + length);
  }
  if (!number->certain) confidence *= doubt;
  fields.invoice_no = found(std::move(number->number), confidence, line);
}

// A date candidate with the index of its line.
struct PageDate {
  std::size_t line = 0;
  DateCandidate date;
};

// A line without dates that carries a due wording or a date label speaks of the dates on the lines after it:
// a due wording of the next line's, a label of the dates on either of the next two lines.
struct DateContext {
  enum class Kind { none, due, label };
  Kind kind = Kind::none;
  int spare_lines = 0;  // further lines without dates that the context outlives
};

// The date candidates of every line in page order, each marked labelled or due also by the context that the
// lines above it opened.
std::vector<PageDate> page_dates(const Page& page) {
  std::vector<PageDate> out;
  DateContext context;
  for (std::size_t i = 0; i < page.lines.size(); ++i) {
    const std::string& text = page.lines[i].text;
    std::vector<DateCandidate> dates = find_dates(text);
    if (dates.empty()) {
      if (re_due_words.is_match(text)) {
        context = {DateContext::Kind::due, 0};
      } else if (re_date_label.is_match(text)) {
        context = {DateContext::Kind::label, 1};
      } else if (context.spare_lines > 0) {
        --context.spare_lines;
      } else {
        context = {};
      }
      continue;
    }
    for (DateCandidate& d : dates) {
      if (!d.labelled && !d.due) {
        if (context.kind == DateContext::Kind::due) d.due = true;
        if (context.kind == DateContext::Kind::label) d.labelled = true;
      }
      out.push_back({i, std::move(d)});
    }
    context = {};
  }
  return out;
}

// The invoice's date: the first labelled date that is not due, else the first date that is not due.
void read_date(const Page& page, std::optional<std::chrono::year_month_day> period, Fields& fields) {
  const std::vector<PageDate> dates = page_dates(page);
  auto chosen = std::ranges::find_if(dates, [](const PageDate& d) { return d.date.labelled && !d.date.due; });
  if (chosen == dates.end()) chosen = std::ranges::find_if(dates, [](const PageDate& d) { return !d.date.due; });
  if (chosen == dates.end()) return;
  const PageLine& line = page.lines[chosen->line];
  float confidence = span_confidence(line, chosen->date.start, chosen->date.end);
  if (!chosen->date.labelled) confidence *= doubt;
  fields.date = found(choose_candidate_date(chosen->date, period), confidence, line);
}

// Doubts: a triple found without enough labels, an amount read across a space, an amount derived from the
// other two (whose confidence is that of its source line).
Field<std::int64_t> amount_field(const Page& page, const std::optional<AmountCandidate>& amount, bool weak,
                                 bool derived) {
  if (!amount) return {};
  const PageLine& line = page.lines[amount->line];
  float confidence = span_confidence(line, amount->start, amount->end);
  if (weak) confidence *= doubt;
  if (amount->split) confidence *= doubt;
  if (derived) confidence *= doubt;
  return found(amount->value, confidence, line);
}

void read_amounts(const Page& page, DocKind kind, Fields& fields) {
  const std::vector<LabelledAmount> labelled = find_labelled_amounts(page.lines);
  std::vector<AmountCandidate> all;
  for (std::size_t i = 0; i < page.lines.size(); ++i) {
    std::vector<AmountCandidate> line_amounts = amounts_in_line(page.lines[i].text, i);
    all.insert(all.end(), line_amounts.begin(), line_amounts.end());
  }
  const AmountChoice choice = choose_amounts(labelled, all, kind == DocKind::abbr_tax_invoice);
  const auto computed = [&](Computed c) { return choice.computed == c; };
  fields.base = amount_field(page, choice.base, choice.weak,
                             computed(Computed::base_from_total_minus_vat) ||
                                 computed(Computed::base_from_vat_included_total));
  fields.vat = amount_field(page, choice.vat, choice.weak, computed(Computed::base_from_vat_included_total));
  fields.total = amount_field(page, choice.total, choice.weak, computed(Computed::total_from_base_plus_vat));
  fields.computed = choice.computed;
}

}  // namespace

Fields extract_fields(const Page& page, DocKind kind, const JobHeader* header,
                      std::optional<std::chrono::year_month_day> period) {
  Fields fields;
  if (kind != DocKind::tax_invoice && kind != DocKind::abbr_tax_invoice) return fields;

  // The parties: the client's own id makes its line the buyer's or, above the buyer label, the seller's.
  const std::vector<TaxIdCandidate> candidates = tax_id_candidates(page);
  const TaxIdCandidate* client = nullptr;
  if (header) {
    const auto it = std::ranges::find(candidates, header->client_tax_id, &TaxIdCandidate::digits);
    if (it != candidates.end()) client = &*it;
  }
  const std::optional<std::size_t> buyer_label = first_buyer_label_line(page);
  if (client) read_buyer(page, candidates, *client, buyer_label, fields);
  read_seller(page, candidates, client, buyer_label, fields);

  read_invoice_no(page, fields);
  read_date(page, period, fields);
  read_amounts(page, kind, fields);
  return fields;
}

}  // namespace tolvane::doc
