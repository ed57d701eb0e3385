/*
 * Manages a one-byte marker file named kGpuSentinelName in the application directory under the
 * local data root, and reports the loaded engine's GPU settings. write_gpu_sentinel and
 * clear_gpu_sentinel both resolve the path through gpu_sentinel_path and do nothing when no data
 * root is known. Their failures are logged as warnings and never returned. gpu_status reads the
 * engine from the application state, and to_json writes the keys in insertion order, as
 * ordered_json keeps them.
 */
#include "whisper/gpu_sentinel.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "json/written_form.hpp"
#include "logging/logger.hpp"
#include "platform/app_dirs.hpp"
#include "whisper/engine.hpp"

namespace whisper::engine {

namespace fs = std::filesystem;

namespace {
const logging::Target log{"sayloom_lib::whisper::engine"};
std::string os_error(int err) { return AppError::io_message(std::error_code(err, std::system_category())); }
}  // namespace

std::optional<fs::path> gpu_sentinel_path() {
  auto root = platform::local_data_root();
  if (!root) return std::nullopt;
  return *root / platform::kAppIdentifier / kGpuSentinelName;
}

void write_gpu_sentinel() {
  auto path = gpu_sentinel_path();
  if (!path) return;
  // The parent directory is not created here; if it is missing, open fails and only a warning is
  // logged. O_TRUNC means the file holds just "1" after each successful write.
  const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    log()->warn("[GPU Sentinel] Failed to write sentinel file: {}", os_error(errno));
    return;
  }
  ssize_t n;
  do {
    n = ::write(fd, "1", 1);
  } while (n < 0 && errno == EINTR);
  // A write of 0 bytes sets no errno, so it is reported as EIO; if the write succeeded, a failed
  // close reports close's own errno.
  const int write_err = n == 1 ? 0 : (n < 0 ? errno : EIO);
  const int close_rc = ::close(fd);
  if (write_err != 0 || close_rc != 0) {
    log()->warn("[GPU Sentinel] Failed to write sentinel file: {}", os_error(write_err ? write_err : errno));
    return;
  }
  log()->debug("[GPU Sentinel] Sentinel written: {}", path->string());
}

void clear_gpu_sentinel() {
  auto path = gpu_sentinel_path();
  if (!path) return;
  std::error_code ec;
  // A status error also yields a non-existing status, so a path that cannot be examined is left
  // alone without a warning.
  if (!fs::exists(fs::status(*path, ec))) return;
  if (!fs::remove(*path, ec) || ec) {
    log()->warn("[GPU Sentinel] Failed to remove sentinel file: {}", AppError::io_message(ec));
    return;
  }
  log()->debug("[GPU Sentinel] Sentinel cleared");
}

std::optional<GpuStatus> gpu_status(const state::AppState& st) {
  return st.whisper_engine.with([](const std::shared_ptr<WhisperEngine>& e) -> std::optional<GpuStatus> {
    if (!e) return std::nullopt;
    return GpuStatus{e->use_gpu, e->backend, e->flash_attn};
  });
}

void to_json(nlohmann::ordered_json& j, const GpuStatus& s) {
  j = nlohmann::ordered_json{
      {"gpu_enabled", s.gpu_enabled}, {"backend", json_write::or_null(s.backend)}, {"flash_attn", s.flash_attn}};
}

}  // namespace whisper::engine
