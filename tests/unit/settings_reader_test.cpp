/*
 * Pins the settings reader, the writer and the standalone argument readers to exact text.
 * AppSettings::deserialize must refuse bad input with a message ending in a line and column.
 * serialize must write fields in declaration order with two-space indentation. The two are checked
 * against each other: the default record is written byte for byte and read back unchanged, and a
 * shuffled document round-trips to identical text. The argument readers use the same wording
 * without a position, and the message helpers describe found values the way those messages quote
 * them.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "settings/app_settings.hpp"
#include "settings/argument_readers.hpp"
#include "json/messages.hpp"

using settings::AppSettings;

namespace {
// The two required keys; cases append entries and the closing brace. 39 bytes, so the next
// byte is column 40.
const std::string kBase = R"({"selected_model":"TinyEn","hotkey":"h")";

// Exact text serialize produces for make_default(): two-space indent, `": "` separators, null for
// an unset device, empty containers inline as [] and {}, a non-empty array broken over lines, and
// no newline after the closing brace.
const char* kDefaultFile = R"({
  "selected_model": "TinyEn",
  "selected_device": null,
  "hotkey": "Ctrl+Shift+Space",
  "recording_mode": "toggle",
  "auto_paste": true,
  "active_provider": "none",
  "active_processing_mode": "none",
  "use_gpu": true,
  "asr_engine": "Whisper",
  "parakeet_model": "TdtV3Int8",
  "parakeet_use_gpu": false,
  "replacements": [],
  "vocabulary": [],
  "custom_modes": [],
  "mode_hotkeys": {},
  "language": "en",
  "recent_languages": [
    "en"
  ],
  "hide_pill_when_idle": false,
  "gpu_crash_count": 0,
  "gpu_reprobe_v1_done": false,
  "live_typing": false,
  "sound_cues": false,
  "pill_idle_style": "wordmark"
})";

// Expected-variant list of the model enum in the order the readers name it. Unknown-variant
// messages from both the document reader and the argument reader embed it, so adding or reordering
// a model changes both.
const std::string kAllModels =
    "one of `Tiny`, `TinyEn`, `Base`, `BaseEn`, `Small`, `SmallEn`, `Medium`, `MediumEn`, `LargeV2`, "
    "`LargeV3`, `LargeV3Turbo`";
}  // namespace

// Each case is a refused document with its whole message, and the column is the byte the reader
// stopped at. With kBase's 39 bytes, "}x" puts the brace at 40 and the stray x at 41, and a
// repeated hotkey is reported at 48, the closing quote of the second key. A missing required key
// is reported at the closing brace, 27 for the one-key object. End of input is reported at the
// last byte read: 39 for bare kBase, 0 for empty text.
TEST(SettingsReader, RefusesWithTheReadersMessageAndPosition) {
  // The cases also fix rules beyond syntax. Keys are case-sensitive, so "Hotkey" does not fill
  // hotkey, and a leading byte-order mark is refused. gpu_crash_count must be an integer from 0 to
  // 4294967295: 4294967296 is refused, 1e3 is named as the float 1000.0 and 1e999 is out of range.
  // Array forms of replacements and custom modes are checked for length.
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"{}", "missing field `selected_model` at line 1 column 2"},
      {R"({"selected_model":"TinyEn"})", "missing field `hotkey` at line 1 column 27"},
      {R"({"selected_model":"TinyEn","Hotkey":"h"})", "missing field `hotkey` at line 1 column 40"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"null", "invalid type: null, expected struct AppSettings at line 1 column 4"},
      {R"("x")", "invalid type: string \"x\", expected struct AppSettings at line 1 column 3"},
      {"5", "invalid type: integer `5`, expected struct AppSettings at line 1 column 1"},
      {"[]", "invalid type: sequence, expected struct AppSettings at line 1 column 0"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {kBase + "}x", "trailing characters at line 1 column 41"},
      {kBase + "} {}", "trailing characters at line 1 column 42"},
      {kBase + ",}", "trailing comma at line 1 column 41"},
      {kBase, "EOF while parsing an object at line 1 column 39"},
      {kBase + R"(,"hotkey":"h"})", "duplicate field `hotkey` at line 1 column 48"},
      {kBase + R"(,"use_gpu":true,"use_gpu":true})", "duplicate field `use_gpu` at line 1 column 64"},
      {kBase + R"(,"language":null})", "invalid type: null, expected a string at line 1 column 55"},
      {kBase + R"(,"auto_paste":"true"})", "invalid type: string \"true\", expected a boolean at line 1 column 59"},
      {kBase + R"(,"vocabulary":null})", "invalid type: null, expected a sequence at line 1 column 57"},
      {kBase + R"(,"vocabulary":[1]})", "invalid type: integer `1`, expected a string at line 1 column 55"},
      {kBase + R"(,"mode_hotkeys":[]})", "invalid type: sequence, expected a map at line 1 column 55"},
      {kBase + R"(,"mode_hotkeys":{"a":null}})", "invalid type: null, expected a string at line 1 column 64"},
      {kBase + R"(,"selected_device":5})", "invalid type: integer `5`, expected a string at line 1 column 59"},
      {kBase + R"(,"gpu_crash_count":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 68"},
      {kBase + R"(,"gpu_crash_count":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 60"},
      {kBase + R"(,"gpu_crash_count":2.5})", "invalid type: floating point `2.5`, expected u32 at line 1 column 61"},
      {kBase + R"(,"gpu_crash_count":1e3})", "invalid type: floating point `1000.0`, expected u32 at line 1 column 61"},
      {kBase + R"(,"gpu_crash_count":true})", "invalid type: boolean `true`, expected u32 at line 1 column 62"},
      {kBase + R"(,"gpu_crash_count":1e999})", "number out of range at line 1 column 63"},
      {R"({"selected_model":"tinyen","hotkey":"h"})", "unknown variant `tinyen`, expected " + kAllModels + " at line 1 column 26"},
      {kBase + R"(,"asr_engine":"parakeet"})", "unknown variant `parakeet`, expected `Whisper` or `Parakeet` at line 1 column 63"},
      {kBase + R"(,"parakeet_model":"X"})", "unknown variant `X`, expected `TdtV3Int8` at line 1 column 60"},
      {R"({"selected_model":{"LargeV3":1},"hotkey":"h"})", "invalid type: integer `1`, expected unit at line 1 column 30"},
      {R"({"selected_model":{},"hotkey":"h"})", "expected value at line 1 column 20"},
      {R"({"selected_model":{"LargeV3":null,"Tiny":null}})", "expected value at line 1 column 33"},
      {R"({"selected_model":null})", "expected value at line 1 column 19"},
      {R"({"selected_model":["Tiny"]})", "expected value at line 1 column 19"},
      {R"({"selected_model":7})", "expected value at line 1 column 19"},
      {kBase + R"(,"replacements":[{"from":"a"}]})", "missing field `to` at line 1 column 68"},
      {kBase + R"(,"replacements":[5]})", "invalid type: integer `5`, expected struct DictionaryReplacement at line 1 column 57"},
      {kBase + R"(,"replacements":[{"from":"a","to":"b","from":"c"}]})", "duplicate field `from` at line 1 column 83"},
      {kBase + R"(,"replacements":[["a","b","c"]]})", "trailing characters at line 1 column 66"},
      {kBase + R"(,"custom_modes":[["a","b"]]})", "invalid length 2, expected struct CustomMode with 3 elements at line 1 column 65"},
      {kBase + R"(,"custom_modes":[{"id":"a","name":"b"}]})", "missing field `system_prompt` at line 1 column 77"},
      {R"({"selected_model":"Tiny)", "EOF while parsing a string at line 1 column 23"},
      {R"({"selected_model":"a\qb"})", "invalid escape at line 1 column 22"},
      {R"({"selected_model":"\udc00"})", "lone leading surrogate in hex escape at line 1 column 25"},
      {"{\"selected_model\":\"a\nb\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {kBase + ",\"language\":\"\xff\"}", "invalid unicode code point at line 1 column 54"},
      {kBase + R"(,"extra":[1,2}})", "expected `,` or `]` at line 1 column 53"},
      {kBase + R"(,"extra":{"a":01}})", "invalid number at line 1 column 55"},
      {kBase + R"(,"extra":tru})", "expected ident at line 1 column 52"},
      {kBase + R"( "language":"en"})", "expected `,` or `}` at line 1 column 41"},
      {"{\n  \"selected_model\": \"TinyEn\",\n  \"hotkey\": 5\n}", "invalid type: integer `5`, expected a string at line 3 column 13"},
  };
  // ASSERT_FALSE ends the test at the first document that wrongly parses, so error() is only read
  // on a failed result. The input is streamed out to name the case that differs.
  for (const auto& c : cases) {
    auto r = AppSettings::deserialize(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

// Compares against the whole file, so any change to the writer's field order, indentation, spacing
// or null handling fails here.
TEST(SettingsReader, WritesTheDefaultRecordByteForByte) {
  EXPECT_EQ(AppSettings::serialize(AppSettings::make_default()), kDefaultFile);
}

// kBase supplies only the two required keys, so every other field must equal make_default. The
// expected record is the default with only hotkey replaced by "h", because TinyEn already matches
// the default model.
TEST(SettingsReader, OnlyTheRequiredKeysGiveTheDefaults) {
  auto r = AppSettings::deserialize(kBase + "}");
  ASSERT_TRUE(r) << r.error();
  AppSettings expected = AppSettings::make_default();
  expected.hotkey = "h";
  EXPECT_EQ(*r, expected);
  auto defaults = AppSettings::deserialize(kDefaultFile);
  ASSERT_TRUE(defaults) << defaults.error();
  EXPECT_EQ(*defaults, AppSettings::make_default());
}

TEST(SettingsReader, ReadsEveryFieldAndWritesItBackInDeclarationOrder) {
  // Keys shuffled, an unknown key with a large nested value, whitespace around everything,
  // both record forms, escapes and a surrogate pair.
  const std::string text = "\r\n\t {\"pill_idle_style\":\"orb\",\"unknown\":{\"a\":[1,-2.5e3,{\"b\":[null,true,false,\"\\u00e9\"]}],\"c\":{}},"
                           "\"gpu_crash_count\":4294967295,\"selected_device\":\"Mic \\\"1\\\"\",\"hotkey\":\"Alt+X\","
                           "\"selected_model\":{\"LargeV3\":null},\"asr_engine\":\"Parakeet\",\"parakeet_model\":{\"TdtV3Int8\" : null},"
                           "\"replacements\":[{\"to\":\"B\",\"from\":\"a\",\"extra\":1},[\"c\",\"\\ud83d\\ude00\"]],"
                           "\"custom_modes\":[{\"id\":\"custom-x\",\"name\":\"X\",\"system_prompt\":\"Be \\n brief\"},[\"custom-y\",\"Y\",\"\"]],"
                           "\"mode_hotkeys\":{\"custom-x\":\"Ctrl+1\",\"custom-x\":\"Ctrl+2\"},\"vocabulary\":[\"K8s\"],"
                           "\"recent_languages\":[],\"language\":\"auto\",\"auto_paste\":false,\"use_gpu\":false,"
                           "\"parakeet_use_gpu\":true,\"hide_pill_when_idle\":true,\"gpu_reprobe_v1_done\":true,"
                           "\"live_typing\":true,\"sound_cues\":true,\"recording_mode\":\"push_to_talk\","
                           "\"active_provider\":\"openai\",\"active_processing_mode\":\"custom-x\"} \n";
  auto r = AppSettings::deserialize(text);
  ASSERT_TRUE(r) << r.error();
  const AppSettings& s = *r;
  EXPECT_EQ(s.selected_model, WhisperModelType::LargeV3);
  EXPECT_EQ(s.selected_device, "Mic \"1\"");
  EXPECT_EQ(s.asr_engine, AsrEngineKind::Parakeet);
  EXPECT_EQ(s.gpu_crash_count, 4294967295u);
  ASSERT_EQ(s.replacements.size(), 2u);
  EXPECT_EQ(s.replacements[0], (settings::DictionaryReplacement{"a", "B"}));
  // The escaped surrogate pair must decode to a single code point stored as four UTF-8 bytes.
  EXPECT_EQ(s.replacements[1], (settings::DictionaryReplacement{"c", "\xF0\x9F\x98\x80"}));
  ASSERT_EQ(s.custom_modes.size(), 2u);
  EXPECT_EQ(s.custom_modes[0].system_prompt, "Be \n brief");
  EXPECT_EQ(s.custom_modes[1], (settings::CustomMode{"custom-y", "Y", ""}));
  // A repeated key inside a map value is not an error: the later "Ctrl+2" replaces "Ctrl+1".
  // Repeated struct fields, by contrast, are refused.
  EXPECT_EQ(s.mode_hotkeys, (std::map<std::string, std::string>{{"custom-x", "Ctrl+2"}}));
  EXPECT_TRUE(s.recent_languages.empty());
  EXPECT_FALSE(s.auto_paste);
  EXPECT_TRUE(s.sound_cues);
  EXPECT_EQ(s.pill_idle_style, "orb");

  // The written text drops the unknown key and lists fields in declaration order, not the input's
  // order. A custom mode read as an array is written back as an indented object.
  const std::string written = AppSettings::serialize(s);
  EXPECT_EQ(written.find("unknown"), std::string::npos);
  EXPECT_LT(written.find("\"selected_model\""), written.find("\"selected_device\""));
  EXPECT_LT(written.find("\"sound_cues\""), written.find("\"pill_idle_style\""));
  EXPECT_NE(written.find("  \"custom_modes\": [\n    {\n      \"id\": \"custom-x\",\n"), std::string::npos) << written;
  // Reading the written text must give the same record, and writing it again must give identical
  // bytes, so the format is stable after one pass.
  auto again = AppSettings::deserialize(written);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, s);
  EXPECT_EQ(AppSettings::serialize(*again), written);
}

// selected_device tells three inputs apart: absent and JSON null both yield nullopt, while an
// empty string is kept as an engaged optional holding "".
TEST(SettingsReader, SelectedDeviceNullAbsentAndEmpty) {
  auto absent = AppSettings::deserialize(kBase + "}");
  auto null = AppSettings::deserialize(kBase + R"(,"selected_device":null})");
  auto empty = AppSettings::deserialize(kBase + R"(,"selected_device":""})");
  ASSERT_TRUE(absent && null && empty);
  EXPECT_EQ(absent->selected_device, std::nullopt);
  EXPECT_EQ(null->selected_device, std::nullopt);
  EXPECT_EQ(empty->selected_device, std::optional<std::string>(""));
}

// The argument readers take an already-parsed json value and refuse with the document reader's
// wording, minus the position. A choice is either its exact name or a map of exactly one key whose
// value is null. A non-null value fails with "expected unit", and an empty or two-key map fails
// before the key is looked at.
TEST(SettingsArguments, ChoicesAcceptTheNameOrASingleKeyMap) {
  using nlohmann::json;
  struct Case {
    json arg;
    std::string result;  // the name read, or the error
  } cases[] = {
      {"LargeV3Turbo", "LargeV3Turbo"},
      {json{{"BaseEn", nullptr}}, "BaseEn"},
      {"tiny", "unknown variant `tiny`, expected " + kAllModels},
      {json{{"Nope", 1}}, "unknown variant `Nope`, expected " + kAllModels},
      {json{{"Tiny", 1}}, "invalid type: integer `1`, expected unit"},
      {json{{"Tiny", "x"}}, "invalid type: string \"x\", expected unit"},
      {json::object(), "invalid value: map, expected map with a single key"},
      {json{{"Tiny", nullptr}, {"Base", nullptr}}, "invalid value: map, expected map with a single key"},
      {nullptr, "invalid type: null, expected string or map"},
      {3, "invalid type: integer `3`, expected string or map"},
      {-3, "invalid type: integer `-3`, expected string or map"},
      {0.5, "invalid type: floating point `0.5`, expected string or map"},
      {true, "invalid type: boolean `true`, expected string or map"},
      {json::array({"Tiny"}), "invalid type: sequence, expected string or map"},
  };
  for (const auto& c : cases) {
    auto r = settings::read_whisper_model_arg(c.arg);
    EXPECT_EQ(r ? std::string(name_of(*r)) : r.error(), c.result) << c.arg.dump();
  }
  auto engine = settings::read_asr_engine_arg("whisper");
  ASSERT_FALSE(engine);
  EXPECT_EQ(engine.error(), "unknown variant `whisper`, expected `Whisper` or `Parakeet`");
  EXPECT_EQ(settings::read_asr_engine_arg(json{{"Parakeet", nullptr}}).value(), AsrEngineKind::Parakeet);
  EXPECT_EQ(settings::read_parakeet_model_arg("TdtV3Int8").value(), ParakeetModelKind::TdtV3Int8);
  EXPECT_EQ(settings::read_parakeet_model_arg("v3").error(), "unknown variant `v3`, expected `TdtV3Int8`");
}

TEST(SettingsArguments, ReplacementsAsObjectsOrPairs) {
  using nlohmann::json;
  auto ok = settings::read_replacements_arg(json::parse(R"([{"from":"a","to":"b","x":1},["c","d"]])"));
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(*ok, (std::vector<settings::DictionaryReplacement>{{"a", "b"}, {"c", "d"}}));
  // Array forms report length both ways: one element is too short for the two a replacement needs,
  // and three is too many. The document reader words the too-long case differently, as trailing
  // characters.
  struct Case {
    const char* arg;
    const char* error;
  } cases[] = {
      {R"({"from":"a"})", "missing field `to`"},
      {R"({"to":"a"})", "missing field `from`"},
      {R"({"from":1,"to":"a"})", "invalid type: integer `1`, expected a string"},
      {R"(["a"])", "invalid length 1, expected struct DictionaryReplacement with 2 elements"},
      {R"(["a","b","c"])", "invalid length 3, expected fewer elements in array"},
      {R"(["a",null])", "invalid type: null, expected a string"},
      {R"("a")", "invalid type: string \"a\", expected struct DictionaryReplacement"},
  };
  for (const auto& c : cases) {
    auto r = settings::read_replacement_arg(json::parse(c.arg));
    ASSERT_FALSE(r) << c.arg;
    EXPECT_EQ(r.error(), c.error) << c.arg;
  }
  EXPECT_EQ(settings::read_replacements_arg(json::object()).error(), "invalid type: map, expected a sequence");
}

// Expected float texts by example: whole values keep ".0" (1000 gives 1000.0, and 1e15 is written
// out in full), and from 1e16 up the form switches to exponent. Small values such as 1.5e-7 also
// use an exponent while 0.001234 does not, and -0.0 keeps its sign.
TEST(SettingsMessages, DescribesFoundValues) {
  using json_read::debug_quoted;
  using json_read::shortest_float_text;
  struct Case {
    double v;
    const char* text;
  } floats[] = {{2.5, "2.5"},   {1000, "1000.0"}, {-0.0, "-0.0"},  {1e16, "1e16"},   {1.5e-7, "1.5e-7"},
                {0.001234, "0.001234"}, {1e15, "1000000000000000.0"}, {18446744073709551616.0, "1.8446744073709552e19"},
                {0.1, "0.1"}, {123456.789, "123456.789"}};
  for (const auto& c : floats) EXPECT_EQ(shortest_float_text(c.v), c.text) << c.text;
  EXPECT_EQ(debug_quoted("a\"b\\c\n\t\r"), R"("a\"b\\c\n\t\r")");
  EXPECT_EQ(debug_quoted(std::string("\0\x01\x7f", 3)), R"("\0\u{1}\u{7f}")");
  EXPECT_EQ(debug_quoted("caf\xC3\xA9 \xE2\x80\x8B"), "\"caf\xC3\xA9 \\u{200b}\"");
}
