#pragma once

#include "engine/core/Component.h"

#include <QPointF>
#include <QPointer>
#include <QVector3D>
#include <QtQml/qqmlregistration.h>

// Entrance and exit animations of one screen element, without tweens: each
// animation is a routine that waits its delay on the game clock and then
// moves a value at a constant speed, one step per frame, until it reaches its
// target. The speed is fixed at the start so the whole distance takes the
// requested time.
//
// Positions are the element's x/y in its parent's coordinates (y grows
// downwards, so a slide from below uses a positive y shift). The element's
// scale is kept per axis as a 3D vector; the item shows it through its
// uniform `scale` (the x axis), which is all the entrance animations ever
// produce from a uniform resting scale.
//
//   Rectangle {
//       SimpleAnimation { slide: true; slidePositionAdd: Qt.point(0, 200); slideTime: 0.3 }
//   }
class SimpleAnimation : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool slide MEMBER slide NOTIFY configChanged)
    Q_PROPERTY(bool fadeIn MEMBER fadeIn NOTIFY configChanged)
    Q_PROPERTY(bool grow MEMBER grow NOTIFY configChanged)
    Q_PROPERTY(bool pulse MEMBER pulse NOTIFY configChanged)
    Q_PROPERTY(double startDelay MEMBER startDelay NOTIFY configChanged)
    Q_PROPERTY(double slideTime MEMBER slideTime NOTIFY configChanged)
    Q_PROPERTY(QPointF slidePositionAdd MEMBER slidePositionAdd NOTIFY configChanged)
    Q_PROPERTY(QPointF originalPosition MEMBER originalPosition NOTIFY configChanged)
    Q_PROPERTY(double fadeTime MEMBER fadeTime NOTIFY configChanged)
    Q_PROPERTY(QObject *fadeComponent MEMBER fadeComponent NOTIFY configChanged)
    Q_PROPERTY(double originalAlpha MEMBER originalAlpha NOTIFY configChanged)
    Q_PROPERTY(double growTime MEMBER growTime NOTIFY configChanged)
    Q_PROPERTY(QVector3D originalScale MEMBER originalScale NOTIFY configChanged)
    Q_PROPERTY(double pulseTime MEMBER pulseTime NOTIFY configChanged)
    Q_PROPERTY(double pulseSizeMultiply MEMBER pulseSizeMultiply NOTIFY configChanged)
    Q_PROPERTY(bool disabling MEMBER disabling NOTIFY configChanged)
    Q_PROPERTY(QVector3D elementScale READ elementScale WRITE setElementScale NOTIFY elementScaleChanged)

public:
    enum E_movement { none = 0, positive = 1, negative = 2 };
    Q_ENUM(E_movement)

    explicit SimpleAnimation(QObject *parent = nullptr);

    bool slide = false;
    bool fadeIn = false;
    bool grow = false;
    bool pulse = false;
    double startDelay = 0.0;
    double slideTime = 1.0;
    QPointF slidePositionAdd;
    QPointF originalPosition;
    double fadeTime = 1.0;
    QPointer<QObject> fadeComponent;
    double originalAlpha = 1.0;
    double growTime = 1.0;
    QVector3D originalScale{1.0f, 1.0f, 1.0f};
    double pulseTime = 1.0;
    double pulseSizeMultiply = 1.0;
    bool disabling = false;

    Q_INVOKABLE void Grow(double time, double delay, QObject *objectToDisableOnEnd = nullptr);
    Q_INVOKABLE void Shrink(double time, double delay, QObject *objectToDisableOnEnd = nullptr);
    Q_INVOKABLE void FadeIn(double time, QObject *component, double delay, QObject *objectToDisableOnEnd = nullptr);
    Q_INVOKABLE void FadeOut(double time, QObject *component, double delay, QObject *objectToDisableOnEnd = nullptr);
    Q_INVOKABLE void FadeOut();
    Q_INVOKABLE void SlideInAnimation(double time, double delay, QPointF positionShift,
                                      QObject *objectToDisableOnEnd = nullptr);
    Q_INVOKABLE void SlideOutAnimation(double time, double delay, QPointF positionShift,
                                       QObject *objectToDisableOnEnd = nullptr);
    Q_INVOKABLE void Pulse(double time, double sizeMulti, double delay, QObject *objectToDisableOnEnd = nullptr);
    Q_INVOKABLE void Disable();

    // The rule every animation uses to decide it has arrived.
    static bool sameVector(QPointF a, QPointF b);
    static bool sameVector(const QVector3D &a, const QVector3D &b);

    // The element's position and scale as the routines see them.
    QPointF elementPosition() const;
    void setElementPosition(QPointF p);
    QVector3D elementScale() const { return QVector3D(float(m_sx), float(m_sy), float(m_sz)); }
    void setElementScale(const QVector3D &s) { setScaleXY(s.x(), s.y(), s.z()); }

    // What a fade acts on: a text's colour alpha, any other item's opacity
    // (which fades its children with it), the alpha of a non-item's `color`;
    // Unfadeable for anything else.
    enum class FadeTarget { Unfadeable, Group, Colour };
    static FadeTarget fadeTargetOf(const QObject *component);
    static double opacityOf(const QObject *component);
    static void setOpacityOf(QObject *component, double value);

    // Whether a routine of that kind is running (the handles are cleared
    // when a routine ends).
    bool isGrowing() const { return m_grow.running(); }
    bool isShrinking() const { return m_shrink.running(); }
    bool isFadingIn() const { return m_fadeIn.running(); }
    bool isFadingOut() const { return m_fadeOut.running(); }
    bool isSlidingIn() const { return m_slideIn.running(); }
    bool isSlidingOut() const { return m_slideOut.running(); }
    bool isPulsing() const { return m_pulse.running(); }

signals:
    void configChanged();
    void elementScaleChanged();

protected:
    void awake() override;
    void onEnable() override;
    void onDisable() override;

private:
    // One kind of routine: the handle of its newest run, cleared when that
    // run ends (an older run ending leaves it alone).
    struct Slot {
        engine::RoutineHandle handle;
        std::uint64_t token = 0;
        bool running() const { return token != 0; }
    };

    engine::Routine GrowRoutine(double time, double delay, QPointer<QObject> disableOnEnd, Slot *slot,
                                std::uint64_t token);
    engine::Routine ShrinkRoutine(double time, double delay, QPointer<QObject> disableOnEnd, Slot *slot,
                                  std::uint64_t token);
    engine::Routine FadeRoutine(bool in, double time, QPointer<QObject> component, double delay,
                                QPointer<QObject> disableOnEnd, Slot *slot, std::uint64_t token);
    engine::Routine SlideInRoutine(double time, double delay, QPointF shift, QPointer<QObject> disableOnEnd, Slot *slot,
                                   std::uint64_t token);
    engine::Routine SlideOutRoutine(double time, double delay, QPointF shift, QPointer<QObject> disableOnEnd,
                                    Slot *slot, std::uint64_t token);
    engine::Routine PulseRoutine(double time, double sizeMulti, double delay, QPointer<QObject> disableOnEnd,
                                 Slot *slot, std::uint64_t token);

    std::uint64_t begin(Slot &slot);
    void started(Slot &slot, std::uint64_t token, engine::RoutineHandle handle);
    void finish(Slot *slot, std::uint64_t token, QObject *disableOnEnd);
    static void deactivate(QObject *object);

    void setScaleXY(double x, double y, double z);
    // Kept in double precision so that a value clamped to its target compares
    // equal to it.
    double m_sx = 1.0, m_sy = 1.0, m_sz = 1.0;
    std::uint64_t m_nextToken = 1;
    Slot m_grow, m_shrink, m_fadeIn, m_fadeOut, m_slideIn, m_slideOut, m_pulse;
};
