#pragma once

#include "engine/twitch/TwitchChatClient.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace engine {
class Device;
}

// Where a device's chat client connects: the chat service, unless
// GAME_CHAT_HOST, GAME_CHAT_PORT and GAME_CHAT_TLS name another server (the
// local chat stand-in). Read once per device; tests replace it.
class StreamChatSettings {
public:
    explicit StreamChatSettings(engine::Device &device);
    engine::twitch::ChatClientSettings client;
};

// The chat developer entries (a test chat command typed in code, made-up
// chat messages) exist in every build but the shipped one.
#ifdef GAME_RELEASE_BUILD
inline constexpr bool kChatDeveloperEntries = false;
#else
inline constexpr bool kChatDeveloperEntries = true;
#endif

// The chat of a game scene on the host: the chat client of the scene's
// channel, connected while the scene reads the chat and gone with the
// scene, and the link's state for the host's screen. The client reconnects
// by itself; nothing here waits for it, so a lost chat never holds up the
// game.
class StreamChat : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the game")
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString channel READ channel NOTIFY statusChanged)

public:
    enum class Status {
        Off,          // not reading a chat
        Connecting,   // first connection under way
        Joined,       // logged in, the channel joined: messages arrive
        Reconnecting, // the link was lost; the client is coming back
    };
    Q_ENUM(Status)

    using Handler = std::function<void(const engine::twitch::ChatMessage &)>;

    explicit StreamChat(QObject *parent = nullptr);
    ~StreamChat() override;

    // Joins `channel` and hands every message to `handler` on the device's
    // main thread, between frames. False (and logged) when the name is not
    // a channel.
    bool connectTo(engine::Device &device, const QString &channel, Handler handler);
    // Stops reading; messages still on their way are dropped.
    void disconnect();

    bool isReading() const { return m_client != nullptr; }
    Status status() const { return m_status; }
    QString channel() const { return m_channel; }
    // Messages handed to the game since the last connectTo.
    quint64 delivered() const { return m_delivered; }

signals:
    void statusChanged();

private:
    void onState(engine::twitch::ChatState state);
    void setStatus(Status status);

    std::unique_ptr<engine::twitch::TwitchChatClient> m_client;
    Status m_status = Status::Off;
    QString m_channel;
    quint64 m_delivered = 0;
    bool m_everJoined = false;
};
