// PulseAudio (and PipeWire's PulseAudio server): every query and every stream has a connection
// with its own threaded main loop, so a sound server that restarts costs one failed recording at
// most. Devices are the server's sources under the descriptions users see in their sound settings.
#include <pulse/pulseaudio.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/audio_input.hpp"

namespace platform {

namespace {

// Turns the context's last error number into PulseAudio's text for it.
std::string context_error(pa_context* c) { return pa_strerror(pa_context_errno(c)); }

// A context on a threaded main loop. Callbacks run on the loop's thread with its lock held.
class PulseConnection {
public:
  // The order matters. The state callback is set before the loop starts, so no state change is
  // missed. After the start, the context is touched only under the loop lock. Waiting releases
  // that lock until on_state signals. Each early return destroys c, and the destructor undoes only
  // the steps marked as done.
  static Result<std::unique_ptr<PulseConnection>> open() {
    std::unique_ptr<PulseConnection> c(new PulseConnection());
    if (!c->loop_) return fail(AppError::audio("Could not create the PulseAudio main loop"));
    c->context_ = pa_context_new(pa_threaded_mainloop_get_api(c->loop_), "Sayloom");
    if (!c->context_) return fail(AppError::audio("Could not create the PulseAudio context"));
    pa_context_set_state_callback(c->context_, &PulseConnection::on_state, c.get());
    if (pa_threaded_mainloop_start(c->loop_) < 0) return fail(AppError::audio("Could not start the PulseAudio main loop"));
    c->started_ = true;

    Locked lock(c->loop_);
    // A desktop session runs its sound server; a dictation tool does not start one of its own.
    if (pa_context_connect(c->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
      return fail(AppError::audio(context_error(c->context_)));
    for (;;) {
      const auto s = pa_context_get_state(c->context_);
      if (s == PA_CONTEXT_READY) break;
      if (!PA_CONTEXT_IS_GOOD(s)) return fail(AppError::audio(context_error(c->context_)));
      pa_threaded_mainloop_wait(c->loop_);
    }
    // Set only once the context is ready, so failures during connecting come back as this
    // function's error instead of through on_lost.
    c->ready_ = true;
    return c;
  }

  // The callbacks are cleared under the lock before disconnecting, so the disconnect's own state
  // change reaches no handler. The lock is released before stopping, because stopping waits for
  // the loop's thread, which needs the lock to finish.
  ~PulseConnection() {
    if (context_) {
      if (started_) pa_threaded_mainloop_lock(loop_);
      on_lost_ = nullptr;
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      if (started_) pa_threaded_mainloop_unlock(loop_);
    }
    if (started_) pa_threaded_mainloop_stop(loop_);  // joins the loop's thread: no callback runs after it
    if (context_) pa_context_unref(context_);
    if (loop_) pa_threaded_mainloop_free(loop_);
  }

  // Takes the loop lock for one scope; every context or stream call from outside the loop's thread
  // must be made inside one.
  struct Locked {
    explicit Locked(pa_threaded_mainloop* l) : loop(l) { pa_threaded_mainloop_lock(loop); }
    ~Locked() { pa_threaded_mainloop_unlock(loop); }
    pa_threaded_mainloop* loop;
  };

  pa_threaded_mainloop* loop() const { return loop_; }
  pa_context* context() const { return context_; }
  // Called (loop thread, lock held) when the connection breaks after it was ready.
  void set_on_lost(std::function<void(const std::string&)> fn) { on_lost_ = std::move(fn); }

  // Waits (lock held) until the operation has finished or was cancelled by a broken connection.
  void wait(pa_operation* op) {
    // A null operation means the request was never sent. The caller then finds its own result
    // fields untouched and reports the failure.
    if (!op) return;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop_);
    pa_operation_unref(op);
  }

private:
  PulseConnection() : loop_(pa_threaded_mainloop_new()) {}

  // Signals on every state change, so open's connect loop and wait() wake up and check again. A
  // connection lost later also cancels pending operations, which ends their waits.
  static void on_state(pa_context* c, void* self_ptr) {
    auto* self = static_cast<PulseConnection*>(self_ptr);
    const auto s = pa_context_get_state(c);
    if (self->ready_ && !PA_CONTEXT_IS_GOOD(s) && self->on_lost_) self->on_lost_(context_error(c));
    pa_threaded_mainloop_signal(self->loop_, 0);
  }

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  bool started_ = false;
  bool ready_ = false;
  std::function<void(const std::string&)> on_lost_;
};

// Copies the source's fields out of the callback's info, so they outlive the query that delivered
// them.
struct SourceSnapshot {
  std::string name;         // the server's identifier
  std::string description;  // what users see
  pa_sample_spec spec{};
};

SourceSnapshot snapshot(const pa_source_info* i) {
  SourceSnapshot s;
  s.name = i->name ? i->name : "";
  // A source with a missing or empty description is shown under its server identifier.
  s.description = i->description && *i->description ? i->description : s.name;
  s.spec = i->sample_spec;
  return s;
}

class PulseStream : public InputStream {
public:
  // Order of work: pick the wire format, open a private connection, create the stream corked,
  // connect it to the source by its identifier, then wait under the lock until it is ready or has
  // failed.
  static Result<std::unique_ptr<InputStream>> build(const SourceSnapshot& source, const StreamConfig& config,
                                                    DataCallback on_data, ErrorCallback on_error) {
    pa_sample_format_t format;
    std::size_t sample_bytes;
    switch (config.format) {
      case SampleFormat::I16: format = PA_SAMPLE_S16NE, sample_bytes = 2; break;
      case SampleFormat::F32: format = PA_SAMPLE_FLOAT32NE, sample_bytes = 4; break;
      case SampleFormat::U16:
        // PulseAudio has no unsigned 16-bit samples: record signed ones and shift them.
        format = PA_SAMPLE_S16NE, sample_bytes = 2;
        break;
      default: return fail(AppError::audio(std::string("Unsupported sample format: ") + std::string(name_of(config.format))));
    }
    auto conn = PulseConnection::open();
    if (!conn) return fail(conn.error());
    std::unique_ptr<PulseStream> s(new PulseStream(std::move(*conn), config, std::move(on_data), std::move(on_error)));
    // Bytes per frame, for example 4 × 2 = 8 for F32 stereo. Taking the larger of the channel
    // count and 1 keeps the value above zero for the remainder taken in deliver.
    s->frame_bytes_ = sample_bytes * std::max<std::uint16_t>(config.channels, 1);

    PulseConnection::Locked lock(s->conn_->loop());
    const pa_sample_spec spec{format, config.sample_rate, static_cast<std::uint8_t>(config.channels)};
    if (!pa_sample_spec_valid(&spec)) return fail(AppError::audio("The stream configuration is not valid for PulseAudio"));
    s->stream_ = pa_stream_new(s->conn_->context(), "Sayloom microphone", &spec, nullptr);
    if (!s->stream_) return fail(AppError::audio(context_error(s->conn_->context())));
    // The raw s.get() stays valid, because moving the unique_ptr never moves the stream object;
    // the destructor clears these callbacks before the object goes away.
    pa_stream_set_state_callback(s->stream_, &PulseStream::on_state, s.get());
    pa_stream_set_read_callback(s->stream_, &PulseStream::on_read, s.get());

    // Blocks of about 20 ms, so levels and samples arrive steadily.
    pa_buffer_attr attr;
    // Every buffer field set to all-ones asks the server for its default; only fragsize is chosen.
    // For example, 20 ms at 48000 Hz in F32 stereo is 960 frames × 8 = 7680 bytes.
    std::memset(&attr, 0xff, sizeof attr);
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(20 * PA_USEC_PER_MSEC, &spec));
    // The stream starts paused and delivers nothing until play() uncorks it. ADJUST_LATENCY lets
    // the server size its latency from fragsize.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
    if (pa_stream_connect_record(s->stream_, source.name.c_str(), &attr, flags) < 0)
      return fail(AppError::audio(context_error(s->conn_->context())));
    for (;;) {
      const auto st = pa_stream_get_state(s->stream_);
      if (st == PA_STREAM_READY) break;
      if (!PA_STREAM_IS_GOOD(st)) return fail(AppError::audio(context_error(s->conn_->context())));
      pa_threaded_mainloop_wait(s->conn_->loop());
    }
    // Errors are reported to on_error only from here on; earlier failures were returned as this
    // function's result.
    s->ready_ = true;
    s->conn_->set_on_lost([self = s.get()](const std::string& text) { self->report(text); });
    return std::unique_ptr<InputStream>(std::move(s));
  }

  // Once the loop lock is held, no callback is running, because callbacks run with that lock.
  // closing_ and the cleared callbacks keep later ones silent. The connection is dropped after the
  // scope ends, because its destructor takes the lock itself and stops the loop's thread.
  ~PulseStream() override {
    {
      PulseConnection::Locked lock(conn_->loop());
      closing_ = true;
      conn_->set_on_lost(nullptr);
      if (stream_) {
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
      }
    }
    conn_.reset();
  }

  // Uncorks the stream and waits for the server's answer. If the operation is cancelled by a
  // broken connection, the callback never sets ok, so the result is an error.
  Result<void> play() override {
    PulseConnection::Locked lock(conn_->loop());
    int ok = 0;
    struct Done {
      int* ok;
      pa_threaded_mainloop* loop;
    } done{&ok, conn_->loop()};
    pa_operation* op = pa_stream_cork(
        stream_, 0,
        [](pa_stream*, int success, void* d) {
          auto* done = static_cast<Done*>(d);
          *done->ok = success;
          pa_threaded_mainloop_signal(done->loop, 0);
        },
        &done);
    if (!op) return fail(AppError::audio(context_error(conn_->context())));
    conn_->wait(op);
    if (!ok) return fail(AppError::audio(context_error(conn_->context())));
    return {};
  }

private:
  PulseStream(std::unique_ptr<PulseConnection> conn, StreamConfig config, DataCallback on_data, ErrorCallback on_error)
      : conn_(std::move(conn)), config_(config), on_data_(std::move(on_data)), on_error_(std::move(on_error)) {}

  void report(const std::string& text) {
    if (!closing_ && on_error_) on_error_(text);
  }

  // A failure is reported only after the stream was ready. Every state change signals the loop,
  // which wakes build's wait.
  static void on_state(pa_stream* s, void* self_ptr) {
    auto* self = static_cast<PulseStream*>(self_ptr);
    if (self->ready_ && pa_stream_get_state(s) == PA_STREAM_FAILED) self->report(context_error(self->conn_->context()));
    pa_threaded_mainloop_signal(self->conn_->loop(), 0);
  }

  // Drains every readable fragment in one call. Each fragment that was peeked is dropped before
  // the next peek.
  static void on_read(pa_stream* s, std::size_t, void* self_ptr) {
    auto* self = static_cast<PulseStream*>(self_ptr);
    while (pa_stream_readable_size(s) > 0) {
      const void* data = nullptr;
      std::size_t bytes = 0;
      if (pa_stream_peek(s, &data, &bytes) < 0) {
        self->report(context_error(self->conn_->context()));
        return;
      }
      // No fragment is available, and none was peeked, so nothing is dropped.
      if (bytes == 0) return;
      if (data) self->deliver(static_cast<const std::uint8_t*>(data), bytes);  // null data: a hole, skipped
      pa_stream_drop(s);
    }
  }

  // Hands over whole frames only; a frame split between two fragments waits for its rest.
  void deliver(const std::uint8_t* data, std::size_t bytes) {
    if (closing_ || !on_data_) return;
    carry_.insert(carry_.end(), data, data + bytes);
    // Example: 7685 bytes carried with 8-byte frames gives 7680 usable bytes; the 5 leftover bytes
    // stay in carry_ for the next fragment.
    const std::size_t usable = carry_.size() - carry_.size() % frame_bytes_;
    if (usable == 0) return;
    if (config_.format == SampleFormat::F32) {
      std::vector<float> samples(usable / 4);
      std::memcpy(samples.data(), carry_.data(), usable);
      on_data_(std::span<const float>(samples));
    } else if (config_.format == SampleFormat::I16) {
      std::vector<std::int16_t> samples(usable / 2);
      std::memcpy(samples.data(), carry_.data(), usable);
      on_data_(std::span<const std::int16_t>(samples));
    } else {
      std::vector<std::int16_t> signed_samples(usable / 2);
      std::memcpy(signed_samples.data(), carry_.data(), usable);
      std::vector<std::uint16_t> samples(signed_samples.size());
      for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::uint16_t>(static_cast<std::int32_t>(signed_samples[i]) + 32768);
      on_data_(std::span<const std::uint16_t>(samples));
    }
    carry_.erase(carry_.begin(), carry_.begin() + static_cast<std::ptrdiff_t>(usable));
  }

  std::unique_ptr<PulseConnection> conn_;
  StreamConfig config_;
  DataCallback on_data_;
  ErrorCallback on_error_;
  pa_stream* stream_ = nullptr;
  std::size_t frame_bytes_ = 2;
  std::vector<std::uint8_t> carry_;
  // Stays false while build is still waiting, so on_state reports nothing then.
  bool ready_ = false;
  bool closing_ = false;
};

class PulseDevice : public InputDevice {
public:
  explicit PulseDevice(SourceSnapshot s) : source_(std::move(s)) {}

  Result<std::string> name() const override { return source_.description; }

  // The source's own rate and channels. Its samples come as 16-bit integers when that is what it
  // holds, else as 32-bit floats: the server converts any other format, so none is refused.
  Result<StreamConfig> default_input_config() const override {
    if (!pa_sample_spec_valid(&source_.spec)) return fail(AppError::audio("The device reports no valid sample format"));
    StreamConfig c;
    c.sample_rate = source_.spec.rate;
    c.channels = source_.spec.channels;
    // S16NE maps to I16. Any other format the server holds, such as 24- or 32-bit integers, is
    // asked for as F32.
    c.format = source_.spec.format == PA_SAMPLE_S16NE ? SampleFormat::I16 : SampleFormat::F32;
    return c;
  }

  Result<std::unique_ptr<InputStream>> build_input_stream(const StreamConfig& config, DataCallback on_data,
                                                          ErrorCallback on_error) override {
    return PulseStream::build(source_, config, std::move(on_data), std::move(on_error));
  }

private:
  SourceSnapshot source_;
};

class PulseHost : public AudioHost {
public:
  // Runs two queries on one short-lived connection: the server's default source name, then that
  // source's details. Any failure gives null, without a reason. The lock is declared after the
  // connection, so it is released before the connection is closed.
  std::shared_ptr<InputDevice> default_input_device() override {
    auto conn = PulseConnection::open();
    if (!conn) return nullptr;
    auto& c = **conn;
    PulseConnection::Locked lock(c.loop());

    struct Query {
      pa_threaded_mainloop* loop;
      std::string default_name;
      std::optional<SourceSnapshot> source;
    } q{c.loop(), {}, {}};
    c.wait(pa_context_get_server_info(
        c.context(),
        [](pa_context*, const pa_server_info* i, void* d) {
          auto* q = static_cast<Query*>(d);
          if (i && i->default_source_name) q->default_name = i->default_source_name;
          pa_threaded_mainloop_signal(q->loop, 0);
        },
        &q));
    // A server with no default source, or a failed query, leaves the name empty.
    if (q.default_name.empty()) return nullptr;
    c.wait(pa_context_get_source_info_by_name(
        c.context(), q.default_name.c_str(),
        [](pa_context*, const pa_source_info* i, int eol, void* d) {
          auto* q = static_cast<Query*>(d);
          // The callback runs again with eol set at the end of the answer; only the real entry is
          // kept.
          if (!eol && i) q->source = snapshot(i);
          pa_threaded_mainloop_signal(q->loop, 0);
        },
        &q));
    if (!q.source) return nullptr;
    return std::make_shared<PulseDevice>(std::move(*q.source));
  }

  // finished becomes true only on the end-of-list call. A connection that breaks mid-listing
  // leaves it false and turns into an error instead of a short list.
  Result<std::vector<std::shared_ptr<InputDevice>>> input_devices() override {
    auto conn = PulseConnection::open();
    if (!conn) return fail(conn.error());
    auto& c = **conn;
    PulseConnection::Locked lock(c.loop());
    struct Query {
      pa_threaded_mainloop* loop;
      std::vector<SourceSnapshot> sources;
      bool finished = false;
    } q{c.loop(), {}};
    c.wait(pa_context_get_source_info_list(
        c.context(),
        [](pa_context*, const pa_source_info* i, int eol, void* d) {
          auto* q = static_cast<Query*>(d);
          if (eol) q->finished = true;
          else if (i) q->sources.push_back(snapshot(i));
          pa_threaded_mainloop_signal(q->loop, 0);
        },
        &q));
    if (!q.finished) return fail(AppError::audio(context_error(c.context())));
    std::vector<std::shared_ptr<InputDevice>> out;
    for (auto& s : q.sources) out.push_back(std::make_shared<PulseDevice>(std::move(s)));
    return out;
  }
};

}  // namespace

std::shared_ptr<AudioHost> pulse_audio_host() { return std::make_shared<PulseHost>(); }

}  // namespace platform
