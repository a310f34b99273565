#pragma once

#include "Data/CategoryData.h"
#include "Data/Scene.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The AI prompt pieces of a game in one language.
struct AiPromptTexts {
    QString descriptionStartText;
    QString questionStartText;
    QString questionRemoveText;
    QStringList AIAdjectives;

    bool operator==(const AiPromptTexts &) const = default;
};

// One game of the catalogue. `recordName` is the name the entry is authored
// under (unique among the games; a room names the host's game by it), which
// is not the same thing as `gameName`, the key of the card files.
struct GameData {
    Q_GADGET
    QML_VALUE_TYPE(gameData)
    Q_PROPERTY(QString recordName MEMBER recordName)
    Q_PROPERTY(bool active MEMBER active)
    Q_PROPERTY(QString gameName MEMBER gameName)
    Q_PROPERTY(SceneNs::Scene gameScene MEMBER gameScene)
    Q_PROPERTY(QString nameTextId MEMBER nameTextId)
    Q_PROPERTY(QString descriptionTextId MEMBER descriptionTextId)
    Q_PROPERTY(QString gameIcon MEMBER gameIcon)
    Q_PROPERTY(QColor gameColor MEMBER gameColor)
    Q_PROPERTY(QString descriptionStartText MEMBER descriptionStartText)
    Q_PROPERTY(QString descriptionRefineText MEMBER descriptionRefineText)
    Q_PROPERTY(QString questionStartText MEMBER questionStartText)
    Q_PROPERTY(QString questionRemoveText MEMBER questionRemoveText)
    Q_PROPERTY(QStringList aiAdjectives MEMBER AIAdjectives)
    Q_PROPERTY(float temperature MEMBER temperature)
    Q_PROPERTY(QVariantList categories READ categoriesVariant)
    Q_PROPERTY(int categoryCount READ categoryCount)

public:
    QString recordName;
    bool active = false;
    QString gameName;
    Scene gameScene = Scene::None;
    QString nameTextId;
    QString descriptionTextId;
    // Packaged resource name of the icon ("Icons/NHIE/game").
    QString gameIcon;
    QColor gameColor;
    QString descriptionStartText = QStringLiteral("");
    QString descriptionRefineText = QStringLiteral("");
    QString questionStartText = QStringLiteral("");
    QString questionRemoveText = QStringLiteral("");
    QStringList AIAdjectives;
    float temperature = 0.0f;
    QList<CategoryData> categories;
    // The prompt pieces above are Portuguese; other languages' pieces by
    // language code ("ENG").
    QMap<QString, AiPromptTexts> aiPrompts;

    // The prompt pieces for a language: its own when authored, else the
    // Portuguese ones above.
    AiPromptTexts promptsFor(const QString &languageCode) const;

    bool operator==(const GameData &) const = default;

    // The category with this key, or null.
    const CategoryData *findCategory(const QString &categoryName) const;
    Q_INVOKABLE QVariant category(const QString &categoryName) const;
    QVariantList categoriesVariant() const;
    int categoryCount() const { return static_cast<int>(categories.size()); }
};
