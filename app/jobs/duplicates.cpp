#include "jobs/duplicates.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <functional>
#include <unordered_map>
#include <utility>

#include "doc/extract/docno.hpp"
#include "jobs/texts.hpp"
#include "ocr/util.hpp"

namespace tolvane::jobs {

namespace {

struct InvoiceKey {
  std::string seller_tax_id;
  std::string invoice_no;  // normalized
  bool operator==(const InvoiceKey&) const = default;
};

struct InvoiceKeyHash {
  std::size_t operator()(const InvoiceKey& key) const {
    const std::size_t seller = std::hash<std::string>{}(key.seller_tax_id);
    return seller ^ (std::hash<std::string>{}(key.invoice_no) + 0x9e3779b97f4a7c15ULL + (seller << 6) + (seller >> 2));
  }
};

}  // namespace

doc::Flag duplicate_flag() {
  return doc::Flag{std::string(duplicate_in_job_code), texts::flag_duplicate_in_job, doc::Severity::red};
}

std::string normalize_invoice_no(std::string_view invoice_no) {
  const std::string kept = ocr::without_white_space(invoice_no, U"-");
  // The root locale maps each character on its own, without any language's special rules.
  std::string upper;
  icu::UnicodeString::fromUTF8(kept).toUpper(icu::Locale::getRoot()).toUTF8String(upper);
  // A scan may read a letter where its PDF has the digit, or the other way round; both give the digit.
  // Mapped after the upper-casing, so that a letter and its lower case still meet.
  std::string compared;
  for (const char32_t c : ocr::decode_utf8_lossy(upper))
    ocr::append_utf8(compared, doc::digit_confused_with(c).value_or(c));
  return compared;
}

std::unordered_set<std::int64_t> duplicate_index(const std::vector<StoredDocument>& documents) {
  std::unordered_map<InvoiceKey, std::vector<std::int64_t>, InvoiceKeyHash> groups;
  for (const StoredDocument& document : documents) {
    const doc::Fields& f = document.fields;
    if (document.error || !doc::is_tax_invoice_kind(document.kind) || !f.seller_tax_id.value || !f.invoice_no.value)
      continue;
    std::string invoice_no = normalize_invoice_no(*f.invoice_no.value);
    if (invoice_no.empty()) continue;
    groups[InvoiceKey{*f.seller_tax_id.value, std::move(invoice_no)}].push_back(document.id);
  }
  std::unordered_set<std::int64_t> duplicates;
  for (const auto& [key, ids] : groups)
    if (ids.size() > 1) duplicates.insert(ids.begin(), ids.end());
  return duplicates;
}

}  // namespace tolvane::jobs
