#pragma once

#include <QString>

#include <functional>

// The AI question pool as the round engine uses it.
class AiQuestionPool {
public:
    virtual ~AiQuestionPool() = default;
    // The next question, or empty when none is ready yet.
    virtual QString GetQuestion() = 0;
    // Called once when the pool has been (re)generated; the argument tells
    // whether generation succeeded. Listeners are emptied by the caller.
    virtual void addOnGeneratedPool(std::function<void(bool)> listener) = 0;
    virtual void clearOnGeneratedPool() = 0;
};
