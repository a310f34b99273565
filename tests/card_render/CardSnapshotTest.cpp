// The question card's faces are shown from a snapshot on the software scene
// graph, still or turning. The card must look the same whether the window
// has been drawing every frame (snapshot in use) or draws its first frame at
// that moment (content drawn directly), and changed content is drawn
// directly until its snapshot has been redrawn.
#include "Data/GameOptionsData.h"
#include "Data/SimpleCardInGameData.h"
#include "Games/Card.h"
#include "Games/SimpleGameBase.h"
#include "TestDevice.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

namespace {

struct Table {
    std::unique_ptr<testing_support::TestDevice> dev;
    std::unique_ptr<QQuickWindow> window;
    SimpleGameBase *game = nullptr;

    Table()
    {
        dev = std::make_unique<testing_support::TestDevice>("card", 5);
        window = std::make_unique<QQuickWindow>();
        window->resize(1080, 1920);
        (*dev)->attachWindow(window.get(), false);
        auto &options = (*dev)->service<GameOptionsData>();
        options.setSinglePlayer(true);
        options.setCurrentGame(QStringLiteral("NHIEGame"));
        options.selectCategory(QStringLiteral("friends"));
        dev->loadScene(4, 5);
        game = (*dev)->findObject<SimpleGameBase>(QStringLiteral("game"));
    }
    QQuickItem *face(const char *name) { return dev->find<QQuickItem>(QString::fromLatin1(name)); }
    // Steps `frames` frames, drawing each one when `draw` is set.
    void run(int frames, bool draw)
    {
        for (int i = 0; i < frames; ++i) {
            (*dev)->step(1.0 / 60.0);
            if (draw) {
                (void)window->grabWindow();
            }
        }
    }
};

// Which pixels a share counts: all, only those inside a rectangle, or only
// those outside it.
enum class Region { All, Inside, Outside };

// Share of the counted pixels whose channels differ by more than
// `tolerance`.
double differingShare(const QImage &a, const QImage &b, int tolerance, Region region = Region::All,
                      const QRect &rect = {})
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    if (x.size() != y.size()) {
        return 1.0;
    }
    qint64 n = 0;
    qint64 counted = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const bool inside = rect.contains(col, row);
            if ((region == Region::Inside && !inside) || (region == Region::Outside && inside)) {
                continue;
            }
            ++counted;
            if (std::abs(qRed(p[col]) - qRed(q[col])) > tolerance ||
                std::abs(qGreen(p[col]) - qGreen(q[col])) > tolerance ||
                std::abs(qBlue(p[col]) - qBlue(q[col])) > tolerance) {
                ++n;
            }
        }
    }
    return counted ? static_cast<double>(n) / static_cast<double>(counted) : 0.0;
}

// The card at rest drawn 1:1 from its snapshot or directly: the same pixels,
// give or take rounding of translucent edges. The card text's glyphs come
// from the rasterizer's glyph cache, whose edges blend a few levels apart
// into the snapshot and into the window; everywhere else the two agree to
// two levels.
void expectSamePixelsAtRest(const QImage &a, const QImage &b, const QRect &text, int frames)
{
    EXPECT_LT(differingShare(a, b, 2, Region::Outside, text), 0.001) << frames;
    EXPECT_LT(differingShare(a, b, 16, Region::Inside, text), 0.005) << frames;
}

TEST(CardSnapshot, CardLooksTheSameFromSnapshotAndDrawnDirectly)
{
    // Frames into a card change: fly-out of the first card, then the back
    // and the front of the next one turning, then the new card at rest.
    for (const int frames : {10, 30, 37, 40, 58, 90}) {
        Table live;
        Table fresh;
        ASSERT_TRUE(live.game && fresh.game);
        for (Table *t : {&live, &fresh}) {
            t->game->CallNextQuestion();
        }
        live.run(90, true);
        fresh.run(90, false);
        for (Table *t : {&live, &fresh}) {
            t->game->CallNextQuestion();
        }
        live.run(frames, true);
        fresh.run(frames, false);
        const bool anySnapshot = live.face("cardFront")->property("showingSnapshot").toBool() ||
                                 live.face("cardBack")->property("showingSnapshot").toBool();
        EXPECT_TRUE(anySnapshot) << frames;
        EXPECT_FALSE(fresh.face("cardFront")->property("showingSnapshot").toBool()) << frames;
        EXPECT_FALSE(fresh.face("cardBack")->property("showingSnapshot").toBool()) << frames;
        const QImage a = live.window->grabWindow();
        const QImage b = fresh.window->grabWindow();
        // Resampling differs at edges only; an empty or stale face would
        // differ over a large part of the card.
        EXPECT_LT(differingShare(a, b, 48), 0.01) << frames;
        if (frames == 90) {
            // At rest the snapshot is drawn 1:1: the same pixels, give or
            // take rounding of translucent edges.
            EXPECT_TRUE(live.face("cardFront")->property("showingSnapshot").toBool());
            auto *text = live.dev->find<QQuickItem>(QStringLiteral("questionText"));
            ASSERT_NE(text, nullptr);
            const QRect textRect = text->mapRectToScene(text->boundingRect()).toAlignedRect();
            expectSamePixelsAtRest(a, b, textRect, frames);
            // The check tells a snapshot drawn off by a pixel from one
            // drawn 1:1, in the text and outside it.
            const QImage shifted = b.copy(b.rect().translated(1, 0));
            EXPECT_GT(differingShare(a, shifted, 2, Region::Outside, textRect), 0.001);
            EXPECT_GT(differingShare(a, shifted, 16, Region::Inside, textRect), 0.005);
        }
    }
}

TEST(CardSnapshot, ANewCardWaitsForAFreshSnapshot)
{
    Table t;
    ASSERT_TRUE(t.game);
    // A card whose face was not drawn ahead (after a reshuffle, an AI card,
    // a card from the host).
    t.game->setPrepareNextCard(false);
    t.game->CallNextQuestion();
    t.run(90, true);
    QQuickItem *front = t.face("cardFront");
    EXPECT_TRUE(front->property("showingSnapshot").toBool());

    // Frames up to the front's turn: the new content has been drawn by then.
    int settledAtChange = -1;
    QObject *logic = t.dev->find("cardLogic");
    ASSERT_TRUE(logic);
    t.game->CallNextQuestion();
    for (int i = 0; i < 60 && settledAtChange < 0; ++i) {
        const QString before = logic->property("questionText").toString();
        t.run(1, true);
        if (logic->property("questionText").toString() != before) {
            settledAtChange = front->property("settledFrames").toInt();
            // The changed content is not yet drawn into the snapshot.
            EXPECT_FALSE(front->property("showingSnapshot").toBool());
        }
    }
    EXPECT_LE(settledAtChange, 1);
    EXPECT_GE(settledAtChange, 0);
    t.run(2, true);
    EXPECT_TRUE(front->property("showingSnapshot").toBool());
    // A change of the back (the game's title) is redrawn the same way.
    QQuickItem *back = t.face("cardBack");
    QObject *view = t.dev->find("card");
    ASSERT_TRUE(back && view);
    view->setProperty("backTitle", QStringLiteral("Outro"));
    EXPECT_FALSE(back->property("showingSnapshot").toBool());
    t.run(2, true);
    EXPECT_TRUE(back->property("showingSnapshot").toBool());
}

TEST(CardSnapshot, APreparedCardIsShownFromItsSnapshotAtOnce)
{
    // Prepared at rest as the next card, or (the page at rest holding some
    // other card, as when the next card was not known) prepared when dealt,
    // while the card on show flies out.
    for (const bool knownAhead : {true, false}) {
        SCOPED_TRACE(knownAhead ? "known ahead" : "known when dealt");
        Table t;
        ASSERT_TRUE(t.game);
        t.game->CallNextQuestion();
        t.run(90, true);
        QQuickItem *front = t.face("cardFront");
        auto *card = t.game->card();
        ASSERT_TRUE(front && card);
        for (int change = 0; change < 3; ++change) {
            SCOPED_TRACE(change);
            // At rest, the next card waits on the other page, drawn.
            QString prepared = card->preparedText();
            ASSERT_FALSE(prepared.isEmpty());
            EXPECT_NE(prepared, card->questionText());
            if (!knownAhead) {
                SimpleCardInGameData other = t.game->currentQuestion();
                other.text = QStringLiteral("Eu nunca outra carta %1").arg(change);
                card->Prepare(other);
                prepared = other.text;
                t.run(1, true);
            }
            auto *waiting = t.dev->find<QQuickItem>(QStringLiteral("preparedQuestionText"));
            ASSERT_NE(waiting, nullptr);
            EXPECT_EQ(waiting->property("text").toString(), prepared);
            const int page = card->shownPage();
            t.game->CallNextQuestion();
            bool changed = false;
            for (int i = 0; i < 60 && !changed; ++i) {
                t.run(1, true);
                if (card->questionText() != t.game->currentQuestion().text || card->shownPage() == page) {
                    continue;
                }
                changed = true;
                // The frame the new card arrives: its face is already drawn.
                EXPECT_EQ(t.game->currentQuestion().text == prepared, knownAhead);
                EXPECT_TRUE(front->property("showingSnapshot").toBool());
                EXPECT_GE(front->property("settledFrames").toInt(), 2);
                auto *shown = t.dev->find<QQuickItem>(QStringLiteral("questionText"));
                ASSERT_NE(shown, nullptr);
                EXPECT_EQ(shown->property("text").toString(), t.game->currentQuestion().text);
            }
            EXPECT_TRUE(changed);
            t.run(60, true);
        }
    }
}

} // namespace
