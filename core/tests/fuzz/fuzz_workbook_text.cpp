// Fuzzes the texts written into the purchase-tax report workbook: whatever bytes a file name or a text
// layer gives, the workbook's text is valid and reads back as what was meant.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "doc/export.hpp"
#include "mutate.hpp"
#include "ocr/util.hpp"
#include "support.hpp"

using namespace tolvane;

namespace {

bool is_hex(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// What a workbook reader makes of a text: every _xHHHH_ is the character U+HHHH.
std::u32string as_read(std::u32string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i + 7 <= s.size() && s[i] == '_' && s[i + 1] == 'x' && s[i + 6] == '_' && is_hex(s[i + 2]) &&
        is_hex(s[i + 3]) && is_hex(s[i + 4]) && is_hex(s[i + 5])) {
      out.push_back(static_cast<char32_t>(std::stoul(std::string(s.begin() + i + 2, s.begin() + i + 6), nullptr, 16)));
      i += 6;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

bool fits_xml(char32_t c) {
  if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
  return !(c >= 0xFDD0 && c <= 0xFDEF) && (c & 0xFFFE) != 0xFFFE;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> corpus = {
      "บริษัท ตัวอย่าง จำกัด (สำนักงานใหญ่)", "scan_x0041_ 1.pdf", "_x005F_x0041_", std::string("a\0b\x01\t\n", 6),
      "\xEF\xBF\xBE\xEF\xBF\xBF\xED\xA0\x80\xF4\x90\x80\x80\xC0\xAF", "INV-2567/0042", "\xEF\xB7\x90\xF0\x9F\xBF\xBF",
  };
  const fuzz::Scratch folder;
  std::uint64_t tried = 0;
  return fuzz::run("fuzz_workbook_text", argc, argv, 5000, corpus, 1 << 16, [&](const std::string& input) {
    const std::string text = doc::workbook_text(input);
    const auto chars = ocr::decode_utf8(text);
    if (!chars) return false;
    for (char32_t c : *chars)
      if (!fits_xml(c)) return false;
    // A text that was already valid reads back unchanged.
    if (const auto given = ocr::decode_utf8(input); given && std::all_of(given->begin(), given->end(), fits_xml))
      if (as_read(*chars) != *given) return false;
    // Now and then the text goes through the writer itself.
    if (++tried % 200 != 0) return true;
    doc::ExportInput workbook;
    workbook.client_name = input;
    workbook.producer = input;
    workbook.period = std::chrono::year{2024} / std::chrono::July / std::chrono::day{1};
    doc::ExportRow row;
    row.invoice_no = row.seller_name = row.seller_tax_id = row.seller_branch = row.description = row.file_name = input;
    row.date = workbook.period;
    workbook.rows = {row};
    // The writer may refuse a text (one beyond its 32,767 characters), but only with an error of its own.
    const auto written = doc::write_purchase_tax_report(folder.path() / "texts.xlsx", workbook);
    return written || (written.error().kind == doc::DocError::Kind::Export && !written.error().text.empty());
  });
}
