/*
 * Keeps a game supplied with generated questions by drawing from a local list and refilling it
 * through the chat service. GeneratePool() extends the conversation and sends a request, onReply()
 * mixes the parsed questions into the list, and GetQuestionFromPool() takes one out and triggers
 * the next refill. A draw from an empty list returns at once, and its caller hears through the
 * listeners when questions arrive or the wait runs out. Refills reuse the category and game of the
 * last GeneratePool() call, so one must come before the first draw, as forGame() ensures.
 */
#include "ChatGPT/AIQuestionsPool.h"

#include "ChatGPT/AiService.h"
#include "Data/GameOptionsData.h"
#include "Language/LanguagesMng.h"
#include "Managers/GameManager.h"
#include "UI/Dialog/DialogManager.h"
#include "UI/Dialog/LoadingDialog.h"

#include "engine/core/Device.h"

using engine::ai::ChatMessage;

AIQuestionsPool::AIQuestionsPool(engine::Device &device, QStringList startQuestions,
                                 std::shared_ptr<engine::ai::Conversation> startMessages)
    : m_device(device), m_questionsPool(std::move(startQuestions)), m_messages(std::move(startMessages))
{
    // From here on m_messages is never null, which the rest of the class relies on.
    if (!m_messages) {
        m_messages = std::make_shared<engine::ai::Conversation>();
    }
}

AIQuestionsPool::~AIQuestionsPool()
{
    *m_alive = false;
    // The limit timer is registered with this object as its owner and must not fire after it is
    // gone.
    m_device.scheduler().stopOwner(this);
    if (m_loadingDialog && m_loadingDialog->loading()) {
        m_loadingDialog->Hide(true);
    }
}

void AIQuestionsPool::addOnGeneratedPool(std::function<void(bool)> listener)
{
    m_listeners.push_back(std::move(listener));
}

void AIQuestionsPool::GeneratePool(const QString &categoryName, const GameData &game)
{
    // One request at a time: draws that come while a reply is pending end here, so calling this
    // repeatedly is harmless.
    if (m_generating) {
        return;
    }
    m_generating = true;
    if (!m_api) {
        m_api = m_device.service<AiService>().makeClient();
    }
    m_catName = categoryName;
    m_gameData = game;
    // Read afresh for each request, so a change of language shows from the next refill on;
    // onReply() parses with the same texts.
    m_prompts = AITexts::promptsFor(game, LanguagesMng::of(m_device).loadedLanguage());

    // A conversation without its opening prompt starts again from one.
    bool hasSystem = false;
    for (const auto &m : std::as_const(*m_messages)) {
        hasSystem |= m.role == ChatMessage::Role::System;
    }
    if (hasSystem) {
        m_messages->append({ChatMessage::Role::User, AITexts::moreQuestionsPrompt(m_prompts, categoryName)});
    } else {
        m_messages->clear();
        m_messages->append({ChatMessage::Role::System, AITexts::questionsPrompt(m_prompts, categoryName)});
    }

    engine::ai::ChatRequest request;
    request.model = AITexts::kModel;
    request.temperature = m_prompts.temperature;
    request.maxTokens = kMaxTokens;
    request.messages = AITexts::window(*m_messages, m_device.service<AiService>().poolSentMessages);
    ++m_requests;
    // m_alive is held by this object alone, so the lock fails once the pool is destroyed and a
    // late reply is dropped without touching it.
    std::weak_ptr<bool> alive = m_alive;
    m_api->send(std::move(request), retryPolicy, [this, alive](const engine::ai::ChatResult &r) {
        if (alive.lock()) {
            onReply(r);
        }
    });
}

void AIQuestionsPool::onReply(const engine::ai::ChatResult &result)
{
    if (!result.ok()) {
        // Only a final failure (a refused key, a refused request) ends up
        // here; the next draw asks again.
        m_device.log().warning(QStringLiteral("AI question pool: no questions this time (") +
                               QString::fromLatin1(engine::ai::describe(result.error)) + QStringLiteral(")"));
        m_generating = false;
        return;
    }
    // Kept in the conversation so that later requests show the model what it has already asked.
    m_messages->append(result.message);
    const QStringList batch =
        AITexts::parseQuestions(result.message.content, m_prompts.texts.questionRemoveText, result.truncated);
    engine::Random &random = m_device.random();
    for (const QString &q : batch) {
        const int count = static_cast<int>(m_questionsPool.size());
        // Random places mix the new questions with those still waiting; the first one into an
        // empty list goes to index 0.
        m_questionsPool.insert(count > 0 ? random.range(0, count) : 0, q);
    }
    // Must be cleared before the refill below, because GeneratePool() returns at once while it is
    // set.
    m_generating = false;
    m_device.scheduler().stopTimer(m_limitTimer);
    // One reply may not be enough: 12 left plus 8 new makes 20 and asks again, while 21 is enough.
    if (m_questionsPool.size() <= kRefillThreshold) {
        GeneratePool(m_catName, m_gameData);
    }
    // Comes after the insertion so that a listener can draw straight away; a reply with no usable
    // question is reported as false.
    notify(!batch.isEmpty());
    if (m_loadingDialog) {
        if (m_loadingDialog->loading() && !m_loadingDialog->hiding()) {
            m_loadingDialog->Hide(true);
        }
        m_loadingDialog.clear();
    }
}

void AIQuestionsPool::notify(bool generated)
{
    // A listener may empty the list while it runs.
    const auto listeners = m_listeners;
    for (const auto &l : listeners) {
        l(generated);
    }
}

QString AIQuestionsPool::GetQuestionFromPool()
{
    if (!m_questionsPool.isEmpty()) {
        const int index = m_device.random().range(0, static_cast<int>(m_questionsPool.size()));
        const QString q = m_questionsPool.takeAt(index);
        // Tested after the removal, so the draw that takes the list from 21 to 20 starts the
        // refill.
        if (m_questionsPool.size() <= kRefillThreshold) {
            GeneratePool(m_catName, m_gameData);
        }
        return q;
    }
    GeneratePool(m_catName, m_gameData);
    DialogManager *dialogs = DialogManager::instance(&m_device);
    std::weak_ptr<bool> alive = m_alive;
    // Shared by the dialog and the plain timer, so the wait ends the same way with or without a
    // dialog.
    auto atLimit = [this, alive]() {
        if (alive.lock()) {
            emptyDrawTimedOut();
        }
    };
    m_loadingDialog =
        dialogs ? dialogs->ShowLoadingDialog(kEmptyDrawCap, kEmptyDrawFill, kEmptyDrawLimit, atLimit) : nullptr;
    if (m_loadingDialog) {
        m_loadingDialog->SetText(LanguagesMng::of(m_device).GetText(QStringLiteral("GPT_LOADING_4")));
    } else {
        // Without a dialog host the wait still ends.
        m_device.scheduler().stopTimer(m_limitTimer);
        // The previous timer is stopped first, so repeated empty draws leave one running, counted
        // from the latest draw.
        m_limitTimer = m_device.scheduler().once(this, kEmptyDrawLimit, atLimit);
    }
    return {};
}

void AIQuestionsPool::emptyDrawTimedOut()
{
    notify(false);
    // Those waiting have been told that nothing came, so a late reply must not call them again;
    // its questions still join the pool.
    m_listeners.clear();
}

std::unique_ptr<AiQuestionPool> AIQuestionsPool::forGame(engine::Device &device)
{
    GameOptionsData &options = device.service<GameOptionsData>();
    GameManager *hub = GameManager::self(&device);
    const GameData *game = options.currentGame();
    // Without a current game there is nothing to build prompts from, so callers must expect a null
    // pool.
    if (!game) {
        return nullptr;
    }
    auto pool = std::make_unique<AIQuestionsPool>(device, hub ? hub->aiStartQuestions : QStringList(),
                                                  hub ? hub->aiChatMessages : nullptr);
    pool->GeneratePool(options.aiCategoryName(), *game);
    return pool;
}

void AIQuestionsPool::DebugMessages()
{
    m_device.log().info(AITexts::debugText(*m_messages));
}
