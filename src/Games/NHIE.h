#pragma once

#include "Connection/NetworkViews.h"
#include "Games/SimpleGameBase.h"
#include "UI/NHIEStreamScoreUI.h"

// The never-have-I-ever game. On one device it is the round engine's card
// flow; in a room it adds one answer row per player on the answer screen.
// A row is an entry of playerRows: `playerName`, `answerState` (an
// E_AnswerState value) and the answer's text id and colour. With the Twitch
// chat on, the first row is the audience's (`streamPlayer`), drawn from
// `audience`: the chat's "#euja" and "#eununca" counts of the round, which
// the host counts and broadcasts every second.
class NHIE : public SimpleGameBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *streamQuestionHashtags MEMBER m_streamQuestionHashtags NOTIFY authoredChanged)
    Q_PROPERTY(bool fakeStreamMessages MEMBER m_fakeStreamMessages NOTIFY authoredChanged)
    Q_PROPERTY(NHIEStreamScoreUI *audience READ audience CONSTANT)

public:
    enum class E_AnswerState : qint32 { Waiting = 0, Answer0 = 1, Answer1 = 2 };
    Q_ENUM(E_AnswerState)

    explicit NHIE(QObject *parent = nullptr);

    SimplePlayer *AddPlayer(const RoomPlayer &player, int score) override;
    void UpdatePlayerAnswer(const RoomPlayer &player, int ans, int score, bool isLocalAnswer) override;
    void RemovePlayer(const RoomPlayer &player) override;

    int streamHave() const { return m_streamHave; }
    int streamNever() const { return m_streamNever; }

    // The audience entry (made once; its row goes first).
    SimplePlayer *AddStreamPlayer();
    SimplePlayer *streamPlayer();
    NHIEStreamScoreUI *audience() { return &m_audience; }
    // The chat counts: on every device from the host's broadcast (the first
    // one makes the audience entry where there is none yet).
    void UpdateStreamAnswer(int have, int never);
    void UpdateStreamInfo() override;
    // The stream's remote call of the game scene's view: "UpdateStreamAnswer"
    // (two counts), from the host only.
    void addStreamCalls(NetworkView &view);

protected:
    void start() override;
    void update() override;
    void ResetRound() override;
    void addRoomCalls(NetworkView &view) override;
    void onStreamChanged(bool on) override;
    bool CountStreamVote(const QString &text) override;
    QString FakeStreamMessage() override;

private:
    void showAnswer(SimplePlayer &p, E_AnswerState state);
    static void applyAnswer(PlayerRowsModel::Row &row, E_AnswerState state);

    QQuickItem *m_streamQuestionHashtags = nullptr;
    bool m_fakeStreamMessages = false;
    int m_streamHave = 0;
    int m_streamNever = 0;
    NHIEStreamScoreUI m_audience;
};
