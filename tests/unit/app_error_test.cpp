/*
 * Checks how each AppError kind renders as text, that JSON serialisation uses that same text as a
 * string, and that an IO error adds the system message and its number.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/app_error.hpp"

TEST(AppError, DisplayTexts) {
  struct Case {
    AppError error;
    const char* text;
  } cases[] = {
      {AppError::model_not_loaded(), "Model not loaded"},
      {AppError::settings("bad value"), "Settings error: bad value"},
      {AppError::paste(""), "Paste error: "},
      {AppError::audio("x"), "Audio error: x"},
      {AppError::model_download("y"), "Model download failed: y"},
      {AppError::network("z"), "Network error: z"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.display(), c.text);
}

TEST(AppError, SerialisesAsItsDisplayText) {
  nlohmann::json j = AppError::settings("nope");
  EXPECT_EQ(j.dump(), "\"Settings error: nope\"");
}

TEST(AppError, IoCarriesTheOsMessage) {
  auto e = AppError::io(std::make_error_code(std::errc::no_such_file_or_directory));
  // 2 is ENOENT, whose system message comes before it.
  EXPECT_EQ(e.display(), "IO error: No such file or directory (os error 2)");
}
