// Sprite files and image blocks.
#include "gfx/images.h"

#include "gfx/fatal.h"
#include "gfx/framebuffer.h"
#include "pc/pc.h"

#include <memory>
#include <string>

std::array<std::array<ImageBlock, kBlockPictures>, kPictureSets> blockpic;
int ImageScale = 0;
ImageBlock TitlePic;
ImageBlock ApplePic;

namespace {

using FilePtr = std::unique_ptr<std::FILE, DosFileCloser>;

// Low byte first, so the bytes 0x40 0x01 give 320. A byte missing at the end of the file counts as
// 0.
std::uint16_t ReadWord(std::FILE* f) {
    const int lo = std::fgetc(f), hi = std::fgetc(f);
    return static_cast<std::uint16_t>((lo < 0 ? 0 : lo) | (hi < 0 ? 0 : hi) << 8);
}

// One picture record: width, height, pixels. A size beyond 16 bits is refused as unreadable; a
// short file leaves the missing pixels 0.
ImageBlock ReadPicture(std::FILE* f, const char* name, const char* variable) {
    ImageBlock block;
    block.width = ReadWord(f);
    block.height = ReadWord(f);
    // Widened before multiplying so the limit test sees the true product: 400 x 200 is 80000 here
    // but would wrap to 14464 in 16 bits.
    const std::uint32_t size = static_cast<std::uint32_t>(block.width) * block.height;
    if (size > 0xFFFF) FileError(name, "Reading");
    Allocate(variable, size, [&] { block.pixels.assign(size, 0); });
    if (size > 0) {
        const std::size_t got = std::fread(block.pixels.data(), 1, size, f);
        (void)got; // a short picture keeps its zero padding
    }
    return block;
}

} // namespace

ImageBlock LoadSingleSpr(const char* name) {
    FilePtr file(DosOpen(name, "rb"));
    if (!file) FileError(name, "Reading");
    return ReadPicture(file.get(), name, "tbuffer in LoadSingleSpr");
}

// The pictures of a set lie back to back in one file and are read through one handle, so each
// starts where the one before ended. A count above 15 is cut to 15; a lower one leaves the later
// entries as they were.
void LoadBlockPics(int count) {
    for (int set = 0; set < kPictureSets; ++set) {
        const std::string name = "BLOCKS" + std::to_string(set) + ".SPR";
        FilePtr file(DosOpen(name.c_str(), "rb"));
        if (!file) FileError(name.c_str(), "Reading");
        for (int i = 0; i < count && i < kBlockPictures; ++i)
            blockpic[static_cast<std::size_t>(set)][static_cast<std::size_t>(i)] = ReadPicture(
                file.get(), name.c_str(),
                ("blockpic[" + std::to_string(set) + "][" + std::to_string(i) + "] from disk")
                    .c_str());
    }
}

// The caller's width and height decide how much is drawn, not the block's own size. Positions
// outside the block read as 0 and are painted as colour 0, so the whole rectangle is overwritten.
// The result counts source pixels, whatever the scale.
std::uint16_t PutImage(const ImageBlock& block, std::int16_t x, std::int16_t y, std::int16_t width,
                       std::int16_t height) {
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            const std::uint8_t p = block.At(c, r);
            // FillRect is given both corners of a 2 x 2 square: with x = 10, picture column 3
            // covers screen columns 16 and 17.
            if (ImageScale == 2)
                FillRect(static_cast<std::int16_t>(x + 2 * c), static_cast<std::int16_t>(y + 2 * r),
                         static_cast<std::int16_t>(x + 2 * c + 1),
                         static_cast<std::int16_t>(y + 2 * r + 1), p);
            else
                PutPixel(static_cast<std::int16_t>(x + c), static_cast<std::int16_t>(y + r), p);
        }
    }
    return static_cast<std::uint16_t>(width * height);
}

// The block takes on the requested size and loses its old pixels; a negative size counts as 0.
// Places off the screen are stored as 0, as GetPixel gives them.
std::uint16_t GetImage(ImageBlock& block, std::int16_t x, std::int16_t y, std::int16_t width,
                       std::int16_t height) {
    block.width = static_cast<std::uint16_t>(width < 0 ? 0 : width);
    block.height = static_cast<std::uint16_t>(height < 0 ? 0 : height);
    block.pixels.assign(static_cast<std::size_t>(block.width) * block.height, 0);
    for (int r = 0; r < block.height; ++r)
        for (int c = 0; c < block.width; ++c)
            block.pixels[static_cast<std::size_t>(r) * block.width + static_cast<std::size_t>(c)] =
                GetPixel(static_cast<std::int16_t>(x + c), static_cast<std::int16_t>(y + r));
    return static_cast<std::uint16_t>(width * height);
}

// Colour 0 is transparent here, unlike in PutImage. A picture smaller than 51 x 61 therefore
// leaves the uncovered part of the screen untouched.
void DrawApple(std::int16_t x, std::int16_t y) {
    for (int r = 0; r < 61; ++r)
        for (int c = 0; c < 51; ++c)
            if (const std::uint8_t p = ApplePic.At(c, r); p != 0)
                PutPixel(static_cast<std::int16_t>(x + c), static_cast<std::int16_t>(y + r), p);
}
