// The texts of document analysis, kept together so they can be checked and found.
#pragma once

namespace tolvane::doc::texts {

// Display forms of DocError; {} is the carried text.
inline constexpr char read_error[] = "อ่านไฟล์ไม่ได้: {}";
inline constexpr char pdf_error[] = "PDF: {}";
inline constexpr char export_error[] = "ส่งออก Excel ไม่ได้: {}";

// Texts carried by a PDF error.
inline constexpr char pdf_library_missing[] = "ไม่พบไลบรารี pdfium";
inline constexpr char pdf_page_size_invalid[] = "หน้า {} ขนาดไม่ถูกต้อง";  // {} = 1-based page number

// The PDF library's failures as carried by a PDF error: a document it refuses, by its error code, and the
// page steps that report no code of their own. Each tells the user what to do about the file.
inline constexpr char pdf_unknown_error[] = "เปิดไฟล์ไม่ได้ — ลองบันทึกเป็นไฟล์ PDF ใหม่ แล้วเพิ่มไฟล์นั้นแทน";
inline constexpr char pdf_file_error[] =
    "ไม่พบไฟล์หรืออ่านไฟล์ไม่ได้ — ตรวจว่าไฟล์ยังอยู่และเปิดได้ แล้วเพิ่มไฟล์อีกครั้ง";
inline constexpr char pdf_format_error[] = "ไฟล์ไม่ใช่ PDF หรือไฟล์เสีย — ขอไฟล์ใหม่จากผู้ส่ง หรือสแกนเอกสารแทน";
inline constexpr char pdf_password_error[] =
    "ไฟล์ตั้งรหัสผ่านไว้ — เปิดด้วยรหัสผ่านแล้วบันทึกเป็นไฟล์ใหม่แบบไม่มีรหัสผ่าน แล้วเพิ่มไฟล์นั้นแทน";
inline constexpr char pdf_security_error[] =
    "ไฟล์ใช้การป้องกันแบบที่เปิดไม่ได้ — บันทึกเป็นไฟล์ใหม่แบบไม่มีการป้องกัน แล้วเพิ่มไฟล์นั้นแทน";
inline constexpr char pdf_page_error[] = "หน้าในไฟล์เสียหรือหาไม่พบ — ขอไฟล์ใหม่จากผู้ส่ง หรือสแกนเอกสารแทน";
inline constexpr char pdf_page_load_failed[] = "เปิดหน้านี้ไม่ได้ — ขอไฟล์ใหม่จากผู้ส่ง หรือสแกนหน้านี้แทน";
inline constexpr char pdf_text_page_failed[] = "อ่านข้อความของหน้านี้ไม่ได้ — ขอไฟล์ใหม่จากผู้ส่ง หรือสแกนหน้านี้แทน";
inline constexpr char pdf_render_failed[] = "สร้างภาพของหน้านี้ไม่ได้ — ขอไฟล์ใหม่จากผู้ส่ง หรือสแกนหน้านี้แทน";

// Carried by the read error of an image file above the size limit; {} = its size in bytes.
inline constexpr char image_file_too_large[] = "the image file is {} bytes, more than the limit of 512 MiB";

// Carried by the export error when no row can be written.
inline constexpr char no_exportable_rows[] = "ไม่มีใบกำกับภาษีที่ส่งออกได้ — ไม่ได้สร้างไฟล์";
// Carried by the export error when the writer or its input fails.
inline constexpr char workbook_not_created[] = "the workbook could not be created";
inline constexpr char sheet_not_added[] = "the sheet {} could not be added";  // sheet name
inline constexpr char tax_month_invalid[] = "the tax month {} is not a month from 1 to 12";  // month number
// Row number (from 1) and the date as year-month-day.
inline constexpr char row_date_out_of_range[] =
    "row {}: the date {} lies outside the dates a workbook can hold (1900-01-01 to 9999-12-31)";
inline constexpr char sum_too_large[] = "{}: the sum is too large";  // the summary label

inline constexpr char unknown_doc_kind[] = "unknown document kind {}";

// Validation flag messages; {} marks an inserted value. Every dash is U+2014, the minus of base_derived is
// U+2212 and the times of base_derived's VAT-included form is U+00D7.
inline constexpr char flag_seller_is_client[] =
    "เลขผู้เสียภาษีของ {} อยู่ที่หัวใบ (ตำแหน่งผู้ขาย) — น่าจะเป็นใบที่บริษัทนี้ออกเอง ไม่ใช่ใบซื้อ";  // client name
inline constexpr char flag_seller_tax_id_missing[] = "ไม่พบเลขประจำตัวผู้เสียภาษีของผู้ขาย";
inline constexpr char flag_invoice_no_missing[] = "ไม่พบเลขที่ใบกำกับภาษี";
inline constexpr char flag_date_missing[] = "ไม่พบวันที่ใบกำกับภาษี";
inline constexpr char flag_total_missing[] = "ไม่พบยอดรวม";
inline constexpr char flag_amounts_missing[] = "ไม่พบมูลค่า / ภาษีมูลค่าเพิ่ม";
inline constexpr char flag_seller_tax_id_checksum[] =
    "เลขผู้เสียภาษีของผู้ขายไม่ถูกต้อง (หลักตรวจสอบไม่ผ่าน) — เทียบกับเอกสาร";
inline constexpr char flag_vat_rate[] = "ภาษีไม่ใช่ 7% ของมูลค่า (ควรเป็น {})";  // the expected VAT in baht
inline constexpr char flag_sum_mismatch[] = "มูลค่า + ภาษี ไม่เท่ายอดรวม";
inline constexpr char flag_buyer_tax_id_missing[] =
    "ไม่พบเลขผู้เสียภาษีของผู้ซื้อ — ใบกำกับต้องออกในนาม {}";  // client name
inline constexpr char flag_buyer_not_client[] = "ใบกำกับไม่ได้ออกในนาม {} — ใช้ภาษีซื้อไม่ได้";  // client name
// The invoice's buyer branch, then the client's branch.
inline constexpr char flag_buyer_branch_mismatch[] =
    "สาขาผู้ซื้อบนใบ ({}) ไม่ตรงกับสาขาของบริษัทในงาน ({}) — ตรวจกับเอกสาร ถ้าถูกต้องกดยืนยัน";
// Day, month and Buddhist-era year of the invoice's date.
inline constexpr char flag_date_out_of_range[] = "วันที่ {}/{}/{} อยู่นอกช่วงที่ใช้ภาษีซื้อในเดือนนี้ได้";
inline constexpr char flag_low_confidence[] = "{}: อ่านไม่ชัด — เทียบกับเอกสาร";  // one of the labels below
inline constexpr char flag_invoice_no_ambiguous[] =
    "เลขที่ {} มีตัวที่ OCR สับสนง่าย (I/1, O/0, #/H หรือช่องว่าง) — เทียบกับเอกสาร";  // the invoice number
inline constexpr char flag_base_from_total_minus_vat[] = "ไม่พบมูลค่าบนใบ (หรืออ่านไม่ตรง) — คิดจากยอดรวม − ภาษี";
inline constexpr char flag_base_from_vat_included_total[] = "ใบไม่ได้พิมพ์มูลค่า / ภาษี — คิดจากยอดรวม × 100/107";
inline constexpr char flag_total_from_base_plus_vat[] = "ไม่พบยอดรวมบนใบ (หรืออ่านไม่ตรง) — คิดจากมูลค่า + ภาษี";
inline constexpr char flag_seller_branch_missing[] = "ไม่พบสาขาของผู้ขาย (สำนักงานใหญ่ / สาขาที่) — ตรวจกับเอกสาร";
inline constexpr char flag_abbr_not_creditable[] =
    "ใบกำกับภาษีอย่างย่อ — ใช้เป็นภาษีซื้อไม่ได้ (ไม่ส่งออกในรายงานภาษีซื้อ)";

// Field labels of the low-confidence flags.
inline constexpr char label_seller_tax_id[] = "เลขผู้เสียภาษีผู้ขาย";
inline constexpr char label_invoice_no[] = "เลขที่";
inline constexpr char label_date[] = "วันที่";
inline constexpr char label_base[] = "มูลค่า";
inline constexpr char label_vat[] = "ภาษี";
inline constexpr char label_total[] = "ยอดรวม";

}  // namespace tolvane::doc::texts
