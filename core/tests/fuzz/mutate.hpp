// A small in-process mutation loop for the fuzz drivers: inputs are the driver's fixtures changed by a
// few random edits (bits, bytes, runs, splices), fed one at a time to the code under test. Runs are
// reproducible: the same seed gives the same inputs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::fuzz {

class Mutator {
 public:
  explicit Mutator(std::uint64_t seed) : random_(seed) {}

  // One fixture, picked at random, with one to eight edits; the result is at most `max_size` bytes.
  std::string next(const std::vector<std::string>& corpus, std::size_t max_size);

 private:
  std::size_t below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
  void edit(std::string& data, const std::vector<std::string>& corpus);

  std::mt19937_64 random_;
};

// The files of a folder whose names end in one of `extensions` (all files when none is given), read whole.
std::vector<std::string> read_fixtures(const std::filesystem::path& folder, const std::vector<std::string>& extensions = {});

// Runs `one` on mutated inputs: by default `default_iterations` of them; `--iterations N` or `--seconds S`
// on the command line change that, `--seed N` the start. An input that makes `one` return false is
// written to "<name>-failure.bin" in the current folder and ends the run with exit code 1.
int run(const char* name, int argc, char** argv, std::uint64_t default_iterations, const std::vector<std::string>& corpus,
        std::size_t max_size, const std::function<bool(const std::string&)>& one);

}  // namespace tolvane::fuzz
