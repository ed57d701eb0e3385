#pragma once
// Our own declarations of the few ONNX Runtime C entry points we call. The runtime's C ABI is
// stable and append-only: OrtGetApiBase hands out a table of function pointers whose positions
// never change, so each entry is named here by its position and its signature.
#include <cstddef>
#include <cstdint>

namespace parakeet_core::ort::c {

struct Status;
struct Env;
struct Session;
struct SessionOptions;
struct Value;
struct TensorTypeAndShapeInfo;
struct RunOptions;
struct Allocator;

// Every entry we use is in the version-1 table; asking for it works with any later runtime.
inline constexpr std::uint32_t kApiVersion = 1;

// ONNXTensorElementDataType
enum ElementType : int { kUndefined = 0, kFloat = 1, kInt32 = 6, kInt64 = 7 };
// OrtLoggingLevel
enum LoggingLevel : int { kLogWarning = 2, kLogError = 3 };
// OrtErrorCode
enum ErrorCode : int { kOk = 0, kFail = 1 };
// GraphOptimizationLevel: 3 enables basic, extended and layout optimisations (99 would be "all").
enum GraphOptimizationLevel : int { kEnableLayout = 3 };

struct ApiBase {
  const void* (*GetApi)(std::uint32_t version) noexcept;
  const char* (*GetVersionString)() noexcept;
};
using GetApiBaseFn = const ApiBase* (*)() noexcept;

// Exported beside OrtGetApiBase (not in the table).
using AppendCpuProviderFn = Status* (*)(SessionOptions* options, int use_arena) noexcept;
using AppendDmlProviderFn = Status* (*)(SessionOptions* options, int device_id) noexcept;
inline constexpr const char* kGetApiBaseSymbol = "OrtGetApiBase";
inline constexpr const char* kAppendCpuSymbol = "OrtSessionOptionsAppendExecutionProvider_CPU";
inline constexpr const char* kAppendDmlSymbol = "OrtSessionOptionsAppendExecutionProvider_DML";

// Positions in the API table.
namespace slot {
inline constexpr std::size_t CreateStatus = 0;
inline constexpr std::size_t GetErrorCode = 1;
inline constexpr std::size_t GetErrorMessage = 2;
inline constexpr std::size_t CreateEnv = 3;
inline constexpr std::size_t CreateSession = 7;
inline constexpr std::size_t Run = 9;
inline constexpr std::size_t CreateSessionOptions = 10;
inline constexpr std::size_t SetSessionGraphOptimizationLevel = 23;
inline constexpr std::size_t SetIntraOpNumThreads = 24;
inline constexpr std::size_t SetInterOpNumThreads = 25;
inline constexpr std::size_t SessionGetInputCount = 30;
inline constexpr std::size_t SessionGetOutputCount = 31;
inline constexpr std::size_t CreateTensorAsOrtValue = 48;
inline constexpr std::size_t GetTensorMutableData = 51;
inline constexpr std::size_t GetTensorElementType = 60;
inline constexpr std::size_t GetDimensionsCount = 61;
inline constexpr std::size_t GetDimensions = 62;
inline constexpr std::size_t GetTensorShapeElementCount = 64;
inline constexpr std::size_t GetTensorTypeAndShape = 65;
inline constexpr std::size_t GetAllocatorWithDefaultOptions = 78;
inline constexpr std::size_t ReleaseEnv = 92;
inline constexpr std::size_t ReleaseStatus = 93;
inline constexpr std::size_t ReleaseSession = 95;
inline constexpr std::size_t ReleaseValue = 96;
inline constexpr std::size_t ReleaseTensorTypeAndShapeInfo = 99;
inline constexpr std::size_t ReleaseSessionOptions = 100;
}  // namespace slot

// Signatures, in the order of the slots above.
using CreateStatusFn = Status* (*)(int code, const char* msg) noexcept;
using GetErrorCodeFn = int (*)(const Status*) noexcept;
using GetErrorMessageFn = const char* (*)(const Status*) noexcept;
using CreateEnvFn = Status* (*)(int log_level, const char* logid, Env** out) noexcept;
using CreateSessionFn = Status* (*)(const Env*, const char* model_path, const SessionOptions*, Session** out) noexcept;
using RunFn = Status* (*)(Session*, const RunOptions*, const char* const* input_names, const Value* const* inputs,
                          std::size_t input_len, const char* const* output_names, std::size_t output_len,
                          Value** outputs) noexcept;
using CreateSessionOptionsFn = Status* (*)(SessionOptions** out) noexcept;
using SetGraphOptimizationLevelFn = Status* (*)(SessionOptions*, int level) noexcept;
using SetThreadsFn = Status* (*)(SessionOptions*, int threads) noexcept;
using SessionGetCountFn = Status* (*)(const Session*, std::size_t* out) noexcept;
using CreateTensorAsOrtValueFn = Status* (*)(Allocator*, const std::int64_t* shape, std::size_t shape_len,
                                             int element_type, Value** out) noexcept;
using GetTensorMutableDataFn = Status* (*)(Value*, void** out) noexcept;
using GetTensorElementTypeFn = Status* (*)(const TensorTypeAndShapeInfo*, int* out) noexcept;
using GetDimensionsCountFn = Status* (*)(const TensorTypeAndShapeInfo*, std::size_t* out) noexcept;
using GetDimensionsFn = Status* (*)(const TensorTypeAndShapeInfo*, std::int64_t* dims, std::size_t len) noexcept;
using GetTensorShapeElementCountFn = Status* (*)(const TensorTypeAndShapeInfo*, std::size_t* out) noexcept;
using GetTensorTypeAndShapeFn = Status* (*)(const Value*, TensorTypeAndShapeInfo** out) noexcept;
using GetAllocatorWithDefaultOptionsFn = Status* (*)(Allocator** out) noexcept;
using ReleaseEnvFn = void (*)(Env*) noexcept;
using ReleaseStatusFn = void (*)(Status*) noexcept;
using ReleaseSessionFn = void (*)(Session*) noexcept;
using ReleaseValueFn = void (*)(Value*) noexcept;
using ReleaseTensorTypeAndShapeInfoFn = void (*)(TensorTypeAndShapeInfo*) noexcept;
using ReleaseSessionOptionsFn = void (*)(SessionOptions*) noexcept;

}  // namespace parakeet_core::ort::c
