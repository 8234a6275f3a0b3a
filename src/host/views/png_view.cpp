// views: PNG encoding and decoding with libpng.
//
// libpng reports errors by longjmp. Every function below that calls setjmp constructs no
// object with a destructor after it, and everything it fills lives in its caller, so a
// jump out of libpng skips nothing and leaves nothing half-owned.
#include "host/views/png_view.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace host::views {
namespace {

// Holds libpng's error text in a fixed array with no destructor, so it can live in the caller
// across a longjmp; EncodePng and DecodePng hand its address to libpng as the error pointer.
struct PngMessage {
    char text[200];
};

// Copies the message, cut to 199 characters, into the caller's PngMessage and jumps back to the
// setjmp in EncodeRows, ReadHeader or ReadRows, which then returns false.
[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
    auto* out = static_cast<PngMessage*>(png_get_error_ptr(png));
    std::snprintf(out->text, sizeof out->text, "%s", message ? message : "libpng error");
    png_longjmp(png, 1);
}

// Warnings are dropped; only errors stop encoding or decoding.
void OnPngWarning(png_structp, png_const_charp) {}

// Appends libpng's output to the vector given to png_set_write_fn.
void WriteToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bool stored = true;
    try {
        out->insert(out->end(), data, data + length);
    } catch (...) {
        stored = false;
    }
    // An exception must not unwind through libpng's frames, so a failed insert is caught first and
    // turned into png_error only after the handler has finished, leaving no exception in flight
    // when it jumps.
    if (!stored) png_error(png, "out of memory while encoding");
}

// The output is memory, so there is nothing to flush.
void FlushNothing(png_structp) {}

struct Source {
    const uint8_t* data;
    std::size_t size;
    std::size_t position;
};

// Comparing the bytes left, rather than position + length, cannot overflow; data cut short ends
// decoding with an error instead of reading past the end.
void ReadFromSource(png_structp png, png_bytep data, png_size_t length) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (source->size - source->position < length) png_error(png, "the PNG data is cut short");
    std::memcpy(data, source->data + source->position, length);
    source->position += length;
}

// EncodePng has already kept each side times zoom within kMaxPngSide, so the png_uint_32 products
// cannot overflow; `row` must hold width * zoom * 3 bytes.
bool EncodeRows(png_structp png, png_infop info, const host::Image& image, int zoom, uint8_t* row) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, png_uint_32(image.width) * png_uint_32(zoom),
                 png_uint_32(image.height) * png_uint_32(zoom), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        uint8_t* p = row;
        for (int x = 0; x < image.width; ++x) {
            // COLORREF keeps red in the low byte, so the bytes go out red, green, blue, and the
            // top byte is never read.
            const uint32_t colour = image.At(x, y);  // 0x00BBGGRR
            // Each pixel is repeated zoom times across: width 2 at zoom 3 makes a row of 6 pixels,
            // 18 bytes.
            for (int k = 0; k < zoom; ++k) {
                *p++ = uint8_t(colour & 0xFF);
                *p++ = uint8_t((colour >> 8) & 0xFF);
                *p++ = uint8_t((colour >> 16) & 0xFF);
            }
        }
        // The same row is written zoom times, so at zoom 3 each image row becomes three PNG rows.
        for (int k = 0; k < zoom; ++k) png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

bool ReadHeader(png_structp png, png_infop info, png_uint_32* width, png_uint_32* height,
                png_size_t* row_bytes) {
    if (setjmp(png_jmpbuf(png))) return false;
    // Pictures wider or taller than kMaxPngSide are refused by libpng inside png_read_info.
    png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
    png_read_info(png, info);
    // These transforms bring every colour type and depth to 8-bit RGB (palette and grey expanded,
    // 16-bit channels cut to 8, alpha dropped); png_read_update_info then makes the row size
    // reflect them.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    // Lets png_read_image put interlaced pictures together over their passes.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    *row_bytes = png_get_rowbytes(png, info);
    return true;
}

bool ReadRows(png_structp png, png_infop info, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

}  // namespace

std::optional<std::vector<uint8_t>> EncodePng(const host::Image& image, int zoom, std::string& error) {
    // The pixel count must match the sides, since EncodeRows reads every pixel through image.At.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != std::size_t(image.width) * std::size_t(image.height)) {
        error = "the picture is empty";
        return std::nullopt;
    }
    if (zoom < 1 || zoom > kMaxZoom) {
        error = "the zoom must be from 1 to " + std::to_string(kMaxZoom);
        return std::nullopt;
    }
    // Taken in 64 bits so width times zoom cannot overflow an int; a width of 600 at zoom 64 gives
    // 38400 and is refused.
    if (int64_t{image.width} * zoom > kMaxPngSide || int64_t{image.height} * zoom > kMaxPngSide) {
        error = "the picture would be larger than " + std::to_string(kMaxPngSide) + " pixels a side";
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    // One zoomed row, reused for every row of the picture.
    std::vector<uint8_t> row(std::size_t(image.width) * std::size_t(zoom) * 3);
    PngMessage message{};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, OnPngError, OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // When png_create_write_struct fails, png is null and so is info, so one test covers both.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = "libpng could not start";
        return std::nullopt;
    }
    png_set_write_fn(png, &out, WriteToVector, FlushNothing);
    const bool ok = EncodeRows(png, info, image, zoom, row.data());
    // The structs are destroyed whether or not libpng jumped; `out` holds a whole PNG only when
    // ok.
    png_destroy_write_struct(&png, &info);
    if (!ok) {
        error = message.text;
        return std::nullopt;
    }
    return out;
}

std::optional<host::Image> DecodePng(const std::vector<uint8_t>& data, std::string& error) {
    // The 8-byte signature is checked before libpng is started.
    if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0) {
        error = "not a PNG file";
        return std::nullopt;
    }
    PngMessage message{};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, OnPngError, OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        error = "libpng could not start";
        return std::nullopt;
    }
    Source source{data.data(), data.size(), 0};
    png_set_read_fn(png, &source, ReadFromSource);
    png_uint_32 width = 0, height = 0;
    png_size_t row_bytes = 0;
    bool ok = ReadHeader(png, info, &width, &height, &row_bytes);
    // Caps the picture at 2^26 pixels, about 192 MiB of RGB rows, before anything is allocated.
    if (ok && uint64_t{width} * height > (uint64_t{1} << 26)) {
        std::snprintf(message.text, sizeof message.text, "the picture is too large to read");
        ok = false;
    } else if (ok && row_bytes != png_size_t(width) * 3) {
        std::snprintf(message.text, sizeof message.text, "unexpected pixel layout");
        ok = false;
    }
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
    if (ok) {
        pixels.resize(std::size_t(row_bytes) * height);
        rows.resize(height);
        // Row pointers into one contiguous buffer, so pixel i lies at bytes 3i to 3i+2.
        for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + std::size_t(y) * row_bytes;
        ok = ReadRows(png, info, rows.data());
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        error = message.text;
        return std::nullopt;
    }
    host::Image image(static_cast<int>(width), static_cast<int>(height));
    // RGB bytes back to COLORREF: red in the low byte, blue in bits 16 to 23, top byte zero.
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = uint32_t(pixels[3 * i]) | uint32_t(pixels[3 * i + 1]) << 8 |
                          uint32_t(pixels[3 * i + 2]) << 16;
    return image;
}

bool WritePngFile(const std::string& path, const host::Image& image, int zoom, std::string& error) {
    auto data = EncodePng(image, zoom, error);
    if (!data) return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(data->data(), 1, data->size(), file) == data->size();
    // errno is saved before fclose can change it: the saved value explains a short write, the
    // current one a failed close.
    const int saved = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        error = std::strerror(written ? errno : saved);
        return false;
    }
    return true;
}

std::optional<host::Image> ReadPngFile(const std::string& path, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    // A PNG of the largest readable picture is far below this, even uncompressed.
    constexpr std::size_t kMaxFileBytes = std::size_t{1} << 30;
    std::vector<uint8_t> data;
    uint8_t buffer[65536];
    bool failed = false;
    // Reads 64 KiB at a time; a short read is end of file or an error, which ferror tells apart,
    // and growing past kMaxFileBytes also stops the loop.
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
        data.insert(data.end(), buffer, buffer + got);
        if (data.size() > kMaxFileBytes || (got < sizeof buffer && std::ferror(file))) failed = true;
        if (failed || got < sizeof buffer) break;
    }
    // Saved before fclose so the read's own error is the one reported.
    const int saved = errno;
    std::fclose(file);
    if (failed) {
        error = data.size() > kMaxFileBytes ? "the file is too large" : std::strerror(saved);
        return std::nullopt;
    }
    return DecodePng(data, error);
}

}  // namespace host::views
