#include <gtest/gtest.h>

#include <cstddef>
#include <latch>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "doc/classify.hpp"

using namespace tolvane::doc;

namespace {

constexpr float page_height = 1000;

PageLine line_at(std::string text, float top, float bottom, float left = 0, float right = 800) {
  PageLine line;
  line.text = std::move(text);
  line.quad = {left, top, right, top, right, bottom, left, bottom};
  line.confidence = 1.0;
  return line;
}

// A page 1000 px high with the header lines first (padded with empty lines to six), then the body lines.
// Lines are 100 px apart, so exactly the first six lie in the header.
Page page(std::vector<std::string> header, std::vector<std::string> body = {}) {
  header.resize(std::max<std::size_t>(header.size(), 6));
  header.insert(header.end(), body.begin(), body.end());
  Page p;
  p.width = 800;
  p.height = page_height;
  for (std::size_t i = 0; i < header.size(); ++i) {
    const float top = 100.0f * static_cast<float>(i) + 10;
    p.lines.push_back(line_at(std::move(header[i]), top, top + 30));
  }
  return p;
}

// The same page with every line 100 px wide: a tall, thin block like a till receipt.
Page narrow(Page p) {
  for (PageLine& line : p.lines) line.quad.x1 = line.quad.x2 = 100;
  return p;
}

// The page with `value` standing beside line i on its row, as in a box laid out in two columns: the label
// keeps the left of the row and the value follows it in page order.
Page with_value_beside(Page p, std::size_t i, std::string value) {
  PageLine& label = p.lines[i];
  label.quad.x1 = label.quad.x2 = 300;
  PageLine beside = line_at(std::move(value), label.quad.y0, label.quad.y2, 320, 800);
  p.lines.insert(p.lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(beside));
  return p;
}

struct Case {
  const char* name;
  Page page;
  DocKind expected;
};

std::vector<Case> classification_cases() {
  using enum DocKind;
  return {
      // Credit and debit notes come first, whatever else the page says.
      {"credit note header beats a tax-invoice title", page({"ใบลดหนี้", "ใบกำกับภาษี"}), credit_debit_note},
      {"debit note with tax-invoice title on one line", page({"ใบเพิ่มหนี้/ใบกำกับภาษี"}), credit_debit_note},
      {"credit note words anywhere, two spaces", page({"ใบกำกับภาษี"}, {"Credit  Note"}), credit_debit_note},
      {"debit note words anywhere, no space", page({}, {"DEBITNOTE"}), credit_debit_note},
      {"misread credit note in the header", page({"CRED1T N0TE"}), credit_debit_note},
      {"misread credit note outside the header", page({}, {"CRED1T N0TE"}), unknown},
      {"cleaned stem at the end of the text", page({"ส่วนลดหนี้"}), credit_debit_note},
      {"stem followed by sara aa is no credit note", page({"ส่วนลดหน้า", "ใบกำกับภาษี"}), tax_invoice},

      // Billing notes, quotations and purchase orders come before the title.
      {"billing note before the title", page({"ใบวางบิล/ใบกำกับภาษี"}), billing_note},
      {"billing receipt", page({"ใบรับวางบิล"}), billing_note},
      {"english billing note", page({"BILLING NOTE"}), billing_note},
      {"quotation", page({"ใบเสนอราคา"}), quotation},
      {"english quotation, misread", page({"QUOTAT1ON"}), quotation},
      {"purchase order", page({"ใบสั่งซื้อ"}), purchase_order},
      {"english purchase order", page({"PURCHASE ORDER"}), purchase_order},
      {"purchase order only as a reference", page({"อ้างอิงใบสั่งซื้อ", "ใบกำกับภาษี"}), tax_invoice},
      {"reference alone says nothing", page({"อ้างอิงใบสั่งซื้อ"}), unknown},
      {"a second match after the reference counts", page({"อ้างอิงใบสั่งซื้อ ใบสั่งซื้อ"}), purchase_order},
      {"quotation after ref.", page({"Ref. Quotation Q-001", "TAX INVOICE"}), tax_invoice},
      {"billing note after a date", page({"วันที่ใบวางบิล"}), unknown},

      // A tax invoice citing the buyer's order or a quotation in its document box: a title followed by a
      // number or a number label names another document.
      {"order cited with a number label", page({"ใบสั่งซื้อเลขที่ PO-2567-0077", "ใบกำกับภาษี"}), tax_invoice},
      {"order cited with its number alone", page({"ใบสั่งซื้อ SK-PO-1180", "ใบกำกับภาษี"}), tax_invoice},
      {"order cited after a colon", page({"ใบสั่งซื้อ: 4500012345", "TAX INVOICE"}), tax_invoice},
      {"order cited in thai digits", page({"ใบสั่งซื้อ ๑๑๘๐", "ใบกำกับภาษี"}), tax_invoice},
      {"order number label before the title", page({"เลขที่ใบสั่งซื้อ 4500012345", "ใบกำกับภาษี"}), tax_invoice},
      {"english order cited with no.", page({"Purchase Order No. 1180", "TAX INVOICE"}), tax_invoice},
      {"english order cited with #", page({"PURCHASE ORDER #1180", "TAX INVOICE"}), tax_invoice},
      {"p/o is no purchase-order title", page({"P/O No. 4500012345", "ใบกำกับภาษี"}), tax_invoice},
      {"quotation cited after a reference word", page({"อ้างอิงใบเสนอราคา QT-0088", "ใบกำกับภาษี"}), tax_invoice},
      {"quotation cited with ref", page({"ใบเสนอราคา Ref QT-0088", "ใบกำกับภาษี"}), tax_invoice},
      {"billing note cited with its number", page({"ใบวางบิล BN-67/031", "ใบกำกับภาษี"}), tax_invoice},
      {"a cited order below a billing-note title", page({"ใบวางบิล/ใบกำกับภาษี", "ใบสั่งซื้อเลขที่ PO-1"}),
       billing_note},
      {"purchase order with its number on the next line", page({"ใบสั่งซื้อ", "เลขที่ PO-2567-0077"}), purchase_order},
      {"bilingual purchase-order title", page({"ใบสั่งซื้อ / PURCHASE ORDER"}), purchase_order},
      {"bilingual quotation title", page({"ใบเสนอราคา / QUOTATION"}), quotation},
      {"a date label after the title is no number", page({"ใบสั่งซื้อ วันที่ 12/03/2567"}), purchase_order},
      // The same in a document box of two columns, the number beside its label on the label's row.
      {"order number beside its label",
       with_value_beside(with_value_beside(page({"ใบกำกับภาษี / TAX INVOICE", "เลขที่", "ใบสั่งซื้อ"}), 1,
                                           "LE-IV-67/0391"),
                         3, "MN-PO-5521"),
       tax_invoice},
      {"number label beside the order's label",
       with_value_beside(page({"ใบกำกับภาษี", "ใบสั่งซื้อ"}), 1, "เลขที่ 4500012345"), tax_invoice},
      {"a colon after the order's label", with_value_beside(page({"TAX INVOICE", "ใบสั่งซื้อ :"}), 1, ": MN-PO-5521"),
       tax_invoice},
      {"a date beside a purchase-order title", with_value_beside(page({"ใบสั่งซื้อ"}), 0, "วันที่ 12/03/2567"),
       purchase_order},
      {"a number beside a title line that goes on",
       with_value_beside(page({"ใบสั่งซื้อ / PURCHASE ORDER"}), 0, "No. 1180"), purchase_order},

      // Without a tax-invoice title the same forms are the page's own title beside its own number or date:
      // a billing note lists the tax invoices it bills, an order asks for the supplier's tax invoice.
      {"billing note with its number beside it",
       with_value_beside(page({"ใบวางบิล"}, {"เลขที่ใบกำกับภาษี"}), 0, "เลขที่ BL6703-0012"), billing_note},
      {"english billing note with its number beside it",
       with_value_beside(page({"BILLING NOTE"}, {"เลขที่ใบกำกับภาษี"}), 0, "เลขที่ BL6703-0012"), billing_note},
      {"billing note with its number on its line", page({"ใบวางบิล BL6703-0012"}, {"เลขที่ใบกำกับภาษี"}),
       billing_note},
      {"a tax-invoice number column in the header is no title",
       with_value_beside(page({"BILLING NOTE", "เลขที่ใบกำกับภาษี"}), 0, "No. BL6703-0012"), billing_note},
      {"purchase order with its date beside it",
       with_value_beside(page({"ใบสั่งซื้อ"}, {"กรุณาแนบใบกำกับภาษีทุกครั้งที่ส่งสินค้า"}), 0, "12/03/2567"),
       purchase_order},
      {"english purchase order with its page count beside it",
       with_value_beside(page({"PURCHASE ORDER"}), 0, "Page 1 of 1"), purchase_order},
      {"quotation with its number label", page({"ใบเสนอราคา เลขที่ QT-0088"}), quotation},

      // The title line, and references that only look like one.
      {"tax-invoice number label is no title", page({"เลขที่ใบกำกับภาษี", "ใบแจ้งหนี้"}), invoice},
      {"tax-invoice number label alone, by the page text", page({"เลขที่ใบกำกับภาษี"}), tax_invoice},
      {"title before the number label", page({"ใบกำกับภาษี เลขที่ใบกำกับภาษี", "ใบแจ้งหนี้"}), tax_invoice},
      {"english number label is no title", page({"Tax Invoice No. IV-001", "ใบแจ้งหนี้"}), invoice},
      {"english number sign is no title", page({"TAX INV# 12", "ใบแจ้งหนี้"}), invoice},
      {"upper-case english title", page({"TAX INVOICE", "ใบแจ้งหนี้"}), tax_invoice},
      {"misread english title", page({"T4X 1NVOICE", "ใบแจ้งหนี้"}), tax_invoice},

      // Invoices and delivery notes, only without a title.
      {"invoice", page({"ใบแจ้งหนี้"}), invoice},
      {"invoice that is also a tax invoice", page({"ใบแจ้งหนี้/ใบกำกับภาษี"}), tax_invoice},
      {"invoice only as a reference", page({"เลขที่ใบแจ้งหนี้"}), unknown},
      {"delivery note", page({"ใบส่งของ"}), delivery_note},
      {"goods delivery note", page({"ใบส่งสินค้า"}), delivery_note},
      {"english delivery order", page({"DELIVERY ORDER"}), delivery_note},
      {"delivery note after no.", page({"No. ใบส่งของ"}), unknown},

      // Full-form wording against abbreviated and point-of-sale signs.
      {"full form beats a cashier", page({"ใบกำกับภาษี", "เต็มรูป"}, {"CASHIER"}), tax_invoice},
      {"full form in place of the abbreviated form", page({"ใบกำกับภาษี/ใบเสร็จรับเงิน แทนใบกำกับภาษีอย่างย่อ"}),
       tax_invoice},
      {"full form without a title", page({"เต็มรูปแบบ"}), tax_invoice},
      {"english full tax invoice", page({"FULL TAX INVOICE"}), tax_invoice},

      // Abbreviated tax invoices.
      {"abbreviated title", page({"ใบกำกับภาษีอย่างย่อ"}), abbr_tax_invoice},
      {"receipt/tax invoice (abb)", page({"RECEIPT/TAX INVOICE (ABB)"}), abbr_tax_invoice},
      {"abb. after the title", page({"TAX INVOICE ABB."}), abbr_tax_invoice},
      {"abb inside a word is no sign", page({"TAX INVOICE", "ABBOTT TRADING CO., LTD."}), tax_invoice},
      {"abbreviated in english", page({"ABBREVIATED TAX INVOICE"}), abbr_tax_invoice},
      {"abb outside the header is no sign", page({"TAX INVOICE"}, {"(ABB)"}), tax_invoice},
      {"title and cashier", page({"ใบกำกับภาษี"}, {"CASHIER: 01"}), abbr_tax_invoice},
      {"title and pos id", page({"ใบกำกับภาษี"}, {"POS ID: E0123"}), abbr_tax_invoice},
      {"title and pos number at a word start", page({"ใบกำกับภาษี"}, {"POS1"}), abbr_tax_invoice},
      {"pos number glued to a thai word", page({"ใบกำกับภาษี"}, {"ที่pos1"}), tax_invoice},
      {"thai cashier", page({"ใบกำกับภาษี"}, {"แคชเชียร์ สมชาย"}), abbr_tax_invoice},
      {"pump number", page({"ใบกำกับภาษี"}, {"Pump No. 4"}), abbr_tax_invoice},
      {"cashier without a title", page({}, {"Cashier"}), abbr_tax_invoice},

      // VAT-included wording.
      {"vat included in the header, no title", page({"ราคารวมภาษี"}), abbr_tax_invoice},
      {"vat included outside the header, no title", page({}, {"ราคารวมภาษี"}), unknown},
      {"vat included in the header with a title", page({"ใบกำกับภาษี", "ราคารวมภาษี"}), tax_invoice},
      {"narrow 8-line page with vat included and a title", narrow(page({"ใบกำกับภาษี"}, {"VAT INCLUDED", ""})),
       abbr_tax_invoice},
      {"narrow 8-line page with vat included, no title", narrow(page({}, {"VAT INCLUDED", "TAX INVOICE"})),
       abbr_tax_invoice},
      {"narrow 7-line page is not measured", narrow(page({"ใบกำกับภาษี"}, {"VAT INCLUDED"})), tax_invoice},
      {"narrow 7-line page without title", narrow(page({}, {"VAT INCLUDED"})), unknown},
      {"wide 8-line page with vat included", page({"ใบกำกับภาษี"}, {"VAT INCLUDED", ""}), tax_invoice},
      {"narrow 8-line page without vat included", narrow(page({"ใบกำกับภาษี"}, {"", ""})), tax_invoice},
      {"misread vat included", narrow(page({"ใบกำกับภาษี"}, {"VXT INCLUDED", ""})), abbr_tax_invoice},

      // The page text alone.
      {"tax invoice words below the header", page({}, {"TAX INVOICE"}), tax_invoice},
      {"thai title below the header", page({}, {"ใบกำกับภาษี"}), tax_invoice},
      {"nothing to go by", page({"บริษัท ตัวอย่าง จำกัด"}, {"รวมเงิน 1,070.00"}), unknown},
      {"no lines", Page{}, unknown},
  };
}

}  // namespace

TEST(ClassifyDocument, Table) {
  for (const Case& c : classification_cases()) {
    EXPECT_EQ(doc_kind_code(classify_document(c.page)), doc_kind_code(c.expected)) << c.name;
  }
}

TEST(ClassifyDocument, HeaderEndsAtThirtyFivePercentOfTheHeight) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Row {
    const char* name;
    PageLine seventh;  // the line after the six that always belong to the header
    DocKind expected;
  };
  const Row rows[] = {
      {"centre exactly at 0.35 of the height", line_at("ใบวางบิล", 340, 360), DocKind::billing_note},
      {"centre just below", line_at("ใบวางบิล", 340, 360.0625f), DocKind::unknown},
      {"centre well above", line_at("ใบวางบิล", 0, 20), DocKind::billing_note},
      {"corners that are not numbers are passed over", line_at("ใบวางบิล", 340, nan), DocKind::billing_note},
      {"a centre that is not a number", line_at("ใบวางบิล", nan, nan), DocKind::unknown},
  };
  for (const Row& row : rows) {
    Page p = page({});
    p.lines.push_back(row.seventh);
    EXPECT_EQ(doc_kind_code(classify_document(p)), doc_kind_code(row.expected)) << row.name;
  }
}

TEST(ClassifyNamedGroup, SkipsMatchesThatAreReferences) {
  struct Row {
    const char* cleaned;
    const Regex& pattern;
    std::optional<std::string_view> expected;
    bool titled = false;      // the page has a tax-invoice title line
    const char* beside = "";  // the cleaned text of the line beside the text on its row
  };
  const Row rows[] = {
      {"ใบวางบลใบสงซอ", re_billing_quote_po, "billing"},
      {"quotation", re_billing_quote_po, "quote"},
      {"purchase0rder", re_billing_quote_po, "po"},
      {"อางองใบสงซอ", re_billing_quote_po, std::nullopt},
      {"อางองใบสงซอ/ใบเสนอราคา", re_billing_quote_po, "quote"},
      {"ref.quotation", re_billing_quote_po, std::nullopt},
      {"ตามใบเสนอราคา", re_billing_quote_po, std::nullopt},
      {"เดมใบวางบล", re_billing_quote_po, std::nullopt},
      {"ใบสงซอเลขทpo-2567-0077", re_billing_quote_po, std::nullopt, true},
      {"ใบสงซอsk-po-1180", re_billing_quote_po, std::nullopt, true},
      {"ใบสงซอ:#12", re_billing_quote_po, std::nullopt, true},
      {"ใบเสนอราคาn0.qt", re_billing_quote_po, std::nullopt, true},
      {"ใบสงซอsk-po-1180ใบเสนอราคา", re_billing_quote_po, "quote", true},
      {"ใบสงซอ/purchaseorder", re_billing_quote_po, "po", true},
      {"ใบสงซอวนท12/03/2567", re_billing_quote_po, "po", true},
      {"ใบสงซอ", re_billing_quote_po, std::nullopt, true, "mn-po-5521"},
      {"ใบเสนอราคา", re_billing_quote_po, std::nullopt, true, "เลขทqt-0088"},
      {"ใบสงซอ:", re_billing_quote_po, std::nullopt, true, "#1180"},
      {"ใบสงซอ", re_billing_quote_po, "po", true, "วนท12/03/2567"},
      {"ใบสงซอ/purchaseorder", re_billing_quote_po, "po", true, "n0.1180"},
      {"ใบสงซอ", re_billing_quote_po, "po", true},
      // Without a tax-invoice title a number after the match is the page's own.
      {"ใบวางบลbl6703-0012", re_billing_quote_po, "billing"},
      {"ใบสงซอเลขทpo-2567-0077", re_billing_quote_po, "po"},
      {"billingnote", re_billing_quote_po, "billing", false, "เลขทbl6703-0012"},
      {"purchaseorder", re_billing_quote_po, "po", false, "page1of1"},
      {"อางองใบสงซอsk-po-1180", re_billing_quote_po, std::nullopt},  // a reference word counts everywhere
      {"ใบแจงหนเลขทinv-1", re_invoice_delivery, "invoice"},
      {"ใบแจงหน", re_invoice_delivery, "invoice"},
      {"ใบแจงหน", re_invoice_delivery, "invoice", true, "inv-1"},  // only orders, quotations and billing notes
      {"เลขทใบแจงหน", re_invoice_delivery, std::nullopt},
      {"n0ใบสงของ", re_invoice_delivery, std::nullopt},
      {"deliveryn0te", re_invoice_delivery, "delivery"},
      {"", re_invoice_delivery, std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(classify_named_group(row.cleaned, row.pattern, row.titled, row.beside), row.expected)
        << row.cleaned << " | " << row.titled << " | " << row.beside;
  }
}

TEST(CleanedHeaderText, DropsMarksAndSpaceAndLowersCase) {
  const std::pair<const char*, const char*> rows[] = {
      {"ใบกำกับภาษี", "ใบกำกบภาษ"},               // sara am stays, the other marks go
      {"เต็มรูปแบบ", "เตมรปแบบ"},                 // mai taikhu
      {"ใบสั่งซื้อ", "ใบสงซอ"},                   // mai han-akat, tone marks, sara ue
      {"\u0E01\u0E4D\u0E4E\u0E3A", "\u0E01"},  // nikhahit, yamakkan, phinthu
      {"๑๒ ฿", "๑๒฿"},                          // digits and signs outside the marks stay
      {"TAX  INVOICE\u00A0No.\u3000\t1", "taxinvoiceno.1"},
      {"a\u200Bb", "a\u200Bb"},  // not white space
      {"ΣΑΣ", "σασ"},            // one character at a time: no final sigma
      {"\u0130", "i\u0307"},     // a full mapping of two characters
      {"", ""},
  };
  for (const auto& [text, cleaned] : rows) EXPECT_EQ(cleaned_header_text(text), cleaned) << text;
}

// Patterns compile on the first use, which here happens on eight threads at once.
TEST(ClassifyDocument, EightThreadsAtOnceGiveTheSameKinds) {
  const std::vector<Case> cases = classification_cases();
  constexpr int threads = 8, rounds = 5;
  std::latch start(threads);
  std::vector<std::vector<DocKind>> seen(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int r = 0; r < rounds; ++r)
        for (const Case& c : cases) seen[t].push_back(classify_document(c.page));
    });
  }
  for (std::thread& w : workers) w.join();
  for (int t = 0; t < threads; ++t) {
    ASSERT_EQ(seen[t].size(), cases.size() * rounds);
    for (std::size_t i = 0; i < seen[t].size(); ++i)
      EXPECT_EQ(seen[t][i], cases[i % cases.size()].expected) << "thread " << t << ": " << cases[i % cases.size()].name;
  }
}
