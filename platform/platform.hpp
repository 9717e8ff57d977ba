// The operating-system layer: everything the rest of the program asks of the OS goes through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace tolvane::platform {

// The OS description of an error number followed by " (os error N)".
std::string system_error_text(int error_number);

// The text for the calling thread's last OS error (errno).
std::string last_system_error_text();

// The file is held open or locked by another process. Windows reports this as a sharing or lock
// violation; on Linux no file error means that.
bool is_file_in_use_error(const std::error_code& error);

// The folder holding the running executable.
std::expected<std::filesystem::path, std::string> executable_dir();

// The per-user roaming application-data folder.
std::expected<std::filesystem::path, std::string> roaming_data_dir();

// Makes a path absolute against the current folder; the file need not exist and links are not resolved.
std::expected<std::filesystem::path, std::string> absolute_path(const std::filesystem::path& path);

// File names of the run-time libraries on this OS.
inline constexpr std::string_view onnxruntime_library_name = "libonnxruntime.so.1";
inline constexpr std::string_view pdfium_library_name = "libpdfium.so";

// A regular file opened for block reads at any offset; closed when dropped. Reads take no lock and
// leave no shared position, so any thread may read at once.
class BlockFile {
 public:
  // Opens for reading; a folder or another file that is not a regular file is refused. The error is
  // the system's text.
  static std::expected<BlockFile, std::string> open(const std::filesystem::path& path);

  // As open, with the OS error kept as an error code for callers that tell errors apart.
  static std::expected<BlockFile, std::error_code> try_open(const std::filesystem::path& path);

  BlockFile(BlockFile&& other) noexcept;
  BlockFile& operator=(BlockFile&&) = delete;
  BlockFile& operator=(const BlockFile&) = delete;
  ~BlockFile();

  // The size in bytes when the file was opened.
  std::uint64_t size() const { return size_; }

  // Fills `size` bytes from `offset`; false when the file cannot give all of them.
  bool read_at(std::uint64_t offset, std::uint8_t* out, std::size_t size) const;

  // Reads up to `size` bytes from `offset`: how many were read, 0 where the file ends, or the OS error.
  std::expected<std::size_t, std::error_code> read_some_at(std::uint64_t offset, std::uint8_t* out,
                                                           std::size_t size) const;

 private:
  BlockFile(int descriptor, std::uint64_t size) : descriptor_(descriptor), size_(size) {}
  int descriptor_ = -1;
  std::uint64_t size_ = 0;
};

// Makes an empty regular file at the path for the caller to fill by name. Whatever entry of that name is
// there first and is not a folder is removed (a link itself, never what it points at); the new file is then
// created only where no entry is, never through a link, so one planted meanwhile makes it fail.
std::expected<void, std::error_code> create_fresh_file(const std::filesystem::path& path);

// A file's size and last modification time as the OS reports them (links followed).
struct FileMetadata {
  std::uint64_t size = 0;
  std::int64_t modified_seconds = 0;      // since the epoch
  std::int64_t modified_nanoseconds = 0;  // within that second
  bool operator==(const FileMetadata&) const = default;
};

// The metadata of the file at `path`, or the OS error (missing, unreachable, no permission on a folder).
std::expected<FileMetadata, std::error_code> file_metadata(const std::filesystem::path& path);

// Reads a whole file with the OS's own calls; the error is the system's text (a folder fails when read).
std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path);

// The nearest double to a decimal literal of ASCII digits, sign, point and exponent, read with '.' as the
// decimal point whatever the process locale: correctly rounded, infinite beyond the largest double, and
// the nearest subnormal or zero below the smallest.
double parse_decimal_literal(const std::string& literal);

// A loaded library; it stays loaded for the rest of the process.
struct Library {
  void* handle = nullptr;
};

// Loads a library file by path; the error is the loader's own text.
std::expected<Library, std::string> load_library(const std::filesystem::path& path);

// Looks up an exported function by name; nullptr when absent.
void* lookup_function(Library library, const char* name);

// An environment variable, absent when unset.
std::optional<std::string> environment_variable(const char* name);

// Sets an environment variable (before the run-time libraries load).
void set_environment_variable(const char* name, const std::string& value);

// Names the calling thread (shown by debuggers and process lists).
void set_current_thread_name(const std::string& name);

std::uint32_t process_id();

// Runs `work` on a new thread with a stack of `stack_bytes` and waits for it to end; the error is the
// system's text when the thread cannot be created (`work` then never runs). `work` must not throw.
std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work);

// The size of a huge page: the unit in which fresh memory is mapped.
inline constexpr std::size_t huge_page_bytes = std::size_t{2} << 20;

// Maps `bytes` (rounded up to whole huge pages) of fresh zero-filled memory, aligned to a huge page, and asks the
// system to back it with huge pages where it offers them: the first touch of such memory then costs one fault per
// huge page rather than one per small page. Null when the system refuses the mapping.
void* map_fresh_memory(std::size_t bytes);

// Gives back a mapping of map_fresh_memory, with the size it was asked for.
void unmap_memory(void* start, std::size_t bytes);

// Asks the C library to keep freed buffers of up to `largest_kept` bytes for reuse rather than give them back to
// the system at once, holding up to `kept_free` free bytes: the next buffer of that size then reuses memory
// already touched instead of faulting in fresh pages. Affects the whole process.
void keep_freed_buffers(std::size_t largest_kept, std::size_t kept_free);

// The number of logical processors, absent when it cannot be determined.
std::optional<unsigned> logical_processors();

// Opens a folder in the desktop's file manager, started without a shell.
std::expected<void, std::string> open_folder_in_file_manager(const std::filesystem::path& folder);

}  // namespace tolvane::platform
