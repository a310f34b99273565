// A card change filmed frame by frame, for looking at the motion: the real
// game scene (NHIE or MLT) on an offscreen window, the first card dealt and
// at rest, then a gesture on the card (a swipe or a tap, as a finger gives it
// through the card's pointer entry points), and every frame stepped and
// rendered. Every 6th frame (100 ms at 60 fps) is written as a PNG, and all
// of them side by side, scaled down, as one contact sheet.
//
//   card_film DIR [NHIE|MLT] [swipe-left|swipe-right|tap|none] [WIDTHxHEIGHT]
//
// "none" films the first card at rest (on a first run it shows the swipe
// hint).
//
// Writes DIR/<game>_<gesture>_<ms>ms.png and DIR/<game>_<gesture>_sheet.png.
#include "Data/GameOptionsData.h"
#include "Games/Card.h"
#include "Games/SimpleGameBase.h"
#include "TestDevice.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QQuickWindow>

#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: card_film DIR [NHIE|MLT] [swipe-left|swipe-right|tap] [WxH]\n");
        return 2;
    }
    qputenv("QT_QUICK_BACKEND", "software");
    testing_support::TestApp::ensure();
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const QString game = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("NHIE");
    const QString gesture = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("swipe-left");
    QSize size(1080, 1920);
    if (argc > 4) {
        const QStringList wh = QString::fromLocal8Bit(argv[4]).split(QLatin1Char('x'));
        if (wh.size() == 2) {
            size = QSize(wh[0].toInt(), wh[1].toInt());
        }
    }
    QDir().mkpath(dir);

    testing_support::TestDevice dev("film", 21);
    QQuickWindow window;
    window.resize(size);
    dev->attachWindow(&window, false);
    // The first-run tips of the game scenes are taken as seen: they would
    // dim the table.
    for (const char *key : {"FTUE_NHIE", "FTUE_MLT"}) {
        dev->store().setString(QString::fromLatin1(key), QStringLiteral("viewed"));
    }
    auto &options = dev->service<GameOptionsData>();
    options.setSinglePlayer(true);
    const bool mlt = game == QStringLiteral("MLT");
    options.setCurrentGame(mlt ? QStringLiteral("MLTGame") : QStringLiteral("NHIEGame"));
    options.selectCategory(QStringLiteral("friends"));
    dev.loadScene(mlt ? 5 : 4, 5);
    auto *logic = dev->findObject<SimpleGameBase>(QStringLiteral("game"));
    Card *card = logic ? logic->card() : nullptr;
    if (!card) {
        std::fprintf(stderr, "no game or card in the scene\n");
        return 1;
    }
    auto frame = [&] {
        dev->step(1.0 / 60.0);
        return window.grabWindow();
    };
    logic->CallNextQuestion();
    // To rest, and (with "none") not a moment longer.
    for (int i = 0; i < (gesture == QStringLiteral("none") ? 30 : 120); ++i) {
        (void)frame();
    }

    // The finger: from the card's centre, sideways over a fifth of a second.
    const QPointF centre(size.width() / 2.0, size.height() * 0.45);
    const double reach = (gesture == QStringLiteral("swipe-left") ? -0.32 : 0.32) * size.width();
    std::vector<QImage> kept;
    const int total = 108; // 1.8 s
    for (int i = 0; i < total; ++i) {
        if (gesture == QStringLiteral("none")) {
            // No finger.
        } else if (i == 0) {
            card->PointerPressed(centre);
        } else if (gesture != QStringLiteral("tap") && i <= 12) {
            card->PointerMoved(centre + QPointF(reach * i / 12.0, 0.06 * reach * i / 12.0));
        }
        if (gesture != QStringLiteral("none") && i == (gesture == QStringLiteral("tap") ? 1 : 12)) {
            card->PointerReleased(gesture == QStringLiteral("tap") ? centre : centre + QPointF(reach, 0.06 * reach));
        }
        const QImage image = frame();
        if (i % 6 == 0) {
            const QString name =
                QStringLiteral("%1/%2_%3_%4ms.png").arg(dir, game, gesture).arg(i * 1000 / 60, 4, 10, QLatin1Char('0'));
            image.save(name);
            kept.push_back(image);
        }
    }

    // Contact sheet: two rows, each frame at a quarter of the window's size.
    const int perRow = static_cast<int>((kept.size() + 1) / 2);
    const QSize cell(size.width() / 4, size.height() / 4);
    QImage sheet(cell.width() * perRow, cell.height() * 2, QImage::Format_RGB32);
    sheet.fill(Qt::black);
    QPainter p(&sheet);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const int col = static_cast<int>(i) % perRow;
        const int row = static_cast<int>(i) / perRow;
        const QRect r(col * cell.width(), row * cell.height(), cell.width() - 2, cell.height() - 2);
        p.drawImage(r, kept[i]);
        p.setPen(Qt::yellow);
        p.drawText(r.adjusted(6, 4, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                   QString::number(i * 100) + QStringLiteral(" ms"));
    }
    p.end();
    const QString sheetName = QStringLiteral("%1/%2_%3_sheet.png").arg(dir, game, gesture);
    sheet.save(sheetName);
    std::printf("%s\n", qPrintable(sheetName));
    return 0;
}
