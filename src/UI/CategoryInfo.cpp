/*
 * Slides and fades a card in or out by driving m_position and m_alpha through tweens and
 * announcing changes by signal. ShowInfo() makes the item visible, resets the alpha and starts
 * ShowRoutine(), which waits a frame before it starts the tweens. HideInfoButton() sends both
 * values back to zero and hides the item once the fade ends. Both directions raise m_generation,
 * which tells a waiting or finishing step that a newer call has replaced it.
 */
#include "UI/CategoryInfo.h"

#include "engine/core/Device.h"

CategoryInfo::CategoryInfo(QObject *parent) : engine::Component(parent) {}

void CategoryInfo::setCategoryNameTextId(const QString &id)
{
    if (m_nameTextId != id) {
        m_nameTextId = id;
        emit contentChanged();
    }
}

void CategoryInfo::setDescriptionTextId(const QString &id)
{
    if (m_descriptionTextId != id) {
        m_descriptionTextId = id;
        emit contentChanged();
    }
}

void CategoryInfo::setIcon(const QUrl &icon)
{
    if (m_icon != icon) {
        m_icon = icon;
        emit contentChanged();
    }
}

void CategoryInfo::setAnchoredPosition(QPointF p)
{
    if (m_position != p) {
        m_position = p;
        emit anchoredPositionChanged();
    }
}

void CategoryInfo::setAlpha(double a)
{
    if (m_alpha != a) {
        m_alpha = a;
        emit alphaChanged();
    }
}

void CategoryInfo::setShowing(bool s)
{
    if (m_showing != s) {
        m_showing = s;
        emit showingChanged();
    }
}

void CategoryInfo::killTweens()
{
    // A show and a hide never run at once: the newer one wins.
    m_positionTween.kill();
    m_alphaTween.kill();
}

void CategoryInfo::ShowInfo(const CategoryData &category)
{
    if (item()) {
        item()->setVisible(true);
    }
    setCategoryNameTextId(category.nameTextId);
    setDescriptionTextId(category.fullDescriptionTextId);
    // Without a device the resource name cannot be resolved, so the icon becomes an empty URL.
    setIcon(device() ? QUrl(device()->resources().url(category.icon)) : QUrl());
    setAlpha(0.0);
    startRoutine(ShowRoutine());
}

void CategoryInfo::ShowInfo()
{
    if (item()) {
        item()->setVisible(true);
    }
    setAlpha(0.0);
    startRoutine(ShowRoutine());
}

engine::Routine CategoryInfo::ShowRoutine()
{
    setShowing(true);
    const std::uint64_t generation = ++m_generation;
    co_await engine::NextFrame{};
    if (generation != m_generation) {
        // Hidden (or shown again) during the frame's wait.
        co_return;
    }
    // Read after the wait, so a height set during that frame counts. An item 400 high moves to (0,
    // 400).
    const double height = item() ? item()->height() : 0.0;
    killTweens();
    m_positionTween =
        tween<QPointF>([this]() { return m_position; }, [this](const QPointF &p) { setAnchoredPosition(p); },
                       QPointF(0.0, height), showHideAnimationDuration);
    m_alphaTween = tween<float>([this]() { return static_cast<float>(m_alpha); },
                                [this](const float &a) { setAlpha(a); }, 1.0f, showHideAnimationDuration);
}

void CategoryInfo::HideInfoButton()
{
    setShowing(false);
    const std::uint64_t generation = ++m_generation;
    // With no device or an inactive item, the end state is set at once instead of being animated.
    if (!device() || !isActiveInHierarchy()) {
        setAnchoredPosition(QPointF());
        setAlpha(0.0);
        if (item()) {
            item()->setVisible(false);
        }
        return;
    }
    killTweens();
    m_positionTween =
        tween<QPointF>([this]() { return m_position; }, [this](const QPointF &p) { setAnchoredPosition(p); }, QPointF(),
                       showHideAnimationDuration);
    m_alphaTween = tween<float>([this]() { return static_cast<float>(m_alpha); },
                                [this](const float &a) { setAlpha(a); }, 0.0f, showHideAnimationDuration);
    // A new show kills this tween one frame late, so the fade may still end in between. The raised
    // number then keeps the item visible.
    m_alphaTween.onComplete([this, generation]() {
        if (generation == m_generation && item()) {
            item()->setVisible(false);
        }
    });
}
