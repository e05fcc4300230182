/*
 * Reads palette-indexed PNGs into one index byte per pixel and writes 8-bit RGB ones, both through
 * libpng. The public functions open the file, create the libpng structs and own the buffers, while
 * a core function makes the calls that may fail. A libpng error jumps back into the core, which
 * returns false; the public function then destroys the structs and throws.
 */
#include "tools_png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// libpng reports errors by longjmp; the callers below keep every object that owns memory
// outside the frame that calls setjmp.
void PngWarn(png_structp, png_const_charp) {}

// Reads the picture into img; false on any libpng or format error.
bool ReadCore(png_structp png, png_infop info, std::FILE* f, IndexedImage& img,
              std::vector<png_bytep>& rows) {
    // setjmp gives 0 at first; an error in a libpng call below comes back here with another value.
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, f);
    png_read_info(png, info);
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) return false;
    // Unpacks 1, 2 and 4-bit indices to a byte each without changing their values. It must be set
    // before png_read_update_info.
    if (png_get_bit_depth(png, info) < 8) png_set_packing(png);
    png_read_update_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    // Checked before the resize, which this holds to 16 MiB at most.
    if (w == 0 || h == 0 || w > 4096 || h > 4096) return false;
    img.width = static_cast<int>(w);
    img.height = static_cast<int>(h);
    img.pixels.resize(static_cast<std::size_t>(w) * h);
    rows.resize(h);
    // The rows point into img.pixels, so that vector must not be resized until the reading is
    // done.
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = img.pixels.data() + y * w;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    return true;
}

bool WriteCore(png_structp png, png_infop info, std::FILE* f, int width, int height,
               const std::vector<std::uint8_t>& rgb) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rgb.data() + 3 * width * y));
    png_write_end(png, nullptr);
    return true;
}

} // namespace

IndexedImage ReadIndexedPng(const std::string& path) {
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) throw std::runtime_error("cannot open " + path);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, PngWarn);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    IndexedImage img;
    std::vector<png_bytep> rows;
    const bool ok = info && ReadCore(png, info, f.get(), img, rows);
    // Runs on success and failure alike, before the throw, as no destructor frees these structs.
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (!ok) throw std::runtime_error(path + ": not a readable palette-indexed PNG");
    return img;
}

void WriteRgbPng(const std::string& path, int width, int height,
                 const std::vector<std::uint8_t>& rgb) {
    // Checked before fopen, so a wrong size neither empties an existing file nor lets WriteCore
    // read past the buffer.
    if (rgb.size() != static_cast<std::size_t>(width) * height * 3)
        throw std::runtime_error("preview buffer size mismatch");
    FilePtr f(std::fopen(path.c_str(), "wb"));
    if (!f) throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, PngWarn);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool ok = info && WriteCore(png, info, f.get(), width, height, rgb);
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!ok) throw std::runtime_error("cannot write " + path);
}
