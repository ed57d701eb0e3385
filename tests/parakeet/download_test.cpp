// The Parakeet model download over real HTTP against a model hub on 127.0.0.1: three files in one
// run with one running total, digests from the pointer texts, refusal of a second run, and what a
// failure leaves in the model folder.
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <thread>

#include "parakeet/models.hpp"
#include "parakeet/models_download.hpp"
#include "support/command_call.hpp"
#include "support/local_server.hpp"
#include "support/log_capture.hpp"
#include "support/test_app.hpp"

namespace fs = std::filesystem;
namespace pm = parakeet::models;
using testing_support::call_command;
using testing_support::LocalServer;
using testing_support::LogCapture;
using testing_support::TestApp;

namespace {

// Logger name that every expected log line below is matched against.
constexpr const char* kTarget = "sayloom_lib::parakeet::models";
// Repository path that every hub route and recorded request starts with. paths() strips it so the
// expectations read "/resolve/main/..." and "/raw/main/...".
const std::string kRepoPath = "/quillfeather/parakeet-tdt-0.6b-v3-onnx";

// Lowercase hex SHA-256 of data, high nibble first, so the 32-byte digest becomes 64 characters.
// The failure cases upper-case it to test how digests are compared.
std::string sha256_hex(const std::string& data) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), d);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : d) {
    out.push_back(hex[c >> 4]);
    out.push_back(hex[c & 15]);
  }
  return out;
}

// Deterministic filler of n bytes built from each index and the seed, so the encoder (seed 1) and
// decoder (seed 2) differ and their digests can be told apart.
std::string bytes(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 8)) & 0xff);
  return s;
}

// Builds a three-line pointer text with an oid line carrying the digest and a size line, each
// ending in LF.
std::string lfs_pointer(const std::string& digest, std::size_t size) {
  return "version https://git-lfs.github.com/spec/v1\noid sha256:" + digest + "\nsize " + std::to_string(size) + "\n";
}

// One file as the hub serves it. The body goes out in 4 KiB pieces so the client sees many chunks.
struct HubFile {
  std::string body;
  std::optional<std::string> pointer;  // none: the pointer address answers 404
  // Any value other than 200 makes the resolve route answer with only that status and no body. The
  // pointer route ignores it.
  int status = 200;
  std::size_t cut_after = std::string::npos;  // announce the whole length, then break off here
  std::shared_future<void> gate;              // when valid, the second half waits for it
};

// A file served with status 200, no cut and no gate, so it downloads whole.
HubFile served(std::string body, std::optional<std::string> pointer) {
  HubFile f;
  f.body = std::move(body);
  f.pointer = std::move(pointer);
  return f;
}

// Fake hub: resolve paths serve file bodies and raw paths serve pointer texts. files_ can be
// changed between or during runs under mutex_.
class Hub {
public:
  Hub() {
    // The name captured from the path picks the file. The handler takes a copy under the lock and
    // the content provider captures that copy, so a later put cannot change a response already
    // under way.
    server_.server().Get(kRepoPath + "/resolve/main/(.+)", [this](const httplib::Request& req, httplib::Response& res) {
      const HubFile f = file(req.matches[1]);
      if (f.status != 200) {
        res.status = f.status;
        return;
      }
      res.set_content_provider(f.body.size(), "application/octet-stream",
                               [f](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 // With cut_after 12288, the pieces at offsets 0, 4096 and 8192 go
                                 // out. Then returning false ends the response short of the
                                 // announced length.
                                 if (offset >= f.cut_after) return false;
                                 // For the 40000-byte encoder, half is 20000: pieces up to offset
                                 // 16384 go out, then the one at 20480 blocks until the promise
                                 // behind the gate is set.
                                 if (f.gate.valid() && offset >= f.body.size() / 2) f.gate.wait();
                                 // The last piece is shorter: 40000 bytes end with 3136 after nine
                                 // full pieces of 4096.
                                 const std::size_t n = std::min<std::size_t>(4096, f.body.size() - offset);
                                 sink.write(f.body.data() + offset, n);
                                 return true;
                               });
    });
    // Serves the pointer text as given, or 404 when the file has none.
    server_.server().Get(kRepoPath + "/raw/main/(.+)", [this](const httplib::Request& req, httplib::Response& res) {
      const HubFile f = file(req.matches[1]);
      if (!f.pointer) {
        res.status = 404;
        return;
      }
      res.set_content(*f.pointer, "text/plain");
    });
    server_.start();
  }
  // Replaces a file under the lock. Requests already being answered keep the copy they took.
  void put(const std::string& name, HubFile f) {
    std::lock_guard lock(mutex_);
    files_[name] = std::move(f);
  }
  HubFile file(const std::string& name) {
    std::lock_guard lock(mutex_);
    // at throws std::out_of_range for a name that was never put.
    return files_.at(name);
  }
  std::string base_url() const { return server_.base_url(); }
  std::string file_url(const std::string& name) const { return base_url() + kRepoPath + "/resolve/main/" + name; }
  // Paths of all recorded requests in the order the server holds them, with the repository prefix
  // removed.
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& r : server_.requests()) out.push_back(r.path.substr(kRepoPath.size()));
    return out;
  }
  LocalServer& server() { return server_; }

private:
  LocalServer server_;
  std::mutex mutex_;
  std::map<std::string, HubFile> files_;
};

// Only the encoder gets a matching digest in its pointer. The decoder and vocab go unverified,
// which the warning checks below expect.
const std::string kEncoder = bytes(40000, 1);
const std::string kDecoder = bytes(9000, 2);
const std::string kVocabText = "\xE2\x96\x81" "a 0\n<unk> 1\n<blk> 2\n";

// Each test gets its own hub and app. SetUp points the download at that hub through
// SAYLOOM_MODEL_HUB_URL before serving the sound model.
class ParakeetDownload : public ::testing::Test {
protected:
  void SetUp() override {
    ::setenv("SAYLOOM_MODEL_HUB_URL", hub_.base_url().c_str(), 1);
    serve_sound_model();
  }
  void serve_sound_model() {
    // Encoder behind a pointer with the right digest (CRLF lines, trailing blanks), decoder without a pointer,
    // vocab as a plain text file whose pointer address answers with its own content.
    hub_.put("encoder-model.int8.onnx", served(kEncoder, "version 1\r\noid sha256:" + sha256_hex(kEncoder) + "  \r\nsize 40000\r\n"));
    hub_.put("decoder_joint-model.int8.onnx", served(kDecoder, std::nullopt));
    hub_.put("vocab.txt", served(kVocabText, kVocabText));
  }
  // Clears the hub address so it does not reach later tests.
  void TearDown() override { ::unsetenv("SAYLOOM_MODEL_HUB_URL"); }

  fs::path dir() { return *pm::model_dir(); }
  // Sorted, so comparing with an expected listing does not depend on directory order. A leftover
  // .download.tmp would show up here.
  std::vector<std::string> folder_listing() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  Hub hub_;
  TestApp app_;
};

// The telemetry backend is started before the run so the started and completed posts have
// somewhere to land.
TEST_F(ParakeetDownload, FetchesAllThreeFilesCountingOneTotalAcrossThem) {
  LocalServer backend;
  backend.server().Post("/api/telemetry", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
  backend.start();
  ::setenv("SAYLOOM_BACKEND_URL", backend.base_url().c_str(), 1);
  LogCapture logs;

  const auto answer = call_command(app_, "download_parakeet_model", {{"modelKind", "TdtV3Int8"}});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  // A successful command answers with JSON null.
  EXPECT_EQ(*answer, nullptr);

  EXPECT_EQ(read(dir() / "encoder-model.int8.onnx"), kEncoder);
  EXPECT_EQ(read(dir() / "decoder_joint-model.int8.onnx"), kDecoder);
  EXPECT_EQ(read(dir() / "vocab.txt"), kVocabText);
  EXPECT_EQ(folder_listing(), (std::vector<std::string>{"decoder_joint-model.int8.onnx", "encoder-model.int8.onnx",
                                                        "vocab.txt"}));
  EXPECT_TRUE(pm::is_downloaded());
  // One file at a time, each followed by its pointer.
  EXPECT_EQ(hub_.paths(), (std::vector<std::string>{"/resolve/main/encoder-model.int8.onnx",
                                                    "/raw/main/encoder-model.int8.onnx",
                                                    "/resolve/main/decoder_joint-model.int8.onnx",
                                                    "/raw/main/decoder_joint-model.int8.onnx",
                                                    "/resolve/main/vocab.txt", "/raw/main/vocab.txt"}));

  // Every event but the last must be a progress event. The last is the completion event, carrying
  // the model's display name.
  const auto events = app_.events().events();
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events.back().name, "model-download-complete");
  EXPECT_EQ(events.back().payload, "Parakeet TDT 0.6B v3");
  std::uint64_t last = 0;
  bool saw_end_of_encoder = false;
  for (std::size_t i = 0; i + 1 < events.size(); ++i) {
    const auto& e = events[i];
    ASSERT_EQ(e.name, "model-download-progress");
    EXPECT_EQ(e.payload["model"], "Parakeet TDT 0.6B v3");
    // The total stays at the fixed 670479942 although the served files add up to far less, so
    // every percentage here stays tiny.
    EXPECT_EQ(e.payload["total_bytes"], 670479942u);
    const std::uint64_t d = e.payload["downloaded_bytes"];
    // Strictly increasing: the vocab's bytes add onto 49000 rather than restarting from zero.
    EXPECT_GT(d, last) << "the running total never goes back between files";
    EXPECT_DOUBLE_EQ(e.payload["percentage"].get<double>(), static_cast<double>(d) / 670479942.0 * 100.0);
    // An event exactly at 40000 shows that progress is reported at the encoder's end, before the
    // decoder starts.
    saw_end_of_encoder |= d == kEncoder.size();
    last = d;
  }
  EXPECT_TRUE(saw_end_of_encoder);
  // The final count is the sum of the three bodies: 40000 + 9000 + the vocab text's length.
  EXPECT_EQ(last, kEncoder.size() + kDecoder.size() + kVocabText.size());

  EXPECT_TRUE(logs.has(kTarget, spdlog::level::info, "[Parakeet] Fetching encoder-model.int8.onnx from " +
                                                         hub_.file_url("encoder-model.int8.onnx")));
  EXPECT_TRUE(logs.has(kTarget, spdlog::level::info, "[Parakeet] Checksum verified for encoder-model.int8.onnx"));
  // The decoder's pointer answers 404, and the vocab's pointer is its own text with no oid line.
  // Both end in the same warning.
  for (const char* f : {"decoder_joint-model.int8.onnx", "vocab.txt"})
    EXPECT_TRUE(logs.has(kTarget, spdlog::level::warn,
                         std::string("[Parakeet] No checksum available for ") + f +
                             " (small text file or no LFS pointer); skipping verification"))
        << logs.dump();
  EXPECT_TRUE(logs.has(kTarget, spdlog::level::info, "[Parakeet] Saved " + (dir() / "vocab.txt").string()));

  // Telemetry: started, then completed, under one session.
  ASSERT_TRUE(backend.wait_for_requests(2, std::chrono::seconds(10)));
  const auto posts = backend.requests();
  // The first post is taken as the start and the second as the completion.
  const auto started = nlohmann::json::parse(posts[0].body), completed = nlohmann::json::parse(posts[1].body);
  for (const auto& [j, status] : {std::pair{started, "started"}, std::pair{completed, "completed"}}) {
    EXPECT_EQ(j["step"], "parakeet_model_download");
    EXPECT_EQ(j["status"], status);
    EXPECT_EQ(j["details"], "parakeet-tdt-0.6b-v3-int8");
  }
  // One session id ties the two telemetry events to this run.
  EXPECT_EQ(started["session_id"], completed["session_id"]);
  ::unsetenv("SAYLOOM_BACKEND_URL");
}

TEST_F(ParakeetDownload, ADownloadedModelIsNotFetchedAgain) {
  // Files holding only "x" already count as downloaded, so the command completes without any
  // request.
  for (const auto& f : pm::kModelFiles) std::ofstream(dir() / f.name) << "x";
  const auto answer = call_command(app_, "download_parakeet_model", {{"modelKind", "TdtV3Int8"}});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_TRUE(hub_.paths().empty());
  // The completion event is the only one: no progress is reported for a model already in place.
  ASSERT_EQ(app_.events().names(), std::vector<std::string>{"model-download-complete"});
  EXPECT_EQ(read(dir() / "vocab.txt"), "x");
}

TEST_F(ParakeetDownload, AMissingFileFetchesAllThreeAgain) {
  // Two files are present with stale content and one is missing. The run refetches all three and
  // overwrites the stale ones, as the reads show.
  for (const auto& f : pm::kModelFiles) std::ofstream(dir() / f.name) << "old";
  fs::remove(dir() / "vocab.txt");
  ASSERT_TRUE(pm::download_model_files(app_.handle()).has_value());
  EXPECT_EQ(read(dir() / "encoder-model.int8.onnx"), kEncoder);
  EXPECT_EQ(read(dir() / "decoder_joint-model.int8.onnx"), kDecoder);
  EXPECT_EQ(read(dir() / "vocab.txt"), kVocabText);
}

TEST_F(ParakeetDownload, ASecondRunWhileOneIsUnderWayIsRefusedAndTouchesNothing) {
  std::promise<void> release;
  HubFile encoder = hub_.file("encoder-model.int8.onnx");
  encoder.gate = release.get_future().share();
  // The changed copy replaces the served file, so the first run blocks halfway through the encoder
  // body.
  hub_.put("encoder-model.int8.onnx", encoder);

  auto first = std::async(std::launch::async, [&] { return pm::download_model_files(app_.handle()); });
  // Declared after the run so that an early failed assertion releases it before waiting for it.
  struct Gate {
    std::promise<void>& p;
    bool open = false;
    // A promise's value may be set once. open keeps a second release, here from the destructor
    // after the explicit one, from throwing.
    void release() {
      if (!open) p.set_value();
      open = true;
    }
    ~Gate() { release(); }
  } gate{release};
  // The first run is inside the encoder's body: its temporary file exists and holds the first half.
  ASSERT_TRUE(app_.events().wait_for("model-download-progress", std::chrono::seconds(10)));
  const fs::path temp = dir() / "encoder-model.int8.download.tmp";
  ASSERT_TRUE(fs::exists(temp));

  // The second run must answer at once; were it let through, it would wait at the same gate.
  auto second = std::async(std::launch::async, [&] { return pm::download_model_files(app_.handle()); });
  // Ten seconds bound the wait. A run that was let through would still be blocked at the gate and
  // miss it.
  const bool answered = second.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // Counted before the release, so requests the first run makes afterwards for the rest of the
  // model are not included. The one expected is the encoder's resolve request.
  const std::size_t requests_meanwhile = hub_.paths().size();
  // Released before the assertions so a failure below cannot leave the first run blocked.
  gate.release();
  ASSERT_TRUE(answered);
  const auto refused = second.get();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().display(),
            "Model download failed: A download of Parakeet TDT 0.6B v3 is already in progress");
  EXPECT_EQ(requests_meanwhile, 1u) << "the refused run sent no request";

  const auto result = first.get();
  ASSERT_TRUE(result.has_value()) << result.error().display();
  EXPECT_EQ(read(dir() / "encoder-model.int8.onnx"), kEncoder) << "the refused run did not write into it";
  EXPECT_TRUE(pm::is_downloaded());
  // Exactly one completion event: the refused run emitted none of its own.
  EXPECT_EQ(app_.events().named("model-download-complete").size(), 1u);
}

// Each case edits one hub file, then names the error the command returns and the sorted folder
// listing afterwards.
struct FailureCase {
  const char* name;
  std::string file;        // the hub file changed for the case
  std::function<void(HubFile&)> change;
  std::function<std::string(const Hub&)> error;  // the text the page receives
  std::vector<std::string> left;                  // the model folder afterwards
};

TEST_F(ParakeetDownload, AFailedRunLeavesOnlyTheFilesBeforeIt) {
  const std::string enc_hex = sha256_hex(kEncoder);
  std::string enc_upper = enc_hex;
  // An upper-case copy of the correct digest. Its mismatch shows the comparison is case-sensitive.
  for (char& c : enc_upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string dec_hex = sha256_hex(kDecoder);
  const std::vector<FailureCase> cases = {
      {"digest in upper case", "encoder-model.int8.onnx",
       [&](HubFile& f) { f.pointer = lfs_pointer(enc_upper, f.body.size()); },
       [&](const Hub&) {
         // "Expected" shows the pointer's digest and "got" shows the digest of the bytes received,
         // each cut to sixteen characters.
         return "Model download failed: Checksum mismatch for encoder-model.int8.onnx. Expected " +
                enc_upper.substr(0, 16) + "..., got " + enc_hex.substr(0, 16) + "...";
       },
       {}},
      {"short digest shown whole", "decoder_joint-model.int8.onnx", [](HubFile& f) { f.pointer = "oid sha256:abc\n"; },
       [&](const Hub&) {
         return "Model download failed: Checksum mismatch for decoder_joint-model.int8.onnx. Expected abc..., got " +
                dec_hex.substr(0, 16) + "...";
       },
       {"encoder-model.int8.onnx"}},
      {"404 for the second file", "decoder_joint-model.int8.onnx", [](HubFile& f) { f.status = 404; },
       [](const Hub& h) {
         // For an error status, the message names the status text and the full file address.
         return "Model download failed: HTTP 404 Not Found for " + h.file_url("decoder_joint-model.int8.onnx");
       },
       {"encoder-model.int8.onnx"}},
      {"unknown status", "vocab.txt", [](HubFile& f) { f.status = 599; },
       [](const Hub& h) { return "Model download failed: HTTP 599 <unknown status code> for " + h.file_url("vocab.txt"); },
       {"decoder_joint-model.int8.onnx", "encoder-model.int8.onnx"}},
  };
  // Files fetched before the failing one stay in place. The failing one and any temporary name are
  // gone, and nothing counts as downloaded.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a sound hub and an empty model folder, since the previous case altered
    // one file and may have left others.
    serve_sound_model();
    for (const auto& f : pm::kModelFiles) fs::remove(dir() / f.name);
    // Cleared so the completion check looks only at this case's events.
    app_.events().clear();
    HubFile f = hub_.file(c.file);
    c.change(f);
    hub_.put(c.file, f);

    const auto answer = call_command(app_, "download_parakeet_model", {{"modelKind", "TdtV3Int8"}});
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), c.error(hub_));
    EXPECT_EQ(folder_listing(), c.left);
    EXPECT_TRUE(app_.events().named("model-download-complete").empty());
    EXPECT_FALSE(pm::is_downloaded());
  }
  // Nothing of a failed run stays claimed: the next run with a sound hub completes.
  serve_sound_model();
  ASSERT_TRUE(pm::download_model_files(app_.handle()).has_value());
  EXPECT_TRUE(pm::is_downloaded());
}

TEST_F(ParakeetDownload, ABodyThatBreaksOffNeverBecomesAModelFile) {
  HubFile encoder = hub_.file("encoder-model.int8.onnx");
  // Three 4096-byte pieces, 12288 of the announced 40000 bytes, then the connection breaks off.
  encoder.cut_after = 12288;
  hub_.put("encoder-model.int8.onnx", encoder);
  const auto r = pm::download_model_files(app_.handle());
  ASSERT_FALSE(r.has_value());
  // A broken body is reported as a model-download error.
  EXPECT_EQ(r.error().kind(), AppErrorKind::ModelDownload);
  EXPECT_FALSE(fs::exists(dir() / "encoder-model.int8.onnx"));
  EXPECT_FALSE(pm::is_downloaded());
  EXPECT_EQ(hub_.paths().size(), 1u) << "no pointer is fetched for a broken body";
  // The next run truncates what was left and completes.
  hub_.put("encoder-model.int8.onnx", served(kEncoder, lfs_pointer(sha256_hex(kEncoder), kEncoder.size())));
  // The replacement pointer carries the correct digest, so this run is verified end to end.
  ASSERT_TRUE(pm::download_model_files(app_.handle()).has_value());
  EXPECT_EQ(read(dir() / "encoder-model.int8.onnx"), kEncoder);
  // After success, no temporary file remains beside the model file.
  EXPECT_FALSE(fs::exists(dir() / "encoder-model.int8.download.tmp"));
}

// The kind is checked before any hub request is made.
TEST_F(ParakeetDownload, AnUnknownModelKindFailsBeforeTheRun) {
  const auto answer = call_command(app_, "download_parakeet_model", {{"modelKind", "TdtV9"}});
  EXPECT_FALSE(answer.has_value());
  EXPECT_TRUE(hub_.paths().empty());
}

}  // namespace
