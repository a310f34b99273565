#pragma once

#include <QColor>
#include <QPointF>
#include <QVector2D>
#include <QVector3D>

#include <cstdint>
#include <functional>
#include <memory>

namespace engine {

// Easing curves of tweens. The default, OutQuad, starts fast and settles
// softly, which suits interface motion.
enum class Ease { Linear, InQuad, OutQuad, InOutQuad, OutCubic, InOutCubic, OutBack, InBack };

double applyEase(Ease ease, double t);

template <class T>
struct Lerp;
template <>
struct Lerp<double> {
    static double at(double a, double b, double t) { return a + (b - a) * t; }
};
template <>
struct Lerp<float> {
    static float at(float a, float b, double t) { return static_cast<float>(a + (b - a) * t); }
};
template <>
struct Lerp<QPointF> {
    static QPointF at(QPointF a, QPointF b, double t) { return a + (b - a) * t; }
};
template <>
struct Lerp<QVector2D> {
    static QVector2D at(QVector2D a, QVector2D b, double t) { return a + (b - a) * static_cast<float>(t); }
};
template <>
struct Lerp<QVector3D> {
    static QVector3D at(QVector3D a, QVector3D b, double t) { return a + (b - a) * static_cast<float>(t); }
};
template <>
struct Lerp<QColor> {
    static QColor at(const QColor &a, const QColor &b, double t)
    {
        return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                                static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                                static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t),
                                static_cast<float>(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
    }
};

// A running tween. The scheduler steps it every frame; it ends exactly on its
// target after its duration and calls its completion callback once.
class TweenBase {
public:
    virtual ~TweenBase() = default;

    std::uint64_t id = 0;
    const void *owner = nullptr;
    double duration = 0.0;
    double delay = 0.0;
    double elapsed = 0.0;
    Ease ease = Ease::OutQuad;
    bool started = false;
    bool finished = false;
    bool killed = false;
    std::function<void()> onComplete;

    // Advances by dt seconds; returns true when the tween has ended.
    bool step(double dt);

protected:
    virtual void begin() = 0;
    virtual void apply(double easedT) = 0;
    virtual void applyEnd() = 0;
};

template <class T>
class ValueTween final : public TweenBase {
public:
    std::function<T()> getter;
    std::function<void(const T &)> setter;
    std::function<void(const T &)> onUpdate;
    T from{};
    T to{};
    bool fromSet = false;

protected:
    void begin() override
    {
        if (!fromSet && getter) {
            from = getter();
        }
    }
    void apply(double easedT) override { set(Lerp<T>::at(from, to, easedT)); }
    void applyEnd() override { set(to); }

private:
    void set(const T &v)
    {
        if (setter) {
            setter(v);
        }
        if (onUpdate) {
            onUpdate(v);
        }
    }
};

// What callers hold: stop a tween, or chain settings right after creating it.
template <class T>
class TweenRef {
public:
    TweenRef() = default;
    explicit TweenRef(std::shared_ptr<ValueTween<T>> t) : m_t(std::move(t)) {}

    TweenRef &setEase(Ease e)
    {
        if (m_t) m_t->ease = e;
        return *this;
    }
    TweenRef &setDelay(double seconds)
    {
        if (m_t) m_t->delay = seconds;
        return *this;
    }
    TweenRef &from(const T &v)
    {
        if (m_t) {
            m_t->from = v;
            m_t->fromSet = true;
        }
        return *this;
    }
    TweenRef &onUpdate(std::function<void(const T &)> f)
    {
        if (m_t) m_t->onUpdate = std::move(f);
        return *this;
    }
    TweenRef &onComplete(std::function<void()> f)
    {
        if (m_t) m_t->onComplete = std::move(f);
        return *this;
    }
    // Stops the tween where it is; no completion callback.
    void kill()
    {
        if (m_t) m_t->killed = true;
    }
    bool active() const { return m_t && !m_t->finished && !m_t->killed; }
    std::uint64_t id() const { return m_t ? m_t->id : 0; }

private:
    std::shared_ptr<ValueTween<T>> m_t;
};

} // namespace engine
