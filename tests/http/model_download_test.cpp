// Whisper model downloads from a model hub on 127.0.0.1: progress, the checksum from the pointer
// text, and every way the hub can let the download down.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "support/command_call.hpp"
#include "support/local_hub.hpp"
#include "support/log_capture.hpp"
#include "support/test_app.hpp"
#include "whisper/models_catalogue.hpp"
#include "whisper/models_download.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::HubFile;
using testing_support::LocalHub;
using M = WhisperModelType;

// The repository, file and display name the TinyEn model maps to; url() and the expected log and
// event texts are built from them.
constexpr const char* kRepo = "larkspur/whisper.cpp";
constexpr const char* kFile = "ggml-tiny.en.bin";
constexpr const char* kName = "Tiny English";

// Binary mode keeps the random bytes intact for the byte-for-byte comparisons.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test gets its own data directory and hub. content_ is 300 KiB plus 17 bytes (307217),
// enough for several chunks, with a partial last one.
class ModelDownload : public ::testing::Test {
protected:
  fs::path models() const { return app_.data_dir() / "models"; }
  fs::path final_path() const { return models() / kFile; }
  // The temporary file is the final name with ".tmp" appended, in the same folder.
  fs::path temp_path() const { return models() / "ggml-tiny.en.bin.tmp"; }
  std::string url() const { return hub_.base_url() + "/" + kRepo + "/resolve/main/" + kFile; }
  // Downloads TinyEn unless another model is given, through the same handle the app uses.
  Result<std::string> download(M m = M::TinyEn) { return whisper::models::download_model_file(app_.handle(), m); }

  testing_support::TestApp app_;
  LocalHub hub_;
  const std::string content_ = LocalHub::random_bytes(300 * 1024 + 17, 7);
};

TEST_F(ModelDownload, StreamsWithProgressVerifiesAndMovesIntoPlace) {
  testing_support::LogCapture logs;
  hub_.put(kRepo, kFile, content_);
  auto got = download();
  ASSERT_TRUE(got) << got.error().display();
  EXPECT_EQ(*got, final_path().string());
  EXPECT_EQ(read_file(final_path()), content_);
  EXPECT_FALSE(fs::exists(temp_path()));
  EXPECT_TRUE(logs.contains("Checksum verified for Tiny English")) << logs.dump();
  EXPECT_TRUE(logs.contains("Downloading model from: " + url())) << logs.dump();

  const auto events = app_.events().events();
  std::vector<nlohmann::json> progress;
  for (const auto& e : events)
    if (e.name == "model-download-progress") progress.push_back(e.payload);
  // At least three progress events are expected for 307217 bytes, one per received chunk.
  ASSERT_GE(progress.size(), 3u) << "one event per received chunk";
  std::uint64_t last = 0;
  for (const auto& p : progress) {
    // Exactly four keys: model, total_bytes, downloaded_bytes and percentage.
    ASSERT_EQ(p.size(), 4u) << p.dump();
    EXPECT_EQ(p["model"], kName);
    EXPECT_EQ(p["total_bytes"], content_.size());
    const std::uint64_t d = p["downloaded_bytes"];
    // downloaded_bytes grows strictly, so no chunk is reported twice or with zero length.
    EXPECT_GT(d, last);
    last = d;
    // Compared exactly as doubles, so the client must divide before multiplying by 100; for
    // example, 102400 of 307217 bytes gives about 33.33.
    EXPECT_EQ(p["percentage"].get<double>(), static_cast<double>(d) / static_cast<double>(content_.size()) * 100.0);
  }
  EXPECT_EQ(last, content_.size());
  EXPECT_EQ(progress.back()["percentage"], 100.0);
  // The completion event comes after every progress event and carries the display name alone.
  ASSERT_EQ(events.back().name, "model-download-complete") << "the completion comes after every progress event";
  EXPECT_EQ(events.back().payload, kName);
  EXPECT_EQ(app_.events().named("model-download-complete").size(), 1u);
  // One file fetch and one separate pointer fetch, which is where the expected digest comes from.
  EXPECT_EQ(hub_.file_requests(kRepo, kFile), 1u);
  EXPECT_EQ(hub_.pointer_requests(kRepo, kFile), 1u);
}

// Transfers that end in a file in place, with or without a usable pointer or a length.
TEST_F(ModelDownload, SucceedsWhateverThePointerOrLengthGives) {
  const std::string digest = LocalHub::sha256_hex(content_);
  struct Case {
    const char* what;
    HubFile::Length length;
    HubFile::Pointer pointer;
    std::string pointer_text;
    bool verified;
  };
  // A missing pointer, or one without an oid line, skips verification. A leading blank before oid
  // also skips it, so the line must start with "oid sha256:". Trailing spaces and CR after the
  // digest are stripped. Chunked and until-close bodies still verify.
  const Case cases[] = {
      {"pointer missing", HubFile::Length::Sized, HubFile::Pointer::Missing, "", false},
      {"pointer without a digest line", HubFile::Length::Sized, HubFile::Pointer::Custom, "size 12\n", false},
      {"digest line after a leading blank", HubFile::Length::Sized, HubFile::Pointer::Custom, " oid sha256:" + digest,
       false},
      {"digest with trailing blanks and CR", HubFile::Length::Sized, HubFile::Pointer::Custom,
       "version 1\r\noid sha256:" + digest + "  \r\nsize 1\r\n", true},
      {"chunked, no Content-Length", HubFile::Length::Chunked, HubFile::Pointer::Correct, "", true},
      {"ends at close, no Content-Length", HubFile::Length::UntilClose, HubFile::Pointer::Correct, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh app for each case, so events and files from an earlier case don't count.
    testing_support::TestApp app;
    testing_support::LogCapture logs;
    HubFile f;
    f.content = content_;
    f.length = c.length;
    f.pointer = c.pointer;
    f.pointer_text = c.pointer_text;
    hub_.put(kRepo, kFile, f);
    auto got = whisper::models::download_model_file(app.handle(), M::TinyEn);
    ASSERT_TRUE(got) << got.error().display();
    EXPECT_EQ(read_file(*got), content_);
    EXPECT_EQ(logs.contains("Checksum verified for Tiny English"), c.verified) << logs.dump();
    // Exactly one of the two lines appears: verified, or skipped for lack of a checksum.
    EXPECT_EQ(logs.contains("Could not fetch checksum from HuggingFace, skipping verification"), !c.verified);
    const auto progress = app.events().named("model-download-progress");
    ASSERT_FALSE(progress.empty());
    const bool sized = c.length == HubFile::Length::Sized;
    for (const auto& p : progress) {
      // Without a Content-Length, total_bytes is 0 and percentage stays 0.0 instead of being
      // divided by zero.
      EXPECT_EQ(p.payload["total_bytes"], sized ? content_.size() : 0u);
      if (!sized) {
        EXPECT_EQ(p.payload["percentage"], 0.0);
      }
    }
    EXPECT_EQ(progress.back().payload["downloaded_bytes"], content_.size());
  }
}

// Transfers that fail: the page's text, and what is left on disk.
TEST_F(ModelDownload, FailuresLeaveNoModelFile) {
  const std::string digest = LocalHub::sha256_hex(content_);
  // The digest of different bytes, used as the pointer's expected value for the mismatch case.
  const std::string wrong = LocalHub::sha256_hex(content_ + "other bytes");
  struct Case {
    const char* what;
    std::optional<HubFile> file;  // none: the hub does not have it
    std::string text;             // the exact page text, or its start when prefix is set
    bool prefix;
    bool temp_left;
    bool progress_sent;
  };
  // Builds a correct file, applies the case's change, and wraps it for the optional field.
  auto spec = [&](auto change) {
    HubFile f;
    f.content = content_;
    change(f);
    return std::optional<HubFile>(f);
  };
  const std::string head = "Model download failed: ";
  // 404, 503 and 599 give the status line and the URL, with 599 lacking a reason phrase. A wrong
  // or upper-case digest fails, showing the first 16 hex characters of each digest. A truncated
  // body fixes only the prefix and leaves the temporary file.
  const Case cases[] = {
      {"not on the hub", std::nullopt, head + "HTTP 404 Not Found: " + url(), false, false, false},
      {"server error", spec([](HubFile& f) { f.status = 503; }), head + "HTTP 503 Service Unavailable: " + url(), false,
       false, false},
      {"status without a reason phrase", spec([](HubFile& f) { f.status = 599; }),
       head + "HTTP 599 <unknown status code>: " + url(), false, false, false},
      {"wrong digest", spec([](HubFile& f) { f.pointer = HubFile::Pointer::WrongDigest; }),
       head + "Checksum mismatch for Tiny English. Expected: " + wrong.substr(0, 16) + "..., got: " +
           digest.substr(0, 16) + "...",
       false, false, true},
      {"digest in upper case",
       spec([&](HubFile& f) {
         std::string upper = digest;
         // Upper-cases the correct digest; the case still fails, so the hex comparison is
         // case-sensitive.
         for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
         f.pointer = HubFile::Pointer::Custom;
         f.pointer_text = "oid sha256:" + upper + "\n";
       }),
       head + "Checksum mismatch for Tiny English. Expected: " + [&] {
         // Expected shows the pointer's digest as written, in upper case, so the client does not
         // lower-case it.
         std::string u = digest.substr(0, 16);
         for (auto& ch : u) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
         return u;
       }() + "..., got: " + digest.substr(0, 16) + "...",
       false, false, true},
      {"sized body cut short", spec([](HubFile& f) { f.cut_after = 100 * 1024; }), head, true, true, true},
      {"chunked body cut short",
       spec([](HubFile& f) {
         // Cut after 100 KiB of a chunked body, to compare with the sized cut above.
         f.length = HubFile::Length::Chunked;
         f.cut_after = 100 * 1024;
       }),
       head, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TestApp app;
    if (c.file) hub_.put(kRepo, kFile, *c.file);
    // Goes through the download_model command, whose error comes back as the display text.
    auto answer = testing_support::call_command(app, "download_model", {{"modelType", "TinyEn"}});
    ASSERT_FALSE(answer) << answer->dump();
    if (c.prefix) {
      EXPECT_TRUE(answer.error().starts_with(c.text)) << answer.error();
      // A truncated transfer fails before any checksum step.
      EXPECT_EQ(answer.error().find("Checksum"), std::string::npos) << answer.error();
      // The transport's own description follows the prefix.
      EXPECT_GT(answer.error().size(), c.text.size()) << "the client's own text follows";
    } else {
      EXPECT_EQ(answer.error(), c.text);
    }
    const fs::path dir = app.data_dir() / "models";
    EXPECT_FALSE(fs::exists(dir / kFile)) << "never counts as downloaded";
    // Only truncated transfers leave the .tmp file; status errors create none, and a checksum
    // mismatch leaves none behind.
    EXPECT_EQ(fs::exists(dir / "ggml-tiny.en.bin.tmp"), c.temp_left);
    // Progress is reported only when body bytes actually arrived.
    EXPECT_EQ(!app.events().named("model-download-progress").empty(), c.progress_sent);
    EXPECT_TRUE(app.events().named("model-download-complete").empty());
    // Nothing stays claimed: the next try runs again.
    hub_.put(kRepo, kFile, content_);
    auto again = whisper::models::download_model_file(app.handle(), M::TinyEn);
    ASSERT_TRUE(again) << again.error().display();
    EXPECT_EQ(read_file(*again), content_);
  }
}

TEST_F(ModelDownload, AFileAlreadyPresentInEitherFolderIsNotFetched) {
  struct Case {
    const char* what;
    fs::path dir;
  };
  // Both the models folder under the data directory and the legacy one under the roaming directory
  // are searched.
  const Case cases[] = {{"models folder", models()}, {"legacy folder", app_.roaming_dir() / "models"}};
  hub_.put(kRepo, kFile, content_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::LogCapture logs;
    fs::create_directories(c.dir);
    // The content is "local", so a file's presence alone counts as already downloaded, with no
    // size or checksum check.
    std::ofstream(c.dir / kFile) << "local";
    auto got = download();
    ASSERT_TRUE(got) << got.error().display();
    // The path returned is where the file was found, not the usual models folder.
    EXPECT_EQ(*got, (c.dir / kFile).string());
    EXPECT_TRUE(logs.contains("Model already exists: " + (c.dir / kFile).string())) << logs.dump();
    EXPECT_FALSE(logs.contains("Downloading model from"));
    // Removed so that the next case's folder is the only place holding the file.
    fs::remove(c.dir / kFile);
  }
  // No progress or completion events at all, and the hub saw no file request.
  EXPECT_TRUE(app_.events().events().empty());
  EXPECT_EQ(hub_.file_requests(kRepo, kFile), 0u);
}

TEST_F(ModelDownload, ASecondDownloadOfTheSameModelIsRefusedWhileTheFirstRuns) {
  HubFile f;
  f.content = content_;
  // The hub stops after the first chunk until release() is called.
  f.hold_after_first_chunk = true;
  hub_.put(kRepo, kFile, f);
  hub_.put(kRepo, "ggml-base.bin", LocalHub::random_bytes(40 * 1024, 3));

  auto first = std::async(std::launch::async, [&] { return download(); });
  ASSERT_TRUE(hub_.wait_until_held(std::chrono::seconds(10)));
  // The first chunk is on its way; the client creates the temporary file once the head arrives.
  for (int i = 0; i < 500 && !fs::exists(temp_path()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(temp_path()));
  auto listed = whisper::models::get_available_models(app_.handle());
  // The partial .tmp file doesn't make the first listed model count as downloaded.
  EXPECT_FALSE(listed.front().downloaded) << "a partial file is not a model";

  auto second = download();
  ASSERT_FALSE(second);
  // The refusal is per model and comes before any request or file is touched.
  EXPECT_EQ(second.error().display(), "Model download failed: A download of Tiny English is already in progress");
  // Another model is not held up by it.
  auto other = download(M::Base);
  ASSERT_TRUE(other) << other.error().display();

  hub_.release();
  // Blocks until the released first download finishes.
  auto got = first.get();
  ASSERT_TRUE(got) << got.error().display();
  EXPECT_EQ(read_file(final_path()), content_) << "the refused request never touched the temporary file";
  EXPECT_EQ(hub_.file_requests(kRepo, kFile), 1u);
  // Two completions: one for Base and one for TinyEn.
  EXPECT_EQ(app_.events().named("model-download-complete").size(), 2u);
}

}  // namespace
