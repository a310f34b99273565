// Renders strips of frames of the screens' motion, for looking at them (not a
// test): motion_frames OUT_DIR [WxH]. For each language it writes
//   <LANG>_scene_change.png  Home to the game choice, a frame every 1/30 s;
//   <LANG>_press.png         the Play control held down, then let go (off it).

#include "TestDevice.h"

#include "Data/GameOptionsData.h"
#include "Language/LanguagesMng.h"
#include "UI/CategoryChooseButton.h"
#include "UI/Screens/GameCategoryManager.h"
#include "UI/Screens/MainScreenController.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <vector>

namespace {

// Store keys that main sets to "viewed" on each device before it loads a scene there.
const char *kTips[] = {"FTUE_HOME", "FTUE_GAMES", "FTUE_CATEGORIES", "FTUE_NHIE", "FTUE_MLT"};

// The frames side by side, each scaled to `cellWidth`, with its label under it.
QImage strip(const std::vector<QImage> &frames, const QStringList &labels, int cellWidth)
{
    // The cell height comes from the first frame, so there must be at least one; no frames give a
    // null image.
    if (frames.empty()) {
        return {};
    }
    // All cells take the first frame's proportions, so frames of another shape would be stretched.
    // A 540x960 frame at cell width 200 gives 960 * 200 / 540 = 355 after integer division.
    const int cellHeight = frames.front().height() * cellWidth / std::max(1, frames.front().width());
    const int gap = 8;
    const int labelHeight = 34;
    // One gap before each cell and one after the last: 11 frames of 200 make 11 * 208 + 8 = 2296
    // pixels.
    QImage out(int(frames.size()) * (cellWidth + gap) + gap, cellHeight + labelHeight + 2 * gap, QImage::Format_RGB32);
    out.fill(QColor(16, 16, 16));
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QFont f = p.font();
    f.setPixelSize(20);
    p.setFont(f);
    p.setPen(Qt::white);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const QRect cell(gap + int(i) * (cellWidth + gap), gap, cellWidth, cellHeight);
        p.drawImage(cell, frames[i]);
        // value() gives an empty string past the end of the list, so a frame without a label is
        // still drawn.
        p.drawText(QRect(cell.x(), cell.bottom() + 4, cellWidth, labelHeight), Qt::AlignCenter, labels.value(int(i)));
    }
    return out;
}

// Delivers the event at once, before returning, so the next step already sees its effect. Only a
// release reports no button held; a move counts as a drag with the left button down.
void mouse(QQuickWindow *window, QEvent::Type type, QPointF at)
{
    QMouseEvent e(type, at, window->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &e);
}

} // namespace

int main(int argc, char **argv)
{
    testing_support::TestApp::ensure();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("motion_frames");
    const QStringList wh = (argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("540x960")).split('x');
    // Saving an image does not create its directory, so it has to exist before the first strip.
    QDir().mkpath(out);
    for (const QString &lang : {QStringLiteral("PRT"), QStringLiteral("ENG")}) {
        testing_support::TestDevice dev(QStringLiteral("motion"));
        QQuickWindow *window = dev->window();
        window->resize(wh.value(0).toInt(), wh.value(1).toInt());
        for (const char *key : kTips) {
            dev->store().setString(QString::fromLatin1(key), QStringLiteral("viewed"));
        }
        LanguagesMng::of(dev.device()).ChangeLanguage(lang);

        // A scene change: the frame of the change and the ones after it.
        dev.loadScene(0);
        // Lets the loaded scene run for a second, so that "before" shows it at rest.
        dev->advance(1.0);
        std::vector<QImage> frames;
        QStringList labels;
        frames.push_back(window->grabWindow());
        labels << QStringLiteral("before");
        dev.find<MainScreenController>("mainScreenController")->EnterSinglePlayer();
        // Takes 25 steps and keeps every second frame up to f = 16, labelled 0 to 267 ms at 60
        // steps a second. The remaining steps pass ungrabbed, to let the motion end before
        // "settled".
        for (int f = 0; f <= 24; ++f) {
            dev->step();
            if (f % 2 == 0 && f <= 16) {
                frames.push_back(window->grabWindow());
                labels << QStringLiteral("%1 ms").arg(qRound(f * 1000.0 / 60.0));
            }
        }
        frames.push_back(window->grabWindow());
        labels << QStringLiteral("settled");
        strip(frames, labels, 200).save(QStringLiteral("%1/%2_scene_change.png").arg(out, lang));

        // A press: the category screen's Play control held, then let go.
        dev->service<GameOptionsData>().setCurrentGame(QStringLiteral("NHIEGame"));
        dev.loadScene(3);
        dev->advance(1.0);
        dev.find<GameCategoryManager>("gameCategoryManager")->button(0)->ActivateCategory();
        dev->advance(0.5);
        auto *play = dev.find<QQuickItem>("playControl");
        // Stops the whole run: this language's scene change strip is already saved, but its press
        // strip and any later language are not written.
        if (!play) {
            std::fprintf(stderr, "no play control\n");
            return 1;
        }
        const QRectF area = play->mapRectToScene(QRectF(0, 0, play->width(), play->height()));
        // Worked out once, at rest, so the control's motion shows against a fixed frame. The
        // margin leaves room for drawing beyond its edges, and the cut to the window keeps copy()
        // from padding the image with empty pixels.
        const QRect crop = area.adjusted(-24, -40, 24, 40).toAlignedRect().intersected(QRect(QPoint(), window->size()));
        frames.clear();
        labels.clear();
        frames.push_back(window->grabWindow().copy(crop));
        labels << QStringLiteral("rest");
        mouse(window, QEvent::MouseButtonPress, area.center());
        // Grabs after steps 2, 4, 6 and 8: 33, 67, 100 and 133 ms into the press.
        for (int f = 1; f <= 8; ++f) {
            dev->step();
            if (f % 2 == 0) {
                frames.push_back(window->grabWindow().copy(crop));
                labels << QStringLiteral("held %1 ms").arg(qRound(f * 1000.0 / 60.0));
            }
        }
        // Let go off the control, so the release does not start the game.
        const QPointF away(area.center().x(), area.top() - area.height());
        // The point lies one control height above the top edge: with top 800 and height 100, at y
        // = 700. The move goes first, so the pointer has left the control while the button is
        // still down.
        mouse(window, QEvent::MouseMove, away);
        mouse(window, QEvent::MouseButtonRelease, away);
        // The count starts again here, so these labels give the time since the release.
        for (int f = 1; f <= 8; ++f) {
            dev->step();
            if (f % 2 == 0) {
                frames.push_back(window->grabWindow().copy(crop));
                labels << QStringLiteral("let go %1 ms").arg(qRound(f * 1000.0 / 60.0));
            }
        }
        strip(frames, labels, 300).save(QStringLiteral("%1/%2_press.png").arg(out, lang));
    }
    return 0;
}
