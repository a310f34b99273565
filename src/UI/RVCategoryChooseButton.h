#pragma once

#include "Data/CategoryData.h"
#include "UI/Dialog/DialogUI_SC.h"
#include "engine/core/Component.h"

#include <QColor>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#ifndef Q_MOC_RUN
#include <functional>
#endif

class RewardedCategoryManager;

// One category of the bonus-card offer. The tile (qml/components/ads/
// RVCategoryTile.qml) binds its tint, icon, name and 18+ badge to the
// properties below and calls PressButton / PressInfo. An 18+ category asks
// is18PlusDialog first: its first button picks the category, the second
// leaves the offer open; both answers are reported.
class RVCategoryChooseButton : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(DialogRecord *is18PlusDialog MEMBER is18PlusDialog NOTIFY configChanged)
    Q_PROPERTY(QString categoryName READ categoryName NOTIFY setupChanged)
    Q_PROPERTY(QString nameTextId READ nameTextId NOTIFY setupChanged)
    Q_PROPERTY(QColor tint READ tint NOTIFY setupChanged)
    Q_PROPERTY(QUrl iconUrl READ iconUrl NOTIFY setupChanged)
    Q_PROPERTY(bool is18plus READ is18plus NOTIFY setupChanged)

public:
    using Action = std::function<void()>;

    explicit RVCategoryChooseButton(QObject *parent = nullptr);

    QPointer<DialogRecord> is18PlusDialog;
    // The offer the button belongs to: a press counts only while it takes
    // presses.
    QPointer<RewardedCategoryManager> offer;

    void Setup(const CategoryData &categoryData, bool isMultiplayer, Action onCategoryClick, Action onInfoClick);

    Q_INVOKABLE void PressButton();
    Q_INVOKABLE void PressInfo();

    const CategoryData &category() const { return m_category; }
    QString categoryName() const { return m_category.categoryName; }
    QString nameTextId() const { return m_category.nameTextId; }
    QColor tint() const { return m_category.color; }
    QUrl iconUrl() const { return m_iconUrl; }
    bool is18plus() const { return m_category.is18plus; }
    bool isMultiplayer() const { return m_isMultiplayer; }

signals:
    void configChanged();
    void setupChanged();

private:
    bool pressable() const;

    CategoryData m_category;
    bool m_isMultiplayer = false;
    Action m_onCategory;
    Action m_onInfo;
    QUrl m_iconUrl;
};
