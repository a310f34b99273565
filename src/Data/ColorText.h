#pragma once

#include <QColor>
#include <QString>

// The text form a category colour travels in between devices and on cards:
// "#" and six upper-case hexadecimal digits, red, green, blue. Each channel
// is the component times 255 rounded to nearest (halfway to even), clamped to
// 0..255; alpha is never written.
QString colorToText(double red, double green, double blue);
QString colorToText(const QColor &color);

// The channel value of one component under the rule above.
int colorChannelByte(double component);
