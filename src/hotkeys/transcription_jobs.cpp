#include "hotkeys/transcription_jobs.hpp"

#include <thread>

namespace hotkeys {

std::string panic_message(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s;
  } catch (...) {
    return "Unknown panic in whisper transcription";
  }
}

namespace {
// Until the engines are part of this build, every job answers with a plain engine error.
class UnavailableJobs : public TranscriptionJobs {
public:
  std::future<WhisperOutcome> whisper(WhisperJob) override { return ready(WhisperOutcome(unavailable_whisper())); }
  std::future<WhisperOutcome> cpu_fallback(std::string, std::vector<float>, std::vector<std::string>,
                                           std::string) override {
    return ready(WhisperOutcome(unavailable_whisper()));
  }
  std::future<ParakeetOutcome> parakeet(ParakeetJob) override {
    return ready(ParakeetOutcome(AppError::parakeet("the Parakeet engine is not available in this build")));
  }

private:
  static AppError unavailable_whisper() { return AppError::whisper("the Whisper engine is not available in this build"); }
  template <typename T>
  static std::future<T> ready(T v) {
    std::promise<T> p;
    p.set_value(std::move(v));
    return p.get_future();
  }
};
}  // namespace

std::shared_ptr<TranscriptionJobs> make_blocking_pool_jobs() { return std::make_shared<UnavailableJobs>(); }

}  // namespace hotkeys
