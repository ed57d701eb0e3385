/*
 * Loads ONNX Runtime with dlopen and wraps its C API table in move-only handles that release
 * themselves. shared_runtime caches one Runtime behind a mutex, and each SessionOptions, Value and
 * Session keeps a RuntimePtr, so the runtime and its environment outlive every handle made from
 * it. Every C entry returns a status pointer; call sites hand it straight to take_error or check,
 * which turn it into an error text and release it. Calls go in this order: a runtime, then
 * SessionOptions::create and its setters, then Session::create with those options, then Value
 * tensors passed to Session::run.
 */
#include "parakeet-core/ort.hpp"

#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "platform/app_dirs.hpp"

namespace parakeet_core::ort {
namespace {

// Guards both g_library_path and g_runtime.
std::mutex g_mutex;
std::optional<std::filesystem::path> g_library_path;
// Stays empty until a load succeeds, and once set it holds a reference until static destruction.
RuntimePtr g_runtime;

InferenceError ort_error(std::string m) { return InferenceError::onnx_runtime(std::move(m)); }

}  // namespace

void set_library_path(std::filesystem::path path) {
  std::lock_guard lock(g_mutex);
  g_library_path = std::move(path);
}

std::filesystem::path library_path() {
  std::lock_guard lock(g_mutex);
  if (g_library_path) return *g_library_path;
  return platform::resource_dir() / "onnxruntime" / "libonnxruntime.so.1";
}

InferResult<RuntimePtr> shared_runtime() {
  // library_path locks g_mutex itself, so it must be called before the lock below is taken;
  // std::mutex is not recursive, and locking it twice on one thread is undefined.
  auto path = library_path();
  std::lock_guard lock(g_mutex);
  if (g_runtime) return g_runtime;
  // Loading under the lock means two racing first callers cannot both dlopen and each create an
  // environment.
  auto rt = open_runtime(path);
  // On failure the error goes back unchanged and g_runtime stays empty.
  if (!rt) return rt;
  g_runtime = *rt;
  return g_runtime;
}

InferResult<RuntimePtr> open_runtime(const std::filesystem::path& library) {
  // Built with new because the constructor is private and only this friend function can reach it;
  // std::make_shared could not.
  std::shared_ptr<Runtime> rt(new Runtime());
  // RTLD_LOCAL keeps its symbols to itself; the library is never unloaded while sessions may live.
  rt->handle_ = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!rt->handle_) {
    // dlerror is read at once, because the next dl call would replace its text.
    const char* why = ::dlerror();
    return infer_fail(ort_error(fmt::format("Failed to load the ONNX Runtime library {}: {}", library.string(),
                                            why ? why : "unknown error")));
  }
  auto get_base = reinterpret_cast<c::GetApiBaseFn>(::dlsym(rt->handle_, c::kGetApiBaseSymbol));
  if (!get_base) {
    return infer_fail(ort_error(fmt::format("{} is not an ONNX Runtime library (no {})", library.string(),
                                            c::kGetApiBaseSymbol)));
  }
  rt->base_ = get_base();
  if (!rt->base_) return infer_fail(ort_error("OrtGetApiBase returned nothing"));
  // Every later fn<> call indexes this table, so it must be non-null before anything else runs.
  rt->api_ = static_cast<void* const*>(rt->base_->GetApi(c::kApiVersion));
  if (!rt->api_) {
    return infer_fail(ort_error(fmt::format("ONNX Runtime {} does not offer C API version {}", rt->version(),
                                            c::kApiVersion)));
  }
  // Either symbol may be absent and stay null; the absence is reported only when
  // append_cpu_provider or append_directml_provider is called.
  rt->append_cpu_ = reinterpret_cast<c::AppendCpuProviderFn>(::dlsym(rt->handle_, c::kAppendCpuSymbol));
  rt->append_dml_ = reinterpret_cast<c::AppendDmlProviderFn>(::dlsym(rt->handle_, c::kAppendDmlSymbol));
  c::Env* env = nullptr;
  // env_ is set only after CreateEnv succeeds, so when this fails the destructor sees a null env_
  // and skips ReleaseEnv.
  if (auto e = rt->take_error(rt->fn<c::CreateEnvFn>(c::slot::CreateEnv)(c::kLogError, "sayloom", &env))) {
    return infer_fail(ort_error(*e));
  }
  rt->env_ = env;
  return RuntimePtr(std::move(rt));
}

Runtime::~Runtime() {
  // The environment is released through the table, which is why api_ must still be valid here.
  if (env_) fn<c::ReleaseEnvFn>(c::slot::ReleaseEnv)(env_);
  // The library stays mapped: its thread pools may still be winding down.
}

std::string Runtime::version() const {
  // base_ is null only if the object was never fully loaded; the empty string stands for an
  // unknown version.
  const char* v = base_ ? base_->GetVersionString() : nullptr;
  return v ? v : "";
}

// A null status means success. Otherwise the message is copied into a std::string before
// ReleaseStatus, because the C string belongs to the status.
std::optional<std::string> Runtime::take_error(c::Status* status) const {
  if (!status) return std::nullopt;
  const char* m = fn<c::GetErrorMessageFn>(c::slot::GetErrorMessage)(status);
  std::string text = m ? m : "unknown ONNX Runtime error";
  fn<c::ReleaseStatusFn>(c::slot::ReleaseStatus)(status);
  return text;
}

c::Status* Runtime::make_status(const char* message) const {
  // The caller owns the status made here and must release it, for example by passing it to
  // take_error.
  return fn<c::CreateStatusFn>(c::slot::CreateStatus)(c::kFail, message);
}

// ---- SessionOptions

InferResult<SessionOptions> SessionOptions::create(RuntimePtr rt) {
  c::SessionOptions* p = nullptr;
  if (auto e = rt->take_error(rt->fn<c::CreateSessionOptionsFn>(c::slot::CreateSessionOptions)(&p))) {
    return infer_fail(ort_error(*e));
  }
  return SessionOptions(std::move(rt), p);
}

// The source's pointer is set to null, so its destructor releases nothing.
SessionOptions::SessionOptions(SessionOptions&& o) noexcept : rt_(std::move(o.rt_)), p_(std::exchange(o.p_, nullptr)) {}
SessionOptions& SessionOptions::operator=(SessionOptions&& o) noexcept {
  if (this != &o) {
    // The destructor call releases the handle this object already holds before it takes over the
    // other's pointer and runtime.
    this->~SessionOptions();
    rt_ = std::move(o.rt_);
    p_ = std::exchange(o.p_, nullptr);
  }
  return *this;
}
SessionOptions::~SessionOptions() {
  // rt_ is a member destroyed after this body, so the runtime is still loaded when the release
  // call runs.
  if (p_) rt_->fn<c::ReleaseSessionOptionsFn>(c::slot::ReleaseSessionOptions)(p_);
  p_ = nullptr;
}

// Turns a status into an empty success or an onnx_runtime error, releasing the status either way.
static InferResult<void> check(const RuntimePtr& rt, c::Status* s) {
  if (auto e = rt->take_error(s)) return infer_fail(ort_error(*e));
  return {};
}

InferResult<void> SessionOptions::set_graph_optimization_level(int level) {
  return check(rt_, rt_->fn<c::SetGraphOptimizationLevelFn>(c::slot::SetSessionGraphOptimizationLevel)(p_, level));
}
InferResult<void> SessionOptions::set_intra_op_threads(int n) {
  return check(rt_, rt_->fn<c::SetThreadsFn>(c::slot::SetIntraOpNumThreads)(p_, n));
}
InferResult<void> SessionOptions::set_inter_op_threads(int n) {
  return check(rt_, rt_->fn<c::SetThreadsFn>(c::slot::SetInterOpNumThreads)(p_, n));
}
InferResult<void> SessionOptions::append_cpu_provider() {
  if (!rt_->append_cpu()) return infer_fail(ort_error("this ONNX Runtime has no CPU execution provider entry"));
  // The second argument is the use_arena flag, passed as 1.
  return check(rt_, rt_->append_cpu()(p_, 1));
}
InferResult<void> SessionOptions::append_directml_provider(int device_id) {
  // Without this check a null function pointer would be called.
  if (!rt_->append_dml()) return infer_fail(ort_error("this ONNX Runtime was built without DirectML support"));
  return check(rt_, rt_->append_dml()(p_, device_id));
}

// ---- Value

InferResult<Value> Value::tensor(const RuntimePtr& rt, c::ElementType type, std::span<const std::int64_t> shape,
                                 const void* data, std::size_t bytes) {
  // The tensor is allocated with the default allocator, then its element count is checked against
  // the byte count, then the data is copied in.
  c::Allocator* alloc = nullptr;
  if (auto e = rt->take_error(rt->fn<c::GetAllocatorWithDefaultOptionsFn>(c::slot::GetAllocatorWithDefaultOptions)(&alloc))) {
    return infer_fail(ort_error(*e));
  }
  c::Value* v = nullptr;
  if (auto e = rt->take_error(
          rt->fn<c::CreateTensorAsOrtValueFn>(c::slot::CreateTensorAsOrtValue)(alloc, shape.data(), shape.size(), type, &v))) {
    return infer_fail(ort_error(*e));
  }
  // Wrapping the raw value straight away means every failure below releases it.
  Value value(rt, v);
  auto info = value.info();
  if (!info) return std::unexpected(info.error());
  // int64 takes 8 bytes and float or int32 take 4. For example, shape {2, 3} of floats needs 24
  // bytes, and 20 bytes is rejected.
  std::size_t element = type == c::kInt64 ? 8 : 4;
  if (info->element_count * element != bytes) {
    return infer_fail(ort_error(fmt::format("tensor data of {} bytes does not fill a shape of {} elements", bytes,
                                            info->element_count)));
  }
  // A shape with a zero dimension has zero bytes, so the data pointer query and the copy are
  // skipped.
  if (bytes) {
    void* dst = nullptr;
    if (auto e = rt->take_error(rt->fn<c::GetTensorMutableDataFn>(c::slot::GetTensorMutableData)(v, &dst))) {
      return infer_fail(ort_error(*e));
    }
    std::memcpy(dst, data, bytes);
  }
  return value;
}

InferResult<Value> Value::floats(const RuntimePtr& rt, std::span<const std::int64_t> shape, std::span<const float> v) {
  // size_bytes is the span's element count times sizeof(float), which tensor checks against the
  // shape.
  return tensor(rt, c::kFloat, shape, v.data(), v.size_bytes());
}
InferResult<Value> Value::int32s(const RuntimePtr& rt, std::span<const std::int64_t> shape,
                                 std::span<const std::int32_t> v) {
  return tensor(rt, c::kInt32, shape, v.data(), v.size_bytes());
}
InferResult<Value> Value::int64s(const RuntimePtr& rt, std::span<const std::int64_t> shape,
                                 std::span<const std::int64_t> v) {
  return tensor(rt, c::kInt64, shape, v.data(), v.size_bytes());
}

Value::Value(Value&& o) noexcept : rt_(std::move(o.rt_)), p_(std::exchange(o.p_, nullptr)) {}
Value& Value::operator=(Value&& o) noexcept {
  if (this != &o) {
    this->~Value();
    rt_ = std::move(o.rt_);
    p_ = std::exchange(o.p_, nullptr);
  }
  return *this;
}
Value::~Value() {
  if (p_) rt_->fn<c::ReleaseValueFn>(c::slot::ReleaseValue)(p_);
  p_ = nullptr;
}

InferResult<TensorInfo> Value::info() const {
  c::TensorTypeAndShapeInfo* ti = nullptr;
  if (auto e = rt_->take_error(rt_->fn<c::GetTensorTypeAndShapeFn>(c::slot::GetTensorTypeAndShape)(p_, &ti))) {
    return infer_fail(ort_error(*e));
  }
  // The info handle is released as this object leaves scope, on the success path and on each early
  // error return below.
  struct Release {
    const Runtime* rt;
    c::TensorTypeAndShapeInfo* ti;
    ~Release() { rt->fn<c::ReleaseTensorTypeAndShapeInfoFn>(c::slot::ReleaseTensorTypeAndShapeInfo)(ti); }
  } release{rt_.get(), ti};
  TensorInfo out;
  std::size_t dims = 0;
  if (auto e = rt_->take_error(rt_->fn<c::GetTensorElementTypeFn>(c::slot::GetTensorElementType)(ti, &out.element_type)))
    return infer_fail(ort_error(*e));
  if (auto e = rt_->take_error(rt_->fn<c::GetDimensionsCountFn>(c::slot::GetDimensionsCount)(ti, &dims)))
    return infer_fail(ort_error(*e));
  // The vector is sized before GetDimensions so the runtime has dims slots to write into.
  out.shape.resize(dims);
  if (auto e = rt_->take_error(rt_->fn<c::GetDimensionsFn>(c::slot::GetDimensions)(ti, out.shape.data(), dims)))
    return infer_fail(ort_error(*e));
  if (auto e = rt_->take_error(
          rt_->fn<c::GetTensorShapeElementCountFn>(c::slot::GetTensorShapeElementCount)(ti, &out.element_count)))
    return infer_fail(ort_error(*e));
  return out;
}

template <typename T>
std::expected<std::vector<T>, std::string> Value::read_as(int type, const char* name) const {
  auto i = info();
  if (!i) return std::unexpected(i.error().message());
  if (i->element_type != type) {
    return std::unexpected(fmt::format("tensor holds element type {}, not {}", i->element_type, name));
  }
  std::vector<T> out(i->element_count);
  // An empty tensor skips the data pointer query.
  if (!out.empty()) {
    void* src = nullptr;
    if (auto e = rt_->take_error(rt_->fn<c::GetTensorMutableDataFn>(c::slot::GetTensorMutableData)(p_, &src))) {
      return std::unexpected(*e);
    }
    std::memcpy(out.data(), src, out.size() * sizeof(T));
  }
  return out;
}

std::expected<std::vector<float>, std::string> Value::read_floats() const { return read_as<float>(c::kFloat, "float"); }
std::expected<std::vector<std::int64_t>, std::string> Value::read_int64s() const {
  return read_as<std::int64_t>(c::kInt64, "int64");
}

// ---- Session

InferResult<Session> Session::create(const std::filesystem::path& model, const SessionOptions& options) {
  // The session takes the runtime from the options, so both share one runtime and its environment.
  const auto& rt = options.runtime();
  c::Session* s = nullptr;
  // On Linux path::c_str() yields char, which matches the C signature.
  if (auto e = rt->take_error(rt->fn<c::CreateSessionFn>(c::slot::CreateSession)(rt->env(), model.c_str(), options.get(), &s))) {
    return infer_fail(ort_error(*e));
  }
  return Session(rt, s);
}

Session::Session(Session&& o) noexcept : rt_(std::move(o.rt_)), p_(std::exchange(o.p_, nullptr)) {}
Session& Session::operator=(Session&& o) noexcept {
  if (this != &o) {
    this->~Session();
    rt_ = std::move(o.rt_);
    p_ = std::exchange(o.p_, nullptr);
  }
  return *this;
}
Session::~Session() {
  if (p_) rt_->fn<c::ReleaseSessionFn>(c::slot::ReleaseSession)(p_);
  p_ = nullptr;
}

InferResult<std::size_t> Session::input_count() const {
  std::size_t n = 0;
  if (auto e = rt_->take_error(rt_->fn<c::SessionGetCountFn>(c::slot::SessionGetInputCount)(p_, &n)))
    return infer_fail(ort_error(*e));
  return n;
}
InferResult<std::size_t> Session::output_count() const {
  std::size_t n = 0;
  if (auto e = rt_->take_error(rt_->fn<c::SessionGetCountFn>(c::slot::SessionGetOutputCount)(p_, &n)))
    return infer_fail(ort_error(*e));
  return n;
}

InferResult<std::vector<Value>> Session::run(std::span<const NamedValue> inputs,
                                            std::span<const char* const> outputs) const {
  // Names and value pointers are parallel arrays in input order; the pointers are borrowed, so
  // each input Value must outlive the call.
  std::vector<const char*> names;
  std::vector<const c::Value*> values;
  for (const auto& in : inputs) {
    names.push_back(in.name);
    values.push_back(in.value->get());
  }
  // Each slot starts null so the runtime allocates every output itself.
  std::vector<c::Value*> raw(outputs.size(), nullptr);
  // A null RunOptions runs with default run options.
  auto status = rt_->fn<c::RunFn>(c::slot::Run)(p_, nullptr, names.data(), values.data(), values.size(), outputs.data(),
                                                outputs.size(), raw.data());
  std::vector<Value> out;
  out.reserve(raw.size());
  for (auto* v : raw) out.emplace_back(rt_, v);  // owned even on failure, so nothing leaks
  // The status is checked only after the outputs are wrapped; an output slot left null makes a
  // Value that releases nothing.
  if (auto e = rt_->take_error(status)) return infer_fail(ort_error(*e));
  return out;
}

}  // namespace parakeet_core::ort
