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

// Page images and field crops for the review screen.
inline constexpr char page_source_missing[] = "ไม่พบไฟล์ต้นฉบับ — อาจถูกย้ายหรือลบ (วางไฟล์กลับที่เดิมแล้วเปิดใหม่)";
inline constexpr char page_source_changed[] =
    "ไฟล์ต้นฉบับถูกแก้ไขหรือแทนที่หลังอ่าน — ภาพจะไม่ตรงกับค่าที่อ่านได้ · วางไฟล์เดิมกลับที่เดิม หรือเพิ่มไฟล์ใหม่เข้างานแล้วอ่านใหม่";
// The PDF library could not be bound (for a page image or the workers); {} is the document error's text.
inline constexpr char pdf_library_missing[] = "ไม่พบไลบรารีอ่าน PDF: {}";
inline constexpr char field_quad_invalid[] = "พิกัดช่องไม่ถูกต้อง";

// Clients, jobs and the files added to them. The client texts keep the word of the form field they
// belong under ("ชื่อบริษัท", "เลขประจำตัวผู้เสียภาษี", "สาขา").
inline constexpr char client_name_missing[] = "กรอกชื่อบริษัท";
inline constexpr char client_tax_id_invalid[] = "เลขประจำตัวผู้เสียภาษีไม่ถูกต้อง (13 หลัก ตรวจหลักสุดท้ายไม่ผ่าน)";
inline constexpr char client_branch_invalid[] = "รหัสสาขาต้องเป็นตัวเลข 5 หลัก";
inline constexpr char job_month_invalid[] = "เดือนต้องอยู่ในรูป ปปปป-ดด";
inline constexpr char job_exists[] = "มีงานของบริษัทนี้เดือนนี้แล้ว";
inline constexpr char file_row_missing[] = "ไม่พบไฟล์";
// A file whose path is not valid text (a name in an old Thai encoding, say) cannot be stored and found again.
inline constexpr char file_name_not_text[] = "ชื่อไฟล์หรือโฟลเดอร์มีตัวอักษรที่โปรแกรมอ่านไม่ได้ — เปลี่ยนชื่อแล้วเพิ่มเข้างานใหม่";

// The OCR worker pool: its start, and a queued file that cannot be read. {} is the cause's own text.
inline constexpr char worker_thread_failed[] = "เริ่ม worker ไม่ได้: {}";
inline constexpr char worker_model_failed[] = "โหลดโมเดล OCR ไม่ได้: {}";
inline constexpr char worker_stopped_before_ready[] = "worker หยุดก่อนพร้อม";
inline constexpr char queued_file_missing[] = "ไม่พบไฟล์ — อาจถูกย้ายหรือลบ";
inline constexpr char queued_file_changed[] =
    "ไฟล์ถูกแก้ไขหรือแทนที่หลังเพิ่มเข้างาน (เนื้อไฟล์ไม่ตรงกับตอนเพิ่ม) — เพิ่มไฟล์นี้เข้างานใหม่";
inline constexpr char analysis_crashed[] = "อ่านไฟล์นี้ไม่ได้ (โปรแกรมอ่านภาพหยุดทำงาน)";

// The export of a job: the failure when nothing can be written ({} the tax invoices held back by red flags
// or missing fields, {} the documents of other kinds), and the proposed file name ({} the client's name,
// {}{} the Buddhist-era year and the month) with the name used when the client's is empty.
inline constexpr char export_nothing_exportable[] =
    "ยังไม่มีใบที่พร้อมส่งออก — ใบกำกับที่ติดธงแดง {} ใบ ต้องแก้หรือกดยืนยันก่อน (ใบอย่างย่อ / ชนิดอื่น {} ใบ ไม่ส่งออกเป็นภาษีซื้อ)";
inline constexpr char export_file_name_pattern[] = "ภาษีซื้อ-{}-{}{}.xlsx";
inline constexpr char export_default_client_name[] = "บริษัท";

// Review of a job's documents: confirmations and the reviewed mark.
inline constexpr char confirm_only_red[] = "ยืนยันได้เฉพาะธงแดงที่ยังมีอยู่ในใบนี้";
inline constexpr char reviewed_only_yellow[] =
    "กดตรวจแล้วได้เฉพาะใบที่เหลือแค่ธงเหลือง — ธงแดง / ช่องที่ขาดต้องแก้หรือยืนยันก่อน";

}  // namespace tolvane::jobs::texts
