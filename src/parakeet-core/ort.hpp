#pragma once
// A small C++ binding over the ONNX Runtime C API, loaded with dlopen from the resource folder.
// The runtime and its one environment are process-wide; sessions, options and values are owned
// handles that release themselves.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "parakeet-core/inference_error.hpp"
#include "parakeet-core/ort_c_api.hpp"

namespace parakeet_core::ort {

class Runtime;
using RuntimePtr = std::shared_ptr<const Runtime>;

// Where the shared runtime is loaded from: the path set here, else
// <resource folder>/onnxruntime/libonnxruntime.so.1.
void set_library_path(std::filesystem::path path);
std::filesystem::path library_path();

// The process-wide runtime, loaded on first success; a failed load is retried on the next call.
InferResult<RuntimePtr> shared_runtime();
// A runtime loaded from an explicit file (its own environment).
InferResult<RuntimePtr> open_runtime(const std::filesystem::path& library);

class Runtime {
public:
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  std::string version() const;
  c::Env* env() const { return env_; }

  template <typename Fn>
  Fn fn(std::size_t slot) const {
    return reinterpret_cast<Fn>(api_[slot]);
  }
  // The status's message, releasing it; nothing for success (a null status).
  std::optional<std::string> take_error(c::Status* status) const;
  // A status made by the runtime itself (CreateStatus), for tests of the error path.
  c::Status* make_status(const char* message) const;

  c::AppendCpuProviderFn append_cpu() const { return append_cpu_; }
  c::AppendDmlProviderFn append_dml() const { return append_dml_; }

private:
  friend InferResult<RuntimePtr> open_runtime(const std::filesystem::path&);
  Runtime() = default;
  void* handle_ = nullptr;
  const c::ApiBase* base_ = nullptr;
  void* const* api_ = nullptr;
  c::Env* env_ = nullptr;
  c::AppendCpuProviderFn append_cpu_ = nullptr;
  c::AppendDmlProviderFn append_dml_ = nullptr;
};

class SessionOptions {
public:
  static InferResult<SessionOptions> create(RuntimePtr rt);
  SessionOptions(SessionOptions&&) noexcept;
  SessionOptions& operator=(SessionOptions&&) noexcept;
  ~SessionOptions();

  InferResult<void> set_graph_optimization_level(int level);
  InferResult<void> set_intra_op_threads(int n);
  InferResult<void> set_inter_op_threads(int n);
  InferResult<void> append_cpu_provider();
  // Fails when the runtime has no DirectML support (always so on Linux).
  InferResult<void> append_directml_provider(int device_id);

  c::SessionOptions* get() const { return p_; }
  const RuntimePtr& runtime() const { return rt_; }

private:
  SessionOptions(RuntimePtr rt, c::SessionOptions* p) : rt_(std::move(rt)), p_(p) {}
  RuntimePtr rt_;
  c::SessionOptions* p_ = nullptr;
};

struct TensorInfo {
  int element_type = c::kUndefined;
  std::vector<std::int64_t> shape;
  std::size_t element_count = 0;
};

class Value {
public:
  // A tensor owning a copy of `bytes` (their length must match the shape and type).
  static InferResult<Value> tensor(const RuntimePtr& rt, c::ElementType type, std::span<const std::int64_t> shape,
                                   const void* data, std::size_t bytes);
  static InferResult<Value> floats(const RuntimePtr& rt, std::span<const std::int64_t> shape, std::span<const float> v);
  static InferResult<Value> int32s(const RuntimePtr& rt, std::span<const std::int64_t> shape,
                                   std::span<const std::int32_t> v);
  static InferResult<Value> int64s(const RuntimePtr& rt, std::span<const std::int64_t> shape,
                                   std::span<const std::int64_t> v);

  Value(RuntimePtr rt, c::Value* p) : rt_(std::move(rt)), p_(p) {}
  Value(Value&&) noexcept;
  Value& operator=(Value&&) noexcept;
  ~Value();

  InferResult<TensorInfo> info() const;
  // The elements, when the tensor holds that element type; an error text otherwise.
  std::expected<std::vector<float>, std::string> read_floats() const;
  std::expected<std::vector<std::int64_t>, std::string> read_int64s() const;

  c::Value* get() const { return p_; }

private:
  template <typename T>
  std::expected<std::vector<T>, std::string> read_as(int type, const char* name) const;
  RuntimePtr rt_;
  c::Value* p_ = nullptr;
};

struct NamedValue {
  const char* name;
  const Value* value;
};

class Session {
public:
  static InferResult<Session> create(const std::filesystem::path& model, const SessionOptions& options);
  Session(Session&&) noexcept;
  Session& operator=(Session&&) noexcept;
  ~Session();

  InferResult<std::size_t> input_count() const;
  InferResult<std::size_t> output_count() const;
  // Runs with named inputs and gives the named outputs in the order asked.
  InferResult<std::vector<Value>> run(std::span<const NamedValue> inputs, std::span<const char* const> outputs) const;

  const RuntimePtr& runtime() const { return rt_; }

private:
  Session(RuntimePtr rt, c::Session* p) : rt_(std::move(rt)), p_(p) {}
  RuntimePtr rt_;
  c::Session* p_ = nullptr;
};

}  // namespace parakeet_core::ort
