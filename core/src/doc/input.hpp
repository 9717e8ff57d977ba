// The front door of document analysis: one source file (a PDF, JPEG or PNG file of a job) turned into one
// analysed page or page error per page. PDF pages come from their text layer or are rendered and read by
// the caller's OCR; an image file is decoded and read as one page. Everything runs on the caller's thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <vector>

#include "doc/pdf.hpp"
#include "doc/records.hpp"
#include "ocr/ocr_output.hpp"

namespace tolvane::doc {

// One page as read from the file, before analysis: its lines, or the error that stopped it.
using PageEntry = std::expected<Page, DocError>;

// Every page of the file, read and analysed in page order; a PDF stopped early by `progress` gives only
// the pages read. A whole-file error (the file cannot be read or decoded, its only image cannot be read by
// the OCR, the PDF cannot be opened) gives no pages. An exception from below (memory exhausted by a huge
// page, a library's own) never leaves: it becomes the file's Read error with its text. Callers pass the
// header's own period as `period`.
std::expected<std::vector<PageResult>, DocError> process_source_file(const std::filesystem::path& path, PageOcr& ocr,
                                                                     const PdfLibrary& pdf, const JobHeader& header,
                                                                     std::chrono::year_month_day period,
                                                                     const PageProgress& progress);

// A page error unchanged; a page classified, and on the two tax-invoice kinds its fields extracted and
// validated (other kinds get empty fields and no flags). Never fails.
PageResult analyse_page(PageEntry entry, const JobHeader& header, std::chrono::year_month_day period);

// The pages of a file without analysis: the PDF path for a file whose extension is "pdf" in any case,
// the image path for every other file.
std::expected<std::vector<PageEntry>, DocError> process_input_file(const std::filesystem::path& path, PageOcr& ocr,
                                                                   const PdfLibrary& pdf,
                                                                   const PageProgress& progress);

// True when the file name's extension (after its last dot; none when the only dot starts the name) is
// "pdf" ignoring ASCII case.
bool is_pdf_path(const std::filesystem::path& path);

// Image files above this size are refused before they are read.
inline constexpr std::uint64_t max_image_file_bytes = std::uint64_t{512} << 20;

// The page of an OCR reading: its lines with their character scores, in reading order, and the size of
// the image that was read.
Page page_from_ocr(const ocr::OcrOutput& output, std::uint32_t page_no);

// One step of the PDF page loop: a page error or a text-layer page is appended as it is, a rendered page
// is read by `ocr` first (its failure appended as that page's error). Answers whether to go on: true
// without `progress`, else its answer for (index + 1, count), failed pages included.
bool pdf_page_callback(std::vector<PageEntry>& pages, PageOcr& ocr, const PageProgress& progress,
                       std::uint32_t index, std::uint32_t count, PdfPageInput input);

}  // namespace tolvane::doc
