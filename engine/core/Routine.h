#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace engine {

class Scheduler;
struct RoutineEntry;

// A step-wise routine: a C++20 coroutine that runs on the main thread and
// waits for frames, seconds on the game clock or a condition:
//
//   engine::Routine Blink(Item *item) {
//       co_await engine::WaitSeconds{0.5};
//       item->setVisible(false);
//       co_await engine::NextFrame{};
//   }
//   startRoutine(Blink(item));
//
// Started routines run synchronously up to their first wait. A routine can
// await another routine, which then runs as part of it and is stopped with
// it. Routines belong to an owner (a component, or the device) and are
// destroyed, locals included, when the owner is deactivated or destroyed.
class Routine {
public:
    struct promise_type {
        RoutineEntry *entry = nullptr;
        std::coroutine_handle<> continuation;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }

        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : m_handle(h) {}
    Routine(Routine &&o) noexcept : m_handle(std::exchange(o.m_handle, {})) {}
    Routine &operator=(Routine &&o) noexcept
    {
        if (this != &o) {
            reset();
            m_handle = std::exchange(o.m_handle, {});
        }
        return *this;
    }
    Routine(const Routine &) = delete;
    Routine &operator=(const Routine &) = delete;
    ~Routine() { reset(); }

    bool valid() const { return static_cast<bool>(m_handle); }
    Handle release() { return std::exchange(m_handle, {}); }

    // Awaiting a routine runs it as a sub-routine of the awaiting one.
    bool await_ready() const noexcept { return !m_handle || m_handle.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> parent) noexcept;
    void await_resume() const noexcept {}

private:
    void reset()
    {
        if (m_handle) {
            m_handle.destroy();
            m_handle = {};
        }
    }
    Handle m_handle;
};

enum class WaitKind { None, NextFrame, EndOfFrame, Seconds, RealSeconds, Condition };

struct RoutineEntry {
    std::uint64_t id = 0;
    const void *owner = nullptr;
    Routine::Handle root;
    std::coroutine_handle<> leaf;
    Scheduler *scheduler = nullptr;
    WaitKind wait = WaitKind::None;
    std::uint64_t suspendedFrame = 0;
    double until = 0.0;
    std::function<bool()> condition;
    bool running = false;
    bool finished = false;
    bool cancelled = false;
};

// Handle to a started routine, for stopping it. Stays valid (and harmless)
// after the routine has ended.
struct RoutineHandle {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const RoutineHandle &) const = default;
};

namespace detail {
void suspendOn(RoutineEntry *entry, std::coroutine_handle<> h, WaitKind kind, double seconds,
               std::function<bool()> cond);
}

// Resumes in the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) const
    {
        detail::suspendOn(h.promise().entry, h, WaitKind::NextFrame, 0, {});
    }
    void await_resume() const noexcept {}
};

// Resumes at the end of the current frame, after tweens and timers.
struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) const
    {
        detail::suspendOn(h.promise().entry, h, WaitKind::EndOfFrame, 0, {});
    }
    void await_resume() const noexcept {}
};

// Resumes in the first frame in which this many seconds of game time have
// passed.
struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) const
    {
        detail::suspendOn(h.promise().entry, h, WaitKind::Seconds, seconds, {});
    }
    void await_resume() const noexcept {}
};

// As WaitSeconds, on the unscaled clock.
struct WaitRealSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) const
    {
        detail::suspendOn(h.promise().entry, h, WaitKind::RealSeconds, seconds, {});
    }
    void await_resume() const noexcept {}
};

// Resumes in the first frame (from the next one on) in which the condition
// holds.
struct WaitUntil {
    std::function<bool()> condition;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) const
    {
        detail::suspendOn(h.promise().entry, h, WaitKind::Condition, 0, condition);
    }
    void await_resume() const noexcept {}
};

} // namespace engine
