/*
 * The file is read in blocks that are fed to a running SHA-256 digest, so memory use does not grow
 * with file size. Failures to open or read carry the system's error, and digest failures are
 * reported as lack of memory. The finished digest is turned into hexadecimal text.
 */
#include "jobs/fingerprint.hpp"

#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <system_error>
#include <vector>

#include "jobs/io_error.hpp"
#include "platform/platform.hpp"

namespace tolvane::jobs {

namespace {

constexpr std::size_t block_size = 65536;

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// The digest library fails only when it cannot get memory.
AppError digest_failed() { return io_error_message(std::make_error_code(std::errc::not_enough_memory)); }

// Each byte gives two digits, high half first, so 0x0a becomes "0a" and leading zeros are kept.
std::string hex_digits(const unsigned char* bytes, unsigned int count) {
  constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * count);
  for (unsigned int i = 0; i < count; ++i) {
    hex += digits[bytes[i] >> 4];
    hex += digits[bytes[i] & 0x0f];
  }
  return hex;
}

}  // namespace

std::expected<std::string, AppError> sha256_file(const std::filesystem::path& path) {
  const auto file = platform::BlockFile::try_open(path);
  if (!file) return std::unexpected(io_error_message(file.error()));
  // The pointer frees the context on every return path, including the early failures below.
  DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::unexpected(digest_failed());
  std::vector<std::uint8_t> block(block_size);
  std::uint64_t offset = 0;
  while (true) {
    // A read may return less than a block, so the digest and the offset advance by the count
    // actually read; zero marks the end of the file.
    const auto read = file->read_some_at(offset, block.data(), block.size());
    if (!read) return std::unexpected(io_error_message(read.error()));
    if (*read == 0) break;
    if (EVP_DigestUpdate(context.get(), block.data(), *read) != 1) return std::unexpected(digest_failed());
    offset += *read;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return std::unexpected(digest_failed());
  return hex_digits(digest, length);
}

}  // namespace tolvane::jobs
