/*
 * Checks the conversions between document records and text: kinds to codes and back, and errors to
 * their display wording. It also pins down the state of a Fields object that nothing has filled
 * in. The tests share no data, so each can run alone and in any order.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "doc/records.hpp"
#include "doc/texts.hpp"

using namespace tolvane::doc;
using tolvane::ocr::EngineError;

TEST(DocKind, CodesBothWays) {
  // Each row is checked in both directions, so two kinds can't share a code.
  const std::pair<DocKind, const char*> table[] = {
      {DocKind::credit_debit_note, "credit_debit_note"},
      {DocKind::billing_note, "billing_note"},
      {DocKind::invoice, "invoice"},
      {DocKind::delivery_note, "delivery_note"},
      {DocKind::purchase_order, "purchase_order"},
      {DocKind::quotation, "quotation"},
      {DocKind::unknown, "unknown"},
      {DocKind::tax_invoice, "tax_invoice"},
      {DocKind::abbr_tax_invoice, "abbr_tax_invoice"},
  };
  for (const auto& [kind, code] : table) {
    EXPECT_EQ(doc_kind_code(kind), code);
    EXPECT_EQ(doc_kind_from_code(code), kind) << code;
  }
}

TEST(DocKind, UnknownCodesAreRefusedWithTheirText) {
  // Codes must match as whole texts: one capital letter or a trailing blank is enough for refusal,
  // and the error repeats the code unchanged.
  for (const char* code : {"Tax_Invoice", "tax_invoice ", "", "7", "receipt"}) {
    const auto kind = doc_kind_from_code(code);
    // The error may be read only when there is no value, so a wrongly accepted code has to end the
    // test here.
    ASSERT_FALSE(kind.has_value()) << code;
    EXPECT_EQ(kind.error(), std::string("unknown document kind ") + code);
  }
}

TEST(DocError, DisplayTexts) {
  struct Case {
    DocError error;
    std::string text;
  };
  // Read, PDF and export errors put a prefix before their detail, while engine errors appear with
  // the engine's text alone.
  const Case cases[] = {
      {DocError::read("No such file or directory (os error 2)"),
       "อ่านไฟล์ไม่ได้: No such file or directory (os error 2)"},
      {DocError::pdf(fmt::format(texts::pdf_page_size_invalid, 3)), "PDF: หน้า 3 ขนาดไม่ถูกต้อง"},
      {DocError::pdf(texts::pdf_library_missing), "PDF: ไม่พบไลบรารี pdfium"},
      {DocError::ocr_engine(EngineError::image_too_large(20000, 10000)), "image too large: 20000x10000"},
      {DocError::ocr_engine(EngineError::model("rec.onnx missing")), "model: rec.onnx missing"},
      {DocError::ocr_engine(EngineError::image("expected a 3-channel BGR image, got 1 channel(s)")),
       "image: expected a 3-channel BGR image, got 1 channel(s)"},
      {DocError::export_("Permission denied (os error 13)"), "ส่งออก Excel ไม่ได้: Permission denied (os error 13)"},
  };
  for (const auto& c : cases) EXPECT_EQ(doc_error_text(c.error), c.text);
}

TEST(Fields, EmptyFieldsHaveNothing) {
  // Confidence must start at exactly 0 rather than at an indeterminate float.
  const Fields f;
  for (const auto* text : {&f.seller_name, &f.seller_tax_id, &f.seller_branch, &f.buyer_tax_id, &f.buyer_branch,
                           &f.invoice_no}) {
    EXPECT_FALSE(text->value.has_value());
    EXPECT_EQ(text->confidence, 0.0f);
    EXPECT_FALSE(text->quad.has_value());
  }
  EXPECT_FALSE(f.date.value.has_value());
  EXPECT_EQ(f.date.confidence, 0.0f);
  EXPECT_FALSE(f.date.quad.has_value());
  for (const auto* amount : {&f.base, &f.vat, &f.total}) {
    EXPECT_FALSE(amount->value.has_value());
    EXPECT_EQ(amount->confidence, 0.0f);
    EXPECT_FALSE(amount->quad.has_value());
  }
  EXPECT_FALSE(f.computed.has_value());
  EXPECT_FALSE(f.seller_is_client);
}
