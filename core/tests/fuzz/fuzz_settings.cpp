// Fuzzes the settings loader with mutated "config.json" and "det.yml" files in a model folder.
#include <string>
#include <vector>

#include "mutate.hpp"
#include "ocr/config.hpp"
#include "ocr/config_load.hpp"
#include "ocr/util.hpp"
#include "support.hpp"

using namespace tolvane;

int main(int argc, char** argv) {
  const std::vector<std::string> corpus = {
      ocr::default_config().dump(),
      R"({"det": {"thresh": 0.25, "unclip": 1.8, "limit": 960}, "rec": {"min_chars_digits": 3, "color": "flatten"}})",
      R"({"rec2": {"file": "rec2.onnx", "min_mixed": 2}, "ori": {"enabled": false}, "extra": {"a": [1, [2, {}]]}})",
      "PostProcess:\n  name: DBPostProcess\n  thresh: 0.3\n  box_thresh: 0.6\n  unclip_ratio: 1_5.0e-1\n"
      "  character_dict:\n  - a\n  - 'b: c'\nGlobal:\n  thresh: 9\n",
      "PostProcess:\r\n  thresh: 0.2\r\n  box_thresh: '0.5'\r\n  unclip_ratio: 2\r\n",
  };
  const fuzz::Scratch folder;
  return fuzz::run("fuzz_settings", argc, argv, 1500, corpus, 1 << 20, [&](const std::string& input) {
    static_cast<void>(ocr::parse_det_yml(input));
    // The same bytes as each file in turn; every answer is a record or a Model error of valid text.
    for (const char* name : {"config.json", "det.yml"}) {
      folder.write(name, input);
      const auto loaded = ocr::load_config(folder.path());
      folder.remove(name);
      if (!loaded && (loaded.error().kind != ocr::EngineError::Kind::Model || !ocr::is_valid_utf8(loaded.error().text)))
        return false;
    }
    return true;
  });
}
