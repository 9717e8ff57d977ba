// The shell's own texts: the stop texts written to the error output when the program cannot start, and the
// answers of the command channel to messages it cannot take, and the texts of its dialogs.
#pragma once

#include <string_view>

namespace tolvane::app::shell_texts {

// Start-up stops; each is followed by the cause where one is known.
inline constexpr std::string_view context_thread_failed = "unable to create thread with 8MiB stack";
inline constexpr std::string_view context_failed = "creating the application context failed: ";
inline constexpr std::string_view shell_failed = "error while running Tolvane: ";
inline constexpr std::string_view no_display = "cannot open the display";
inline constexpr std::string_view setup_failed = "Failed to setup app: ";

// Why the application context could not be prepared.
inline constexpr std::string_view no_start_page = "the embedded web build has no start page ";

// Requests of the asset scheme that it cannot answer.
inline constexpr std::string_view not_a_page_address = "not an address of the page";
inline constexpr std::string_view no_page = "the web build has no start page";

// Messages of the page that are not requests.
inline constexpr std::string_view not_a_request = "not a request: an object {kind, name, args} is expected";
inline constexpr std::string_view unknown_kind = "unknown kind of request: ";
inline constexpr std::string_view request_failed = "the request could not be handled";
inline constexpr std::string_view unknown_service = "unknown shell service: ";
inline constexpr std::string_view bad_dialog_argument = "a dialog argument of the wrong type: ";

// The native dialogs.
inline constexpr std::string_view open_files_title = "เลือกไฟล์";
inline constexpr std::string_view open_folder_title = "เลือกโฟลเดอร์";
inline constexpr std::string_view save_title = "บันทึกไฟล์";
inline constexpr std::string_view open = "เปิด";
inline constexpr std::string_view choose = "เลือก";
inline constexpr std::string_view save = "บันทึก";
inline constexpr std::string_view cancel = "ยกเลิก";

// The box that asks before a chosen name, completed with its extension, replaces an existing file.
inline constexpr std::string_view replace_title = "แทนที่ไฟล์";
inline constexpr std::string_view replace_question_before = "มีไฟล์ชื่อ “";
inline constexpr std::string_view replace_question_after = "” อยู่แล้ว ต้องการแทนที่หรือไม่";
inline constexpr std::string_view replace_detail = "ไฟล์เดิมจะถูกเขียนทับ";
inline constexpr std::string_view replace_accept = "แทนที่";
inline constexpr std::string_view replace_cancel = "ยกเลิก";

}  // namespace tolvane::app::shell_texts
