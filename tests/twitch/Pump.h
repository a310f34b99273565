#pragma once

// Event-loop pumping for the chat tests: the network runs, and (unless
// told otherwise) the frame queue is drained as the frame loop would.

#include "engine/core/FrameQueue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

template <class Pred>
bool pumpUntil(Pred done, engine::FrameQueue *frames, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (frames) {
            frames->drain();
        }
    }
    return true;
}
