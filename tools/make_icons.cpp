// Writes the application's icon set (the tray's emblem) as PNG files for the desktop entry:
// make_icons OUTPUT_FOLDER -> 32x32.png, 128x128.png, 128x128@2x.png (256 x 256), 512x512.png.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <filesystem>

#include "tray/tray.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_icons OUTPUT_FOLDER\n", stderr);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  for (const auto& icon : tray::app_icon_sizes()) {
    tray::TrayImage img = tray::draw_emblem(icon.size, false);
    GdkPixbuf* pb = gdk_pixbuf_new_from_data(img.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, img.width, img.height,
                                             img.width * 4, nullptr, nullptr);
    const auto path = out / icon.file;
    GError* error = nullptr;
    if (!pb || !gdk_pixbuf_save(pb, path.c_str(), "png", &error, nullptr)) {
      std::fprintf(stderr, "make_icons: could not write %s: %s\n", path.c_str(), error ? error->message : "?");
      return 1;
    }
    g_object_unref(pb);
  }
  return 0;
}
