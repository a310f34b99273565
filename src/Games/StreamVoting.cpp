// The round engine's part of the Twitch chat votes: following the session's
// Twitch flag, the host's chat link and its broadcast, and the rules every
// chat message goes through before a game counts it.

#include "Data/GameOptionsData.h"
#include "Games/MLT.h"
#include "Games/NHIE.h"
#include "Games/SimpleGameBase.h"
#include "Managers/GameManager.h"

#include "engine/core/Device.h"

void SimpleGameBase::StartStream()
{
    if (m_streamStarted) {
        return;
    }
    m_streamStarted = true;
    // A guest may learn the host's flag only after the scene started (it
    // arrived straight into the game): the chat part follows the flag.
    if (GameManager *hub = GameManager::self(device())) {
        connect(hub, &GameManager::twitchChatEnabledChanged, this, [this] { refreshStream(); });
    }
    refreshStream();
}

void SimpleGameBase::refreshStream()
{
    GameManager *hub = GameManager::self(device());
    const bool on = !singlePlayer() && m_room && hub && hub->twitchChatEnabled();
    if (on == m_streamOn) {
        return;
    }
    m_streamOn = on;
    emit streamOnChanged();
    onStreamChanged(on);
    if (on && isHost()) {
        m_streamChat.connectTo(*device(), gameOptions().twitchChannelName(),
                               [this](const engine::twitch::ChatMessage &m) { OnChatMessage(m); });
        UpdateStreamInfo();
        m_streamBroadcast = every(1.0, 1.0, [this] { UpdateStreamInfo(); });
    } else if (!on) {
        m_streamChat.disconnect();
        scheduler().stopTimer(m_streamBroadcast);
        m_streamBroadcast = {};
    }
}

void SimpleGameBase::OnChatMessage(const engine::twitch::ChatMessage &chatter)
{
    if (!isHost()) {
        return;
    }
    QString text = FakeStreamMessage();
    if (text.isEmpty()) {
        text = QString::fromUtf8(chatter.text.data(), static_cast<qsizetype>(chatter.text.size()));
    }
    if (!text.startsWith(QLatin1Char('#'))) {
        return;
    }
    const QString login = QString::fromUtf8(chatter.login.data(), static_cast<qsizetype>(chatter.login.size()));
    if (StreamerAlreadySendMessage(login)) {
        return;
    }
    // A "#..." that names no answer leaves the chatter's vote for later.
    if (CountStreamVote(text)) {
        AddStreamerToList(login);
    }
}

void SimpleGameBase::DebugOnStreamChatMessage(const QString &name, const QString &msg)
{
    if (!kChatDeveloperEntries) {
        device()->log().warning(QStringLiteral("DebugOnStreamChatMessage is not part of this build"));
        return;
    }
    engine::twitch::ChatMessage message;
    message.login = name.toStdString();
    message.channel = gameOptions().twitchChannelName().toStdString();
    message.text = msg.toStdString();
    OnChatMessage(message);
}

void NHIE::addStreamCalls(NetworkView &view)
{
    const QString name = QStringLiteral("UpdateStreamAnswer");
    view.on(name, {ArgType::Int, ArgType::Int}, SenderRule::Master, [this](const RoomCall &c) {
        if (!isHost()) {
            UpdateStreamAnswer(c.intArg(0), c.intArg(1));
        }
    });
    view.check(name, [](const RoomCall &c) {
        return c.intArg(0) >= 0 && c.intArg(1) >= 0 ? QString() : QStringLiteral("a count below zero");
    });
}

void MLT::addStreamCalls(NetworkView &view)
{
    const QString name = QStringLiteral("UpdateStreamAnswer");
    view.on(name, {ArgType::Player, ArgType::Int, ArgType::Int}, SenderRule::Master, [this](const RoomCall &c) {
        if (!isHost()) {
            UpdateStreamAnswer(c.playerArg(0), c.intArg(1), c.intArg(2));
        }
    });
    view.check(name, [](const RoomCall &c) {
        const int votes = c.intArg(1);
        const int total = c.intArg(2);
        return votes >= 0 && total >= votes ? QString() : QStringLiteral("chat votes out of range");
    });
}
