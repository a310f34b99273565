#include "Games/NHIE.h"

#include "engine/core/Device.h"

NHIE::NHIE(QObject *parent) : SimpleGameBase(parent) {}

void NHIE::showAnswer(SimplePlayer &p, E_AnswerState state)
{
    if (p.data && p.data->row) {
        p.data->row->setProperty("answerState", static_cast<int>(state));
    }
}

SimplePlayer *NHIE::AddPlayer(const RoomPlayer &player, int score)
{
    if (isGuest(player)) {
        return nullptr;
    }
    if (SimplePlayer *existing = FindSimplePlayer(player)) {
        return existing;
    }
    SimplePlayer entry;
    entry.player = player;
    entry.score = score;
    entry.data = std::make_shared<PlayerData>();
    entry.data->row = createRow({{QStringLiteral("playerName"), nickName(player)},
                                 {QStringLiteral("answerState"), static_cast<int>(E_AnswerState::Waiting)}});
    m_players.append(entry);
    return &m_players.last();
}

void NHIE::UpdatePlayerAnswer(const RoomPlayer &player, int ans, int score, bool isLocalAnswer)
{
    ++m_answersCount;
    SimplePlayer *p = FindSimplePlayer(player);
    if (!p) {
        p = AddPlayer(player, score);
    }
    if (!p) {
        return;
    }
    p->score = score;
    showAnswer(*p, ans == 1 ? E_AnswerState::Answer1 : ans == 0 ? E_AnswerState::Answer0 : E_AnswerState::Waiting);
    const bool fromHostToWebGuest = m_isWebGuest && m_room && m_room->isMaster(player);
    if (isLocalAnswer || fromHostToWebGuest) {
        AnimateAnswerScreen(true);
    }
}

void NHIE::RemovePlayer(const RoomPlayer &player)
{
    device()->log().info(QStringLiteral("Remove Player"));
    for (qsizetype i = 0; i < m_players.size(); ++i) {
        SimplePlayer &p = m_players[i];
        if (!p.streamPlayer && p.player && p.player->actor == player.actor) {
            if (p.data && p.data->row) {
                device()->destroyObject(p.data->row);
            }
            m_players.removeAt(i);
            return;
        }
    }
}

void NHIE::ResetRound()
{
    SimpleGameBase::ResetRound();
    m_streamHave = 0;
    m_streamNever = 0;
    for (SimplePlayer &p : m_players) {
        if (p.streamPlayer) {
            if (p.data && p.data->row) {
                QMetaObject::invokeMethod(p.data->row, "reset");
            }
        } else {
            showAnswer(p, E_AnswerState::Waiting);
        }
    }
}
