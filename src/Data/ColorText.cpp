#include "Data/ColorText.h"

#include <cfenv>
#include <cmath>

int colorChannelByte(double component)
{
    if (std::isnan(component)) {
        return 0;
    }
    // nearbyint follows the current rounding mode; the default mode rounds
    // halfway cases to even, which is the rule, so make sure it is in force.
    const int previous = std::fegetround();
    if (previous != FE_TONEAREST) {
        std::fesetround(FE_TONEAREST);
    }
    const double scaled = std::nearbyint(component * 255.0);
    if (previous != FE_TONEAREST) {
        std::fesetround(previous);
    }
    if (scaled <= 0.0) {
        return 0;
    }
    if (scaled >= 255.0) {
        return 255;
    }
    return static_cast<int>(scaled);
}

QString colorToText(double red, double green, double blue)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(7);
    out.append(QLatin1Char('#'));
    for (const double c : {red, green, blue}) {
        const int b = colorChannelByte(c);
        out.append(QLatin1Char(hex[b >> 4]));
        out.append(QLatin1Char(hex[b & 0xF]));
    }
    return out;
}

namespace {
// A channel stored in 16 bits, as the component it stands for. QColor keeps
// 16 bits, so a component of exactly k + 0.5 (in 255ths) comes back a hair
// above or below the half (by less than one 16-bit step, float input and
// QColor's own rounding included): within that step it is the half, and
// rounds to even like any other.
double channelOf(quint16 stored)
{
    const double scaled = stored * 255.0 / 65535.0;
    const double half = std::floor(scaled) + 0.5;
    if (std::abs(scaled - half) <= 255.0 / 65535.0) {
        return half / 255.0;
    }
    return stored / 65535.0;
}
} // namespace

QString colorToText(const QColor &color)
{
    // HSV, CMYK and extended colours are read as plain, clamped RGB.
    const QRgba64 rgb = color.toRgb().rgba64();
    return colorToText(channelOf(rgb.red()), channelOf(rgb.green()), channelOf(rgb.blue()));
}
