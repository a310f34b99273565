#pragma once

#include "Games/SimpleGameBase.h"

// The never-have-I-ever game. On one device it is the round engine's card
// flow; in a room it adds one answer row per player on the answer screen.
// A row is an entry of playerRows: `playerName`, `answerState` (an
// E_AnswerState value) and the answer's text id and colour.
class NHIE : public SimpleGameBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *streamQuestionHashtags MEMBER m_streamQuestionHashtags NOTIFY authoredChanged)
    Q_PROPERTY(bool fakeStreamMessages MEMBER m_fakeStreamMessages NOTIFY authoredChanged)

public:
    enum class E_AnswerState : qint32 { Waiting = 0, Answer0 = 1, Answer1 = 2 };
    Q_ENUM(E_AnswerState)

    explicit NHIE(QObject *parent = nullptr);

    SimplePlayer *AddPlayer(const RoomPlayer &player, int score) override;
    void UpdatePlayerAnswer(const RoomPlayer &player, int ans, int score, bool isLocalAnswer) override;
    void RemovePlayer(const RoomPlayer &player) override;

    int streamHave() const { return m_streamHave; }
    int streamNever() const { return m_streamNever; }

protected:
    void ResetRound() override;

private:
    void showAnswer(SimplePlayer &p, E_AnswerState state);
    static void applyAnswer(PlayerRowsModel::Row &row, E_AnswerState state);

    QQuickItem *m_streamQuestionHashtags = nullptr;
    bool m_fakeStreamMessages = false;
    int m_streamHave = 0;
    int m_streamNever = 0;
};
