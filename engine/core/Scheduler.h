#pragma once

#include "Routine.h"
#include "Tween.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

class Log;

struct TimerHandle {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
};

// Routines, tweens and timers of one device, all advanced by the device's
// frame loop on the main thread. Everything has an owner (an opaque pointer,
// normally a component); `stopOwner` ends all of an owner's work at once.
//
// Lists are walked by index because a callback may start new work; new work
// waits for the next pass where that matters (a routine started during the
// routine phase does not get resumed twice in one frame).
class Scheduler {
public:
    explicit Scheduler(Log *log);
    ~Scheduler();

    // Clock, set by the device before each phase.
    std::uint64_t frame = 0;
    double time = 0.0;
    double unscaledTime = 0.0;

    // Routines
    RoutineHandle start(Routine routine, const void *owner);
    void stop(RoutineHandle handle);
    bool isRunning(RoutineHandle handle) const;
    void resumeFrameRoutines();
    void resumeEndOfFrameRoutines();
    std::size_t routineCount() const;

    // Tweens. `to` animates from the getter's value when the tween begins.
    template <class T>
    TweenRef<T> to(const void *owner, std::function<T()> getter, std::function<void(const T &)> setter, T target,
                   double duration)
    {
        auto t = std::make_shared<ValueTween<T>>();
        t->id = ++m_nextId;
        t->owner = owner;
        t->getter = std::move(getter);
        t->setter = std::move(setter);
        t->to = std::move(target);
        t->duration = duration;
        m_tweens.push_back(t);
        return TweenRef<T>(t);
    }
    void stepTweens(double dt);
    std::size_t tweenCount() const;

    // Timers: the callback runs after firstDelay seconds of game time and,
    // when interval > 0, every interval seconds after that.
    TimerHandle every(const void *owner, double firstDelay, double interval, std::function<void()> callback);
    TimerHandle once(const void *owner, double delay, std::function<void()> callback)
    {
        return every(owner, delay, 0.0, std::move(callback));
    }
    void stopTimer(TimerHandle handle);
    void stepTimers();

    // Ends every routine, tween and timer of the owner. Safe to call from
    // inside one of them.
    void stopOwner(const void *owner);
    void clear();

private:
    void compactRoutines();
    void resumeEntry(RoutineEntry &e);
    void destroyEntry(RoutineEntry &e);

    Log *m_log;
    std::uint64_t m_nextId = 0;
    std::vector<std::unique_ptr<RoutineEntry>> m_routines;
    std::vector<std::shared_ptr<TweenBase>> m_tweens;

    struct Timer {
        std::uint64_t id;
        const void *owner;
        double next;
        double interval;
        std::function<void()> callback;
        bool dead = false;
    };
    std::vector<Timer> m_timers;
    int m_routineDepth = 0;
};

} // namespace engine
