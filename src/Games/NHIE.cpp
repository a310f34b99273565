/*
 * Keeps the answer screen of a room game in step with the players and the stream audience. Each
 * entry of m_players holds the id of its row in m_rows; player answers reach a row through
 * showAnswer and applyAnswer, while the audience row is fed through m_audience. Chat votes are
 * first summed in m_streamHave and m_streamNever, then UpdateStreamInfo shows the sums here and
 * sends them to the other devices. The base class drives rounds and timing, so the overrides of
 * start, update and ResetRound call it first.
 */
#include "Games/NHIE.h"

#include "engine/core/Device.h"

NHIE::NHIE(QObject *parent) : SimpleGameBase(parent) {}

void NHIE::applyAnswer(PlayerRowsModel::Row &row, E_AnswerState state)
{
    // The answer's look: green "I have", red "I never" (fills deep enough for
    // their white labels), a faint chip while waiting.
    row.answerState = static_cast<int>(state);
    switch (state) {
    case E_AnswerState::Answer0:
        row.answerTextId = QStringLiteral("NHIE_ANSWER_HAVE");
        row.answerColor = QColor(0x16, 0x80, 0x3F);
        break;
    case E_AnswerState::Answer1:
        row.answerTextId = QStringLiteral("NHIE_ANSWER_NEVER");
        row.answerColor = QColor(0xC6, 0x28, 0x28);
        break;
    case E_AnswerState::Waiting:
        row.answerTextId = QStringLiteral("GAME_WAITING");
        row.answerColor = QColor::fromRgbF(1, 1, 1, 0.12f);
        break;
    }
}

void NHIE::showAnswer(SimplePlayer &p, E_AnswerState state)
{
    // The audience entry is left out because its row is drawn from m_audience, not from the answer
    // fields.
    if (p.data && !p.streamPlayer) {
        m_rows.update(p.data->rowId, [state](PlayerRowsModel::Row &row) { applyAnswer(row, state); });
    }
}

SimplePlayer *NHIE::AddPlayer(const RoomPlayer &player, int score)
{
    if (isGuest(player)) {
        return nullptr;
    }
    // A repeated announcement gives back the entry already there and ignores the score passed in,
    // so one actor never gets two rows.
    if (SimplePlayer *existing = FindSimplePlayer(player)) {
        return existing;
    }
    SimplePlayer entry;
    entry.player = player;
    entry.score = score;
    entry.data = std::make_shared<PlayerData>();
    PlayerRowsModel::Row row;
    row.playerName = nickName(player);
    row.playerID = player.actor;
    applyAnswer(row, E_AnswerState::Waiting);
    entry.data->rowId = m_rows.add(row);
    m_players.append(entry);
    // The pointer leads into m_players itself, so use it before the list is added to or removed
    // from.
    return &m_players.last();
}

void NHIE::UpdatePlayerAnswer(const RoomPlayer &player, int ans, int score, bool isLocalAnswer)
{
    ++m_answersCount;
    SimplePlayer *p = FindSimplePlayer(player);
    // An answer can arrive from a player not listed yet; the entry is made on the spot. AddPlayer
    // still gives null for a web guest, hence the second check.
    if (!p) {
        p = AddPlayer(player, score);
    }
    if (!p) {
        return;
    }
    p->score = score;
    // The wire value is one less than the enum value: 0 becomes Answer0 (1) and 1 becomes Answer1
    // (2). Another number shows the row as waiting.
    showAnswer(*p, ans == 1 ? E_AnswerState::Answer1 : ans == 0 ? E_AnswerState::Answer0 : E_AnswerState::Waiting);
    // A web guest mirrors the host, so the host's answer opens its answer screen as a local answer
    // does elsewhere.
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
            if (p.data) {
                // The row goes first, since its id is read from the entry that is removed next.
                m_rows.remove(p.data->rowId);
            }
            m_players.removeAt(i);
            return;
        }
    }
}

void NHIE::ResetRound()
{
    SimpleGameBase::ResetRound();
    // Votes are counted per round, so both sums start again from zero with the new card.
    m_streamHave = 0;
    m_streamNever = 0;
    for (SimplePlayer &p : m_players) {
        if (p.streamPlayer) {
            m_audience.Reset();
        } else {
            showAnswer(p, E_AnswerState::Waiting);
        }
    }
}

void NHIE::start()
{
    SimpleGameBase::start();
    StartStream();
}

void NHIE::update()
{
    SimpleGameBase::update();
    m_audience.step(device()->deltaTime());
}

void NHIE::onStreamChanged(bool on)
{
    showFor(m_streamQuestionHashtags, on);
    if (on) {
        AddStreamPlayer();
        return;
    }
    for (qsizetype i = 0; i < m_players.size(); ++i) {
        if (m_players[i].streamPlayer) {
            // Ends at the first match: AddStreamPlayer never makes a second audience entry, and
            // the index is stale after the removal.
            m_rows.remove(m_players[i].data->rowId);
            m_players.removeAt(i);
            return;
        }
    }
}

SimplePlayer *NHIE::streamPlayer()
{
    for (SimplePlayer &p : m_players) {
        if (p.streamPlayer) {
            return &p;
        }
    }
    return nullptr;
}

SimplePlayer *NHIE::AddStreamPlayer()
{
    if (SimplePlayer *existing = streamPlayer()) {
        return existing;
    }
    m_audience.Setup(0, 0);
    PlayerRowsModel::Row row;
    row.streamPlayer = true;
    SimplePlayer entry;
    entry.data = std::make_shared<PlayerData>();
    // The row goes first on screen while the entry goes last in m_players, so positions in the two
    // lists don't match; link them by rowId only.
    entry.data->rowId = m_rows.addFirst(row);
    entry.score = 0;
    entry.streamPlayer = true;
    m_players.append(entry);
    return &m_players.last();
}

void NHIE::UpdateStreamAnswer(int have, int never)
{
    AddStreamPlayer();
    m_audience.SetValues(have, never);
}

void NHIE::UpdateStreamInfo()
{
    UpdateStreamAnswer(m_streamHave, m_streamNever);
    if (m_room) {
        // Target Others leaves out this device, which is why the counts are applied locally just
        // before.
        m_room->rpc(QStringLiteral("UpdateStreamAnswer"), RoomLink::Target::Others, {m_streamHave, m_streamNever});
    }
}

bool NHIE::CountStreamVote(const QString &text)
{
    const QString command = text.toLower();
    // The whole message must equal the command, in upper or lower case: "#EuJa" counts, "#euja
    // sim" does not.
    if (command == QLatin1String("#euja")) {
        ++m_streamHave;
        return true;
    }
    if (command == QLatin1String("#eununca")) {
        ++m_streamNever;
        return true;
    }
    return false;
}

QString NHIE::FakeStreamMessage()
{
    if (!kChatDeveloperEntries || !m_fakeStreamMessages) {
        return {};
    }
    return device()->random().range(0, 2) == 0 ? QStringLiteral("#euja") : QStringLiteral("#eununca");
}
