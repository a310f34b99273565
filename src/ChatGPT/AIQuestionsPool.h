#pragma once

#include "ChatGPT/AITexts.h"
#include "Data/GameData.h"
#include "Games/AiQuestionPool.h"
#include "engine/ai/ChatCompletionClient.h"
#include "engine/core/Scheduler.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class LoadingDialog;

namespace engine {
class Device;
}

// The running supply of generated questions of one game, on the dealing
// device. It keeps the ready questions and the conversation that produced
// them (shared with the session hub, so it goes on across the games of a
// session) and asks for more whenever 20 or fewer are left, one request at
// a time. Requests carry the system prompt and the last few turns of the
// conversation, in the session's language; a failed request is retried
// with capped backoff instead of ending the supply.
class AIQuestionsPool : public AiQuestionPool {
public:
    static constexpr int kRefillThreshold = 20;
    static constexpr int kMaxTokens = 1000;
    // User and assistant messages sent after the system prompt (by
    // default; AiService::poolSentMessages).
    static constexpr int kSentMessages = 6;
    static constexpr double kEmptyDrawCap = 0.9;
    static constexpr double kEmptyDrawFill = 10.0;
    static constexpr double kEmptyDrawLimit = 20.0;

    AIQuestionsPool(engine::Device &device, QStringList startQuestions,
                    std::shared_ptr<engine::ai::Conversation> startMessages);
    ~AIQuestionsPool() override;

    // Starts a request for more questions unless one is under way.
    void GeneratePool(const QString &categoryName, const GameData &game);
    // One question taken at random, or the empty text when none is ready
    // (the caller then waits for the generated-pool notification).
    QString GetQuestionFromPool();
    void DebugMessages();

    // AiQuestionPool
    QString GetQuestion() override { return GetQuestionFromPool(); }
    void addOnGeneratedPool(std::function<void(bool)> listener) override;
    void clearOnGeneratedPool() override { m_listeners.clear(); }

    const QStringList &questionsPool() const { return m_questionsPool; }
    const engine::ai::Conversation &messages() const { return *m_messages; }
    bool generatingPool() const { return m_generating; }
    int listenerCount() const { return static_cast<int>(m_listeners.size()); }
    LoadingDialog *loadingDialog() const { return m_loadingDialog; }
    int requestsSent() const { return m_requests; }

    // The pool of a game scene: the session hub's opening questions (a
    // copy) and its conversation (itself), asking at once for more.
    static std::unique_ptr<AiQuestionPool> forGame(engine::Device &device);

    // How a refill retries (tests shorten it).
    engine::ai::RetryPolicy retryPolicy{0, 1000, 30000, 0};

private:
    void onReply(const engine::ai::ChatResult &result);
    void notify(bool generated);
    void emptyDrawTimedOut();

    engine::Device &m_device;
    std::unique_ptr<engine::ai::ChatCompletionClient> m_api;
    QStringList m_questionsPool;
    std::shared_ptr<engine::ai::Conversation> m_messages;
    QString m_catName;
    GameData m_gameData;
    AITexts::Prompts m_prompts;
    bool m_generating = false;
    std::vector<std::function<void(bool)>> m_listeners;
    QPointer<LoadingDialog> m_loadingDialog;
    engine::TimerHandle m_limitTimer;
    int m_requests = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
