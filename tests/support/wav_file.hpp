#pragma once
// Writes 16-bit mono PCM as a WAV file, the form espeak-ng, paplay and whisper-cli all take.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>

namespace testing_support {

inline void write_wav16_mono(const std::filesystem::path& path, std::span<const std::int16_t> samples,
                             std::uint32_t rate) {
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const auto data = static_cast<std::uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  u32(36 + data);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(data);
  out.write(reinterpret_cast<const char*>(samples.data()), data);
}

}  // namespace testing_support
