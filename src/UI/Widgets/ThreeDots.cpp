/*
 * Runs a repeating timer that moves to the next step and writes its opacities to the dots.
 */
#include "UI/Widgets/ThreeDots.h"

#include "UI/Animation/SimpleAnimation.h"

QVariantList ThreeDots::sequenceList() const
{
    QVariantList out;
    for (const QVector3D &v : sequence) {
        out.append(QVariant::fromValue(v));
    }
    return out;
}

void ThreeDots::setSequenceList(const QVariantList &list)
{
    sequence.clear();
    for (const QVariant &v : list) {
        sequence.append(v.value<QVector3D>());
    }
    emit configChanged();
}

void ThreeDots::onEnable()
{
    every(0.0, sequenceTime, [this]() { advance(); });
}

void ThreeDots::advance()
{
    if (sequence.isEmpty()) {
        return;
    }
    // Moves on before showing: with three steps, index 0 goes to 1, 2 and back to 0.
    sequenceIndex = (sequenceIndex + 1) % int(sequence.size());
    emit sequenceIndexChanged();
    const QVector3D step = sequence[sequenceIndex];
    const float alphas[3] = {step.x(), step.y(), step.z()};
    // Fewer than three dots are accepted; dots beyond the third are left alone.
    for (int i = 0; i < 3 && i < dots.size(); ++i) {
        SimpleAnimation::setOpacityOf(dots[i], alphas[i]);
    }
}
