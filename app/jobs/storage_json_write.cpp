/*
 * Turns pages, extracted fields and review decisions into the JSON text kept for them. Each
 * function that returns text fills a JsonWriter of its own in output order, so no state outlives a
 * call. The helpers append to the caller's writer and close whatever they open, which lets them be
 * chained in any place where a value fits.
 */
#include "jobs/storage_json.hpp"

#include <cmath>
#include <utility>

#include "jobs/iso_date.hpp"
#include "jobs/json_writer.hpp"

namespace tolvane::jobs {

namespace {

// Writes four [x, y] pairs in corner order, for example [[0,0],[4,0],[4,1],[0,1]] for a flat box 4
// wide and 1 high that starts at its origin.
void write_quad(JsonWriter& out, const ocr::Quad& q) {
  out.begin_array();
  const std::pair<float, float> corners[] = {{q.x0, q.y0}, {q.x1, q.y1}, {q.x2, q.y2}, {q.x3, q.y3}};
  for (const auto& [x, y] : corners) out.begin_array().number(x).number(y).end_array();
  out.end_array();
}

// One NaN or infinity among the eight coordinates rejects the whole quad, so write_field never
// stores a position with only some corners usable.
bool is_finite(const ocr::Quad& q) {
  for (const float v : {q.x0, q.y0, q.x1, q.y1, q.x2, q.y2, q.x3, q.y3})
    if (!std::isfinite(v)) return false;
  return true;
}

void write_line(JsonWriter& out, const doc::PageLine& line) {
  out.begin_object();
  out.key("text").string(line.text);
  out.key("quad");
  write_quad(out, line.quad);
  out.key("confidence").number(line.confidence);
  // Without char_p the key is left out altogether. Inside the array a missing entry is kept as
  // null, so the later entries hold their index: 0.5, nothing, 0.25 becomes [0.5,null,0.25].
  if (line.char_p) {
    out.key("char_p").begin_array();
    for (const auto& p : *line.char_p) {
      if (p)
        out.number(*p);  // null when not finite
      else
        out.null();
    }
    out.end_array();
  }
  out.end_object();
}

// The overloads let write_field and value_text pick the JSON form from the field's type. An absent
// value is null, which keeps it distinct from a present but empty string.
void write_value(JsonWriter& out, const std::optional<std::string>& value) {
  if (value)
    out.string(*value);
  else
    out.null();
}

void write_value(JsonWriter& out, const std::optional<std::chrono::year_month_day>& value) {
  if (value)
    out.string(iso_date_text(*value));
  else
    out.null();
}

void write_value(JsonWriter& out, const std::optional<std::int64_t>& value) {
  if (value)
    out.integer(*value);
  else
    out.null();
}

// The reader takes neither null nor a missing confidence, and no null coordinate: a value that is not finite
// must not cost the page all its fields, so it is stored as nothing found (confidence 0, no position).
template <class T>
void write_field(JsonWriter& out, std::string_view name, const doc::Field<T>& field) {
  out.key(name).begin_object();
  out.key("value");
  write_value(out, field.value);
  out.key("confidence").number(std::isfinite(field.confidence) ? field.confidence : 0.0f);
  out.key("quad");
  // The presence test must come first, because the quad is dereferenced by the second one.
  if (field.quad && is_finite(*field.quad))
    write_quad(out, *field.quad);
  else
    out.null();
  out.end_object();
}

std::string_view computed_name(doc::Computed computed) {
  switch (computed) {
    case doc::Computed::base_from_total_minus_vat: return "base_from_total_minus_vat";
    case doc::Computed::base_from_vat_included_total: return "base_from_vat_included_total";
    case doc::Computed::total_from_base_plus_vat: return "total_from_base_plus_vat";
  }
  // Reached only by a value outside the cases above; a new enumerator needs its own case, or its
  // name is stored as an empty string.
  return {};
}

// Gives the bare value as JSON, not as plain text: a string keeps its quotes and a missing value
// is the four letters null.
template <class T>
std::string value_text(const doc::Field<T>& field) {
  JsonWriter out;
  write_value(out, field.value);
  return out.text();
}

}  // namespace

std::string page_json(const doc::Page& page) {
  JsonWriter out;
  out.begin_object();
  out.key("width").number(page.width);
  out.key("height").number(page.height);
  out.key("lines").begin_array();
  for (const auto& line : page.lines) write_line(out, line);
  out.end_array();
  // Every source other than Ocr is written as PdfText.
  out.key("source").string(page.source == doc::PageSource::Ocr ? "Ocr" : "PdfText");
  out.key("page_no").integer(page.page_no);
  out.end_object();
  return out.text();
}

std::string fields_json(const doc::Fields& f) {
  JsonWriter out;
  out.begin_object();
  write_field(out, "seller_name", f.seller_name);
  write_field(out, "seller_tax_id", f.seller_tax_id);
  write_field(out, "seller_branch", f.seller_branch);
  write_field(out, "buyer_tax_id", f.buyer_tax_id);
  write_field(out, "buyer_branch", f.buyer_branch);
  write_field(out, "invoice_no", f.invoice_no);
  write_field(out, "date", f.date);
  write_field(out, "base", f.base);
  write_field(out, "vat", f.vat);
  write_field(out, "total", f.total);
  out.key("computed");
  if (f.computed)
    out.string(computed_name(*f.computed));
  else
    out.null();
  out.key("seller_is_client").boolean(f.seller_is_client);
  out.end_object();
  return out.text();
}

std::string edits_json(const EditMap& edits) {
  JsonWriter out;
  out.begin_object();
  for (const auto& [name, text] : edits) out.key(name).string(text);
  out.end_object();
  return out.text();
}

std::string confirmed_json(const std::vector<Confirmation>& confirmations) {
  JsonWriter out;
  out.begin_array();
  for (const auto& c : confirmations) {
    // The array can mix two shapes: a confirmation without values is just its code, one with
    // values is an object, as in ["a",{"code":"b","values":"c"}].
    if (c.values)
      out.begin_object().key("code").string(c.code).key("values").string(*c.values).end_object();
    else
      out.string(c.code);
  }
  out.end_array();
  return out.text();
}

std::string reviewed_json(const std::vector<std::string>& codes) {
  JsonWriter out;
  out.begin_array();
  // Order and duplicates are kept as given; an empty list gives [].
  for (const auto& code : codes) out.string(code);
  out.end_array();
  return out.text();
}

std::string field_value_json(const doc::Field<std::string>& field) { return value_text(field); }
std::string field_value_json(const doc::Field<std::chrono::year_month_day>& field) { return value_text(field); }
std::string field_value_json(const doc::Field<std::int64_t>& field) { return value_text(field); }

}  // namespace tolvane::jobs
