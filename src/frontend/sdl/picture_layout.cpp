// The picture's place in the window and its pixel mapping: see picture_layout.h.
#include "frontend/sdl/picture_layout.h"
#include "pc/pc_pointer.h"

#include <algorithm>

namespace picture {

Rect PictureRect(int w, int h, Scaling scaling) {
    Rect r{0, 0, w, h};
    if (scaling == Scaling::Stretch) return r;
    if (scaling == Scaling::Whole) {
        // Each screen pixel kx output pixels wide and ky tall: the widest picture within 10 % of
        // 4:3 (a screen pixel 5 wide is 6 tall), else the widest with square pixels.
        int bestX = 0, bestY = 0;
        for (int kx = 1; kx * kScreenWidth <= w; ++kx)
            for (int ky = kx; ky * kScreenHeight <= h && ky <= kx * 2; ++ky) {
                const double aspect = static_cast<double>(kx * kScreenWidth) / (ky * kScreenHeight);
                if (aspect >= 4.0 / 3 * 0.9 && aspect <= 4.0 / 3 * 1.1) {
                    bestX = kx;
                    bestY = ky;
                }
            }
        if (bestX == 0) bestX = bestY = std::min(w / kScreenWidth, h / kScreenHeight);
        if (bestX > 0) {
            r.w = bestX * kScreenWidth;
            r.h = bestY * kScreenHeight;
            r.x = (w - r.w) / 2;
            r.y = (h - r.h) / 2;
            return r;
        }
        // Smaller than one whole pixel: the sharp 4:3 picture.
    }
    if (static_cast<long>(w) * 3 > static_cast<long>(h) * 4) {
        r.w = static_cast<int>((static_cast<long>(h) * 4 + 1) / 3);
        r.x = (w - r.w) / 2;
    } else {
        r.h = static_cast<int>((static_cast<long>(w) * 3 + 2) / 4);
        r.y = (h - r.h) / 2;
    }
    return r;
}

void MapPicture(Mapping& m, int w, int h, Scaling scaling) {
    m.w = w;
    m.h = h;
    m.scaling = scaling;
    m.picture = PictureRect(w, h, scaling);
    const Rect& p = m.picture;
    m.columnSource.resize(static_cast<std::size_t>(std::max(p.w, 0)));
    m.rowSource.resize(static_cast<std::size_t>(std::max(p.h, 0)));
    for (int i = 0; i < p.w; ++i)
        m.columnSource[static_cast<std::size_t>(i)] =
            static_cast<int>(static_cast<long>(i) * kScreenWidth / p.w);
    for (int i = 0; i < p.h; ++i)
        m.rowSource[static_cast<std::size_t>(i)] =
            static_cast<int>(static_cast<long>(i) * kScreenHeight / p.h);
    // The first picture pixel showing screen pixel s: the smallest i with i * 320 / w >= s.
    for (int s = 0; s <= kScreenWidth; ++s)
        m.firstColumn[static_cast<std::size_t>(s)] =
            static_cast<int>((static_cast<long>(s) * p.w + kScreenWidth - 1) / kScreenWidth);
    for (int s = 0; s <= kScreenHeight; ++s)
        m.firstRow[static_cast<std::size_t>(s)] =
            static_cast<int>((static_cast<long>(s) * p.h + kScreenHeight - 1) / kScreenHeight);
}

ScreenPoint WindowToScreen(int windowX, int windowY, int winW, int winH, int outW, int outH,
                           Scaling scaling) {
    if (winW <= 0 || winH <= 0 || outW <= 0 || outH <= 0) return {};
    const Rect p = PictureRect(outW, outH, scaling);
    // The centre of the host pixel, in output pixels.
    const double ox = (windowX + 0.5) * outW / winW;
    const double oy = (windowY + 0.5) * outH / winH;
    return {machine::ScreenCellAt(ox - p.x, p.w, kScreenWidth),
            machine::ScreenCellAt(oy - p.y, p.h, kScreenHeight)};
}

Size FitWindow(Size wanted, Size usable) {
    if (usable.w <= 0 || usable.h <= 0 || (wanted.w <= usable.w && wanted.h <= usable.h))
        return wanted;
    // Whole multiples of 3 rows, so that the width is a whole 4:3 match.
    int h = std::min(usable.h, static_cast<int>(static_cast<long>(usable.w) * 3 / 4));
    h = std::max(h - h % 3, 240);
    return {h * 4 / 3, h};
}

int PrescaleFactor(int out, int in, int limit) {
    int k = (out + in - 1) / in;
    if (limit > 0) k = std::min(k, limit / in);
    return std::clamp(k, 1, kMaxPrescale);
}

} // namespace picture
