/*
 * The recording pipeline's stages, numbered 0 to 4, and their name lookup.
 */
#pragma once
#include <cstdint>
#include <string_view>

namespace state {

enum class RecordingStatus : std::uint8_t { Idle = 0, Recording = 1, Transcribing = 2, Processing = 3, Pasting = 4 };

std::string_view name_of(RecordingStatus s);

}  // namespace state
