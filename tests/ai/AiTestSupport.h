#pragma once

#include "ChatGPT/AiService.h"
#include "FakeChatServer.h"
#include "tests/support/TestDevice.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <algorithm>

namespace ai_test {

// Points the device's AI settings at the fake server.
inline void useFake(testing_support::TestDevice &dev, const FakeChatServer &server, int timeoutMs = 10000)
{
    engine::ai::AiSettings s;
    s.baseUrl = QUrl(server.baseUrl());
    s.apiKey = QStringLiteral("sk-local-test-key-42");
    s.requestTimeoutMs = timeoutMs;
    dev->service<AiService>().setSettings(s);
}

// Runs the event loop and the device's frames until the condition holds
// (a wall-clock deadline for the network). Frames advance by the real time
// that passed, so the game's time limits keep pace with the network's.
template <class Pred>
bool runUntil(testing_support::TestDevice &dev, Pred done, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double dt = std::min(0.05, clock.nsecsElapsed() / 1e9);
        clock.restart();
        dev->step(dt);
    }
    return true;
}

// A numbered reply of n lines starting at `from`.
inline QString numbered(int n, int from = 1, const QString &prefix = {})
{
    QString out = QStringLiteral("Claro! Aqui vão:\n\n");
    for (int i = 0; i < n; ++i) {
        out += QStringLiteral("%1. %2Pergunta %3\n").arg(i + 1).arg(prefix).arg(from + i);
    }
    return out;
}

} // namespace ai_test
