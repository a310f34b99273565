/*
 * Runs the chat client of one channel and turns its reports into a status for the view. connectTo
 * replaces any earlier client, registers both callbacks and only then connects. Messages go
 * straight to the caller's handler, while state reports pass through onState to setStatus, which
 * signals real changes only.
 */
#include "Games/StreamChat.h"

#include "engine/core/Device.h"

#include <QProcessEnvironment>

StreamChatSettings::StreamChatSettings(engine::Device &device)
    : client(engine::twitch::chatSettingsFromEnvironment(QProcessEnvironment::systemEnvironment(), &device.log()))
{
}

StreamChat::StreamChat(QObject *parent) : QObject(parent) {}

StreamChat::~StreamChat() = default;

bool StreamChat::connectTo(engine::Device &device, const QString &channel, Handler handler)
{
    // Comes before the name check, so a refused name also ends the previous chat.
    disconnect();
    const QString name = engine::twitch::TwitchChatClient::normaliseChannel(channel);
    if (name.isEmpty()) {
        device.log().warning(QStringLiteral("Twitch chat: not a channel name, the chat is not read"));
        return false;
    }
    // Set before setStatus: the channel property notifies through statusChanged, which the step
    // from Off to Connecting emits.
    m_channel = name;
    m_delivered = 0;
    m_everJoined = false;
    m_client = std::make_unique<engine::twitch::TwitchChatClient>(
        device.poster(), device.service<StreamChatSettings>().client, &device.log());
    m_client->setChannel(name);
    // The client only calls these on the main thread, and never after it is
    // gone (it goes with this object).
    m_client->onMessage([this, handler = std::move(handler)](const engine::twitch::ChatMessage &m) {
        ++m_delivered;
        handler(m);
    });
    m_client->onStateChanged([this](engine::twitch::ChatState state) { onState(state); });
    // Precedes connect(), so a state reported from then on is not overwritten.
    setStatus(Status::Connecting);
    m_client->connect();
    device.log().info(QStringLiteral("Twitch chat: reading #") + name);
    return true;
}

void StreamChat::disconnect()
{
    if (!m_client) {
        return;
    }
    m_client->disconnect();
    // isReading() tests this pointer; m_channel and the delivered count keep their last values.
    m_client.reset();
    setStatus(Status::Off);
}

void StreamChat::onState(engine::twitch::ChatState state)
{
    using engine::twitch::ChatState;
    switch (state) {
    case ChatState::Connected:
        m_everJoined = true;
        setStatus(Status::Joined);
        break;
    case ChatState::Connecting:
        // A new attempt after a loss is still the way back.
        setStatus(m_status == Status::Reconnecting || m_everJoined ? Status::Reconnecting : Status::Connecting);
        break;
    case ChatState::WaitingToRetry:
        setStatus(Status::Reconnecting);
        break;
    case ChatState::Disconnected:
        // Only reported once stopped, and then no longer delivered.
        break;
    }
}

void StreamChat::setStatus(Status status)
{
    if (status != m_status) {
        m_status = status;
        emit statusChanged();
    }
}
