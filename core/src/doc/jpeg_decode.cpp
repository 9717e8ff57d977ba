// libjpeg reports a fatal error by calling error_exit, which must not return: ours jumps back into
// run_libjpeg with longjmp. A jump must not cross a live C++ object, so every library call stays in
// that one C-style function, which hands back plain data only.
#include "doc/jpeg_decode.hpp"

#include <csetjmp>
#include <cstdio>  // jpeglib.h uses FILE
#include <cstring>

#include <fmt/format.h>
#include <jpeglib.h>
#include <jerror.h>  // after jpeglib.h, which it needs

#include "doc/exif_orientation.hpp"

namespace tolvane::doc {
namespace {

enum class JpegStatus { Ok, NoImage, TooLarge, OutOfMemory, EndOfFile, WouldBlock, Fatal };

struct JpegOutcome {
  JpegStatus status;
  char message[JMSG_LENGTH_MAX];  // libjpeg's own text of a fatal error
  JDIMENSION width;
  JDIMENSION height;
  int components;          // 3 (RGB) or 4 (CMYK)
  unsigned char* pixels;   // malloc'd; owned by the caller
  int orientation;
};

struct JumpingErrorManager {
  jpeg_error_mgr manager;  // first, so libjpeg's pointer to it is also a pointer to the whole
  std::jmp_buf jump;
  char* message;
  bool data_ended;  // the memory source ran out and stood in an end marker for the rest
  bool cut_short;   // ... and the image data needed bits past it: rows that the file lacks
};

[[noreturn]] void jump_out(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JumpingErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->message);
  std::longjmp(errors->jump, 1);
}

// Warnings and traces print nothing. libjpeg goes on past the end of the data with a made-up end marker,
// filling the rows it lacks with grey; what it warns tells that apart from a complete image that only lacks
// its own end marker, where the look-ahead of the decoder reaches the end but no data is missing.
void note_warning(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // a trace message
  auto* errors = reinterpret_cast<JumpingErrorManager*>(cinfo->err);
  if (cinfo->err->msg_code == JWRN_JPEG_EOF) errors->data_ended = true;
  if (cinfo->err->msg_code == JWRN_HIT_MARKER && errors->data_ended) errors->cut_short = true;
}

int orientation_of(jpeg_saved_marker_ptr marker) {
  for (; marker != nullptr; marker = marker->next) {
    if (marker->marker == JPEG_APP0 + 1 && marker->data_length >= 6 &&
        std::memcmp(marker->data, "Exif\0\0", 6) == 0)
      return exif_orientation(marker->data, marker->data_length);
  }
  return 0;
}

void run_libjpeg(const unsigned char* data, std::size_t size, JpegOutcome* out) {
  jpeg_decompress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  JumpingErrorManager errors;
  cinfo.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jump_out;
  errors.manager.emit_message = note_warning;
  errors.message = out->message;
  errors.data_ended = errors.cut_short = false;
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    std::free(out->pixels);
    out->pixels = nullptr;
    out->status = JpegStatus::Fatal;
    return;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, size);
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  if (jpeg_read_header(&cinfo, FALSE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&cinfo);
    out->status = JpegStatus::NoImage;
    return;
  }
  out->width = cinfo.image_width;
  out->height = cinfo.image_height;
  if (ocr::exceeds_pixel_cap(cinfo.image_width, cinfo.image_height)) {
    jpeg_destroy_decompress(&cinfo);
    out->status = JpegStatus::TooLarge;
    return;
  }
  out->orientation = orientation_of(cinfo.marker_list);
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  if (!jpeg_start_decompress(&cinfo)) {
    jpeg_destroy_decompress(&cinfo);
    out->status = JpegStatus::WouldBlock;
    return;
  }
  out->components = cinfo.output_components;
  const std::size_t stride = std::size_t{cinfo.output_width} * static_cast<std::size_t>(cinfo.output_components);
  out->pixels = static_cast<unsigned char*>(std::malloc(stride * cinfo.output_height));
  if (out->pixels == nullptr) {
    jpeg_destroy_decompress(&cinfo);
    out->status = JpegStatus::OutOfMemory;
    return;
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out->pixels + stride * cinfo.output_scanline;
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1 || errors.cut_short) {
      jpeg_destroy_decompress(&cinfo);
      out->status = JpegStatus::EndOfFile;
      return;
    }
  }
  const bool finished = jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  out->status = finished ? JpegStatus::Ok : JpegStatus::WouldBlock;
}

ocr::EngineError jpeg_error(std::string_view reason) { return ocr::EngineError::image(fmt::format("jpeg: {}", reason)); }

}  // namespace

std::expected<DecodedImage, ocr::EngineError> decode_jpeg(std::string_view bytes) {
  JpegOutcome out{};
  run_libjpeg(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &out);
  DecodedImage image;
  image.pixels.reset(out.pixels);
  switch (out.status) {
    case JpegStatus::Ok: break;
    case JpegStatus::NoImage: return std::unexpected(jpeg_error("no image in the JPEG file"));
    case JpegStatus::TooLarge: return std::unexpected(ocr::EngineError::image_too_large(out.width, out.height));
    case JpegStatus::OutOfMemory: return std::unexpected(jpeg_error("out of memory"));
    case JpegStatus::EndOfFile: return std::unexpected(jpeg_error("unexpected end of file"));
    case JpegStatus::WouldBlock: return std::unexpected(jpeg_error("operation would block"));
    case JpegStatus::Fatal:
      return std::unexpected(jpeg_error(fmt::format("libjpeg fatal error: {}", out.message)));
  }
  image.width = out.width;
  image.height = out.height;
  image.layout = out.components == 4 ? SampleLayout::Cmyk : SampleLayout::Rgb;
  image.orientation = out.orientation;
  return image;
}

}  // namespace tolvane::doc
