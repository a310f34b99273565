#pragma once

#include "Connection/NetworkViews.h"
#include "Data/Game.h"
#include "Data/SimpleCardInGameData.h"
#include "Games/AiQuestionPool.h"
#include "Games/Card.h"
#include "Games/PlayerRowsModel.h"
#include "Games/SimplePlayer.h"
#include "Games/StreamChat.h"
#include "UI/Dialog/DialogUI_SC.h"
#include "engine/core/Component.h"

#include <QList>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlListProperty>
#include <QSet>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class GameOptionsData;
class RoundTimer;

// The round engine of a game scene, shared by both games. On the dealing
// device (the single device, or the host of a room) it builds the category
// order, deals one card at a time and stores the game's summary after every
// card; in a room it also keeps the players, counts the answers of a round,
// drives the round timers and slides the answer screen. The room is reached
// through a RoomLink (setRoom); without one the scene plays on one device.
class SimpleGameBase : public engine::Component, public Game {
    Q_OBJECT
    Q_PROPERTY(QObject *card READ cardObject WRITE setCardObject NOTIFY authoredChanged)
    Q_PROPERTY(QQuickItem *questionTextAnswer MEMBER m_questionTextAnswer NOTIFY authoredChanged)
    Q_PROPERTY(QQuickItem *onlineAnswersButtons MEMBER m_onlineAnswersButtons NOTIFY authoredChanged)
    Q_PROPERTY(QQuickItem *playerAnswerContent MEMBER m_playerAnswerContent NOTIFY authoredChanged)
    Q_PROPERTY(QQuickItem *answerScreen MEMBER m_answerScreen NOTIFY authoredChanged)
    Q_PROPERTY(QQuickItem *answerPanel MEMBER m_answerPanel NOTIFY authoredChanged)
    Q_PROPERTY(QQuickItem *answerScreenTransform MEMBER m_answerScreenTransform NOTIFY authoredChanged)
    Q_PROPERTY(float answerScreenAnimationTime MEMBER m_answerScreenAnimationTime NOTIFY authoredChanged)
    Q_PROPERTY(QQmlListProperty<QObject> roundTimers READ roundTimerList NOTIFY authoredChanged)
    Q_PROPERTY(QQuickItem *onlineNextCardButton MEMBER m_onlineNextCardButton NOTIFY authoredChanged)
    Q_PROPERTY(QQuickItem *waitForHost MEMBER m_waitForHost NOTIFY authoredChanged)
    Q_PROPERTY(QQuickItem *graphicRaycaster MEMBER m_graphicRaycaster NOTIFY authoredChanged)
    Q_PROPERTY(float maxRoundTime MEMBER m_maxRoundTime NOTIFY authoredChanged)
    Q_PROPERTY(DialogRecord *gptErrorRemove MEMBER m_gptErrorRemove NOTIFY authoredChanged)
    Q_PROPERTY(DialogRecord *gptErrorExit MEMBER m_gptErrorExit NOTIFY authoredChanged)
    // One row per player on the answer screen.
    Q_PROPERTY(PlayerRowsModel *playerRows READ playerRows CONSTANT)

    Q_PROPERTY(int questionIndex READ questionIndex NOTIFY dealt)
    Q_PROPERTY(int viewedCards READ viewedCards NOTIFY dealt)
    Q_PROPERTY(QStringList cardsCategories READ cardsCategories NOTIFY dealt)
    Q_PROPERTY(bool animating READ animating NOTIFY animatingChanged)
    Q_PROPERTY(int currentCard READ currentCard NOTIFY animatingChanged)
    Q_PROPERTY(QString currentQuestionText READ currentQuestionText NOTIFY dealt)
    Q_PROPERTY(bool singlePlayer READ singlePlayer CONSTANT)
    Q_PROPERTY(float roundTime READ roundTime NOTIFY roundTimeChanged)
    // The host's chat link (status "Off" on every other device).
    Q_PROPERTY(StreamChat *streamChat READ streamChat CONSTANT)
    // The Twitch chat part is on: room play with the session's Twitch flag.
    Q_PROPERTY(bool streamOn READ streamOn NOTIFY streamOnChanged)

public:
    explicit SimpleGameBase(QObject *parent = nullptr);
    ~SimpleGameBase() override;

    // Game
    bool WaitForAd() const override { return m_waitForAd; }
    void SetWaitForAd(bool wait) override { m_waitForAd = wait; }
    Listeners OnCalledNextQuestion() const override { return m_onCalledNextQuestion; }
    void SetOnCalledNextQuestion(Listeners listeners) override { m_onCalledNextQuestion = std::move(listeners); }
    Q_INVOKABLE float GetMatchTime() const override;
    Q_INVOKABLE void CallNextQuestion() override;
    // A gesture on the card that asks for the next card (single-device
    // play): deals at once, or, while the card changes, once the change has
    // ended (one kept request however many gestures came meanwhile).
    void OnCardGesture();
    bool hasHeldGesture() const { return m_heldGesture; }
    void InsertQuestionsFromCategory(const CategoryData &category, int quantity) override;
    // On the dealing device, the card that the next deal will give is known
    // once the current one is at rest (unless the order or the category's
    // deck is reshuffled first, or it is an AI card): its face is prepared on
    // the card's other page then, so the next card's first frame only shows
    // an already drawn face. Nothing is taken from the deck or remembered as
    // seen before the card is dealt. A card not known then is prepared when
    // it is dealt (or arrives from the host), while the card on show flies
    // out. On by default.
    void setPrepareNextCard(bool prepare) { m_prepareNextCard = prepare; }
    void PrepareNextCard();

    // Controls of the scene.
    Q_INVOKABLE void AnswerButton(int ans);
    // The confirmed back action: home on this device, out of the room when
    // in one (through leaveRoom).
    Q_INVOKABLE void LeaveGame();
    std::function<void()> leaveRoom;
    void AnimateAnswerScreen(bool intro);
    void UpdateRoundTimers();

    // The room: set before the scene starts (the room issue plugs it in).
    void setRoom(RoomLink *room) { m_room = room; }
    RoomLink *room() const { return m_room; }
    bool isHost() const { return m_room && !singlePlayer() && m_room->isMasterClient(); }
    bool isDealingDevice() const { return singlePlayer() || isHost(); }
    // Made at game start when an AI category was created for the session
    // (by default the session's AI question pool).
    std::function<std::unique_ptr<AiQuestionPool>(SimpleGameBase &)> aiPoolFactory;
    AiQuestionPool *aiPool() const { return m_aiPool.get(); }
    // Shown when the AI pool fails: with other categories left (true) the
    // AI category is dropped on confirmation, else the players leave. By
    // default ShowAIFailure.
    std::function<void(bool othersLeft)> onAiFailure;
    // gptErrorRemove (confirm: drop the AI cards and deal again) or
    // gptErrorExit (confirm: back to the categories on one device, home for
    // the whole room).
    void ShowAIFailure(bool othersLeft);

    // Remote-call handlers (names as sent).
    virtual void RequestCurrentQuestion(const RoomPlayer &requester);
    virtual void UpdateCurrentQuestion(const QString &questionJSON, float masterTimer);
    virtual void RequestAllPlayers(const RoomPlayer &requester);
    virtual void PlayerJoined(const RoomPlayer &player);
    virtual SimplePlayer *AddPlayer(const RoomPlayer &player, int score);
    virtual void UpdatePlayerAnswer(const RoomPlayer &player, int ans, int score, bool isLocalAnswer);
    virtual void RemovePlayer(const RoomPlayer &player);
    virtual void OnPlayerLeftRoom(const RoomPlayer &player) { RemovePlayer(player); }

    void RemoveAllAIQuestions();
    SimplePlayer *FindSimplePlayer(const RoomPlayer &player);
    SimplePlayer *FindSimplePlayer(int id);
    bool StreamerAlreadySendMessage(const QString &name) const { return m_streamers.contains(name); }
    void AddStreamerToList(const QString &name) { m_streamers.insert(name); }
    void ClearStreamersList() { m_streamers.clear(); }

    // Twitch chat (room play with the Twitch flag; only the host reads it).
    // A chat message: on the host, a chatter's first command of the round
    // that names an answer counts; anything else is ignored.
    void OnChatMessage(const engine::twitch::ChatMessage &chatter);
    // Handles a chat message from `name` with the text `msg` as if it came
    // from the chat (a developer entry: ignored in the shipped build).
    Q_INVOKABLE void DebugOnStreamChatMessage(const QString &name, const QString &msg);
    // The host's broadcast of the chat counts (once a second while it reads
    // the chat).
    virtual void UpdateStreamInfo() {}
    bool streamOn() const { return m_streamOn; }
    StreamChat *streamChat() { return &m_streamChat; }
    // Chatters who voted this round.
    int streamersCount() const { return static_cast<int>(m_streamers.size()); }

    Card *card() const { return m_card; }
    PlayerRowsModel *playerRows() { return &m_rows; }
    QQmlListProperty<QObject> roundTimerList() { return {this, &m_roundTimers}; }
    QObject *cardObject() const;
    void setCardObject(QObject *card);
    int questionIndex() const { return m_questionIndex; }
    int viewedCards() const { return m_viewedCards; }
    QStringList cardsCategories() const { return m_cardsCategories; }
    const SimpleCardInGameData &currentQuestion() const { return m_currentQuestion; }
    QString currentQuestionText() const { return m_currentQuestion.text; }
    bool animating() const { return m_animating; }
    int currentCard() const { return m_currentCard; }
    float roundTime() const { return m_roundTime; }
    bool singlePlayer() const;
    QList<SimplePlayer> &players() { return m_players; }
    int answersCount() const { return m_answersCount; }
    GameOptionsData &gameOptions() const;

    // Plays a room on its own when the device is in one and no room was set:
    // the game scene's network view (identity 4) over the room connection.
    bool ownsRoom() const { return m_ownRoom != nullptr; }
    // Re-reads who hosts: the timers' host flag, the next-card button, the
    // waiting notice (also after a hand-over of the master role).
    void refreshHostRole();
    // The answers counted this round, by actor number (one each).
    const QSet<int> &answeredThisRound() const { return m_answeredActors; }

signals:
    void authoredChanged();
    void dealt();
    void animatingChanged();
    void roundTimeChanged();
    void streamOnChanged();

protected:
    void awake() override;
    void onDestroy() override;
    // In a room without a room set: the game scene's view on the connection.
    void joinRoomView();
    // The calls of the game scene's view; the games add their own.
    virtual void addRoomCalls(NetworkView &view);
    // Why an answer value is refused (empty: accepted).
    virtual QString checkAnswer(int ans) const;
    void start() override;
    void update() override;
    virtual void SetupNewQuestion();
    virtual void ResetRound();

    void LoadFiles();
    // CallNextQuestion in its steps: tell the listeners, deal the next card
    // of the order, take the AI pool's question for an AI entry (false when
    // there is none yet, or the AI category was dropped and another card
    // dealt instead).
    void NotifyNextQuestion();
    void DealNextCard();
    bool TakeAiQuestion(const CategoryData &ai);

    // Chat, for the games' start: follows the session's Twitch flag
    // (onStreamChanged when it turns), and on the host connects the chat of
    // the session's channel and broadcasts the counts at once and then every
    // second until the scene closes.
    void StartStream();
    virtual void onStreamChanged(bool on) { (void)on; }
    // Counts a command (text starting with "#", the chatter's first vote of
    // the round); true when it was one.
    virtual bool CountStreamVote(const QString &text)
    {
        (void)text;
        return false;
    }
    // The text a test chat message is given instead of its own (empty: keep
    // its own).
    virtual QString FakeStreamMessage() { return {}; }
    void showFor(QQuickItem *item, bool shown);
    void setAnimating(bool a);

    QPointer<Card> m_card;
    QQuickItem *m_questionTextAnswer = nullptr;
    // The answer screen's copy of the question: the text of that item.
    engine::ItemProperty<QString> m_questionTextAnswerText;
    QQuickItem *m_onlineAnswersButtons = nullptr;
    QQuickItem *m_playerAnswerContent = nullptr;
    QQuickItem *m_answerScreen = nullptr;
    QQuickItem *m_answerPanel = nullptr;
    QQuickItem *m_answerScreenTransform = nullptr;
    float m_answerScreenAnimationTime = 0.35f;
    engine::TweenRef<double> m_answerSlide;
    engine::TweenRef<double> m_answerFade;
    QList<QObject *> m_roundTimers;
    QQuickItem *m_onlineNextCardButton = nullptr;
    QQuickItem *m_waitForHost = nullptr;
    QQuickItem *m_graphicRaycaster = nullptr;
    float m_maxRoundTime = 30.0f;
    QPointer<DialogRecord> m_gptErrorRemove;
    QPointer<DialogRecord> m_gptErrorExit;

    QStringList m_cardsCategories;
    SimpleCardInGameData m_currentQuestion;
    int m_questionIndex = 0;
    std::unique_ptr<AiQuestionPool> m_aiPool;
    QList<SimplePlayer> m_players;
    PlayerRowsModel m_rows;
    int m_currentCard = 0;
    bool m_animating = false;
    bool m_heldGesture = false;
    bool m_prepareNextCard = true;
    float m_roundTime = 0.0f;
    int m_answersCount = 0;
    int m_myScore = 0;
    bool m_waitForAd = false;
    float m_matchStartTime = 0.0f;
    // Cards dealt in this game, the one on show included.
    int m_viewedCards = 0;
    bool m_isWebGuest = false;
    Listeners m_onCalledNextQuestion;
    QSet<QString> m_streamers;
    StreamChat m_streamChat;
    bool m_streamOn = false;
    bool m_streamStarted = false;
    engine::TimerHandle m_streamBroadcast;
    RoomLink *m_room = nullptr;
    std::unique_ptr<RoomLink> m_ownRoom;
    // A card that arrived before the scene started waits for the start.
    bool m_started = false;
    std::optional<std::pair<QString, float>> m_pendingCard;
    QSet<int> m_answeredActors;
    QList<QMetaObject::Connection> m_roomLinks;

private:
    void refreshStream();
};
