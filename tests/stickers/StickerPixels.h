// Pixel counts the sticker tests read off a rendered card.
#pragma once

#include <QImage>
#include <QRect>

namespace stickertest {

// Near-white pixels: the sticker's die-cut outline (cards are coloured).
inline int whitePixels(const QImage &shot, const QRect &r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = shot.pixel(x, y);
            n += qRed(p) > 235 && qGreen(p) > 235 && qBlue(p) > 235;
        }
    }
    return n;
}

} // namespace stickertest
