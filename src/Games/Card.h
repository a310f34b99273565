#pragma once

#include "Data/SimpleCardInGameData.h"
#include "Games/CardFaceContent.h"
#include "engine/core/Component.h"

#include <QColor>
#include <QPointF>
#include <QStringList>
#include <QUrl>
#include <QVector3D>
#include <QtQml/qqmlregistration.h>

#include <functional>

class GameOptionsData;

// The question card of both games, placed on the card's root item. It fills
// the front face with a card, turns the card over (back to front), flies the
// front off the screen, follows the finger while dragged and reports taps
// and left/right swipes through six signals, one set per play mode. The
// scene decides what the signals do; a swipe whose signal has no handler
// puts the card back.
//
// The card publishes the pose of each face and the scene binds its faces to
// it: `anchoredPosition` (point, offset from the face's resting place,
// canvas units), `position3d` (vector3d, z < 0 is away from the viewer) and
// `eulerAngles` (vector3d, degrees, the front facing the viewer at y = 180),
// as frontAnchoredPosition, frontPosition3d, frontEulerAngles and the same
// for the back.
class Card : public engine::Component {
    Q_OBJECT
    // Named apart from the generic Card panel of the component kit.
    QML_NAMED_ELEMENT(QuestionCard)
    Q_PROPERTY(QQuickItem *cardBack MEMBER m_cardBack NOTIFY facesChanged)
    Q_PROPERTY(QQuickItem *cardFront MEMBER m_cardFront NOTIFY facesChanged)
    Q_PROPERTY(float animationIntroTime MEMBER m_animationIntroTime NOTIFY facesChanged)
    Q_PROPERTY(QString questionText READ questionText NOTIFY contentChanged)
    // The category label: a text id to look up, or (AI cards) a literal.
    Q_PROPERTY(QString categoryTextId READ categoryTextId NOTIFY contentChanged)
    Q_PROPERTY(QString categoryLiteral READ categoryLiteral NOTIFY contentChanged)
    Q_PROPERTY(bool categoryIsLiteral READ categoryIsLiteral NOTIFY contentChanged)
    // What the label shows now (looked up again when the language changes).
    Q_PROPERTY(QString categoryLabel READ categoryLabel NOTIFY contentChanged)
    Q_PROPERTY(QColor gradientFrom READ gradientFrom NOTIFY contentChanged)
    Q_PROPERTY(QColor gradientTo READ gradientTo NOTIFY contentChanged)
    Q_PROPERTY(int gradientDirection READ gradientDirection NOTIFY contentChanged)
    Q_PROPERTY(QUrl categoryIcon READ categoryIcon NOTIFY contentChanged)
    // Sticker categories of the card (from its card file); empty for none.
    Q_PROPERTY(QStringList stickerCategories READ stickerCategories NOTIFY contentChanged)
    // The front has two pages, each drawn into its own snapshot: the one on
    // show (shownPage) and the other, which holds the next card once it is
    // prepared, so that the next card's face is drawn before it turns up.
    Q_PROPERTY(CardFaceContent *page0 READ page0 CONSTANT)
    Q_PROPERTY(CardFaceContent *page1 READ page1 CONSTANT)
    Q_PROPERTY(int shownPage READ shownPage NOTIFY contentChanged)
    Q_PROPERTY(bool isOut READ isOut NOTIFY stateChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY stateChanged)
    // The card is turning over or flying out: the finger does not move it
    // meanwhile (its gestures are still reported).
    Q_PROPERTY(bool changing READ changing NOTIFY stateChanged)
    Q_PROPERTY(int swipe READ swipeValue NOTIFY stateChanged)
    Q_PROPERTY(QPointF originalPos READ originalPos NOTIFY stateChanged)
    Q_PROPERTY(QPointF frontAnchoredPosition READ frontPosition NOTIFY frontPoseChanged)
    Q_PROPERTY(QVector3D frontPosition3d READ frontPosition3d NOTIFY frontPoseChanged)
    Q_PROPERTY(QVector3D frontEulerAngles READ frontEulerAngles NOTIFY frontPoseChanged)
    Q_PROPERTY(QPointF backAnchoredPosition READ backAnchoredPosition NOTIFY backPoseChanged)
    Q_PROPERTY(QVector3D backPosition3d READ backPosition3d NOTIFY backPoseChanged)
    Q_PROPERTY(QVector3D backEulerAngles READ backEulerAngles NOTIFY backPoseChanged)

public:
    enum class SwipingType : qint32 { None = 0, Left = 1, Right = 2 };
    Q_ENUM(SwipingType)

    explicit Card(QObject *parent = nullptr);

    // Shows the card on the front: the page prepared for it when there is
    // one, else the other page filled now.
    Q_INVOKABLE void Setup(const SimpleCardInGameData &question);
    // Fills the page not on show with a card, to be shown by a later Setup
    // of the same card without drawing its face then.
    void Prepare(const SimpleCardInGameData &question);
    // The text of the card prepared on the page not on show (empty when
    // none was prepared since the last Setup).
    QString preparedText() const { return m_prepared ? m_pages[1 - m_shownPage]->values().questionText : QString(); }
    void AnimateIntro(std::function<void()> onFinish = {});
    void AnimateOut(std::function<void()> onFinish = {});
    Q_INVOKABLE void playIntro() { AnimateIntro(); }
    Q_INVOKABLE void playOut() { AnimateOut(); }
    Q_INVOKABLE void ResetCardPosition();
    // Resource url of the current game's icon for the category, or empty.
    QUrl GetCategoryIcon(const QString &categoryName) const;

    // Pointer handlers, positions in screen pixels. The scene's input area
    // calls them; tests call the same entry points.
    Q_INVOKABLE void OnBeginDrag(QPointF pointer);
    Q_INVOKABLE void OnDrag(QPointF pointer);
    Q_INVOKABLE void OnEndDrag(QPointF pointer);
    Q_INVOKABLE void OnPointerClick();
    // The scene's raw pointer, in screen pixels: a press that moves more than
    // kDragThreshold (along x plus along y) becomes a drag (OnBeginDrag at the
    // press, OnDrag, OnEndDrag); a release delivers the tap first, which the
    // card ignores after a drag.
    static constexpr double kDragThreshold = 12.0;
    // While dragged the front leans with the finger: kDragTilt degrees per
    // canvas width of sideways travel (clockwise to the right), at most
    // kMaxDragTilt either way.
    static constexpr double kDragTilt = 24.0;
    static constexpr double kMaxDragTilt = 10.0;
    // A release that is no swipe springs the front back to rest in this
    // time (slightly past it and back).
    static constexpr double kSpringBackTime = 0.25;
    Q_INVOKABLE void PointerPressed(QPointF pointer);
    Q_INVOKABLE void PointerMoved(QPointF pointer);
    Q_INVOKABLE void PointerReleased(QPointF pointer);

    // The strict card colour form: "#" and six hexadecimal digits; anything
    // else gives transparent black.
    static QColor parseCardColor(const QString &text);

    QString questionText() const { return shown().questionText; }
    QString categoryTextId() const { return shown().categoryTextId; }
    QString categoryLiteral() const { return shown().categoryLiteral; }
    bool categoryIsLiteral() const { return shown().categoryIsLiteral; }
    QString categoryLabel() const { return shown().categoryLabel; }
    QColor gradientFrom() const { return shown().gradientFrom; }
    QColor gradientTo() const { return shown().gradientTo; }
    int gradientDirection() const { return 0; }
    QUrl categoryIcon() const { return shown().categoryIcon; }
    QStringList stickerCategories() const { return shown().stickerCategories; }
    CardFaceContent *page0() const { return m_pages[0]; }
    CardFaceContent *page1() const { return m_pages[1]; }
    int shownPage() const { return m_shownPage; }
    bool isOut() const { return m_isOut; }
    bool dragging() const { return m_dragging; }
    bool changing() const { return m_changing; }
    QQuickItem *frontItem() const { return m_cardFront; }
    SwipingType swipe() const { return m_swipe; }
    int swipeValue() const { return static_cast<int>(m_swipe); }
    QPointF originalPos() const { return m_originalPos; }
    QPointF frontPosition() const { return m_front.anchored; }
    QVector3D frontPosition3d() const { return m_front.position3d; }
    QVector3D frontEulerAngles() const { return m_front.euler; }
    QPointF backAnchoredPosition() const { return m_back.anchored; }
    QVector3D backPosition3d() const { return m_back.position3d; }
    QVector3D backEulerAngles() const { return m_back.euler; }
    QVector3D rotation() const { return m_rotation; }
    QVector3D position() const { return m_position; }
    // Whether the single-device or room set of signals is used.
    bool singlePlayer() const;

signals:
    void spSwipedRight();
    void spSwipedLeft();
    void spClick();
    void mpSwipedRight();
    void mpSwipedLeft();
    void mpClick();

    void facesChanged();
    void contentChanged();
    void stateChanged();
    void introFinished();
    void frontPoseChanged();
    void backPoseChanged();
    void outFinished();

protected:
    void awake() override;

private:
    GameOptionsData *options() const;
    void setFrontPosition(QPointF p);
    // The pose of one face, as its item shows it.
    struct Pose {
        QPointF anchored;
        QVector3D position3d;
        QVector3D euler;
    };
    // The face takes the card's current position and rotation.
    void applyToFront();
    void applyToBack();
    void setFrontEuler(const QVector3D &euler);
    void setFaceOpacity(QQuickItem *face, qreal opacity);
    void setChanging(bool changing);
    // The back waits face down at rest under the front while the front is
    // away from its place (dragged, springing back or flying out), so the
    // table never shows empty.
    void showBackUnder();
    // The front springs back to rest, upright; the back is hidden again when
    // it has arrived.
    void springBack();
    int screenWidth() const;
    bool hasListener(void (Card::*signal)()) const;
    const CardFaceContent::Values &shown() const { return m_pages[m_shownPage]->values(); }
    // What a face shows for a card.
    CardFaceContent::Values faceFor(const SimpleCardInGameData &question) const;
    QString labelFor(const CardFaceContent::Values &face) const;
    void refreshLabels();

    QQuickItem *m_cardBack = nullptr;
    QQuickItem *m_cardFront = nullptr;
    float m_animationIntroTime = 0.6f;

    CardFaceContent *m_pages[2] = {new CardFaceContent(this), new CardFaceContent(this)};
    int m_shownPage = 0;
    bool m_prepared = false;

    Pose m_front{{}, {}, QVector3D(0, 180, 0)};
    Pose m_back;
    QVector3D m_rotation;
    QVector3D m_position;
    QPointF m_originalPos;
    QPointF m_beginDragPos;
    SwipingType m_swipe = SwipingType::None;
    bool m_dragging = false;
    bool m_isOut = false;
    bool m_changing = false;
    engine::TweenRef<QPointF> m_springMove;
    engine::TweenRef<QVector3D> m_springTilt;
    QPointF m_pressPos;
    bool m_pointerDragging = false;
    // Bumps with every animation so a stale completion does nothing.
    int m_animation = 0;
};
