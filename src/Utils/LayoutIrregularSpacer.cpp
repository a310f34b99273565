#include "Utils/LayoutIrregularSpacer.h"

#include <QQuickItem>

#include <cmath>

LayoutIrregularSpacer::Result LayoutIrregularSpacer::Compute(double h, double e, double minSpace, double maxSpace)
{
    if (e <= 0.0) {
        return {};
    }
    double n = std::floor(h / e) + 0.4;
    auto gap = [&]() { return (h - n * e) / n; };
    double d = gap();
    if (d < minSpace) {
        n -= 1.0;
        d = gap();
    }
    // The gap shrinks as n grows; the bound keeps a bad setting from spinning.
    for (int guard = 0; d > maxSpace && guard < 100000; ++guard) {
        n += 0.05;
        d = gap();
    }
    return {n, d};
}

void LayoutIrregularSpacer::start()
{
    // Three passes, one in each of the first three frames (update() runs in
    // the frame of start() too): the list area gets its final size during
    // those frames.
    m_passes = 0;
    setWantsUpdate(true);
}

void LayoutIrregularSpacer::update()
{
    if (m_passes >= 3) {
        setWantsUpdate(false);
        return;
    }
    apply();
}

void LayoutIrregularSpacer::apply()
{
    ++m_passes;
    if (!trans || !layoutGroup) {
        return;
    }
    const Result r = Compute(trans->height(), elementSize, minSpace, maxSpace);
    if (m_boundGroup != layoutGroup) {
        m_boundGroup = layoutGroup;
        m_spacing.bind(layoutGroup, "spacing", log(), QStringLiteral("LayoutIrregularSpacer"));
    }
    m_spacing.set(r.spacing);
}
