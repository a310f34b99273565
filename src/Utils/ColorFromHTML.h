#pragma once

#include <QColor>
#include <QString>

#include <optional>

// Colours written as text: "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" (alpha
// last, as on the web) or a CSS colour name ("red", "white", "darkslateblue",
// any case). Opaque when no alpha is written.
class ColorFromHTML {
public:
    // std::nullopt for anything else (empty text, a bad digit, a wrong
    // length, an unknown name).
    static std::optional<QColor> GetColorFromHTML(const QString &htmlColor);
    // The colour, or `fallback` when the text is not a colour.
    static QColor GetColorFromHTMLOr(const QString &htmlColor, const QColor &fallback);
};
