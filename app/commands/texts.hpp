// The texts of the command layer, kept together so they can be checked and found.
#pragma once

namespace tolvane::app::texts {

// The OCR side did not start; {} is why, or ocr_reason_unknown.
inline constexpr char ocr_unavailable[] = "โปรแกรมอ่านเอกสาร (OCR) ใช้งานไม่ได้: {}";
inline constexpr char ocr_reason_unknown[] = "ไม่ทราบสาเหตุ";

// A field crop asked for a name that is not one of the ten fields.
inline constexpr char no_such_field[] = "ไม่มีช่องนี้";

// Opening a folder in the file manager; {} is the system's error text.
inline constexpr char folder_not_found[] = "ไม่พบโฟลเดอร์";
inline constexpr char folder_open_failed[] = "เปิดโฟลเดอร์ไม่ได้: {}";

// A command body that failed by throwing instead of answering an error; {} is what it threw.
inline constexpr char command_crashed[] = "คำสั่งทำงานผิดพลาดภายในโปรแกรม: {}";

// The shell's own refusals, answered as plain JSON strings rather than command errors: they mean the page
// and the backend disagree, not that the user did something wrong. {} are the command, the key and why.
inline constexpr char unknown_command[] = "command {} not found";
inline constexpr char no_state[] =
    "command {} needs the application state `s`, which the program does not hold (its start did not finish)";
inline constexpr char bad_argument[] = "invalid args `{}` for command `{}`: {}";

}  // namespace tolvane::app::texts
