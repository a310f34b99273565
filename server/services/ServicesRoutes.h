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

// Stores analytics batches on a thread of its own: everything that arrived
// while the previous transaction ran is stored in the next one, so a busy
// server commits once per group of requests instead of once per request.
class BatchWriter {
public:
    using Done = std::function<void(const BatchResult *)>; // null when storing failed
    explicit BatchWriter(ServiceStore &store, std::size_t maxGroup = 512);
    ~BatchWriter();
    BatchWriter(const BatchWriter &) = delete;
    BatchWriter &operator=(const BatchWriter &) = delete;

    void submit(BatchInput batch, Done done);

private:
    void run();

    ServiceStore &m_store;
    std::size_t m_maxGroup;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::pair<BatchInput, Done>> m_queue;
    bool m_stopping = false;
    std::thread m_thread;
};

// Adds the services' endpoints (everything under /services/v1) to the
// server's route table: requests are checked on the workers, batches stored
// by the writer.
void addServicesRoutes(roomservice::HttpRoutes &routes, ServicesHost &host, ServicesWorkers &workers,
                       BatchWriter &writer);

} // namespace services
