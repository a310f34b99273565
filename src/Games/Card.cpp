/*
 * Drives one question card that turns face up, follows the finger and flies off to a side. Two
 * content pages alternate: Prepare fills the hidden one ahead of time, and Setup fills it if
 * needed and brings it on show. AnimateIntro then turns the card over, the pointer methods sort
 * input into clicks, drags and swipes, and AnimateOut sends the front away. While m_changing is
 * set the finger no longer moves the card, though its gesture is still reported. m_animation
 * numbers the intro and exit runs, so the completion of an outdated run is ignored.
 */
#include "Games/Card.h"

#include "Data/GameOptionsData.h"
#include "Language/LanguagesMng.h"
#include "Stickers/CardStickers.h"
#include "engine/core/Device.h"

#include <QMetaMethod>

#include <algorithm>
#include <cmath>

Card::Card(QObject *parent) : engine::Component(parent) {}

void Card::awake()
{
    // Setup, springBack and ResetCardPosition all return the front to the place it has at this
    // moment.
    m_originalPos = frontPosition();
    if (device()) {
        connect(&LanguagesMng::of(*device()), &LanguagesMng::onChangedLanguage, this, [this] {
            refreshLabels();
            emit contentChanged();
        });
    }
}

// A literal label is finished text and is passed through; a text id is looked up in the current
// language. Without a device or an id the label is empty.
QString Card::labelFor(const CardFaceContent::Values &face) const
{
    if (face.categoryIsLiteral) {
        return face.categoryLiteral;
    }
    if (device() && !face.categoryTextId.isEmpty()) {
        return LanguagesMng::of(*device()).GetText(face.categoryTextId);
    }
    return {};
}

void Card::refreshLabels()
{
    // Covers the hidden page too, or a card prepared before a language change would later appear
    // with its old label.
    for (CardFaceContent *page : m_pages) {
        CardFaceContent::Values v = page->values();
        v.categoryLabel = labelFor(v);
        page->set(v);
    }
}

GameOptionsData *Card::options() const
{
    return device() ? &device()->service<GameOptionsData>() : nullptr;
}

bool Card::singlePlayer() const
{
    // Without options the card behaves as in single player, which decides the signals sent for
    // clicks and swipes.
    const GameOptionsData *o = options();
    return !o || o->singlePlayer();
}

void Card::setFrontPosition(QPointF p)
{
    // Exact: QPointF's own comparison is fuzzy and would stop a tween a hair
    // short of its target.
    if (m_front.anchored.x() != p.x() || m_front.anchored.y() != p.y()) {
        m_front.anchored = p;
        emit frontPoseChanged();
    }
}

void Card::setFrontEuler(const QVector3D &euler)
{
    if (m_front.euler != euler) {
        m_front.euler = euler;
        emit frontPoseChanged();
    }
}

// AnimateIntro tweens one shared m_position and m_rotation. This method and applyToBack decide
// which face follows them: the back in the first half of the turn, the front in the second.
void Card::applyToFront()
{
    m_front = {QPointF(m_position.x(), m_position.y()), m_position, m_rotation};
    emit frontPoseChanged();
}

void Card::applyToBack()
{
    m_back = {QPointF(m_position.x(), m_position.y()), m_position, m_rotation};
    emit backPoseChanged();
}

void Card::setFaceOpacity(QQuickItem *face, qreal opacity)
{
    if (face) {
        face->setOpacity(opacity);
    }
}

void Card::setChanging(bool changing)
{
    if (m_changing != changing) {
        m_changing = changing;
        emit stateChanged();
    }
}

void Card::showBackUnder()
{
    // The intro leaves the back turned almost edge-on, so its pose is reset before it is shown
    // again.
    m_back = Pose{};
    emit backPoseChanged();
    if (m_cardBack) {
        m_cardBack->setVisible(true);
    }
}

void Card::springBack()
{
    // An earlier spring still running would pull on the same values as the new one.
    m_springMove.kill();
    m_springTilt.kill();
    // Face up is 180 degrees about y, the angle at which the intro ends.
    const QVector3D upright(0, 180, 0);
    m_springTilt = tween<QVector3D>([this] { return m_front.euler; }, [this](const QVector3D &v) { setFrontEuler(v); },
                                    upright, kSpringBackTime)
                       .setEase(engine::Ease::OutBack);
    m_springMove = tween<QPointF>([this] { return frontPosition(); }, [this](const QPointF &p) { setFrontPosition(p); },
                                  m_originalPos, kSpringBackTime)
                       .setEase(engine::Ease::OutBack)
                       .onComplete([this] {
                           // Back at rest over the waiting card: the front
                           // covers it again.
                           if (!m_changing && !m_dragging && m_cardBack && m_cardFront && m_cardFront->isVisible()) {
                               m_cardBack->setVisible(false);
                           }
                       });
}

int Card::screenWidth() const
{
    return device() ? device()->platform().screenSize().width() : 1080;
}

bool Card::hasListener(void (Card::*signal)()) const
{
    return isSignalConnected(QMetaMethod::fromSignal(signal));
}

// Accepts "#RRGGBB" alone and answers anything else with a fully transparent colour. "#FF8000" is
// read as 0xFF8000 and split by the shifts into red 255, green 128 and blue 0.
QColor Card::parseCardColor(const QString &text)
{
    if (text.size() != 7 || text.at(0) != QLatin1Char('#')) {
        return QColor(0, 0, 0, 0);
    }
    bool ok = false;
    const uint rgb = QStringView(text).mid(1).toUInt(&ok, 16);
    if (!ok) {
        return QColor(0, 0, 0, 0);
    }
    // toUInt ignores surrounding spaces, so "#  1234" would pass as a number; each character is
    // therefore checked as well.
    for (const QChar c : QStringView(text).mid(1)) {
        if (!c.isDigit() && !QStringLiteral("abcdefABCDEF").contains(c)) {
            return QColor(0, 0, 0, 0);
        }
    }
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 255);
}

QUrl Card::GetCategoryIcon(const QString &categoryName) const
{
    const GameOptionsData *o = options();
    const GameData *game = o ? o->currentGame() : nullptr;
    if (!game) {
        return {};
    }
    const CategoryData *c = game->findCategory(categoryName);
    if (!c || c->icon.isEmpty()) {
        return {};
    }
    // No check of device() is needed here: game comes from options(), which returns null without a
    // device.
    return device()->resources().url(c->icon);
}

CardFaceContent::Values Card::faceFor(const SimpleCardInGameData &question) const
{
    CardFaceContent::Values face;
    face.filled = true;
    face.gradientFrom = parseCardColor(question.categoryColor);
    face.gradientTo = QColor(0, 0, 0, 255);
    face.questionText = question.text;
    // An AI question gets a ready-made label of its category and the AI category's name, and no
    // stickers. Other questions keep a text id, so their label can follow a language change.
    if (question.isAIQuestion) {
        const GameOptionsData *o = options();
        face.categoryIsLiteral = true;
        face.categoryLiteral = question.categoryName + QStringLiteral(" - ") + (o ? o->aiCategoryName() : QString());
    } else {
        face.categoryTextId = question.category;
    }
    // Has to come after the branch above, since labelFor reads the literal or the text id from the
    // face.
    face.categoryLabel = labelFor(face);
    face.categoryIcon = GetCategoryIcon(question.categoryName);
    if (!question.isAIQuestion && device()) {
        const GameOptionsData *o = options();
        const GameData *game = o ? o->currentGame() : nullptr;
        if (game) {
            face.stickerCategories =
                device()->service<CardStickers>().categoriesFor(game->gameName, question.categoryName, question.text);
        }
    }
    return face;
}

void Card::Setup(const SimpleCardInGameData &question)
{
    setFrontPosition(m_originalPos);
    if (m_cardFront) {
        m_cardFront->setVisible(true);
    }
    // Visible but fully transparent: AnimateIntro makes the front opaque halfway through the turn.
    setFaceOpacity(m_cardFront, 0.0);

    // The page not on show takes the card (left as it is when it was
    // prepared with it) and is shown.
    const int next = 1 - m_shownPage;
    m_pages[next]->set(faceFor(question));
    m_shownPage = next;
    m_prepared = false;
    emit contentChanged();
}

// Works on the hidden page, so the card on show doesn't change and no contentChanged is sent. A
// second call before Setup replaces the first.
void Card::Prepare(const SimpleCardInGameData &question)
{
    m_pages[1 - m_shownPage]->set(faceFor(question));
    m_prepared = true;
}

void Card::AnimateIntro(std::function<void()> onFinish)
{
    // The completion handlers keep this number and do nothing once a newer intro or exit has
    // raised it.
    const int token = ++m_animation;
    m_springMove.kill();
    m_springTilt.kill();
    setChanging(true);
    if (m_cardFront) {
        m_cardFront->setVisible(true);
    }
    m_position = QVector3D();
    m_rotation = QVector3D();
    applyToFront();
    applyToBack();
    if (m_cardBack) {
        m_cardBack->setVisible(true);
    }
    setFaceOpacity(m_cardFront, 0.0);

    const float half = m_animationIntroTime * 0.5f;
    const float width = m_cardFront ? static_cast<float>(m_cardFront->width()) : 0.0f;
    // The card moves away while it turns and comes back in the second half: a front 600 wide goes
    // to z = -300 and returns to 0. This tween needs no update handler, because the rotation
    // tween's handler copies position and rotation together.
    tween<QVector3D>([this] { return m_position; }, [this](const QVector3D &v) { m_position = v; },
                     QVector3D(0, 0, -0.5f * width), half);
    tween<QVector3D>([this] { return m_rotation; }, [this](const QVector3D &v) { m_rotation = v; },
                     QVector3D(0, 89.9f, 0), half)
        .onUpdate([this](const QVector3D &) { applyToBack(); })
        .onComplete([this, token, half, onFinish = std::move(onFinish)]() mutable {
            if (token != m_animation) {
                return;
            }
            // The faces change places here, where the card is practically edge-on and the swap
            // can't be seen. The front takes over the current pose and turns on from 89.9 to 180
            // degrees.
            if (m_cardBack) {
                m_cardBack->setVisible(false);
            }
            setFaceOpacity(m_cardFront, 1.0);
            applyToFront();
            tween<QVector3D>([this] { return m_position; }, [this](const QVector3D &v) { m_position = v; },
                             QVector3D(0, 0, 0), half);
            tween<QVector3D>([this] { return m_rotation; }, [this](const QVector3D &v) { m_rotation = v; },
                             QVector3D(0, 180, 0), half)
                .onUpdate([this](const QVector3D &) { applyToFront(); })
                .onComplete([this, token, onFinish = std::move(onFinish)]() {
                    if (token != m_animation) {
                        return;
                    }
                    // Cleared before onFinish, so the callback finds a card that can be dragged or
                    // sent off again. m_isOut and the signals follow, so during the callback
                    // m_isOut still has its old value.
                    setChanging(false);
                    if (onFinish) {
                        onFinish();
                    }
                    m_isOut = false;
                    emit stateChanged();
                    emit introFinished();
                });
        });
}

void Card::AnimateOut(std::function<void()> onFinish)
{
    const int token = ++m_animation;
    m_springMove.kill();
    m_springTilt.kill();
    setChanging(true);
    setFaceOpacity(m_cardFront, 1.0);
    // The next card is already there, face down under the one that leaves.
    showBackUnder();
    // Face up; a card swiped away keeps the lean the finger gave it and
    // turns on from there.
    m_rotation = QVector3D(0, 180, m_front.euler.z());
    setFrontEuler(m_rotation);

    // The card leaves towards the last swipe. Without one a coin toss picks the side, and without
    // a device it goes right.
    bool left = m_swipe == SwipingType::Left;
    if (m_swipe == SwipingType::None) {
        left = device() && device()->random().value() < 0.5f;
    }
    const int tilt = device() ? device()->random().range(5, 25) : 5;
    const float sign = left ? -1.0f : 1.0f;
    const float duration = m_animationIntroTime;
    // The lean is complete after half the time, while the flight below takes the whole duration.
    tween<QVector3D>([this] { return m_rotation; }, [this](const QVector3D &v) { m_rotation = v; },
                     QVector3D(0, 180, sign * static_cast<float>(tilt)), duration * 0.5f)
        .onUpdate([this](const QVector3D &v) { setFrontEuler(v); });

    // The target is in canvas units, where the canvas is the visible screen:
    // out to the side of the swipe and a quarter of the screen up (the
    // item's y grows downwards).
    const QQuickItem *canvas = device() ? device()->canvas() : nullptr;
    const int canvasWidth = canvas ? static_cast<int>(canvas->width()) : 1080;
    const int canvasHeight = canvas ? static_cast<int>(canvas->height()) : 1920;
    const double frontWidth = m_cardFront ? m_cardFront->width() : 0.0;
    // On a canvas of 1080 by 1920 with a front 800 wide, x is 800 + 540 = 1340 to the right or
    // -1340 to the left, and y is -480.
    const QPointF target(sign * (frontWidth + canvasWidth / 2), -0.25 * canvasHeight);
    tween<QPointF>([this] { return frontPosition(); }, [this](const QPointF &p) { setFrontPosition(p); }, target,
                   duration)
        .onComplete([this, token, onFinish = std::move(onFinish)]() {
            if (token != m_animation) {
                return;
            }
            // The front is hidden before onFinish, so a callback that calls Setup for the next
            // card can show it again without this handler undoing that.
            if (m_cardFront) {
                m_cardFront->setVisible(false);
            }
            setChanging(false);
            if (onFinish) {
                onFinish();
            }
            m_isOut = true;
            emit stateChanged();
            emit outFinished();
        });
}

// Puts the card back at once, without the spring. During a turn or flight the rotation is left to
// the running tween.
void Card::ResetCardPosition()
{
    m_springMove.kill();
    m_springTilt.kill();
    setFrontPosition(m_originalPos);
    if (!m_changing) {
        setFrontEuler(QVector3D(0, 180, 0));
    }
}

void Card::OnBeginDrag(QPointF pointer)
{
    m_dragging = true;
    m_swipe = SwipingType::None;
    m_beginDragPos = pointer;
    // A card at rest or springing back is taken over by the finger, with the next card's back
    // shown beneath it. During a turn or flight just the gesture is recorded.
    if (!m_changing) {
        m_springMove.kill();
        m_springTilt.kill();
        showBackUnder();
    }
    emit stateChanged();
}

void Card::OnDrag(QPointF pointer)
{
    const int width = screenWidth();
    const double dx = pointer.x() - m_beginDragPos.x();
    // A swipe begins beyond a tenth of the screen width. At 1080 pixels the limit is 108: a move
    // of 109 to the right counts, 108 doesn't. Moving back inside the limit cancels the swipe
    // before release.
    const int t = width / 10;
    const int negT = -width / 10;
    SwipingType s = SwipingType::None;
    if (dx > t) {
        s = SwipingType::Right;
    } else if (dx < negT) {
        s = SwipingType::Left;
    }
    if (s != m_swipe) {
        m_swipe = s;
        emit stateChanged();
    }
    if (m_changing) {
        // Turning or flying: the card keeps its course; the gesture still
        // counts when released.
        return;
    }
    // The finger moves in screen pixels; the face lives on the scaled canvas,
    // so the offset is brought to canvas units to stay under the finger.
    const QQuickItem *canvas = device() ? device()->canvas() : nullptr;
    const qreal scale = canvas && canvas->scale() > 0 ? canvas->scale() : 1.0;
    // At a canvas scale of 0.5, a move of 100 pixels becomes 200 canvas units.
    const QPointF offset = (pointer - m_beginDragPos) / scale;
    setFrontPosition(m_originalPos + offset);
    const double canvasWidth = canvas && canvas->width() > 0 ? canvas->width() : 1080.0;
    // The lean grows with the share of the canvas width covered and is limited on both sides, so a
    // long drag can't tip the card further.
    const double lean = std::clamp(offset.x() / canvasWidth * kDragTilt, -kMaxDragTilt, kMaxDragTilt);
    setFrontEuler(QVector3D(0, 180, static_cast<float>(lean)));
}

void Card::OnEndDrag(QPointF)
{
    const bool single = singlePlayer();
    void (Card::*event)() = nullptr;
    if (m_swipe == SwipingType::Right) {
        event = single ? &Card::spSwipedRight : &Card::mpSwipedRight;
    } else if (m_swipe == SwipingType::Left) {
        event = single ? &Card::spSwipedLeft : &Card::mpSwipedLeft;
    }
    // While the card changes it is not where the finger left it: it stays
    // on its course, and only the gesture is passed on.
    if (event) {
        // With a listener the card stays where the finger left it, for the listener to send off or
        // reset. With none, nothing would move it, so it springs back by itself.
        if (!hasListener(event) && !m_changing) {
            springBack();
        }
        emit(this->*event)();
    } else if (!m_changing) {
        springBack();
    }
    // Cleared after the swipe signal, so its listeners still see a drag in progress.
    m_dragging = false;
    emit stateChanged();
}

void Card::PointerPressed(QPointF pointer)
{
    m_pointerDragging = false;
    m_pressPos = pointer;
}

void Card::PointerMoved(QPointF pointer)
{
    const QPointF moved = pointer - m_pressPos;
    // Horizontal and vertical distance are added up: 6 across and 5 down count as 11. The drag
    // starts from the press position, not from here, so the stretch before the threshold counts
    // towards the offset and the swipe.
    if (!m_pointerDragging && std::abs(moved.x()) + std::abs(moved.y()) > kDragThreshold) {
        m_pointerDragging = true;
        OnBeginDrag(m_pressPos);
    }
    if (m_pointerDragging) {
        OnDrag(pointer);
    }
}

void Card::PointerReleased(QPointF pointer)
{
    // Must come before OnEndDrag: OnPointerClick ignores the release while m_dragging is set, and
    // OnEndDrag clears that flag. In the other order every drag would also count as a click.
    OnPointerClick();
    if (m_pointerDragging) {
        OnEndDrag(pointer);
    }
    m_pointerDragging = false;
}

void Card::OnPointerClick()
{
    if (m_dragging) {
        return;
    }
    // Forgets an earlier swipe, so that an AnimateOut following this click picks its side at
    // random.
    m_swipe = SwipingType::None;
    emit stateChanged();
    if (singlePlayer()) {
        emit spClick();
    } else {
        emit mpClick();
    }
}
