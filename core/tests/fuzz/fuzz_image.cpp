// Fuzzes image decoding (JPEG through libjpeg, PNG through libspng, EXIF orientation) on mutated fixtures.
#include <string>
#include <vector>

#include "doc/image_decode.hpp"
#include "mutate.hpp"
#include "ocr/engine_error.hpp"
#include "support.hpp"

using namespace tolvane;

int main(int argc, char** argv) {
  const auto corpus = fuzz::read_fixtures(fuzz::source_dir / "core/tests/doc/fixtures/images", {".jpg", ".png"});
  return fuzz::run("fuzz_image", argc, argv, 1000, corpus, 1 << 20, [](const std::string& input) {
    const auto image = doc::load_image_rgb(input);
    // A decoded page is three channels within the pixel cap, every byte of it present.
    if (!image) return image.error().kind != ocr::EngineError::Kind::Model;
    return image->channels == 3 && !ocr::exceeds_pixel_cap(image->cols, image->rows) &&
           image->data.size() == image->rows * image->cols * 3;
  });
}
