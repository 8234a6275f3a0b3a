// views: the screen as an 8-bit RGB PNG file, optionally enlarged by a whole factor: the
// headless view's snapshots and vantlow-emu's, and the pictures tests compare.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/core/image.h"

namespace host::views {

// Largest side of a picture that is written, after zooming.
constexpr int kMaxPngSide = 32768;
constexpr int kMaxZoom = 64;

// Encodes the image as an 8-bit RGB PNG; every pixel becomes zoom x zoom pixels. The top
// byte of each COLORREF is ignored. Nothing when the image is empty, the zoom is not from
// 1 to kMaxZoom or the picture would exceed kMaxPngSide; `error` then says why.
std::optional<std::vector<uint8_t>> EncodePng(const host::Image& image, int zoom, std::string& error);

// Decodes a PNG into COLORREF pixels (alpha is dropped, grey and palette are expanded,
// 16-bit channels reduced to 8). Nothing when the data is not a readable PNG.
std::optional<host::Image> DecodePng(const std::vector<uint8_t>& data, std::string& error);

// Encodes and writes the file (replacing it); false with a reason on failure.
bool WritePngFile(const std::string& path, const host::Image& image, int zoom, std::string& error);
std::optional<host::Image> ReadPngFile(const std::string& path, std::string& error);

}  // namespace host::views
