// tolvane_seed DIR seed.json
//
// Writes the seed into DIR/tolvane.db (DIR is the data folder that the program or the test server finds
// inside XDG_DATA_HOME) and prints the ids it made as one line of JSON.
#include <cstdio>
#include <filesystem>

#include "platform/platform.hpp"
#include "seed/seed.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: tolvane_seed DIR seed.json\n", stderr);
    return 2;
  }
  const std::filesystem::path seed_file = argv[2];
  auto text = tolvane::platform::read_whole_file(seed_file);
  if (!text) {
    std::fprintf(stderr, "tolvane_seed: %s: %s\n", argv[2], text.error().c_str());
    return 1;
  }
  auto seeded = tolvane::seed::seed_database(argv[1], *text, seed_file.parent_path());
  if (!seeded) {
    std::fprintf(stderr, "tolvane_seed: %s\n", seeded.error().c_str());
    return 1;
  }
  std::printf("%s\n", tolvane::seed::seeded_json(*seeded).c_str());
  return 0;
}
