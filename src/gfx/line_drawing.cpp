// Replays the drawing file record by record.
#include "gfx/line_drawing.h"

#include "gfx/fatal.h"
#include "gfx/framebuffer.h"
#include "pc/pc.h"

#include <memory>

namespace {

// Low byte first and signed, so 0xFF 0xFF is -1. The value is written only when both bytes were
// there.
bool ReadWord(std::FILE* f, std::int16_t& value) {
    const int lo = std::fgetc(f);
    const int hi = std::fgetc(f);
    if (lo < 0 || hi < 0) return false;
    value = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | hi << 8));
    return true;
}

// At the end of the file the value becomes 255, so only the result tells a real 255 from a missing
// byte.
bool ReadByte(std::FILE* f, std::uint8_t& value) {
    const int b = std::fgetc(f);
    value = static_cast<std::uint8_t>(b);
    return b >= 0;
}

} // namespace

// Type 0 is a pixel (x, y, colour) and type 1 a line (two points, colour). The && chains read the
// fields in file order and stop at the first missing one.
void PlayDrawing(std::int16_t originX, std::int16_t originY, std::int16_t pause) {
    std::unique_ptr<std::FILE, DosFileCloser> file(DosOpen("SQZ001.VKT", "rb"));
    if (!file) FileError("SQZ001.VKT", "Reading");
    std::FILE* f = file.get();
    for (;;) {
        const int type = std::fgetc(f);
        std::int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        std::uint8_t colour = 0;
        // A record cut short by the end of the file is not drawn.
        if (type == 0 && ReadWord(f, x1) && ReadWord(f, y1) && ReadByte(f, colour)) {
            PutPixel(static_cast<std::int16_t>(x1 + originX),
                     static_cast<std::int16_t>(y1 + originY), colour);
        } else if (type == 1 && ReadWord(f, x1) && ReadWord(f, y1) && ReadWord(f, x2) &&
                   ReadWord(f, y2) && ReadByte(f, colour)) {
            // DrawLine takes its colour from the current viewport, which keeps the last line's
            // colour after the replay.
            Viewports[CurrentViewport & 3].colour = colour;
            DrawLine(
                static_cast<std::int16_t>(x1 + originX), static_cast<std::int16_t>(y1 + originY),
                static_cast<std::int16_t>(x2 + originX), static_cast<std::int16_t>(y2 + originY));
        }
        if (pause > 0) ClockDelay(static_cast<std::uint32_t>(pause));
        // The end shows only after a read has failed, so the last pass draws nothing but still
        // pauses.
        if (std::feof(f)) break;
    }
}
