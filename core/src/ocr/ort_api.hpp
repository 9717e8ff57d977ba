// Our own declarations of the part of the ONNX Runtime C interface that the engine calls. The runtime ships
// without C headers: it exports one entry point, `OrtGetApiBase`, which leads to a table of function pointers
// that only grows at its end, so each function is found by its fixed position (slot) in that table.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvane::ocr::ort {

// Opaque runtime objects; only pointers to them are ever held.
struct OrtStatus;
struct OrtEnv;
struct OrtSessionOptions;
struct OrtSession;
struct OrtRunOptions;
struct OrtValue;
struct OrtMemoryInfo;
struct OrtTensorTypeAndShapeInfo;

// The allocator interface a program may hand the runtime: its version and three functions. The runtime reads
// the members that later versions added only from an interface of such a version.
struct OrtAllocator {
  std::uint32_t version;
  void* (*Alloc)(OrtAllocator* self, std::size_t bytes);
  void (*Free)(OrtAllocator* self, void* block);
  const OrtMemoryInfo* (*Info)(const OrtAllocator* self);
};
// The last version with no more members than these.
inline constexpr std::uint32_t allocator_interface_version = 17;

// Any function of the table; cast to its real type before the call.
using AnyFunction = void (*)();

// What `OrtGetApiBase` points to: two functions, in this order.
struct OrtApiBase {
  const AnyFunction* (*GetApi)(std::uint32_t version);  // the function table, or null
  const char* (*GetVersionString)();
};
using GetApiBaseFunction = const OrtApiBase* (*)();

// The table version we ask for: the release's minor number, and the oldest release we accept.
inline constexpr std::uint32_t api_version = 31;

// Enumeration values, passed as int.
inline constexpr int logging_level_warning = 2;
inline constexpr int logging_level_error = 3;
inline constexpr int graph_optimization_all = 99;
inline constexpr int element_type_float = 1;
inline constexpr int allocator_type_device = 0;
inline constexpr int allocator_type_arena = 1;
inline constexpr int memory_type_default = 0;

// A null status is success; any other status must be released.
using CreateEnvFn = OrtStatus* (*)(int log_level, const char* log_id, OrtEnv** out);
using GetErrorMessageFn = const char* (*)(const OrtStatus* status);
using DisableTelemetryEventsFn = OrtStatus* (*)(const OrtEnv* env);
using CreateSessionFn = OrtStatus* (*)(const OrtEnv* env, const char* model_path, const OrtSessionOptions* options,
                                       OrtSession** out);
using RunFn = OrtStatus* (*)(OrtSession* session, const OrtRunOptions* run_options, const char* const* input_names,
                             const OrtValue* const* inputs, std::size_t input_count, const char* const* output_names,
                             std::size_t output_count, OrtValue** outputs);
using CreateSessionOptionsFn = OrtStatus* (*)(OrtSessionOptions** out);
using SessionOptionsFn = OrtStatus* (*)(OrtSessionOptions* options);
using SessionOptionsIntFn = OrtStatus* (*)(OrtSessionOptions* options, int value);
using AddSessionConfigEntryFn = OrtStatus* (*)(OrtSessionOptions* options, const char* key, const char* value);
using SessionGetNameFn = OrtStatus* (*)(const OrtSession* session, std::size_t index, OrtAllocator* allocator,
                                        char** out);
using CreateTensorWithDataAsOrtValueFn = OrtStatus* (*)(const OrtMemoryInfo* info, void* data, std::size_t data_bytes,
                                                        const std::int64_t* shape, std::size_t rank, int element_type,
                                                        OrtValue** out);
using GetTensorMutableDataFn = OrtStatus* (*)(OrtValue* value, void** out);
using GetTensorElementTypeFn = OrtStatus* (*)(const OrtTensorTypeAndShapeInfo* info, int* out);
using GetDimensionsCountFn = OrtStatus* (*)(const OrtTensorTypeAndShapeInfo* info, std::size_t* out);
using GetDimensionsFn = OrtStatus* (*)(const OrtTensorTypeAndShapeInfo* info, std::int64_t* dims, std::size_t length);
using GetTensorShapeElementCountFn = OrtStatus* (*)(const OrtTensorTypeAndShapeInfo* info, std::size_t* out);
using GetTensorTypeAndShapeFn = OrtStatus* (*)(const OrtValue* value, OrtTensorTypeAndShapeInfo** out);
using CreateCpuMemoryInfoFn = OrtStatus* (*)(int allocator_type, int memory_type, OrtMemoryInfo** out);
using AllocatorFreeFn = OrtStatus* (*)(OrtAllocator* allocator, void* pointer);
using GetAllocatorWithDefaultOptionsFn = OrtStatus* (*)(OrtAllocator** out);
using ReleaseEnvFn = void (*)(OrtEnv*);
using ReleaseStatusFn = void (*)(OrtStatus*);
using ReleaseMemoryInfoFn = void (*)(OrtMemoryInfo*);
using ReleaseSessionFn = void (*)(OrtSession*);
using ReleaseValueFn = void (*)(OrtValue*);
using ReleaseTensorTypeAndShapeInfoFn = void (*)(OrtTensorTypeAndShapeInfo*);
using ReleaseSessionOptionsFn = void (*)(OrtSessionOptions*);
using RegisterAllocatorFn = OrtStatus* (*)(OrtEnv* env, OrtAllocator* allocator);

// The functions we call, each taken from its slot of the table.
struct OrtApi {
  GetErrorMessageFn GetErrorMessage;
  CreateEnvFn CreateEnv;
  DisableTelemetryEventsFn DisableTelemetryEvents;
  CreateSessionFn CreateSession;
  RunFn Run;
  CreateSessionOptionsFn CreateSessionOptions;
  SessionOptionsFn DisableMemPattern;
  SessionOptionsFn EnableCpuMemArena;
  SessionOptionsFn DisableCpuMemArena;
  SessionOptionsIntFn SetSessionLogSeverityLevel;
  SessionOptionsIntFn SetSessionGraphOptimizationLevel;
  SessionOptionsIntFn SetIntraOpNumThreads;
  SessionOptionsIntFn SetInterOpNumThreads;
  SessionGetNameFn SessionGetInputName;
  SessionGetNameFn SessionGetOutputName;
  CreateTensorWithDataAsOrtValueFn CreateTensorWithDataAsOrtValue;
  GetTensorMutableDataFn GetTensorMutableData;
  GetTensorElementTypeFn GetTensorElementType;
  GetDimensionsCountFn GetDimensionsCount;
  GetDimensionsFn GetDimensions;
  GetTensorShapeElementCountFn GetTensorShapeElementCount;
  GetTensorTypeAndShapeFn GetTensorTypeAndShape;
  CreateCpuMemoryInfoFn CreateCpuMemoryInfo;
  AllocatorFreeFn AllocatorFree;
  GetAllocatorWithDefaultOptionsFn GetAllocatorWithDefaultOptions;
  ReleaseEnvFn ReleaseEnv;
  ReleaseStatusFn ReleaseStatus;
  ReleaseMemoryInfoFn ReleaseMemoryInfo;
  ReleaseSessionFn ReleaseSession;
  ReleaseValueFn ReleaseValue;
  ReleaseTensorTypeAndShapeInfoFn ReleaseTensorTypeAndShapeInfo;
  ReleaseSessionOptionsFn ReleaseSessionOptions;
  AddSessionConfigEntryFn AddSessionConfigEntry;
  RegisterAllocatorFn RegisterAllocator;
};

// Reads our functions out of the table that `GetApi(api_version)` returned.
inline OrtApi bind_api(const AnyFunction* table) {
  auto at = [table]<typename F>(std::size_t slot, F& function) { function = reinterpret_cast<F>(table[slot]); };
  OrtApi api{};
  at(2, api.GetErrorMessage);
  at(3, api.CreateEnv);
  at(6, api.DisableTelemetryEvents);
  at(7, api.CreateSession);
  at(9, api.Run);
  at(10, api.CreateSessionOptions);
  at(17, api.DisableMemPattern);
  at(18, api.EnableCpuMemArena);
  at(19, api.DisableCpuMemArena);
  at(22, api.SetSessionLogSeverityLevel);
  at(23, api.SetSessionGraphOptimizationLevel);
  at(24, api.SetIntraOpNumThreads);
  at(25, api.SetInterOpNumThreads);
  at(36, api.SessionGetInputName);
  at(37, api.SessionGetOutputName);
  at(49, api.CreateTensorWithDataAsOrtValue);
  at(51, api.GetTensorMutableData);
  at(60, api.GetTensorElementType);
  at(61, api.GetDimensionsCount);
  at(62, api.GetDimensions);
  at(64, api.GetTensorShapeElementCount);
  at(65, api.GetTensorTypeAndShape);
  at(69, api.CreateCpuMemoryInfo);
  at(76, api.AllocatorFree);
  at(78, api.GetAllocatorWithDefaultOptions);
  at(92, api.ReleaseEnv);
  at(93, api.ReleaseStatus);
  at(94, api.ReleaseMemoryInfo);
  at(95, api.ReleaseSession);
  at(96, api.ReleaseValue);
  at(99, api.ReleaseTensorTypeAndShapeInfo);
  at(100, api.ReleaseSessionOptions);
  at(130, api.AddSessionConfigEntry);
  at(176, api.RegisterAllocator);
  return api;
}

}  // namespace tolvane::ocr::ort
