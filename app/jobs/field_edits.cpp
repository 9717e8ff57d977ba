#include "jobs/field_edits.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>

#include "doc/extract/date.hpp"
#include "doc/extract/party.hpp"
#include "jobs/texts.hpp"
#include "ocr/util.hpp"

namespace tolvane::jobs {

namespace {

constexpr std::size_t tax_id_digits = 13;
constexpr std::size_t max_baht_digits = 13;
constexpr std::size_t max_satang_digits = 2;
constexpr std::size_t branch_code_length = 5;

bool all_ascii_digits(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// What an edit text (already trimmed) gives its field: a value, none for an empty text, or the failure.
template <class T>
using EditValue = std::expected<std::optional<T>, AppError>;

EditValue<std::string> read_text(std::string_view t) {
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

EditValue<std::string> read_tax_id(std::string_view t) {
  if (t.empty()) return std::nullopt;
  std::string digits = ocr::without_white_space(t, U"-");
  if (digits.size() != tax_id_digits || !all_ascii_digits(digits))
    return std::unexpected(AppError::user(texts::edit_tax_id_invalid));
  return digits;
}

EditValue<std::string> read_branch_edit(std::string_view t) {
  if (t.empty()) return std::nullopt;
  auto code = parse_branch(t);
  if (!code) return std::unexpected(AppError::user(texts::edit_branch_invalid));
  return code;
}

// The first date found, read without a reference date: a two-digit year takes its primary reading.
EditValue<std::chrono::year_month_day> read_date_edit(std::string_view t) {
  if (t.empty()) return std::nullopt;
  const auto candidates = doc::find_dates(t);
  if (candidates.empty()) return std::unexpected(AppError::user(texts::edit_date_invalid));
  return doc::choose_candidate_date(candidates.front(), std::nullopt);
}

EditValue<std::int64_t> read_amount_edit(std::string_view t) {
  if (t.empty()) return std::nullopt;
  const auto amount = parse_amount(t);
  if (!amount) return std::unexpected(AppError::user(texts::edit_amount_invalid));
  return amount;
}

// The edited field takes the value (or none) with full confidence; its position stays.
template <class T>
std::expected<void, AppError> set_edited(doc::Field<T>& field, EditValue<T> value) {
  if (!value) return std::unexpected(std::move(value.error()));
  field.value = std::move(*value);
  field.confidence = 1.0f;
  return {};
}

// A typed base or VAT makes any derived amount stale.
std::expected<void, AppError> edit_base_or_vat(doc::Fields& fields, doc::Field<std::int64_t>& field,
                                               std::string_view t) {
  auto done = set_edited(field, read_amount_edit(t));
  if (done) fields.computed.reset();
  return done;
}

// A typed total replaces a derived total; a base derived from the total is kept.
std::expected<void, AppError> edit_total(doc::Fields& fields, std::string_view t) {
  auto done = set_edited(fields.total, read_amount_edit(t));
  if (done && fields.computed == doc::Computed::total_from_base_plus_vat) fields.computed.reset();
  return done;
}

struct EditableField {
  std::string_view name;
  // Lays the trimmed edit text over the field; on failure nothing has changed.
  std::expected<void, AppError> (*edit)(doc::Fields&, std::string_view);
  float& (*confidence)(doc::Fields&);
};

// The fields a user may edit, in the order stored edits are laid over the extracted ones: base and VAT
// before the total, so the marker is judged after them.
constexpr std::array<EditableField, 9> editable_fields{{
    {"seller_name", [](doc::Fields& f, std::string_view t) { return set_edited(f.seller_name, read_text(t)); },
     [](doc::Fields& f) -> float& { return f.seller_name.confidence; }},
    {"seller_tax_id", [](doc::Fields& f, std::string_view t) { return set_edited(f.seller_tax_id, read_tax_id(t)); },
     [](doc::Fields& f) -> float& { return f.seller_tax_id.confidence; }},
    {"seller_branch",
     [](doc::Fields& f, std::string_view t) { return set_edited(f.seller_branch, read_branch_edit(t)); },
     [](doc::Fields& f) -> float& { return f.seller_branch.confidence; }},
    {"invoice_no", [](doc::Fields& f, std::string_view t) { return set_edited(f.invoice_no, read_text(t)); },
     [](doc::Fields& f) -> float& { return f.invoice_no.confidence; }},
    {"date", [](doc::Fields& f, std::string_view t) { return set_edited(f.date, read_date_edit(t)); },
     [](doc::Fields& f) -> float& { return f.date.confidence; }},
    {"base", [](doc::Fields& f, std::string_view t) { return edit_base_or_vat(f, f.base, t); },
     [](doc::Fields& f) -> float& { return f.base.confidence; }},
    {"vat", [](doc::Fields& f, std::string_view t) { return edit_base_or_vat(f, f.vat, t); },
     [](doc::Fields& f) -> float& { return f.vat.confidence; }},
    {"total", [](doc::Fields& f, std::string_view t) { return edit_total(f, t); },
     [](doc::Fields& f) -> float& { return f.total.confidence; }},
    {"buyer_tax_id", [](doc::Fields& f, std::string_view t) { return set_edited(f.buyer_tax_id, read_tax_id(t)); },
     [](doc::Fields& f) -> float& { return f.buyer_tax_id.confidence; }},
}};

}  // namespace

std::expected<void, AppError> parse_field_edit(doc::Fields& fields, std::string_view name, std::string_view text) {
  const auto field = std::ranges::find(editable_fields, name, &EditableField::name);
  if (field == editable_fields.end()) return std::unexpected(AppError::user(texts::field_not_editable));
  return field->edit(fields, ocr::trim_white_space(text));
}

std::expected<void, AppError> validate_field_edit(std::string_view name, std::string_view text) {
  doc::Fields empty;
  return parse_field_edit(empty, name, text);
}

doc::Fields apply_edits(const doc::Fields& extracted, const EditMap& edits) {
  doc::Fields fields = extracted;
  for (const EditableField& field : editable_fields) {
    const auto entry = edits.find(std::string(field.name));
    if (entry == edits.end()) continue;
    if (!field.edit(fields, ocr::trim_white_space(entry->second))) {
      // A stored edit that no longer reads empties its field (an empty text always reads) with no trust.
      (void)field.edit(fields, {});
      field.confidence(fields) = 0;
    }
  }
  return fields;
}

std::optional<std::int64_t> parse_amount(std::string_view text) {
  const std::string rest = ocr::without_white_space(text, U",");
  const std::size_t dot = rest.find('.');
  const std::string_view baht = std::string_view(rest).substr(0, dot);
  const std::string_view satang = dot == std::string::npos ? std::string_view() : std::string_view(rest).substr(dot + 1);
  // A second '.' lands in the satang, which then holds something other than digits.
  if (baht.empty() || baht.size() > max_baht_digits || !all_ascii_digits(baht)) return std::nullopt;
  if (satang.size() > max_satang_digits || !all_ascii_digits(satang)) return std::nullopt;
  std::int64_t amount = 0;
  for (const char c : baht) amount = amount * 10 + (c - '0');
  for (std::size_t i = 0; i < max_satang_digits; ++i) amount = amount * 10 + (i < satang.size() ? satang[i] - '0' : 0);
  return amount;
}

std::optional<std::string> parse_branch(std::string_view text) {
  const std::string_view t = ocr::trim_white_space(text);
  if (!t.empty() && t.size() <= branch_code_length && all_ascii_digits(t))
    return std::string(branch_code_length - t.size(), '0') + std::string(t);
  return doc::read_branch(t);
}

std::string format_satang(std::int64_t amount) {
  // The magnitude in unsigned arithmetic: the smallest amount has no positive counterpart in 64 signed bits.
  const std::uint64_t magnitude =
      amount < 0 ? 0 - static_cast<std::uint64_t>(amount) : static_cast<std::uint64_t>(amount);
  const std::string baht = std::to_string(magnitude / 100);
  std::string shown = amount < 0 ? "-" : "";
  for (std::size_t i = 0; i < baht.size(); ++i) {
    if (i > 0 && (baht.size() - i) % 3 == 0) shown += ',';
    shown += baht[i];
  }
  shown += fmt::format(".{:02}", magnitude % 100);
  return shown;
}

}  // namespace tolvane::jobs
