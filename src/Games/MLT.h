#pragma once

#include "Connection/NetworkViews.h"
#include "Games/SimpleGameBase.h"

// The vote counts of one player of an MLT round.
struct MLTPLayerData : PlayerData {
    int votes = 0;
    int streamVotes = 0;
};

// The most-likely-to game. On one device it is the round engine's card
// flow; in a room every player votes for a player on the vote screen. A row
// is an item made from playerUIPrefab with the properties `playerName`,
// `playerID`, `votes`, `barTargetValue`, `revealed` and `isChecked`. With the
// Twitch chat on, the host also counts the chat's "#" + nickname votes and
// broadcasts every player's chat votes every second; they add to the rows.
class MLT : public SimpleGameBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *nextCardObjects MEMBER m_nextCardObjects NOTIFY authoredChanged)
    Q_PROPERTY(QQuickItem *streamerInstruction MEMBER m_streamerInstruction NOTIFY authoredChanged)
    Q_PROPERTY(bool fakeStreamMessages MEMBER m_fakeStreamMessages NOTIFY authoredChanged)

public:
    explicit MLT(QObject *parent = nullptr);

    Q_INVOKABLE void OpenChooseScreen();
    void OpenChooseScreenOnStream();
    void UpdateStreamAnswer(const RoomPlayer &player, int streamScore, int totalStreamVotes);
    void UpdateStreamInfo() override;
    // The stream's remote call of the game scene's view: "UpdateStreamAnswer"
    // (a player, its chat votes, the round's chat votes), from the host only.
    void addStreamCalls(NetworkView &view);
    // The entry a chat vote "#" + nickname names (any letter case, nothing
    // after the nickname), or none.
    SimplePlayer *FindPlayerWithHashtag(const QString &text);
    int streamVotesCount() const { return m_streamVotesCount; }
    // Chat votes a player received this round (0 when it has no entry).
    int streamVotesOf(int actor);

    SimplePlayer *AddPlayer(const RoomPlayer &player, int score) override;
    void UpdatePlayerAnswer(const RoomPlayer &player, int ans, int score, bool isLocalAnswer) override;
    void RemovePlayer(const RoomPlayer &player) override;

    bool answeredThisRound() const { return m_answeredThisRound; }

protected:
    void start() override;
    void ResetRound() override;
    void onStreamChanged(bool on) override;
    bool CountStreamVote(const QString &text) override;
    QString FakeStreamMessage() override;
    void addRoomCalls(NetworkView &view) override;
    // A vote names a player of the room who plays (not a web guest).
    QString checkAnswer(int ans) const override;

private:
    static MLTPLayerData *dataOf(SimplePlayer &p) { return static_cast<MLTPLayerData *>(p.data.get()); }
    void updateRow(SimplePlayer &p, int currentVoteCount, int maxVotesCount, bool isLocalPlayerChoice);
    void reveal(SimplePlayer &p, bool shouldReveal);

    QQuickItem *m_nextCardObjects = nullptr;
    QQuickItem *m_streamerInstruction = nullptr;
    bool m_fakeStreamMessages = false;
    int m_streamVotesCount = 0;
    bool m_answeredThisRound = false;
};
