// The engine's texts that reach the user, kept together so that they can be checked and found.
// Each is a format text; its placeholders are filled in the order described beside it.
#pragma once

#include <string_view>

namespace tolvane::ocr::texts {

// Loading the inference runtime.
inline constexpr std::string_view runtime_no_path =
    "ไม่ได้ระบุไฟล์ onnxruntime (ตัวอ่านเอกสาร) — ตั้ง TOLVANE_ORT_DYLIB หรือติดตั้งโปรแกรมใหม่";
inline constexpr std::string_view runtime_path_not_absolute = "{}: {}";  // path as given, system text
inline constexpr std::string_view runtime_not_found =
    "ไม่พบไฟล์ onnxruntime ที่ {} — ติดตั้งโปรแกรมใหม่";  // absolute path
inline constexpr std::string_view runtime_version =
    "onnxruntime ที่ {} เป็นรุ่น {} — ต้องรุ่น 1.{} ขึ้นไป (ติดตั้งโปรแกรมใหม่)";  // absolute path, version, minimum
inline constexpr std::string_view runtime_load_failed =
    "โหลด onnxruntime ไม่สำเร็จ ({}): {}";  // absolute path, one of the loader descriptions below
inline constexpr std::string_view runtime_env_failed = "onnxruntime: {}";  // the runtime's message

// Loader descriptions.
inline constexpr std::string_view loader_cannot_load = "failed to load from `{}`: {}";  // path, loader's text
inline constexpr std::string_view loader_no_entry = "{} does not export `OrtGetApiBase`";  // path
inline constexpr std::string_view loader_no_api_base = "`OrtGetApiBase` returned nothing";
inline constexpr std::string_view loader_malformed_version =
    "`OrtGetApiBase.GetVersionString` returned a malformed string";
inline constexpr std::string_view loader_no_api_table = "`OrtGetApiBase.GetApi({})` returned nothing";  // version

// Sessions and model runs.
inline constexpr std::string_view model_file_missing = "File at `{}` does not exist";  // model path
inline constexpr std::string_view session_failed = "{}: {}";                          // model path, message
inline constexpr std::string_view output_not_float = "the first output is not a tensor of 32-bit floats";

// Text detection.
inline constexpr std::string_view det_run_failed = "det: {}";                 // the runtime's message
inline constexpr std::string_view det_output_shape = "det: output shape {}";  // dimensions as [1, 1, 640, 640]

// Checking the model files.
inline constexpr std::string_view file_failed = "{}: {}";  // path, system text
inline constexpr std::string_view not_utf8 = "the file is not valid UTF-8 text";
inline constexpr std::string_view digest_failed = "the SHA-256 digest could not be computed";
inline constexpr std::string_view digest_mismatch =
    "{}: SHA-256 mismatch (damaged or modified model file)";  // file name as listed, cleaned

// The settings loader and the settings reader.
inline constexpr std::string_view config_file_failed = "{}: {}";  // path, system text or the JSON reader's text
inline constexpr std::string_view config_not_object = "config.json: not an object";
inline constexpr std::string_view config_section_not_object = "config.json: section {} is not an object";  // name
inline constexpr std::string_view config_invalid = "config: {}";  // the settings reader's text
// The JSON reader's text, then the line (from 1) and column where it stopped.
inline constexpr std::string_view json_position = "{} at line {} column {}";
inline constexpr std::string_view json_byte_order_mark =
    "syntax error while parsing value - unexpected byte-order mark";
inline constexpr std::string_view json_too_deep = "syntax error while parsing value - nested deeper than {} levels";
inline constexpr std::string_view setting_invalid_type = "invalid type: {}, expected {}";  // value, expected kind
inline constexpr std::string_view setting_negative = "invalid value: integer `{}`, expected {}";  // value, kind
inline constexpr std::string_view setting_missing = "missing field `{}`";  // key or section
// Key as section.name, the value given, the lowest and highest value accepted.
inline constexpr std::string_view setting_out_of_range = "{}: {} is outside the accepted range {} to {}";

// The text recogniser.
inline constexpr std::string_view rec_color_unsupported =
    "rec.color {}: พอร์ตเฉพาะ \"flatten\"";  // configured value, quoted and escaped
inline constexpr std::string_view dictionary_empty = "rec_dict.txt has no characters";
inline constexpr std::string_view rec2_not_a_file_name =
    "rec2.file {}: must name a file in the model folder";  // configured value, quoted and escaped
inline constexpr std::string_view rec2_missing = "{}: missing (named by config rec2.file)";  // joined path
inline constexpr std::string_view class_count_mismatch =
    "{}: model has {} output classes but rec_dict.txt gives {}";  // "rec" or "rec2", classes, list length
inline constexpr std::string_view rec_run_failed = "rec: {}";         // the runtime's message
inline constexpr std::string_view rec_output_shape = "rec: output shape {}";  // dimensions, "[1, 40]"

// The page pipeline.
inline constexpr std::string_view page_channels =
    "expected a 3-channel BGR image, got {} channel(s)";  // the page's channel count
inline constexpr std::string_view singular_transform = "singular page transform";

}  // namespace tolvane::ocr::texts
