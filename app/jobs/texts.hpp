// The texts of jobs, documents and review, kept together so they can be checked and found.
#pragma once

namespace tolvane::jobs::texts {

// A database failure; {} is the database's own error text.
inline constexpr char database_error[] = "ฐานข้อมูลผิดพลาด: {}";
inline constexpr char database_too_new[] = "ฐานข้อมูลมาจากโปรแกรมรุ่นใหม่กว่า — อัปเดต Tolvane";

// A failed file operation; the system's description follows in parentheses.
inline constexpr char file_in_use[] = "ไฟล์ถูกโปรแกรมอื่นเปิดอยู่ (เช่น Excel) — ปิดไฟล์นั้นก่อน";
inline constexpr char file_not_found[] = "ไม่พบไฟล์หรือโฟลเดอร์ — อาจถูกย้ายหรือลบ";
inline constexpr char file_permission_denied[] = "ไม่มีสิทธิ์อ่าน / เขียนไฟล์นี้";
inline constexpr char file_io_failed[] = "อ่าน / เขียนไฟล์ไม่สำเร็จ";

// A document or job named by the page that no longer exists.
inline constexpr char document_not_found[] = "ไม่พบเอกสาร";
inline constexpr char job_not_found[] = "ไม่พบงานนี้";

// The model folder and the run-time libraries.
inline constexpr char program_dir_unknown[] = "หาโฟลเดอร์ของโปรแกรมไม่พบ — ติดตั้งโปรแกรมใหม่";

// A field edit that cannot be taken.
inline constexpr char field_not_editable[] = "ช่องนี้แก้ไม่ได้";
inline constexpr char edit_amount_invalid[] = "จำนวนเงินไม่ถูกต้อง — ใส่ตัวเลข เช่น 1,234.56";
inline constexpr char edit_date_invalid[] = "วันที่ไม่ถูกต้อง — ใส่ในรูป วว/ดด/ปปปป (พ.ศ. หรือ ค.ศ.)";
inline constexpr char edit_branch_invalid[] = "สาขาไม่ถูกต้อง — ใส่เลข 1–5 หลัก หรือ \"สำนักงานใหญ่\"";
inline constexpr char edit_tax_id_invalid[] = "เลขประจำตัวผู้เสียภาษีต้องเป็นตัวเลข 13 หลัก";

// Document evaluation: the flag of an invoice that another document of the job repeats.
inline constexpr char flag_duplicate_in_job[] =
    "เลขที่ใบกำกับนี้ซ้ำกับใบอื่นของผู้ขายเดียวกันในงานนี้ — ตรวจว่าสแกนซ้ำหรือไม่ ถ้าเป็นคนละใบจริงกดยืนยัน";

// The export of a job: the failure when nothing can be written ({} the tax invoices held back by red flags
// or missing fields, {} the documents of other kinds), and the proposed file name ({} the client's name,
// {}{} the Buddhist-era year and the month) with the name used when the client's is empty.
inline constexpr char export_nothing_exportable[] =
    "ยังไม่มีใบที่พร้อมส่งออก — ใบกำกับที่ติดธงแดง {} ใบ ต้องแก้หรือกดยืนยันก่อน (ใบอย่างย่อ / ชนิดอื่น {} ใบ ไม่ส่งออกเป็นภาษีซื้อ)";
inline constexpr char export_file_name_pattern[] = "ภาษีซื้อ-{}-{}{}.xlsx";
inline constexpr char export_default_client_name[] = "บริษัท";

}  // namespace tolvane::jobs::texts
