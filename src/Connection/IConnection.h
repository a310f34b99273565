#pragma once

#include <QString>

#ifndef Q_MOC_RUN
#include "engine/core/Routine.h"

#include <cstdint>
#include <functional>
#include <map>
#endif

// An event with listeners; add returns a key for remove.
template <class... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;
    int add(Listener l)
    {
        m_listeners.emplace(++m_next, std::move(l));
        return m_next;
    }
    void remove(int key) { m_listeners.erase(key); }
    void clear() { m_listeners.clear(); }
    bool empty() const { return m_listeners.empty(); }
    void invoke(Args... args) const
    {
        const auto copy = m_listeners; // a listener may remove itself
        for (const auto &[key, l] : copy) {
            l(args...);
        }
    }

private:
    std::map<int, Listener> m_listeners;
    int m_next = 0;
};

// Listeners receive a 16-bit code and a message.
using ConnectionEvent = Event<std::int16_t, QString>;
using SimpleEvent = Event<>;

// What the multiplayer entry screen asks of the connection.
class IConnection {
public:
    virtual ~IConnection() = default;

    virtual QString nickName() const = 0;
    virtual void setNickName(const QString &name) = 0;
    virtual bool isMasterClient() const = 0;

    virtual engine::Routine Connect() = 0;
    virtual void Disconnect() = 0;
    virtual engine::Routine CreateRoom(QString room) = 0;
    virtual engine::Routine JoinRoom(QString room) = 0;

    virtual SimpleEvent &OnConnectionFailed() = 0;
    virtual SimpleEvent &OnConnectionComplete() = 0;
    virtual ConnectionEvent &onDisconnected() = 0;
    virtual ConnectionEvent &JoinRoomFail() = 0;
    virtual ConnectionEvent &CreateRoomFail() = 0;
    virtual SimpleEvent &JoinedRoom() = 0;

    virtual bool IsConnected() const = 0;
};
