#pragma once

#include "Data/CategoryData.h"
#include "Language/TextTarget.h"
#include "engine/core/Component.h"

#include <QColor>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

class GameCategoryManager;

// One category of the category screen. The labels are Text items holding a
// TextMeshProID; the rest of the look binds to the properties below.
class CategoryChooseButton : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *nameText MEMBER nameText NOTIFY configChanged)
    Q_PROPERTY(QQuickItem *descriptionText MEMBER descriptionText NOTIFY configChanged)
    Q_PROPERTY(QQuickItem *chatGPTEditText MEMBER chatGPTEditText NOTIFY configChanged)
    Q_PROPERTY(QString categoryName READ categoryName NOTIFY setupChanged)
    Q_PROPERTY(QColor tint READ tint NOTIFY setupChanged)
    Q_PROPERTY(QUrl iconUrl READ iconUrl NOTIFY setupChanged)
    Q_PROPERTY(QString cardsNumber READ cardsNumber NOTIFY setupChanged)
    Q_PROPERTY(bool is18plus READ is18plus NOTIFY setupChanged)
    Q_PROPERTY(bool isAICategory READ isAICategory NOTIFY setupChanged)
    Q_PROPERTY(bool infoVisible READ infoVisible NOTIFY setupChanged)
    Q_PROPERTY(bool toggleVisible READ toggleVisible NOTIFY stateChanged)
    Q_PROPERTY(bool toggleOn READ toggleOn NOTIFY stateChanged)
    Q_PROPERTY(bool chatGPTEditVisible READ chatGPTEditVisible NOTIFY stateChanged)
    Q_PROPERTY(bool chatGPTEditButtonOn READ chatGPTEditButtonOn NOTIFY stateChanged)
    Q_PROPERTY(QString originalName READ originalName NOTIFY setupChanged)

public:
    explicit CategoryChooseButton(QObject *parent = nullptr);

    QQuickItem *nameText = nullptr;
    QQuickItem *descriptionText = nullptr;
    QQuickItem *chatGPTEditText = nullptr;

    void Setup(const CategoryData &categoryData, GameCategoryManager *manager, std::function<void()> onInfoClick);

    // The button's press.
    Q_INVOKABLE void ActivateCategory();
    // A tap on the row: the press, with its sound (the toggle's on or off
    // sound when the pick changed, a click when it could not).
    Q_INVOKABLE void TapRow();
    Q_INVOKABLE void EnableCategory();
    // Sets the mark without doing anything else.
    Q_INVOKABLE void ChangeToggle(bool state);
    // The AI category's edit control.
    Q_INVOKABLE void OpenAICategoryDialog();
    // The AI screen has generated a category for this theme.
    Q_INVOKABLE void EndedCreatingChatGPTCategory(const QString &categoryName);
    Q_INVOKABLE void PressInfo();

    const CategoryData &category() const { return m_category; }
    QString categoryName() const { return m_category.categoryName; }
    QColor tint() const { return m_category.color; }
    QUrl iconUrl() const { return m_iconUrl; }
    QString cardsNumber() const { return m_category.cardsNumber; }
    bool is18plus() const { return m_category.is18plus; }
    bool isAICategory() const { return m_category.isAICategory; }
    bool infoVisible() const { return !m_category.isAICategory; }
    bool toggleVisible() const { return m_toggleVisible; }
    bool toggleOn() const { return m_toggleOn; }
    bool chatGPTEditVisible() const { return m_category.isAICategory; }
    bool chatGPTEditButtonOn() const { return m_editButtonOn; }
    QString originalName() const { return m_originalName; }
    // What the name label shows now.
    Q_INVOKABLE QString shownName() const;

signals:
    void configChanged();
    void setupChanged();
    void stateChanged();

private:
    TextTarget m_nameTarget;
    TextTarget m_descriptionTarget;
    void setLabel(QQuickItem *label, const QString &textId);
    void setLiteral(QQuickItem *label, const QString &text);

    CategoryData m_category;
    QPointer<GameCategoryManager> m_manager;
    std::function<void()> m_onInfo;
    QUrl m_iconUrl;
    bool m_toggleVisible = false;
    bool m_toggleOn = false;
    bool m_editButtonOn = false;
    QString m_originalName;
};
