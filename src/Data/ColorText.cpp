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

QString colorToText(const QColor &color)
{
    // HSV, CMYK and extended colours are read as plain, clamped RGB.
    const QColor rgb = color.toRgb();
    return colorToText(rgb.redF(), rgb.greenF(), rgb.blueF());
}
