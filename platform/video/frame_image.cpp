// RGB565 frames as RGB pictures: widening, nearest-neighbour scaling, the one PNG writer.
#include "platform/video/frame_image.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace video {
namespace {

// The source index under the centre of each output column or row.
std::vector<int> nearest_sources(int output_length, int source_length) {
    std::vector<int> sources(static_cast<std::size_t>(output_length));
    // The centre (i + 0.5) * source / output, doubled to stay in integers and widened by 2LL
    // against overflow. From 200 to 300, outputs 0, 1, 2, 3 take sources 0, 1, 1, 2. The last
    // index is always below source_length, because 2i + 1 is less than 2 * output_length.
    for (int i = 0; i < output_length; ++i)
        sources[i] = static_cast<int>((2LL * i + 1) * source_length / (2LL * output_length));
    return sources;
}

// A plain array, so a longjmp past libpng's frames has no string to destroy; longer messages are
// cut to fit.
struct PngError {
    char message[200] = "";
};

void on_png_error(png_structp png, png_const_charp message) {
    auto* error = static_cast<PngError*>(png_get_error_ptr(png));
    std::snprintf(error->message, sizeof error->message, "%s", message);
    // libpng requires its error handler not to return; this lands at the setjmp in encode_png,
    // which then returns false.
    png_longjmp(png, 1);
}

// Replaces libpng's default handler, which would print warnings to stderr.
void on_png_warning(png_structp, png_const_charp) {}

// The libpng calls, apart so that setjmp has no objects with destructors to skip.
bool encode_png(std::FILE* file, const RgbImage& image, bool fast, PngError& png_error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &png_error, on_png_error, on_png_warning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // Covers both failed allocations, since info stays null when png is null.
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(png_error.message, sizeof png_error.message, "out of memory for the PNG encoder");
        return false;
    }
    // Must come before the first call that can raise an error through png. Both pointers are set
    // before it and unchanged until the clean-up, so they are still valid after the jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    if (fast) {
        // Level 1 with the Sub filter alone spares libpng the trial of several filters on each
        // row; the picture stays lossless.
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) png_write_row(png, const_cast<png_bytep>(image.at(0, y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

void draw_scaled(const uint16_t* frame, int source_width, int source_height, RgbImage& target,
                 const Viewport& place) {
    // Also keeps a negative size from becoming a huge vector length below.
    if (place.width <= 0 || place.height <= 0) return;
    const std::vector<int> columns = nearest_sources(place.width, source_width);
    const std::vector<int> rows = nearest_sources(place.height, source_height);
    std::vector<uint8_t> line(static_cast<std::size_t>(place.width) * 3);
    // No row has index -1, so the first output row is always built. Source rows never decrease, so
    // equal ones are adjacent: from 200 to 400 rows, each line is widened once and copied twice.
    int line_source = -1;
    for (int y = 0; y < place.height; ++y) {
        if (rows[y] != line_source) {
            line_source = rows[y];
            const uint16_t* source = frame + static_cast<std::size_t>(line_source) * source_width;
            for (int x = 0; x < place.width; ++x) {
                const Rgb c = widen_rgb565(source[columns[x]]);
                line[3 * x] = c.r;
                line[3 * x + 1] = c.g;
                line[3 * x + 2] = c.b;
            }
        }
        // Goes through at() for each row because the target may be wider than place, leaving its
        // pixels on either side untouched.
        std::memcpy(target.at(place.x, place.y + y), line.data(), line.size());
    }
}

RgbImage scale_frame(const uint16_t* frame, int width, int height) {
    RgbImage image(width, height);
    // The frame must hold mode_width * mode_height pixels; width and height are only the output
    // size, and a ratio other than the source's stretches the picture.
    draw_scaled(frame, mode_width, mode_height, image, {0, 0, width, height});
    return image;
}

bool write_png(const std::string& path, const RgbImage& image, bool fast, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    PngError png_error;
    const bool encoded = encode_png(file, image, fast, png_error);
    // Saved at once, because fclose may change errno.
    const int write_errno = errno;
    const bool stream_ok = std::ferror(file) == 0;
    // fclose flushes what is still buffered, so a full disk may show only here; its result counts
    // as much as the encoder's.
    const bool closed = std::fclose(file) == 0;
    if (encoded && stream_ok && closed) return true;
    // A write error (full disk) shows in the stream; anything else is the encoder's.
    if (!stream_ok || !closed)
        error = path + ": " + std::strerror(!stream_ok ? write_errno : errno);
    else
        error = path + ": " + png_error.message;
    std::remove(path.c_str());  // no half-written picture left behind
    return false;
}

}  // namespace video
