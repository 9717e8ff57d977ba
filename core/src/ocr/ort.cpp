#include "ocr/ort.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <exception>
#include <mutex>
#include <system_error>
#include <type_traits>

#include "ocr/ort_api.hpp"
#include "ocr/tensor_arena.hpp"
#include "ocr/texts.hpp"
#include "ocr/util.hpp"
#include "platform/platform.hpp"

namespace tolvane::ocr {

namespace {

// The process's one runtime environment; it lives until the process ends and is never released.
struct RuntimeEnvironment {
  ort::OrtApi api;
  ort::OrtEnv* env = nullptr;
  bool shared_arena = false;  // the environment holds the tensor arena that sessions may share
};

// The outcome of loading the runtime: the environment, or the failure text of the load.
using RuntimeOutcome = std::expected<RuntimeEnvironment, std::string>;

// A runtime object released by the runtime's own release function.
template <typename T>
using Owned = std::unique_ptr<T, void (*)(T*)>;

// The message of a failed call; the status is released.
std::string status_message(const ort::OrtApi& api, ort::OrtStatus* status) {
  const Owned<ort::OrtStatus> owned(status, api.ReleaseStatus);
  const char* message = api.GetErrorMessage(status);
  return message != nullptr ? message : "";
}

// The largest buffer of our own code that is kept for reuse (a 300-dpi A4 page in three channels of floats is
// about 100 MB; such pages are rare and may map their own), and how much freed memory may wait for reuse.
constexpr std::size_t page_buffer_bytes = std::size_t{32} << 20;
constexpr std::size_t kept_free_bytes = std::size_t{128} << 20;

// The process's tensor arena as the runtime sees it: the allocator interface comes first, so that the pointer
// the runtime hands back to the interface's functions is a pointer to the whole (a standard-layout struct).
struct SharedAllocator {
  ort::OrtAllocator interface{};
  ort::OrtMemoryInfo* info = nullptr;
  TensorArena* arena = nullptr;
};
static_assert(std::is_standard_layout_v<SharedAllocator>);

// The interface's functions: called by the runtime, so nothing may escape them.
void* arena_alloc(ort::OrtAllocator* self, std::size_t bytes) {
  try {
    return reinterpret_cast<SharedAllocator*>(self)->arena->allocate(bytes);
  } catch (...) {
    return nullptr;
  }
}

void arena_free(ort::OrtAllocator* self, void* block) {
  try {
    reinterpret_cast<SharedAllocator*>(self)->arena->release(block);
  } catch (...) {
    // Only the bookkeeping's own allocation can fail here; the block then stays taken.
  }
}

const ort::OrtMemoryInfo* arena_info(const ort::OrtAllocator* self) {
  return reinterpret_cast<const SharedAllocator*>(self)->info;
}

// Hands the runtime one tensor arena (huge pages, reused from run to run) for all sessions to share. Measured on
// fresh processes reading invoice scans: the recogniser's first run reuses what the detector's run gave back
// instead of touching new memory, and the detector's first run costs a fraction of its page faults. False when
// the runtime refuses it: each session then keeps an arena of its own. The allocator is never released: the
// environment holds it for the rest of the process.
bool share_tensor_arena(const ort::OrtApi& api, ort::OrtEnv* env) {
  auto arena = std::make_unique<TensorArena>();
  ort::OrtMemoryInfo* info_raw = nullptr;
  if (ort::OrtStatus* status = api.CreateCpuMemoryInfo(ort::allocator_type_device, ort::memory_type_default, &info_raw)) {
    api.ReleaseStatus(status);
    return false;
  }
  Owned<ort::OrtMemoryInfo> info(info_raw, api.ReleaseMemoryInfo);
  auto shared = std::make_unique<SharedAllocator>();
  shared->interface = {ort::allocator_interface_version, arena_alloc, arena_free, arena_info};
  shared->info = info.get();
  shared->arena = arena.get();
  if (ort::OrtStatus* status = api.RegisterAllocator(env, &shared->interface)) {
    api.ReleaseStatus(status);
    return false;
  }
  // Registered: the environment now holds all three for the rest of the process.
  info.release();
  arena.release();
  shared.release();
  return true;
}

RuntimeOutcome init_onnx_runtime(const std::optional<std::filesystem::path>& path) {
  std::filesystem::path given;
  if (path) {
    given = *path;
  } else {
    auto variable = platform::environment_variable("TOLVANE_ORT_DYLIB");
    if (!variable || variable->empty()) return std::unexpected(std::string(texts::runtime_no_path));
    given = *variable;
  }
  const auto absolute = platform::absolute_path(given);
  if (!absolute)
    return std::unexpected(fmt::format(texts::runtime_path_not_absolute, given.string(), absolute.error()));
  const std::string shown = absolute->string();

  std::error_code ec;
  if (!std::filesystem::is_regular_file(*absolute, ec))
    return std::unexpected(fmt::format(texts::runtime_not_found, shown));

  auto failed = [&shown](std::string_view description) -> RuntimeOutcome {
    return std::unexpected(fmt::format(texts::runtime_load_failed, shown, description));
  };
  const auto library = platform::load_library(*absolute);
  if (!library) return failed(fmt::format(texts::loader_cannot_load, shown, library.error()));
  const auto get_api_base =
      reinterpret_cast<ort::GetApiBaseFunction>(platform::lookup_function(*library, "OrtGetApiBase"));
  if (get_api_base == nullptr) return failed(fmt::format(texts::loader_no_entry, shown));
  const ort::OrtApiBase* base = get_api_base();
  if (base == nullptr) return failed(texts::loader_no_api_base);
  const char* version = base->GetVersionString != nullptr ? base->GetVersionString() : nullptr;
  if (version == nullptr || !is_valid_utf8(version)) return failed(texts::loader_malformed_version);
  if (!runtime_version_accepted(version))
    return std::unexpected(fmt::format(texts::runtime_version, shown, version, ort::api_version));

  // Asked only once the version is known to offer this table: an older runtime complains on stderr.
  const ort::AnyFunction* table = base->GetApi != nullptr ? base->GetApi(ort::api_version) : nullptr;
  if (table == nullptr) return failed(fmt::format(texts::loader_no_api_table, ort::api_version));

  RuntimeEnvironment runtime{ort::bind_api(table), nullptr};
  const ort::OrtApi& api = runtime.api;
  if (ort::OrtStatus* status = api.CreateEnv(ort::logging_level_warning, "tolvane", &runtime.env))
    return std::unexpected(fmt::format(texts::runtime_env_failed, status_message(api, status)));
  if (ort::OrtStatus* status = api.DisableTelemetryEvents(runtime.env)) {
    std::string message = status_message(api, status);
    api.ReleaseEnv(runtime.env);
    return std::unexpected(fmt::format(texts::runtime_env_failed, message));
  }
  runtime.shared_arena = share_tensor_arena(api, runtime.env);
  // The page-sized buffers of our own code (rasters, line crops, batches) come and go with every page; kept
  // for reuse, a warm page touches no fresh memory. Measured on invoice scans: without this, each page after
  // the first took some 7,500 page faults and 150 ms more.
  platform::keep_freed_buffers(page_buffer_bytes, kept_free_bytes);
  return runtime;
}

// The one load of the process. A function-local static is initialised exactly once; callers arriving
// meanwhile wait for it. The initialiser never throws, so a failed load is kept and never retried. The
// outcome is never destroyed: every session reads the runtime's function table through it, and an OCR worker
// may still be reading a page while the process ends and static objects are torn down.
const RuntimeOutcome& runtime_outcome(const std::optional<std::filesystem::path>& path) {
  static const RuntimeOutcome& outcome = *new RuntimeOutcome([&path]() noexcept -> RuntimeOutcome {
    try {
      return init_onnx_runtime(path);
    } catch (const std::exception& e) {
      return std::unexpected(fmt::format(texts::runtime_env_failed, e.what()));
    }
  }());
  return outcome;
}

// One model in the process's environment; each run holds the session's own lock from handing over the
// input until the output has been copied out.
class OrtInferenceSession final : public InferenceSession {
 public:
  OrtInferenceSession(const ort::OrtApi& api, Owned<ort::OrtSession> session)
      : api_(api), session_(std::move(session)) {}

  std::expected<FloatTensor, EngineError> run(std::span<const float> input,
                                              std::span<const std::int64_t> shape) override {
    const std::lock_guard lock(mutex_);
    try {
      return run_locked(input, shape);
    } catch (const std::exception& e) {
      return std::unexpected(EngineError::model(e.what()));
    }
  }

 private:
  std::expected<FloatTensor, EngineError> run_locked(std::span<const float> input,
                                                     std::span<const std::int64_t> shape) {
    const ort::OrtApi& api = api_;
    auto fail = [&api](ort::OrtStatus* status) -> std::expected<FloatTensor, EngineError> {
      return std::unexpected(EngineError::model(status_message(api, status)));
    };

    ort::OrtAllocator* allocator = nullptr;
    if (ort::OrtStatus* status = api.GetAllocatorWithDefaultOptions(&allocator)) return fail(status);
    const auto input_name = first_name(api.SessionGetInputName, allocator);
    if (!input_name) return std::unexpected(EngineError::model(input_name.error()));
    const auto output_name = first_name(api.SessionGetOutputName, allocator);
    if (!output_name) return std::unexpected(EngineError::model(output_name.error()));

    ort::OrtMemoryInfo* memory_info_raw = nullptr;
    if (ort::OrtStatus* status =
            api.CreateCpuMemoryInfo(ort::allocator_type_arena, ort::memory_type_default, &memory_info_raw))
      return fail(status);
    const Owned<ort::OrtMemoryInfo> memory_info(memory_info_raw, api.ReleaseMemoryInfo);

    // The runtime only reads an input tensor; it takes the buffer as non-const all the same.
    ort::OrtValue* input_raw = nullptr;
    if (ort::OrtStatus* status = api.CreateTensorWithDataAsOrtValue(
            memory_info.get(), const_cast<float*>(input.data()), input.size_bytes(), shape.data(), shape.size(),
            ort::element_type_float, &input_raw))
      return fail(status);
    const Owned<ort::OrtValue> input_value(input_raw, api.ReleaseValue);

    const char* input_names[] = {input_name->c_str()};
    const char* output_names[] = {output_name->c_str()};
    const ort::OrtValue* inputs[] = {input_value.get()};
    ort::OrtValue* output_raw = nullptr;
    if (ort::OrtStatus* status =
            api.Run(session_.get(), nullptr, input_names, inputs, 1, output_names, 1, &output_raw))
      return fail(status);
    const Owned<ort::OrtValue> output(output_raw, api.ReleaseValue);

    ort::OrtTensorTypeAndShapeInfo* info_raw = nullptr;
    if (ort::OrtStatus* status = api.GetTensorTypeAndShape(output.get(), &info_raw)) return fail(status);
    const Owned<ort::OrtTensorTypeAndShapeInfo> info(info_raw, api.ReleaseTensorTypeAndShapeInfo);
    int element_type = 0;
    if (ort::OrtStatus* status = api.GetTensorElementType(info.get(), &element_type)) return fail(status);
    if (element_type != ort::element_type_float)
      return std::unexpected(EngineError::model(std::string(texts::output_not_float)));

    FloatTensor result;
    std::size_t rank = 0;
    if (ort::OrtStatus* status = api.GetDimensionsCount(info.get(), &rank)) return fail(status);
    result.shape.resize(rank);
    if (ort::OrtStatus* status = api.GetDimensions(info.get(), result.shape.data(), rank)) return fail(status);
    std::size_t count = 0;
    if (ort::OrtStatus* status = api.GetTensorShapeElementCount(info.get(), &count)) return fail(status);
    void* data = nullptr;
    if (ort::OrtStatus* status = api.GetTensorMutableData(output.get(), &data)) return fail(status);
    if (count > 0) {
      const auto* values = static_cast<const float*>(data);
      result.values.assign(values, values + count);
    }
    return result;
  }

  // The name of the model's first input or output, copied out of the runtime's allocation.
  std::expected<std::string, std::string> first_name(ort::SessionGetNameFn get, ort::OrtAllocator* allocator) {
    char* name = nullptr;
    if (ort::OrtStatus* status = get(session_.get(), 0, allocator, &name))
      return std::unexpected(status_message(api_, status));
    auto give_back = [this, allocator](char* p) {
      if (ort::OrtStatus* status = api_.AllocatorFree(allocator, p)) api_.ReleaseStatus(status);
    };
    const std::unique_ptr<char, decltype(give_back)> owned(name, give_back);
    return std::string(name);
  }

  const ort::OrtApi& api_;  // inside the process's runtime outcome, which outlives every session
  Owned<ort::OrtSession> session_;
  std::mutex mutex_;
};

}  // namespace

bool runtime_version_accepted(std::string_view version) {
  const auto first_dot = version.find('.');
  if (first_dot == std::string_view::npos) return false;
  std::string_view minor = version.substr(first_dot + 1);
  minor = minor.substr(0, minor.find('.'));
  if (minor.starts_with('+')) minor.remove_prefix(1);
  std::uint32_t value = 0;
  const char* end = minor.data() + minor.size();
  const auto [stop, error] = std::from_chars(minor.data(), end, value);
  return !minor.empty() && error == std::errc{} && stop == end && value >= ort::api_version;
}

std::optional<EngineError> runtime_load_error(const std::optional<std::filesystem::path>& path) {
  const RuntimeOutcome& outcome = runtime_outcome(path);
  if (outcome) return std::nullopt;
  return EngineError::model(outcome.error());
}

std::expected<std::unique_ptr<InferenceSession>, EngineError> build_session(const std::filesystem::path& model_path,
                                                                            std::size_t threads, bool low_memory) {
  const RuntimeOutcome& outcome = runtime_outcome(std::nullopt);
  if (!outcome) return std::unexpected(EngineError::model(outcome.error()));
  const ort::OrtApi& api = outcome->api;
  using Result = std::expected<std::unique_ptr<InferenceSession>, EngineError>;
  auto fail = [&api](ort::OrtStatus* status) -> Result {
    return std::unexpected(EngineError::model(status_message(api, status)));
  };
  try {
    ort::OrtSessionOptions* options_raw = nullptr;
    if (ort::OrtStatus* status = api.CreateSessionOptions(&options_raw)) return fail(status);
    const Owned<ort::OrtSessionOptions> options(options_raw, api.ReleaseSessionOptions);
    const int intra_threads = static_cast<int>(std::clamp<std::size_t>(threads, 1, INT_MAX));
    if (ort::OrtStatus* status = api.SetSessionLogSeverityLevel(options.get(), ort::logging_level_error))
      return fail(status);
    if (ort::OrtStatus* status = api.SetIntraOpNumThreads(options.get(), intra_threads)) return fail(status);
    if (ort::OrtStatus* status = api.SetInterOpNumThreads(options.get(), 1)) return fail(status);
    if (ort::OrtStatus* status = api.SetSessionGraphOptimizationLevel(options.get(), ort::graph_optimization_all))
      return fail(status);
    // Idle runtime threads wait instead of spinning: OCR workers share the machine.
    if (ort::OrtStatus* status = api.AddSessionConfigEntry(options.get(), "session.intra_op.allow_spinning", "0"))
      return fail(status);
    // The arena choice is best effort: the session works without it.
    if (ort::OrtStatus* status =
            low_memory ? api.DisableCpuMemArena(options.get()) : api.EnableCpuMemArena(options.get()))
      api.ReleaseStatus(status);
    if (!low_memory && outcome->shared_arena) {
      if (ort::OrtStatus* status = api.AddSessionConfigEntry(options.get(), "session.use_env_allocators", "1"))
        return fail(status);
    }
    // No memory pattern: the detector's input follows the page size and every recognition batch its own
    // width, so a pattern is planned and kept for nearly every run. Measured on invoice scans, a second page
    // took four times a warm one and a process reading six pages peaked 200 MB higher with it; the arena
    // alone reuses the memory from run to run.
    if (ort::OrtStatus* status = api.DisableMemPattern(options.get())) return fail(status);

    const std::string shown = model_path.string();
    std::error_code ec;
    if (!std::filesystem::exists(model_path, ec))
      return std::unexpected(EngineError::model(
          fmt::format(texts::session_failed, shown, fmt::format(texts::model_file_missing, shown))));
    ort::OrtSession* session_raw = nullptr;
    if (ort::OrtStatus* status = api.CreateSession(outcome->env, model_path.c_str(), options.get(), &session_raw))
      return std::unexpected(
          EngineError::model(fmt::format(texts::session_failed, shown, status_message(api, status))));
    Owned<ort::OrtSession> session(session_raw, api.ReleaseSession);
    return std::make_unique<OrtInferenceSession>(api, std::move(session));
  } catch (const std::exception& e) {
    return std::unexpected(EngineError::model(e.what()));
  }
}

}  // namespace tolvane::ocr
