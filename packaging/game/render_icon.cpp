// Renders the application icon's SVG into the PNG sizes of the hicolor icon
// theme: render_icon ICON.svg OUTDIR SIZE... writes OUTDIR/SIZE/partycards.png.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Loads the SVG once, then draws it over a transparent square for each size argument and saves
// that as a PNG; the first bad size or failed write ends the run and leaves the files of earlier
// sizes in place.
int main(int argc, char *argv[])
{
    // A platform chosen by the caller wins; otherwise offscreen needs no display. It must be set
    // before QGuiApplication, which picks its platform when it is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: render_icon ICON.svg OUTDIR SIZE...\n");
        return 2;
    }
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "render_icon: cannot read %s\n", argv[1]);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLatin1(argv[i]).toInt(&ok);
        if (!ok || size < 8 || size > 4096) {
            std::fprintf(stderr, "render_icon: bad size %s\n", argv[i]);
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter, QRectF(0, 0, size, size));
        // Painting must have ended before the image is saved below.
        painter.end();
        const QString dir = QString::fromLocal8Bit(argv[2]) + QLatin1Char('/') + QString::number(size);
        const QString file = dir + QStringLiteral("/partycards.png");
        if (!QDir().mkpath(dir) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "render_icon: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
