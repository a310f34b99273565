#pragma once

#include "ServicesHost.h"

#include "HttpRoutes.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace services {

// Threads of their own for the services' requests, so SQLite never blocks
// the server's loops. A full queue answers at once with 503.
class ServicesWorkers {
public:
    explicit ServicesWorkers(int threads = 2, std::size_t maxQueued = 20000);
    ~ServicesWorkers();
    ServicesWorkers(const ServicesWorkers &) = delete;
    ServicesWorkers &operator=(const ServicesWorkers &) = delete;

    // False when the queue is full.
    bool post(std::function<void()> job);

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::size_t m_maxQueued;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

// Adds the services' endpoints (everything under /services/v1) to the
// server's route table.
void addServicesRoutes(roomservice::HttpRoutes &routes, ServicesHost &host, ServicesWorkers &workers);

} // namespace services
