#pragma once

#include "ChatGPT/AISugestions_SO.h"
#include "UI/CategoryChooseButton.h"
#include "UI/CategoryInfo.h"
#include "UI/Dialog/DialogUI_SC.h"
#include "UI/Dialog/LoadingDialog.h"
#include "UI/Screens/GameCategoryManager.h"
#include "engine/ai/ChatCompletionClient.h"
#include "engine/core/Component.h"

#include <QList>
#include <QPointer>
#include <QQmlComponent>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class AISugestionButton;

// The AI category creation screen. The player types a theme (or presses a
// suggestion); two requests go out at once, one for a description and one
// for a numbered list of questions; the description and three samples
// appear on the info panel, and confirming makes the theme the session's
// AI category, its questions and conversation handed to the session hub.
// The host of a room (or the single device) drives it; in a room its
// suggestions and info panel are mirrored on the other devices.
//
// The theme field binds its read-only state to inputEditable and calls
// EndEditCategoryInputField when editing ends; the info panel's texts bind
// to infoName and infoDescription (shown as plain text).
class GPTCategoryCreation : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(GameCategoryManager *gameCategoryManager MEMBER gameCategoryManager NOTIFY configChanged)
    Q_PROPERTY(int sugestionsNumber MEMBER sugestionsNumber NOTIFY configChanged)
    Q_PROPERTY(AISugestions_SO *aiSugestions MEMBER aiSugestions NOTIFY configChanged)
    Q_PROPERTY(QQuickItem *sugestionsParent MEMBER sugestionsParent NOTIFY configChanged)
    Q_PROPERTY(QQmlComponent *sugestionButtonTemplate MEMBER sugestionButtonTemplate NOTIFY configChanged)
    Q_PROPERTY(CategoryInfo *info MEMBER info NOTIFY configChanged)
    Q_PROPERTY(DialogRecord *createErroDialog MEMBER createErroDialog NOTIFY configChanged)
    Q_PROPERTY(DialogRecord *noConnectionDialog MEMBER noConnectionDialog NOTIFY configChanged)
    Q_PROPERTY(DialogRecord *leaveRoomDialog MEMBER leaveRoomDialog NOTIFY configChanged)

    Q_PROPERTY(bool inputEditable READ inputEditable NOTIFY inputEditableChanged)
    Q_PROPERTY(QString categoryDescriptionText READ categoryDescriptionText NOTIFY textsChanged)
    Q_PROPERTY(QString infoName READ infoName NOTIFY textsChanged)
    Q_PROPERTY(QString infoDescription READ infoDescription NOTIFY textsChanged)
    Q_PROPERTY(QString categoryName READ categoryName NOTIFY textsChanged)
    Q_PROPERTY(int categoryTryIndex READ categoryTryIndex NOTIFY attemptChanged)
    Q_PROPERTY(bool generating READ generating NOTIFY attemptChanged)
    Q_PROPERTY(int suggestionCount READ suggestionCount NOTIFY suggestionsChanged)
    Q_PROPERTY(bool canDrive READ canDrive NOTIFY attemptChanged)

public:
    static constexpr int kLongestTheme = 25;
    static constexpr double kPanelPause = 1.0;
    static constexpr double kLoadingCap = 0.95;
    static constexpr double kLoadingFill = 10.0;
    static constexpr double kProgressPerReply = 0.25;
    static constexpr double kAttemptLimit = 15.0;
    static constexpr int kShortestDescription = 70;
    static constexpr int kSamples = 3;
    static constexpr int kDescriptionTokens = 500;
    static constexpr int kQuestionTokens = 1000;

    explicit GPTCategoryCreation(QObject *parent = nullptr);
    ~GPTCategoryCreation() override;

    GameCategoryManager *gameCategoryManager = nullptr;
    int sugestionsNumber = 10;
    AISugestions_SO *aiSugestions = nullptr;
    QQuickItem *sugestionsParent = nullptr;
    QQmlComponent *sugestionButtonTemplate = nullptr;
    QPointer<CategoryInfo> info;
    QPointer<DialogRecord> createErroDialog;
    QPointer<DialogRecord> noConnectionDialog;
    QPointer<DialogRecord> leaveRoomDialog;

    Q_INVOKABLE void Setup(CategoryChooseButton *button);
    Q_INVOKABLE void EndEditCategoryInputField(const QString &catName);
    Q_INVOKABLE void ResetSuggestionsLayoutButton();
    // Also the handler of the remote call of that name.
    Q_INVOKABLE void ResetSuggestionsLayout(const QStringList &suggestions);
    // Also the handler of the remote call of that name.
    Q_INVOKABLE void ShowInfoPanel(const QString &catName, const QString &description);
    void GenerateCategoryFullDescription(int tryIndex);
    void GenerateSampleQuestions(int tryIndex);
    Q_INVOKABLE void FinalizeCategoryCreation();
    Q_INVOKABLE void BackButton();
    Q_INVOKABLE void ResetUI();
    QStringList GetRandomSugestions(int n);

    // Sends a remote call of this screen to the room's other devices; by
    // default through the room connection under the AI screen's identity.
    std::function<void(const QString &method, const QVariantList &args)> sendRemote;
    // The longest suggestion list and texts a room may send.
    static constexpr int kMaxRemoteSuggestions = 50;
    static constexpr int kMaxRemoteText = 8000;

    bool inputEditable() const { return m_inputEditable; }
    QString categoryDescriptionText() const { return m_categoryDescription; }
    QString infoName() const { return m_infoName; }
    QString infoDescription() const { return m_infoDescription; }
    QString categoryName() const { return m_categoryName; }
    QString fullDescription() const { return m_fullDescription; }
    const QStringList &sampleQuestions() const { return m_sampleQuestions; }
    const QStringList &initialAIQuestions() const { return m_initialAIQuestions; }
    const engine::ai::Conversation &lastGeneratedQuestionsMessage() const { return m_lastGeneratedQuestionsMessage; }
    int categoryTryIndex() const { return m_categoryTryIndex; }
    bool waitingFullCategoryResponse() const { return m_waitingFull; }
    bool waitingQuestionsResponse() const { return m_waitingQuestions; }
    bool generating() const { return static_cast<bool>(m_routine) && isRoutineRunning(m_routine); }
    LoadingDialog *loadingDialog() const { return m_loadingDialog; }
    CategoryChooseButton *categoryChooseButton() const { return m_categoryChooseButton; }
    int suggestionCount() const { return static_cast<int>(m_buttons.size()); }
    AISugestionButton *suggestionButton(int i) const;
    // The host of a room, or the single device.
    bool canDrive() const;

    // How each request retries within the attempt's time limit.
    engine::ai::RetryPolicy retryPolicy{3, 500, 4000, static_cast<int>(kAttemptLimit * 1000)};

signals:
    void configChanged();
    void inputEditableChanged();
    void textsChanged();
    void attemptChanged();
    void suggestionsChanged();

protected:
    void awake() override;
    void onEnable() override;
    void onDestroy() override;

private:
    engine::Routine GenerateCategory();
    bool isRoomMaster() const;
    void setInputEditable(bool editable);
    void ensureClient();
    QString language() const;

    std::unique_ptr<engine::ai::ChatCompletionClient> m_api;
    bool m_shownOnce = false;
    bool m_inputEditable = true;
    bool m_waitingFull = false;
    bool m_waitingQuestions = false;
    QString m_categoryName;
    QString m_fullDescription;
    QStringList m_sampleQuestions;
    QStringList m_initialAIQuestions;
    engine::ai::Conversation m_lastGeneratedQuestionsMessage;
    QString m_categoryDescription;
    QString m_infoName;
    QString m_infoDescription;
    QPointer<CategoryChooseButton> m_categoryChooseButton;
    int m_categoryTryIndex = 0;
    QPointer<LoadingDialog> m_loadingDialog;
    QList<QPointer<AISugestionButton>> m_buttons;
    engine::RoutineHandle m_routine;
};
