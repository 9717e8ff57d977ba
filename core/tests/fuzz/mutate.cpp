/*
 * Feeds a fuzz driver's check with inputs inside one process and stops at the first one that
 * breaks a rule. The corpus is tried unchanged first, then edited copies of it, until a count or a
 * time limit is reached. One seeded generator supplies the random choices, so adding or reordering
 * a draw changes the inputs that follow it. The input under trial is also reachable through
 * file-level state, so it can be saved when the process dies inside the check.
 */
#include "mutate.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>

#include "ocr/util.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace tolvane::fuzz {

namespace {

// The input being tried and where it goes when a sanitizer stops the process on it.
const std::string* current_input = nullptr;
// Filled in by run() before the callback is registered; the callback takes no arguments and can
// find the name only here.
std::string failure_file;

// Doubles as the sanitizer's death callback, hence no parameters. The null test covers a death
// before the first input or between two inputs.
void save_current_input() {
  if (current_input == nullptr) return;
  std::ofstream(failure_file, std::ios::binary) << *current_input;
  std::fprintf(stderr, "the input is written to %s\n", failure_file.c_str());
}

// Bytes and tokens that parsers treat specially.
constexpr unsigned char interesting_bytes[] = {0x00, 0x01, 0x0A, 0x0D, 0x20, 0x22, 0x2D, 0x30, 0x39, 0x5B, 0x5C,
                                               0x5D, 0x5F, 0x7B, 0x7D, 0x7F, 0x80, 0xBF, 0xC0, 0xE0, 0xED, 0xEF,
                                               0xF0, 0xF4, 0xFE, 0xFF};
// One list serves all drivers, whatever their input format. The views are built from C strings, so
// a token containing a zero byte would end at it.
constexpr std::string_view tokens[] = {"[", "{", "\"", ":", ",", "-1", "1e308", "-1e308", "1e999", "0.0", "null",
                                       "true", "_x0041_", "\xEF\xBF\xBE", "\xED\xA0\x80", "\xC0\x80", "\r\n",
                                       "PostProcess:", "  unclip_ratio: ", "obj", "endobj", "stream", "endstream",
                                       "/Length 999999999", "R", "<<", ">>", "IDAT", "zTXt", "iCCP", "eXIf",
                                       "\xFF\xD8", "\xFF\xDB", "\xFF\xC0", "\xFF\xDA", "\xFF\xE1", "Exif"};

}  // namespace

// `at` is drawn for every edit, even those that ignore it, and may equal the size, where an
// insertion appends. Edits that pick an existing byte leave empty data as it is.
void Mutator::edit(std::string& data, const std::vector<std::string>& corpus) {
  const std::size_t at = below(data.size() + 1);
  switch (below(10)) {
    case 0:  // flip a bit
      if (!data.empty()) data[below(data.size())] ^= static_cast<char>(1u << below(8));
      break;
    case 1:  // a random byte
      if (!data.empty()) data[below(data.size())] = static_cast<char>(below(256));
      break;
    case 2:  // an interesting byte
      if (!data.empty()) data[below(data.size())] = static_cast<char>(interesting_bytes[below(std::size(interesting_bytes))]);
      break;
    case 3: {  // insert random bytes
      std::string bytes(1 + below(16), '\0');
      for (char& b : bytes) b = static_cast<char>(below(256));
      data.insert(at, bytes);
      break;
    }
    case 4:  // insert a token
      data.insert(at, tokens[below(std::size(tokens))]);
      break;
    case 5:  // remove a range
      // The count is clipped at the end: with 10 bytes and `at` 8, a count of 64 removes two.
      data.erase(at, 1 + below(64));
      break;
    case 6:  // copy a range elsewhere
      if (!data.empty()) {
        const std::size_t from = below(data.size());
        // Taken as a separate string, because the insertion shifts the bytes it came from.
        const std::string range = data.substr(from, 1 + below(256));
        data.insert(below(data.size() + 1), range);
      }
      break;
    case 7:  // a long run of one byte or token: deep nesting, long lines
      // The exponent is drawn first, from 4 to 17, so short runs stay common while the longest
      // reach 131,072 bytes. Empty data has no byte to repeat and gets brackets.
      data.insert(at, std::string(1 + below(1u << (4 + below(14))), data.empty() ? '[' : data[below(data.size())]));
      break;
    case 8: {  // the tail of another fixture
      const std::string& other = corpus[below(corpus.size())];
      data = data.substr(0, at) + other.substr(below(other.size() + 1));
      break;
    }
    default:  // cut short
      data.resize(at);
      break;
  }
}

// The corpus must not be empty, which run() checks. The size cap applies only after the last edit,
// so the data may grow past it in between.
std::string Mutator::next(const std::vector<std::string>& corpus, std::size_t max_size) {
  std::string data = corpus[below(corpus.size())];
  for (std::size_t n = 1 + below(8); n > 0; --n) edit(data, corpus);
  if (data.size() > max_size) data.resize(max_size);
  return data;
}

std::vector<std::string> read_fixtures(const std::filesystem::path& folder, const std::vector<std::string>& extensions) {
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    // Extensions include the dot and are compared exactly: ".PDF" does not match ".pdf".
    if (extensions.empty() || std::find(extensions.begin(), extensions.end(), ext) != extensions.end())
      paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());  // the same order, so a seed gives the same run
  std::vector<std::string> corpus;
  // Files that cannot be read are left out, so the result may be empty; run() then ends with code
  // 2.
  for (const auto& path : paths)
    if (auto bytes = ocr::read_file_bytes(path)) corpus.push_back(std::move(*bytes));
  return corpus;
}

int run(const char* name, int argc, char** argv, std::uint64_t default_iterations, const std::vector<std::string>& corpus,
        std::size_t max_size, const std::function<bool(const std::string&)>& one) {
  std::uint64_t iterations = default_iterations, seed = 1;
  double seconds = 0;
  // Arguments come in pairs of option and value; the bound keeps argv[i + 1] inside the array.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--iterations") {
      iterations = std::strtoull(argv[i + 1], nullptr, 10);
    } else if (option == "--seconds") {
      seconds = std::strtod(argv[i + 1], nullptr);
    } else if (option == "--seed") {
      seed = std::strtoull(argv[i + 1], nullptr, 10);
    } else {
      std::fprintf(stderr, "usage: %s [--iterations N | --seconds S] [--seed N]\n", argv[0]);
      return 2;
    }
  }
  if (corpus.empty()) {
    std::fprintf(stderr, "%s: no fixtures\n", name);
    return 2;
  }
  failure_file = std::string(name) + "-failure.bin";
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_set_death_callback(save_current_input);
#endif
  Mutator mutator(seed);
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  std::uint64_t done = 0;
  // A positive --seconds replaces the count, wherever it stands on the command line. The clock is
  // read only between inputs, so a slow one can overrun the limit.
  for (; seconds > 0 ? elapsed() < seconds : done < iterations; ++done) {
    // With three fixtures, inputs 0 to 2 are the fixtures, uncut even beyond max_size, and input 3
    // is the first mutation.
    const std::string input = done < corpus.size() ? corpus[done] : mutator.next(corpus, max_size);
    current_input = &input;
    if (!one(input)) {
      std::fprintf(stderr, "%s: input %llu (seed %llu) broke a rule\n", name, static_cast<unsigned long long>(done),
                   static_cast<unsigned long long>(seed));
      save_current_input();
      return 1;
    }
    // Cleared while `input` still exists, so that between inputs the callback does not follow a
    // pointer to a destroyed string.
    current_input = nullptr;
  }
  std::printf("%s: %llu inputs in %.1f s\n", name, static_cast<unsigned long long>(done), elapsed());
  return 0;
}

}  // namespace tolvane::fuzz
