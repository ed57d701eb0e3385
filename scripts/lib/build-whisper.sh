#!/usr/bin/env bash
# Builds whisper.cpp from the pinned npm tree into a prefix: static libraries, headers and whisper-cli.
# Usage: build-whisper.sh SOURCE PREFIX JOBS PATCH_DIR
set -euo pipefail
src="$1" prefix="$2" jobs="$3" patches="$4"
work="$prefix.work"
rm -rf "$work" "$prefix"
mkdir -p "$work"
cp -a "$src" "$work/src"
for p in "$patches"/*.patch; do
  patch -d "$work/src" -p1 --forward --quiet < "$p"
done

vulkan=OFF
if pkg-config --exists vulkan && command -v glslc >/dev/null && [ -d /usr/include/spirv ]; then vulkan=ON; fi

cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
  -DWHISPER_BUILD_TESTS=OFF -DWHISPER_BUILD_SERVER=OFF -DWHISPER_BUILD_EXAMPLES=ON \
  -DWHISPER_SDL2=OFF -DWHISPER_CURL=OFF -DGGML_NATIVE=ON -DGGML_OPENMP=OFF \
  -DGGML_VULKAN="$vulkan" -DCMAKE_INSTALL_PREFIX="$prefix" >&2
cmake --build "$work/build" -j "$jobs" --target whisper whisper-cli >&2
mkdir -p "$prefix/bin" "$prefix/lib" "$prefix/include"
cp "$work/build/bin/whisper-cli" "$prefix/bin/"
find "$work/build" -name '*.a' -exec cp {} "$prefix/lib/" \;
cp "$work/src/include/whisper.h" "$prefix/include/"
cp "$work"/src/ggml/include/*.h "$prefix/include/"
echo "vulkan=$vulkan" > "$prefix/build-info"
rm -rf "$work"
touch "$prefix/.complete"
