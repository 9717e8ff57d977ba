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
// page steps that report no code of their own.
inline constexpr char pdf_unknown_error[] = "unknown error";
inline constexpr char pdf_file_error[] = "file not found or could not be read";
inline constexpr char pdf_format_error[] = "file is not a PDF or is damaged";
inline constexpr char pdf_password_error[] = "password required or incorrect password";
inline constexpr char pdf_security_error[] = "unsupported security scheme";
inline constexpr char pdf_page_error[] = "page not found or content error";
inline constexpr char pdf_page_load_failed[] = "page could not be loaded";
inline constexpr char pdf_text_page_failed[] = "text layer could not be loaded";
inline constexpr char pdf_render_failed[] = "page could not be rendered";

// Carried by the export error when no row can be written.
inline constexpr char no_exportable_rows[] = "ไม่มีใบกำกับภาษีที่ส่งออกได้ — ไม่ได้สร้างไฟล์";

inline constexpr char unknown_doc_kind[] = "unknown document kind {}";

}  // namespace tolvane::doc::texts
