#include "platform/platform.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <locale.h>
#include <malloc.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace tolvane::platform {

std::string system_error_text(int error_number) {
  char buffer[256];
  // GNU strerror_r returns the text, which may or may not live in the buffer.
  const char* text = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

std::string last_system_error_text() { return system_error_text(errno); }

bool is_file_in_use_error(const std::error_code&) { return false; }

std::expected<std::filesystem::path, std::string> executable_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(system_error_text(ec.value()));
  return exe.parent_path();
}

std::expected<std::filesystem::path, std::string> roaming_data_dir() {
  if (auto xdg = environment_variable("XDG_DATA_HOME"); xdg && !xdg->empty() && xdg->front() == '/')
    return std::filesystem::path(*xdg);
  if (auto home = environment_variable("HOME"); home && !home->empty())
    return std::filesystem::path(*home) / ".local" / "share";
  return std::unexpected(std::string("no home folder (HOME is not set)"));
}

std::expected<std::filesystem::path, std::string> absolute_path(const std::filesystem::path& path) {
  if (path.empty()) return std::unexpected(std::string("cannot make an empty path absolute"));
  std::error_code ec;
  auto absolute = std::filesystem::absolute(path, ec);
  if (ec) return std::unexpected(system_error_text(ec.value()));
  return absolute;
}

std::expected<BlockFile, std::string> BlockFile::open(const std::filesystem::path& path) {
  auto file = try_open(path);
  if (!file) return std::unexpected(system_error_text(file.error().value()));
  return std::move(*file);
}

std::expected<BlockFile, std::error_code> BlockFile::try_open(const std::filesystem::path& path) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come; the check below then
  // refuses it. Reads of a regular file ignore the flag.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return std::unexpected(std::error_code(errno, std::system_category()));
  struct stat info {};
  int error = 0;
  if (::fstat(descriptor, &info) != 0)
    error = errno;
  else if (S_ISDIR(info.st_mode))
    error = EISDIR;
  else if (!S_ISREG(info.st_mode))
    error = EINVAL;  // a pipe or device could block a reader forever
  if (error != 0) {
    ::close(descriptor);
    return std::unexpected(std::error_code(error, std::system_category()));
  }
  return BlockFile(descriptor, static_cast<std::uint64_t>(info.st_size));
}

BlockFile::BlockFile(BlockFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), size_(other.size_) {}

BlockFile::~BlockFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

bool BlockFile::read_at(std::uint64_t offset, std::uint8_t* out, std::size_t size) const {
  constexpr auto max_offset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  while (size > 0) {
    if (offset > max_offset) return false;
    const ssize_t n = ::pread(descriptor_, out, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // an error, or the file ended before the block did
    out += n;
    offset += static_cast<std::uint64_t>(n);
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::expected<std::size_t, std::error_code> BlockFile::read_some_at(std::uint64_t offset, std::uint8_t* out,
                                                                    std::size_t size) const {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
    return std::unexpected(std::error_code(EOVERFLOW, std::system_category()));
  while (true) {
    const ssize_t n = ::pread(descriptor_, out, size, static_cast<off_t>(offset));
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(std::error_code(errno, std::system_category()));
  }
}

std::expected<void, std::error_code> create_fresh_file(const std::filesystem::path& path) {
  // A failed removal is left to the exclusive creation below, which refuses any entry still there.
  ::unlink(path.c_str());
  const int descriptor = ::open(path.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0644);
  if (descriptor < 0) return std::unexpected(std::error_code(errno, std::system_category()));
  if (::close(descriptor) != 0) {
    const int error = errno;
    ::unlink(path.c_str());
    return std::unexpected(std::error_code(error, std::system_category()));
  }
  return {};
}

std::expected<FileMetadata, std::error_code> file_metadata(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(std::error_code(errno, std::system_category()));
  return FileMetadata{static_cast<std::uint64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
                      static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_system_error_text());
  std::string data;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    data.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;  // a folder fails here with EISDIR
      ::close(fd);
      return std::unexpected(system_error_text(err));
    }
    if (n == 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

double parse_decimal_literal(const std::string& literal) {
  // glibc hands out its built-in C locale object here, so this cannot fail.
  static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", locale_t{});
  return ::strtod_l(literal.c_str(), nullptr, c_locale);
}

std::expected<Library, std::string> load_library(const std::filesystem::path& path) {
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    return std::unexpected(std::string(why != nullptr ? why : "the library could not be loaded"));
  }
  return Library{handle};
}

void* lookup_function(Library library, const char* name) {
  if (library.handle == nullptr) return nullptr;
  return dlsym(library.handle, name);
}

std::optional<std::string> environment_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void set_environment_variable(const char* name, const std::string& value) {
  setenv(name, value.c_str(), 1);
}

void set_current_thread_name(const std::string& name) {
  // Linux keeps at most 15 bytes of a thread name.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

std::uint32_t process_id() { return static_cast<std::uint32_t>(getpid()); }

std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work) {
  pthread_attr_t attributes;
  if (const int rc = pthread_attr_init(&attributes); rc != 0) return std::unexpected(system_error_text(rc));
  int rc = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread{};
  if (rc == 0) {
    rc = pthread_create(
        &thread, &attributes,
        [](void* argument) -> void* {
          (*static_cast<std::function<void()>*>(argument))();
          return nullptr;
        },
        &work);
  }
  pthread_attr_destroy(&attributes);
  if (rc != 0) return std::unexpected(system_error_text(rc));
  pthread_join(thread, nullptr);
  return {};
}

namespace {

std::size_t whole_huge_pages(std::size_t bytes) {
  return (bytes + huge_page_bytes - 1) / huge_page_bytes * huge_page_bytes;
}

}  // namespace

void* map_fresh_memory(std::size_t bytes) {
  if (bytes == 0 || bytes > std::numeric_limits<std::size_t>::max() / 2) return nullptr;
  const std::size_t size = whole_huge_pages(bytes);
  // The kernel aligns a mapping to small pages only: map one huge page more and cut the ends off.
  const std::size_t padded = size + huge_page_bytes;
  void* mapped = mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto base = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t start = (base + huge_page_bytes - 1) / huge_page_bytes * huge_page_bytes;
  if (start > base) munmap(mapped, start - base);
  const std::uintptr_t end = start + size;
  if (base + padded > end) munmap(reinterpret_cast<void*>(end), base + padded - end);
  // Only advice: without transparent huge pages the memory is still good, in small pages.
  madvise(reinterpret_cast<void*>(start), size, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(start);
}

void unmap_memory(void* start, std::size_t bytes) {
  if (start != nullptr && bytes > 0) munmap(start, whole_huge_pages(bytes));
}

void keep_freed_buffers(std::size_t largest_kept, std::size_t kept_free) {
  auto as_int = [](std::size_t value) { return static_cast<int>(std::min<std::size_t>(value, INT_MAX)); };
  // Fixed values also stop the library from moving its own thresholds as buffers come and go.
  mallopt(M_MMAP_THRESHOLD, as_int(largest_kept));
  mallopt(M_TRIM_THRESHOLD, as_int(kept_free));
}

std::optional<unsigned> logical_processors() {
  const unsigned n = std::thread::hardware_concurrency();
  if (n == 0) return std::nullopt;
  return n;
}

std::expected<void, std::string> open_folder_in_file_manager(const std::filesystem::path& folder) {
  std::string program = "xdg-open";
  std::string argument = folder.string();
  std::vector<char*> argv{program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return std::unexpected(system_error_text(rc));
  // The file manager outlives us; reap the launcher without blocking the caller. SIGCHLD stays as it is:
  // the window toolkit watches children of its own. Without a thread to spare the launcher is left
  // unreaped until the program ends, which harms nothing.
  try {
    std::thread([pid] { int status = 0; waitpid(pid, &status, 0); }).detach();
  } catch (const std::system_error&) {
  }
  return {};
}

}  // namespace tolvane::platform
