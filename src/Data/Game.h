#pragma once

#include "Data/CategoryData.h"

#include <QList>

#include <functional>
#include <memory>

// The narrow view of a running game that the bonus-card logic works with;
// the round engine implements it.
class Game {
public:
    // A listener of next-card requests. Shared so a listener can be found
    // again (by identity) and removed from the list it was added to.
    using Listener = std::shared_ptr<std::function<void()>>;
    using Listeners = QList<Listener>;

    virtual ~Game() = default;

    virtual bool WaitForAd() const = 0;
    // While true, a request for the next card notifies its listeners and
    // then does nothing else.
    virtual void SetWaitForAd(bool wait) = 0;

    virtual Listeners OnCalledNextQuestion() const = 0;
    // Replaces the list: add or remove one listener by reading the list,
    // changing it and writing it back.
    virtual void SetOnCalledNextQuestion(Listeners listeners) = 0;

    // Seconds since the game scene started the game.
    virtual float GetMatchTime() const = 0;
    virtual void CallNextQuestion() = 0;
    // Makes sure the category's deck is loaded and deals `quantity` cards of
    // it next.
    virtual void InsertQuestionsFromCategory(const CategoryData &category, int quantity) = 0;

    static Listener makeListener(std::function<void()> callback)
    {
        return std::make_shared<std::function<void()>>(std::move(callback));
    }
};
