/*
 * Runs coroutines, tweens and timers against the clock fields set before each pass. A co_await on
 * a wait type reaches suspendOn, which records the innermost coroutine and its wait in the
 * RoutineEntry; a later pass finds the wait met and continues that coroutine through resumeEntry.
 * Work is ended in two steps, first flagged and then swept from its list, so a resumed routine or
 * a callback can stop other work without shifting the indexes being walked. m_routineDepth counts
 * the nested resume calls and holds back the routine sweep in start, stop and stopOwner until it
 * is zero.
 */
#include "Scheduler.h"

#include "Log.h"

#include <algorithm>

namespace engine {

// A finished sub-routine makes its parent the leaf again and transfers straight into it, so the
// parent goes on within the same resume call. A finished root marks the entry instead, and the
// no-op coroutine returns control to resumeEntry. The root's frame stays suspended here until
// destroyEntry frees it.
std::coroutine_handle<>
Routine::promise_type::FinalAwaiter::await_suspend(std::coroutine_handle<promise_type> h) noexcept
{
    promise_type &p = h.promise();
    if (p.continuation) {
        if (p.entry) {
            p.entry->leaf = p.continuation;
        }
        return p.continuation;
    }
    if (p.entry) {
        p.entry->finished = true;
        p.entry->wait = WaitKind::None;
    }
    return std::noop_coroutine();
}

// The child shares its parent's entry, so its own waits are recorded there, and returning its
// handle starts it at once. If A awaits B and B awaits C, leaf is C while root stays A; when C
// ends, leaf goes back to B.
std::coroutine_handle<> Routine::await_suspend(std::coroutine_handle<promise_type> parent) noexcept
{
    auto &child = m_handle.promise();
    child.entry = parent.promise().entry;
    child.continuation = parent;
    if (child.entry) {
        child.entry->leaf = m_handle;
    }
    return m_handle;
}

namespace detail {
void suspendOn(RoutineEntry *entry, std::coroutine_handle<> h, WaitKind kind, double seconds,
               std::function<bool()> cond)
{
    if (!entry) {
        return;
    }
    entry->leaf = h;
    entry->wait = kind;
    // A NextFrame or Condition wait made in frame 5 is compared with this and can't be met before
    // frame 6, even if a pass still follows in frame 5.
    entry->suspendedFrame = entry->scheduler->frame;
    if (kind == WaitKind::Seconds) {
        entry->until = entry->scheduler->time + seconds;
    } else if (kind == WaitKind::RealSeconds) {
        entry->until = entry->scheduler->unscaledTime + seconds;
    }
    entry->condition = std::move(cond);
}
} // namespace detail

Scheduler::Scheduler(Log *log) : m_log(log) {}

Scheduler::~Scheduler()
{
    clear();
}

RoutineHandle Scheduler::start(Routine routine, const void *owner)
{
    if (!routine.valid()) {
        return {};
    }
    auto entry = std::make_unique<RoutineEntry>();
    // Ids are shared with tweens and timers and start at 1, which leaves 0 to mean no handle.
    entry->id = ++m_nextId;
    entry->owner = owner;
    entry->root = routine.release();
    entry->leaf = entry->root;
    entry->scheduler = this;
    entry->root.promise().entry = entry.get();
    // The entry lives on the heap, so this reference holds even if the routine starts others and
    // the vector grows.
    RoutineEntry &e = *entry;
    m_routines.push_back(std::move(entry));
    // Runs at once up to its first wait.
    resumeEntry(e);
    // Copied before the sweep, which frees the entry if the routine ended without waiting.
    const RoutineHandle handle{e.id};
    if (m_routineDepth == 0) {
        compactRoutines();
    }
    return handle;
}

void Scheduler::resumeEntry(RoutineEntry &e)
{
    if (e.finished || e.cancelled) {
        return;
    }
    e.wait = WaitKind::None;
    e.running = true;
    ++m_routineDepth;
    e.leaf.resume();
    --m_routineDepth;
    e.running = false;
}

// Destroying the root frame also destroys the sub-routines it holds. The handle is cleared so that
// a second call does nothing to the frame.
void Scheduler::destroyEntry(RoutineEntry &e)
{
    if (e.root) {
        e.root.destroy();
        e.root = {};
    }
    e.finished = true;
}

void Scheduler::stop(RoutineHandle handle)
{
    for (auto &e : m_routines) {
        if (e->id == handle.id) {
            e->cancelled = true;
            // A coroutine can't destroy its own frame while it runs. It goes on to its next
            // suspension, and a later sweep destroys it.
            if (!e->running) {
                destroyEntry(*e);
            }
        }
    }
    if (m_routineDepth == 0) {
        compactRoutines();
    }
}

bool Scheduler::isRunning(RoutineHandle handle) const
{
    for (const auto &e : m_routines) {
        if (e->id == handle.id) {
            return !e->finished && !e->cancelled;
        }
    }
    return false;
}

void Scheduler::compactRoutines()
{
    for (auto &e : m_routines) {
        if ((e->finished || e->cancelled) && !e->running) {
            destroyEntry(*e);
        }
    }
    std::erase_if(m_routines, [](const auto &e) { return e->finished && !e->running && !e->root; });
}

void Scheduler::resumeFrameRoutines()
{
    // Only routines that existed when the phase began take part.
    const std::size_t n = m_routines.size();
    for (std::size_t i = 0; i < n && i < m_routines.size(); ++i) {
        RoutineEntry &e = *m_routines[i];
        if (e.finished || e.cancelled || e.running) {
            continue;
        }
        bool ready = false;
        switch (e.wait) {
        case WaitKind::NextFrame:
            ready = frame > e.suspendedFrame;
            break;
        // Timed waits have no frame check: a wait of zero seconds is met by the next pass, even
        // within the same frame.
        case WaitKind::Seconds:
            ready = time >= e.until;
            break;
        case WaitKind::RealSeconds:
            ready = unscaledTime >= e.until;
            break;
        case WaitKind::Condition:
            ready = frame > e.suspendedFrame && (!e.condition || e.condition());
            break;
        case WaitKind::EndOfFrame:
        case WaitKind::None:
            break;
        }
        if (ready) {
            resumeEntry(e);
        }
    }
    compactRoutines();
}

void Scheduler::resumeEndOfFrameRoutines()
{
    // A routine that waits for the end of the frame again during this loop has had its turn and
    // resumes in the next pass.
    const std::size_t n = m_routines.size();
    for (std::size_t i = 0; i < n && i < m_routines.size(); ++i) {
        RoutineEntry &e = *m_routines[i];
        if (!e.finished && !e.cancelled && !e.running && e.wait == WaitKind::EndOfFrame) {
            resumeEntry(e);
        }
    }
    compactRoutines();
}

std::size_t Scheduler::routineCount() const
{
    return static_cast<std::size_t>(std::count_if(m_routines.begin(), m_routines.end(),
                                                  [](const auto &e) { return !e->finished && !e->cancelled; }));
}

void Scheduler::stepTweens(double dt)
{
    const std::size_t n = m_tweens.size();
    bool anyEnded = false;
    for (std::size_t i = 0; i < n && i < m_tweens.size(); ++i) {
        // Hold a reference: a callback may stop the owner and clear the list.
        std::shared_ptr<TweenBase> t = m_tweens[i];
        if (t->step(dt)) {
            anyEnded = true;
        }
    }
    // A tween killed after its turn stays listed until the next pass, when step() reports it as
    // ended.
    if (anyEnded) {
        std::erase_if(m_tweens, [](const auto &t) { return t->finished || t->killed; });
    }
}

std::size_t Scheduler::tweenCount() const
{
    return static_cast<std::size_t>(
        std::count_if(m_tweens.begin(), m_tweens.end(), [](const auto &t) { return !t->finished && !t->killed; }));
}

TimerHandle Scheduler::every(const void *owner, double firstDelay, double interval, std::function<void()> callback)
{
    // A negative delay counts as zero, making the timer due at the next pass.
    Timer t{++m_nextId, owner, time + std::max(0.0, firstDelay), interval, std::move(callback)};
    m_timers.push_back(std::move(t));
    return TimerHandle{m_timers.back().id};
}

void Scheduler::stopTimer(TimerHandle handle)
{
    for (auto &t : m_timers) {
        if (t.id == handle.id) {
            t.dead = true;
        }
    }
}

void Scheduler::stepTimers()
{
    const std::size_t n = m_timers.size();
    for (std::size_t i = 0; i < n && i < m_timers.size(); ++i) {
        if (m_timers[i].dead || time < m_timers[i].next) {
            continue;
        }
        // Copy the callback: it may add timers and move the vector.
        auto cb = m_timers[i].callback;
        if (m_timers[i].interval > 0.0) {
            // Adding to the due time rather than to the clock avoids drift: due at 1.0 with
            // interval 0.5 and run at 1.02, it is next due at 1.5. Run at 10.0 instead, it is next
            // due at 10.5.
            m_timers[i].next += m_timers[i].interval;
            // After a long frame fire once, not a burst of catch-up calls.
            if (m_timers[i].next <= time) {
                m_timers[i].next = time + m_timers[i].interval;
            }
        } else {
            // A one-shot timer is marked before its callback runs and is removed after the loop.
            m_timers[i].dead = true;
        }
        if (cb) {
            cb();
        }
    }
    std::erase_if(m_timers, [](const Timer &t) { return t.dead; });
}

void Scheduler::stopOwner(const void *owner)
{
    // Work started without an owner has a null owner, and would all match here.
    if (!owner) {
        return;
    }
    for (auto &e : m_routines) {
        if (e->owner == owner && !e->finished) {
            e->cancelled = true;
            if (!e->running) {
                destroyEntry(*e);
            }
        }
    }
    if (m_routineDepth == 0) {
        compactRoutines();
    }
    for (auto &t : m_tweens) {
        if (t->owner == owner) {
            t->killed = true;
        }
    }
    for (auto &t : m_timers) {
        if (t.owner == owner) {
            t.dead = true;
        }
    }
}

void Scheduler::clear()
{
    for (auto &e : m_routines) {
        destroyEntry(*e);
    }
    m_routines.clear();
    m_tweens.clear();
    m_timers.clear();
}

} // namespace engine
