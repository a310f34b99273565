#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace engine {

// Work handed to the main thread from anywhere (network replies, service
// callbacks, worker threads). The device drains it at the start of every
// frame, so game code only ever sees these events between frames.
class FrameQueue {
public:
    using Task = std::function<void()>;

    // Thread-safe.
    void post(Task task)
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }

    // Main thread only. Runs what was queued before the call; tasks posted
    // while draining wait for the next frame, so a task that re-posts itself
    // cannot starve the frame.
    std::size_t drain()
    {
        {
            std::lock_guard lock(m_mutex);
            m_running.swap(m_tasks);
        }
        const std::size_t n = m_running.size();
        for (auto &task : m_running) {
            task();
        }
        m_running.clear();
        return n;
    }

    bool empty() const
    {
        std::lock_guard lock(m_mutex);
        return m_tasks.empty();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Task> m_tasks;
    std::vector<Task> m_running;
};

// How a service hands a task to its device's queue without knowing the device.
using Poster = std::function<void(FrameQueue::Task)>;

} // namespace engine
