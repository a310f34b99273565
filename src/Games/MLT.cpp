/*
 * Keeps the vote count of each player in two places that must agree: the entry in m_players and
 * its row in m_rows, tied together by rowId. Votes from players arrive one by one through
 * UpdatePlayerAnswer and redraw the chosen row at once. Chat votes are only counted by
 * CountStreamVote; UpdateStreamInfo later puts them on the rows and sends them to the room. Both
 * kinds are added up for a row's bar, and ResetRound clears them while the entries and scores
 * stay.
 */
#include "Games/MLT.h"

#include "engine/core/Device.h"

MLT::MLT(QObject *parent) : SimpleGameBase(parent) {}

void MLT::OpenChooseScreen()
{
    AnimateAnswerScreen(true);
    if (isHost()) {
        m_room->rpc(QStringLiteral("OpenChooseScreenOnStream"), RoomLink::Target::Others, {});
    }
}

void MLT::OpenChooseScreenOnStream()
{
    // Only a web guest acts on the host's call. It casts no vote that would reveal the rows, so
    // they are revealed here together with the next-card objects.
    if (!m_isWebGuest) {
        return;
    }
    AnimateAnswerScreen(true);
    showFor(m_nextCardObjects, true);
    for (SimplePlayer &p : m_players) {
        reveal(p, true);
    }
}

void MLT::updateRow(SimplePlayer &p, int currentVoteCount, int maxVotesCount, bool isLocalPlayerChoice)
{
    if (!p.data) {
        return;
    }
    m_rows.update(p.data->rowId, [&](PlayerRowsModel::Row &row) {
        // With no possible votes the bar is emptied instead of dividing by zero. Otherwise it gets
        // a share: 2 votes of 4 give 0.5.
        if (maxVotesCount == 0) {
            row.votes = 0;
            row.barTargetValue = 0.0;
            return;
        }
        row.votes = currentVoteCount;
        row.barTargetValue = static_cast<double>(currentVoteCount) / maxVotesCount;
        // The mark is only ever set here; a later vote by someone else leaves it, and ResetRound
        // clears it.
        if (isLocalPlayerChoice) {
            row.isChecked = true;
        }
    });
}

void MLT::reveal(SimplePlayer &p, bool shouldReveal)
{
    if (p.data) {
        m_rows.update(p.data->rowId, [shouldReveal](PlayerRowsModel::Row &row) { row.revealed = shouldReveal; });
    }
}

SimplePlayer *MLT::AddPlayer(const RoomPlayer &player, int score)
{
    if (isGuest(player)) {
        return nullptr;
    }
    // A player who already has an entry keeps it, with its score and votes; the score passed in is
    // then ignored.
    if (SimplePlayer *existing = FindSimplePlayer(player)) {
        return existing;
    }
    auto data = std::make_shared<MLTPLayerData>();
    PlayerRowsModel::Row row;
    row.playerName = nickName(player);
    row.playerID = player.actor;
    // A player who joins after the local vote gets a row that is already revealed, like the
    // others.
    row.revealed = m_answeredThisRound;
    data->rowId = m_rows.add(row);
    SimplePlayer entry;
    entry.player = player;
    entry.score = score;
    entry.data = data;
    m_players.append(entry);
    // The pointer leads into m_players, so use it before the list changes again.
    return &m_players.last();
}

void MLT::UpdatePlayerAnswer(const RoomPlayer &, int ans, int score, bool isLocalAnswer)
{
    // The answer is counted before the lookup, so a vote for a player who has no entry still
    // counts as given.
    ++m_answersCount;
    SimplePlayer *chosen = FindSimplePlayer(ans);
    if (!chosen) {
        device()->log().error(QStringLiteral("SimplePlayer is null"));
        return;
    }
    chosen->score = score;
    MLTPLayerData *d = dataOf(*chosen);
    ++d->votes;
    // The full bar stands for all chat votes plus one vote per player. With 4 players and 6 chat
    // votes, a player with 2 chat votes and 1 player vote gets 3 / 10 = 0.3.
    updateRow(*chosen, d->streamVotes + d->votes, m_streamVotesCount + static_cast<int>(m_players.size()),
              isLocalAnswer);
    if (isLocalAnswer) {
        showFor(m_nextCardObjects, true);
        for (SimplePlayer &p : m_players) {
            reveal(p, true);
        }
        m_answeredThisRound = true;
    }
}

void MLT::UpdateStreamAnswer(const RoomPlayer &player, int streamScore, int totalStreamVotes)
{
    SimplePlayer *p = FindSimplePlayer(player.actor);
    if (!p) {
        device()->log().error(QStringLiteral("SimplePlayer is null"));
        return;
    }
    MLTPLayerData *d = dataOf(*p);
    // streamScore is the total so far, not an increase, so receiving the same broadcast again
    // changes nothing.
    d->streamVotes = streamScore;
    updateRow(*p, streamScore + d->votes, totalStreamVotes + static_cast<int>(m_players.size()), false);
}

void MLT::RemovePlayer(const RoomPlayer &player)
{
    device()->log().info(QStringLiteral("Remove Player"));
    for (qsizetype i = 0; i < m_players.size(); ++i) {
        SimplePlayer &p = m_players[i];
        if (p.player && p.player->actor == player.actor) {
            if (p.data) {
                // The row goes first because its id is stored in the entry. Removing the entry
                // leaves p dangling, hence the immediate return.
                m_rows.remove(p.data->rowId);
            }
            m_players.removeAt(i);
            return;
        }
    }
}

void MLT::ResetRound()
{
    SimpleGameBase::ResetRound();
    m_streamVotesCount = 0;
    for (SimplePlayer &p : m_players) {
        if (MLTPLayerData *d = dataOf(p)) {
            d->votes = 0;
            d->streamVotes = 0;
        }
        if (p.data) {
            m_rows.update(p.data->rowId, [](PlayerRowsModel::Row &row) {
                row.votes = 0;
                row.barTargetValue = 0.0;
                row.revealed = false;
                row.isChecked = false;
            });
        }
    }
    showFor(m_nextCardObjects, false);
    m_answeredThisRound = false;
}

void MLT::start()
{
    SimpleGameBase::start();
    StartStream();
}

void MLT::onStreamChanged(bool on)
{
    showFor(m_streamerInstruction, on);
}

int MLT::streamVotesOf(int actor)
{
    SimplePlayer *p = FindSimplePlayer(actor);
    return p && p->data ? dataOf(*p)->streamVotes : 0;
}

SimplePlayer *MLT::FindPlayerWithHashtag(const QString &text)
{
    // Drops the first character and compares the whole rest: "#Anna" finds "anna", "#anna hi"
    // finds nobody. If two players share a nickname, the first in the list is taken.
    const QString name = text.mid(1).toLower();
    if (name.isEmpty()) {
        return nullptr;
    }
    for (SimplePlayer &p : m_players) {
        if (p.player && p.data && nickName(*p.player).toLower() == name) {
            return &p;
        }
    }
    return nullptr;
}

bool MLT::CountStreamVote(const QString &text)
{
    SimplePlayer *p = FindPlayerWithHashtag(text);
    if (!p) {
        return false;
    }
    // FindPlayerWithHashtag returns only entries that have data, so dataOf needs no null check
    // here.
    ++dataOf(*p)->streamVotes;
    ++m_streamVotesCount;
    return true;
}

QString MLT::FakeStreamMessage()
{
    if (!kChatDeveloperEntries || !m_fakeStreamMessages || m_players.isEmpty()) {
        return {};
    }
    const SimplePlayer &p = m_players.at(device()->random().range(0, static_cast<int>(m_players.size())));
    return p.player ? QStringLiteral("#") + nickName(*p.player) : QString();
}

void MLT::UpdateStreamInfo()
{
    for (qsizetype i = 0; i < m_players.size(); ++i) {
        const SimplePlayer &p = m_players.at(i);
        if (!p.player || !p.data) {
            continue;
        }
        const RoomPlayer player = *p.player;
        const int votes = static_cast<MLTPLayerData *>(p.data.get())->streamVotes;
        UpdateStreamAnswer(player, votes, m_streamVotesCount);
        if (m_room) {
            m_room->rpc(QStringLiteral("UpdateStreamAnswer"), RoomLink::Target::Others,
                        {QVariant::fromValue(player.actor), votes, m_streamVotesCount});
        }
    }
}
