// Fuzzes the recogniser's reading of "rec_dict.txt" into its class list.
#include <string>
#include <vector>

#include "mutate.hpp"
#include "ocr/recognize.hpp"
#include "ocr/util.hpp"
#include "support.hpp"

using namespace tolvane;

int main(int argc, char** argv) {
  std::vector<std::string> corpus = {"a\nb\r\nc\n\n", "ก\nข\n0\n1\n \n", "\xEF\xBB\xBFx\ny"};
  if (auto staged = ocr::read_file_bytes(fuzz::staged_dir / "models/vantorel-ocr-text/rec_dict.txt"))
    corpus.push_back(std::move(*staged));
  const fuzz::Scratch folder;
  return fuzz::run("fuzz_dictionary", argc, argv, 500, corpus, 1 << 20, [&](const std::string& input) {
    const auto classes = ocr::read_class_list(folder.write("rec_dict.txt", input));
    // The blank comes first and the space last; every class between is a non-empty line.
    if (!classes) return classes.error().kind == ocr::EngineError::Kind::Model;
    if (classes->size() < 2 || !classes->front().empty() || classes->back() != " ") return false;
    for (std::size_t i = 1; i + 1 < classes->size(); ++i)
      if ((*classes)[i].empty() || (*classes)[i].find('\n') != std::string::npos) return false;
    return true;
  });
}
