/*
 * Moves the services' HTTP requests off the server's threads and answers them from others. The
 * route handler copies a request into a job for the worker pool, which answers it directly unless
 * it is an events batch that passes the checks; such a batch goes on to the writer thread, which
 * stores waiting batches together and answers through a callback. Each queue has its own mutex and
 * is emptied before its threads end. Because jobs submit to the writer, the workers must be
 * destroyed before it.
 */
#include "ServicesRoutes.h"

#include <chrono>

namespace services {

ServicesWorkers::ServicesWorkers(int threads, std::size_t maxQueued) : m_maxQueued(maxQueued)
{
    for (int i = 0; i < threads; ++i) {
        m_threads.emplace_back([this] { run(); });
    }
}

// Setting the flag under the lock keeps a worker from missing the wake-up between testing its
// condition and going to sleep. Jobs already queued still run before the joins return.
ServicesWorkers::~ServicesWorkers()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (auto &t : m_threads) {
        t.join();
    }
}

// Also false once stopping. A refused job is dropped without being run, so the caller has to
// answer the request itself.
bool ServicesWorkers::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping || m_jobs.size() >= m_maxQueued) {
            return false;
        }
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
    return true;
}

void ServicesWorkers::run()
{
    for (;;) {
        // Lives for one round, so whatever the job captured is released before the thread waits
        // again.
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty()) {
                return; // stopping, and every queued request was answered
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Run without the lock, so other workers can take jobs and callers can post meanwhile.
        job();
    }
}

// The new thread uses the mutex, queue and flag at once, so m_thread has to stay the last member
// declared.
BatchWriter::BatchWriter(ServiceStore &store, std::size_t maxGroup)
    : m_store(store), m_maxGroup(maxGroup), m_thread([this] { run(); })
{
}

BatchWriter::~BatchWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void BatchWriter::submit(BatchInput batch, Done done)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.emplace_back(std::move(batch), std::move(done));
    }
    m_wake.notify_one();
}

void BatchWriter::run()
{
    std::vector<std::pair<BatchInput, Done>> group;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty()) {
                return;
            }
            // With the default limit of 512, 700 waiting batches go as 512 now and 188 in the next
            // round if no more arrive.
            const std::size_t n = std::min(m_queue.size(), m_maxGroup);
            group.assign(std::make_move_iterator(m_queue.begin()), std::make_move_iterator(m_queue.begin() + n));
            m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(n));
        }
        std::vector<BatchInput> batches;
        batches.reserve(group.size());
        for (auto &g : group) {
            // Only the batch is moved out; the callback stays in group, and index i ties batch,
            // result and callback together.
            batches.push_back(std::move(g.first));
        }
        std::vector<BatchResult> results;
        try {
            using namespace std::chrono;
            results = m_store.storeBatches(batches,
                                           duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
        } catch (const std::exception &) {
            // An exception fails the whole group: with results empty, each callback gets null.
            results.clear();
        }
        for (std::size_t i = 0; i < group.size(); ++i) {
            // The pointer is valid only during the call, since results belongs to this round.
            group[i].second(results.empty() ? nullptr : &results[i]);
        }
        group.clear();
    }
}

namespace {

roomservice::HttpResponse toHttp(const ApiResponse &a)
{
    roomservice::HttpResponse out;
    out.status = a.status;
    out.contentType = a.contentType;
    out.body = a.body;
    // Sign-in answers carry a device token, which caches must not keep.
    out.headers.emplace_back("Cache-Control", "no-store");
    return out;
}

} // namespace

void addServicesRoutes(roomservice::HttpRoutes &routes, ServicesHost &host, ServicesWorkers &workers,
                       BatchWriter &writer)
{
    std::string prefix = ServicesApi::kPrefix;
    prefix.pop_back(); // "/services/v1"
    roomservice::HttpRouteOptions options;
    // Above the services' own limit, so a body somewhat too large gets
    // their clear answer; far larger ones are cut off by the session.
    options.maxBodyBytes = 4 * ApiLimits{}.maxBodyBytes;
    routes.addAsync(
        "*", prefix,
        [&host, &workers, &writer](const roomservice::HttpRequest &r, roomservice::HttpResponder respond) {
            // Copied because the job can run after this handler has returned.
            ApiRequest request{r.method, r.target, std::string(r.header("authorization")), r.body};
            // Shared between the job and the busy answer below; owned by the job alone, it would
            // be lost when post refuses.
            auto shared = std::make_shared<roomservice::HttpResponder>(std::move(respond));
            const bool queued = workers.post([&host, &writer, request = std::move(request), shared] {
                if (!ServicesApi::isEvents(request)) {
                    (*shared)(toHttp(host.handle(request)));
                    return;
                }
                auto prepared = host.api().prepareEvents(request);
                if (auto *refused = std::get_if<ApiResponse>(&prepared)) {
                    (*shared)(toHttp(*refused));
                    return;
                }
                // Kept alive for the callback, which still needs the refused events after the
                // batch itself has moved to the writer.
                auto p = std::make_shared<PreparedEvents>(std::move(std::get<PreparedEvents>(prepared)));
                BatchInput batch = std::move(p->batch);
                // The worker is free once this returns; the answer is sent from the writer's
                // thread after the group was stored or failed.
                writer.submit(std::move(batch), [p, shared](const BatchResult *result) {
                    if (!result) {
                        ApiResponse failed{503, "application/json",
                                           R"({"error":"the service could not complete the request"})"};
                        (*shared)(toHttp(failed));
                        return;
                    }
                    (*shared)(toHttp(ServicesApi::eventsAnswer(*p, *result)));
                });
            });
            if (!queued) {
                roomservice::HttpResponse busy;
                busy.status = 503;
                busy.contentType = "application/json";
                busy.body = R"({"error":"the services are busy, try again later"})";
                busy.headers.emplace_back("Retry-After", "5");
                (*shared)(std::move(busy));
            }
        },
        options);
}

} // namespace services
