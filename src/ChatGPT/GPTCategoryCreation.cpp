/*
 * Turns a typed theme into a description and a question list with one coroutine that waits for two
 * independent replies. EndEditCategoryInputField starts GenerateCategory, which sends both
 * requests under the same attempt number and checks two waiting flags once a frame. Each reply
 * callback stores its result and clears its own flag, unless the attempt number has moved on. The
 * results stay in members until FinalizeCategoryCreation passes them to the session.
 * ResetSuggestionsLayout and ShowInfoPanel run on the host and on the receiving devices alike, and
 * only the host sends them on.
 */
#include "ChatGPT/GPTCategoryCreation.h"

#include "Analytics/AnalyticsParams.h"
#include "ChatGPT/AISugestionButton.h"
#include "ChatGPT/AISugestions_SO.h"
#include "ChatGPT/AITexts.h"
#include "ChatGPT/AiService.h"
#include "Connection/NetworkViews.h"
#include "Connection/RoomConnection.h"
#include "Data/GameOptionsData.h"
#include "Language/LanguagesMng.h"
#include "Managers/GameManager.h"
#include "Managers/SceneIDs.h"
#include "Managers/SceneLoader.h"
#include "UI/CategoryChooseButton.h"
#include "UI/CategoryInfo.h"
#include "UI/Dialog/DialogManager.h"
#include "UI/Dialog/LoadingDialog.h"
#include "UI/Screens/GameCategoryManager.h"

#include "engine/core/Device.h"

#include <algorithm>

using engine::ai::ChatMessage;

GPTCategoryCreation::GPTCategoryCreation(QObject *parent) : engine::Component(parent) {}

GPTCategoryCreation::~GPTCategoryCreation() = default;

void GPTCategoryCreation::awake()
{
    // The host's suggestions and info panel, mirrored here; only the host
    // may send them.
    RoomConnection &conn = RoomConnection::of(*device());
    NetworkView view;
    view.on(QStringLiteral("ResetSuggestionsLayout"), {ArgType::TextList}, SenderRule::Master,
            [this](const RoomCall &call) { ResetSuggestionsLayout(call.listArg(0)); });
    // A returned text is the reason to refuse the call, an empty one accepts it. One suggestion
    // over 25 characters refuses the whole list, as does a list of more than 50 entries.
    view.check(QStringLiteral("ResetSuggestionsLayout"), [](const RoomCall &call) {
        const QStringList list = call.listArg(0);
        if (list.size() > kMaxRemoteSuggestions) {
            return QStringLiteral("too many suggestions");
        }
        for (const QString &s : list) {
            if (s.size() > kLongestTheme) {
                return QStringLiteral("suggestion too long");
            }
        }
        return QString();
    });
    view.on(QStringLiteral("ShowInfoPanel"), {ArgType::Text, ArgType::Text}, SenderRule::Master,
            [this](const RoomCall &call) { ShowInfoPanel(call.textArg(0), call.textArg(1)); });
    // The name limit is the one EndEditCategoryInputField applies to typed themes, so a theme
    // accepted on the host also fits here.
    view.check(QStringLiteral("ShowInfoPanel"), [](const RoomCall &call) {
        return call.textArg(0).size() > kLongestTheme || call.textArg(1).size() > kMaxRemoteText
                   ? QStringLiteral("text too long")
                   : QString();
    });
    conn.registerView(ViewIds::AIScreen, this, std::move(view));
    // A sender that was set before awake is kept. The default looks up the connection at each
    // call, so outside a room it sends nothing.
    if (!sendRemote) {
        engine::Device *dev = device();
        sendRemote = [dev](const QString &method, const QVariantList &args) {
            if (RoomConnection *c = RoomConnection::find(dev); c && c->inRoom()) {
                c->send(ViewIds::AIScreen, method, RoomLink::Target::Others, args);
            }
        };
    }
}

bool GPTCategoryCreation::canDrive() const
{
    // Bindings can read canDrive through its property, so a component without a device has to
    // answer false here.
    if (!device()) {
        return false;
    }
    // Tested before the hub, so a single device can drive the screen even when no hub exists.
    if (device()->service<GameOptionsData>().singlePlayer()) {
        return true;
    }
    GameManager *hub = GameManager::self(device());
    return hub && hub->IsMasterClient();
}

bool GPTCategoryCreation::isRoomMaster() const
{
    // Narrower than canDrive: a single device drives the screen too, but has nobody to mirror it
    // to.
    return device() && !device()->service<GameOptionsData>().singlePlayer() && canDrive();
}

QString GPTCategoryCreation::language() const
{
    return LanguagesMng::of(*device()).loadedLanguage();
}

void GPTCategoryCreation::setInputEditable(bool editable)
{
    if (m_inputEditable != editable) {
        m_inputEditable = editable;
        emit inputEditableChanged();
    }
}

void GPTCategoryCreation::ensureClient()
{
    if (!m_api) {
        m_api = device()->service<AiService>().makeClient();
    }
}

void GPTCategoryCreation::onEnable()
{
    // Runs each time the screen is enabled, so the driving device gets a new draw of suggestions.
    // The block below runs once in the component's life and locks the theme field on devices that
    // only watch.
    if (canDrive()) {
        ResetSuggestionsLayout(GetRandomSugestions(sugestionsNumber));
    }
    if (!m_shownOnce) {
        m_shownOnce = true;
        ensureClient();
        if (!canDrive()) {
            setInputEditable(false);
        }
    }
    // canDrive has no signal of its own and shares this one, so bindings on it are read again
    // here.
    emit attemptChanged();
}

void GPTCategoryCreation::onDestroy()
{
    // The registered handlers capture this component, so the view must be taken out before the
    // component goes.
    if (RoomConnection *conn = RoomConnection::find(device())) {
        conn->unregisterView(ViewIds::AIScreen, this);
    }
    if (m_loadingDialog) {
        m_loadingDialog->Hide(true);
    }
    m_api.reset();
}

void GPTCategoryCreation::Setup(CategoryChooseButton *button)
{
    // Held weakly: FinalizeCategoryCreation tells the button about the finished category only if
    // it still exists.
    m_categoryChooseButton = button;
}

QStringList GPTCategoryCreation::GetRandomSugestions(int n)
{
    if (!aiSugestions) {
        return {};
    }
    QStringList list = aiSugestions->suggestionsFor(*device(), language());
    engine::Random &random = device()->random();
    // Drops random entries until n are left: 14 suggestions with n at 10 lose four. A shorter list
    // is kept whole, and the empty test ends the loop should n be negative.
    while (list.size() > n && !list.isEmpty()) {
        list.removeAt(random.range(0, static_cast<int>(list.size())));
    }
    // A random key per entry, equal keys keeping their order.
    QList<std::pair<float, QString>> keyed;
    for (const QString &s : std::as_const(list)) {
        keyed.append({random.range(0.0f, 10000.0f), s});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList out;
    for (const auto &k : std::as_const(keyed)) {
        out.append(k.second);
    }
    return out;
}

void GPTCategoryCreation::ResetSuggestionsLayoutButton()
{
    if (canDrive()) {
        ResetSuggestionsLayout(GetRandomSugestions(sugestionsNumber));
    }
}

void GPTCategoryCreation::ResetSuggestionsLayout(const QStringList &suggestions)
{
    // On a receiving device isRoomMaster is false, so handling the remote call does not send it
    // out again.
    if (isRoomMaster() && sendRemote) {
        sendRemote(QStringLiteral("ResetSuggestionsLayout"), {suggestions});
    }
    // The button is a component inside its template's item, so the item is destroyed to take the
    // whole visual with it. Entries already destroyed elsewhere read as null and are skipped.
    for (const auto &b : std::as_const(m_buttons)) {
        if (b) {
            device()->destroyObject(b->item() ? static_cast<QObject *>(b->item()) : b.data());
        }
    }
    m_buttons.clear();
    // The old buttons are gone by now, so the signal is still needed for suggestionCount to be
    // read as 0.
    if (!sugestionButtonTemplate || !sugestionsParent) {
        emit suggestionsChanged();
        return;
    }
    for (const QString &s : suggestions) {
        auto *root = qobject_cast<QQuickItem *>(device()->create(sugestionButtonTemplate, sugestionsParent));
        AISugestionButton *b = root ? engine::Component::findInTree<AISugestionButton>(root) : nullptr;
        // A root without the button component is destroyed at once and its suggestion skipped, so
        // there can be fewer buttons than suggestions.
        if (!b) {
            device()->log().error(QStringLiteral("GPTCategoryCreation: the suggestion template has no button"));
            if (root) {
                device()->destroyObject(root);
            }
            continue;
        }
        b->Setup(s, this);
        m_buttons.append(b);
    }
    emit suggestionsChanged();
}

AISugestionButton *GPTCategoryCreation::suggestionButton(int i) const
{
    // Null for an index out of range, and also for a button that has been destroyed since the list
    // was built.
    return i >= 0 && i < m_buttons.size() ? m_buttons[i].data() : nullptr;
}

void GPTCategoryCreation::EndEditCategoryInputField(const QString &catName)
{
    // A theme of 25 characters passes and one of 26 is ignored, leaving the earlier theme in
    // place.
    if (catName.isEmpty() || catName.size() > kLongestTheme || !canDrive()) {
        return;
    }
    m_categoryName = catName;
    emit textsChanged();
    if (!device()->platform().networkReachable()) {
        if (DialogManager *dialogs = DialogManager::instance(device()); dialogs && noConnectionDialog) {
            dialogs->ShowDialog(noConnectionDialog->record());
        }
        return;
    }
    // A new theme replaces an attempt still under way.
    if (m_routine) {
        // A stopped routine never reaches its own closing steps, so its loading dialog has to be
        // hidden here.
        stopRoutine(m_routine);
        if (m_loadingDialog) {
            m_loadingDialog->Hide(true);
            m_loadingDialog.clear();
        }
    }
    // generating is worked out from this handle, so the signal follows the assignment.
    m_routine = startRoutine(GenerateCategory());
    emit attemptChanged();
}

engine::Routine GPTCategoryCreation::GenerateCategory()
{
    setInputEditable(false);
    // An open panel is closed first and given one second before the new attempt begins. That pause
    // does not count towards the time limit, whose clock starts after the requests are sent.
    if (info && info->showing()) {
        info->HideInfoButton();
        co_await engine::WaitSeconds{kPanelPause};
    }
    // Raised before the requests go out, since each callback compares the number it was given with
    // this member.
    ++m_categoryTryIndex;
    emit attemptChanged();
    GenerateCategoryFullDescription(m_categoryTryIndex);
    GenerateSampleQuestions(m_categoryTryIndex);
    DialogManager *dialogs = DialogManager::instance(device());
    m_loadingDialog =
        dialogs ? dialogs->ShowLoadingDialog(kLoadingCap, kLoadingFill, 0.0, DialogManager::Action{}) : nullptr;
    if (m_loadingDialog) {
        m_loadingDialog->SetText(LanguagesMng::of(*device()).GetText(QStringLiteral("GPT_LOADING_1")));
    }
    const double start = device()->time();
    bool failed = false;
    while (m_waitingFull || m_waitingQuestions) {
        if (device()->time() - start > kAttemptLimit) {
            device()->log().info(QStringLiteral("Timeout"));
            failed = true;
            // Makes the replies of this attempt outdated. If attempt 1 times out the index becomes
            // 2, a late reply carrying 1 is dropped, and the next attempt runs as 3.
            ++m_categoryTryIndex;
            emit attemptChanged();
            break;
        }
        co_await engine::NextFrame{};
    }
    // Both replies arriving is not enough: a description of 69 characters, or a reply with no
    // numbered line in it, ends in the error dialog.
    const bool success = !failed && !m_sampleQuestions.isEmpty() && m_fullDescription.size() >= kShortestDescription;
    if (success) {
        ShowInfoPanel(m_categoryName, AITexts::infoPanelText(language(), m_fullDescription, m_sampleQuestions));
        setInputEditable(true);
        if (m_loadingDialog) {
            m_loadingDialog->Hide(true);
        }
        m_loadingDialog.clear();
    } else {
        if (m_loadingDialog) {
            m_loadingDialog->Hide(true);
        }
        m_loadingDialog.clear();
        setInputEditable(true);
        if (dialogs && createErroDialog) {
            dialogs->ShowDialog(createErroDialog->record());
        }
    }
    // Clearing the handle makes generating false, and the signal after it lets bindings see that.
    m_routine = {};
    emit attemptChanged();
}

void GPTCategoryCreation::GenerateCategoryFullDescription(int tryIndex)
{
    // Set before the game is looked up. Without a current game no request is sent, the flag stays
    // set, and GenerateCategory ends at its time limit.
    m_waitingFull = true;
    const GameData *game = device()->service<GameOptionsData>().currentGame();
    if (!game) {
        return;
    }
    ensureClient();
    const AITexts::Prompts prompts = AITexts::promptsFor(*game, language());
    engine::ai::ChatRequest request;
    request.model = AITexts::kModel;
    request.temperature = prompts.temperature;
    request.maxTokens = kDescriptionTokens;
    request.messages = {{ChatMessage::Role::System, AITexts::descriptionPrompt(prompts, m_categoryName)}};
    // The reply comes later, when the component may be gone; the QPointer then reads as null and
    // the callback returns.
    QPointer<GPTCategoryCreation> self(this);
    m_api->send(std::move(request), retryPolicy, [self, tryIndex](const engine::ai::ChatResult &r) {
        if (!self || !r.ok() || self->m_categoryTryIndex != tryIndex) {
            // A failed request leaves its flag set: the attempt's time
            // limit ends it.
            return;
        }
        self->m_fullDescription = r.message.content;
        self->m_waitingFull = false;
        if (self->m_loadingDialog) {
            self->m_loadingDialog->AddProgress(kProgressPerReply);
            // The text changes only while the other reply is pending. GPT_LOADING_2 means the
            // description came first, GPT_LOADING_3 in the questions callback means the opposite.
            if (self->m_waitingQuestions) {
                self->m_loadingDialog->SetText(
                    LanguagesMng::of(*self->device()).GetText(QStringLiteral("GPT_LOADING_2")));
            }
        }
    });
}

void GPTCategoryCreation::GenerateSampleQuestions(int tryIndex)
{
    m_waitingQuestions = true;
    const GameData *game = device()->service<GameOptionsData>().currentGame();
    if (!game) {
        return;
    }
    ensureClient();
    const AITexts::Prompts prompts = AITexts::promptsFor(*game, language());
    engine::ai::Conversation conversation{
        {ChatMessage::Role::System, AITexts::questionsPrompt(prompts, m_categoryName)}};
    engine::ai::ChatRequest request;
    request.model = AITexts::kModel;
    request.temperature = prompts.temperature;
    request.maxTokens = kQuestionTokens;
    request.messages = conversation;
    QPointer<GPTCategoryCreation> self(this);
    // The conversation is captured by value because the request, with its own copy of the
    // messages, is moved into send. The callback needs it to put the reply after the system
    // prompt.
    m_api->send(std::move(request), retryPolicy, [self, tryIndex, conversation](const engine::ai::ChatResult &r) {
        if (!self || !r.ok()) {
            return;
        }
        engine::ai::Conversation withReply = conversation;
        withReply.append(r.message);
        if (self->m_categoryTryIndex != tryIndex) {
            return;
        }
        // No prefix is cut at this point, so the samples show the lines as parsed.
        // FinalizeCategoryCreation cuts it from the list it hands over.
        const QStringList parsed = AITexts::parseQuestions(r.message.content, QString(), r.truncated);
        self->m_initialAIQuestions = parsed;
        // Samples: drop random ones until three are left, keeping the
        // reply's order.
        QStringList samples = parsed;
        // Ten parsed questions lose seven here, while m_initialAIQuestions keeps all ten for the
        // session. Three or fewer are shown as they are.
        while (samples.size() > kSamples) {
            samples.removeAt(self->device()->random().range(0, static_cast<int>(samples.size())));
        }
        self->m_sampleQuestions = samples;
        self->m_lastGeneratedQuestionsMessage = withReply;
        self->m_waitingQuestions = false;
        if (self->m_loadingDialog) {
            self->m_loadingDialog->AddProgress(kProgressPerReply);
            if (self->m_waitingFull) {
                self->m_loadingDialog->SetText(
                    LanguagesMng::of(*self->device()).GetText(QStringLiteral("GPT_LOADING_3")));
            }
        }
    });
}

void GPTCategoryCreation::ShowInfoPanel(const QString &catName, const QString &description)
{
    // Sent before the local update; receivers run this same method and fill their own infoName and
    // infoDescription from the arguments.
    if (isRoomMaster() && sendRemote) {
        sendRemote(QStringLiteral("ShowInfoPanel"), {catName, description});
    }
    m_infoName = catName;
    m_infoDescription = description;
    emit textsChanged();
    if (info) {
        info->ShowInfo();
    }
}

void GPTCategoryCreation::FinalizeCategoryCreation()
{
    // ResetUI clears the theme but not the questions, so after leaving the screen the empty name
    // is what blocks confirming.
    if (!canDrive() || m_categoryName.isEmpty() || m_initialAIQuestions.isEmpty()) {
        return;
    }
    engine::Device &dev = *device();
    GameOptionsData &options = dev.service<GameOptionsData>();
    options.setAiCategoryName(m_categoryName);
    if (m_categoryChooseButton) {
        m_categoryChooseButton->EndedCreatingChatGPTCategory(m_categoryName);
    }
    if (gameCategoryManager) {
        gameCategoryManager->CloseAICreationScreen();
    }
    // A copy, so cutting the prefix leaves m_initialAIQuestions as parsed. Without a current game
    // there is no prefix to look up and the questions go on unchanged.
    QStringList start = m_initialAIQuestions;
    const GameData *game = options.currentGame();
    if (game) {
        AITexts::removeStartText(start, AITexts::promptsFor(*game, language()).texts.questionRemoveText);
    }
    if (GameManager *hub = GameManager::self(&dev)) {
        hub->SetAICategory(start, m_lastGeneratedQuestionsMessage);
    } else {
        dev.log().warning(QStringLiteral("AI category created without a session hub to carry it"));
    }
    AnalyticsParams::SendAICategoryCreatedAnalytics(dev, m_categoryName, game ? game->gameName : QString());
    if (info) {
        info->HideInfoButton();
    }
}

void GPTCategoryCreation::BackButton()
{
    // The driving device just leaves the screen. The others cannot close it for themselves, so
    // their way back is to confirm leaving the room.
    if (canDrive()) {
        ResetUI();
        if (gameCategoryManager) {
            gameCategoryManager->CloseAICreationScreen();
        }
        return;
    }
    DialogManager *dialogs = DialogManager::instance(device());
    if (!dialogs || !leaveRoomDialog) {
        return;
    }
    // The dialog's callback captures the device and not this component, so it does not depend on
    // the screen still existing when the player confirms.
    engine::Device *dev = device();
    dialogs->ShowDialog(leaveRoomDialog->record(), nullptr, [dev]() {
        // Home, out of the room, and a fresh session hub next time.
        SceneLoader::LoadSceneNextFrame(*dev, SceneIDs::GetSceneIndex(Scene::Home, &dev->log()));
        GameManager *hub = GameManager::self(dev);
        // The hub's own disconnect is preferred and the room connection is the fallback. The hub
        // is destroyed last because its disconnect is called first.
        if (hub && hub->disconnect) {
            hub->disconnect();
        } else if (RoomConnection *conn = RoomConnection::find(dev)) {
            conn->disconnect();
        }
        dev->log().info(QStringLiteral("Disconnecting"));
        if (hub) {
            hub->AutoDestroy();
        }
    });
}

void GPTCategoryCreation::ResetUI()
{
    m_categoryName.clear();
    m_fullDescription.clear();
    m_categoryDescription.clear();
    emit textsChanged();
    if (info) {
        info->HideInfoButton();
    }
    // Leaving the screen after editing a category already in the selection
    // keeps that category's theme: the selection and the slot still show it.
    GameOptionsData &options = device()->service<GameOptionsData>();
    if (!options.selectedAICategory()) {
        options.setAiCategoryName(QString());
    }
}
