#pragma once

#include "Data/CategoryData.h"
#include "engine/core/Component.h"

#include <QPointF>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// The category info card. It sits on the card's item: showing it activates
// the item and slides it up by its own height while fading it in; hiding
// reverses both and deactivates the item at the end. The item binds its
// position and opacity to anchoredPosition and alpha.
class CategoryInfo : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double showHideAnimationDuration MEMBER showHideAnimationDuration NOTIFY configChanged)
    Q_PROPERTY(bool showing READ showing NOTIFY showingChanged)
    Q_PROPERTY(QString categoryNameTextId READ categoryNameTextId WRITE setCategoryNameTextId NOTIFY contentChanged)
    Q_PROPERTY(QString descriptionTextId READ descriptionTextId WRITE setDescriptionTextId NOTIFY contentChanged)
    Q_PROPERTY(QUrl icon READ icon WRITE setIcon NOTIFY contentChanged)
    Q_PROPERTY(QPointF anchoredPosition READ anchoredPosition WRITE setAnchoredPosition NOTIFY anchoredPositionChanged)
    Q_PROPERTY(double alpha READ alpha WRITE setAlpha NOTIFY alphaChanged)

public:
    explicit CategoryInfo(QObject *parent = nullptr);

    double showHideAnimationDuration = 0.3;

    void ShowInfo(const CategoryData &category);
    Q_INVOKABLE void ShowInfo();
    Q_INVOKABLE void HideInfoButton();

    bool showing() const { return m_showing; }
    QString categoryNameTextId() const { return m_nameTextId; }
    void setCategoryNameTextId(const QString &id);
    QString descriptionTextId() const { return m_descriptionTextId; }
    void setDescriptionTextId(const QString &id);
    QUrl icon() const { return m_icon; }
    void setIcon(const QUrl &icon);
    QPointF anchoredPosition() const { return m_position; }
    void setAnchoredPosition(QPointF p);
    double alpha() const { return m_alpha; }
    void setAlpha(double a);

signals:
    void configChanged();
    void showingChanged();
    void contentChanged();
    void anchoredPositionChanged();
    void alphaChanged();

private:
    engine::Routine ShowRoutine();
    void setShowing(bool s);
    void killTweens();

    bool m_showing = false;
    QString m_nameTextId;
    QString m_descriptionTextId;
    QUrl m_icon;
    QPointF m_position;
    double m_alpha = 0.0;
    std::uint64_t m_generation = 0;
    engine::TweenRef<QPointF> m_positionTween;
    engine::TweenRef<float> m_alphaTween;
};
