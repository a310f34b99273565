#include "ServicesRoutes.h"

namespace services {

ServicesWorkers::ServicesWorkers(int threads, std::size_t maxQueued) : m_maxQueued(maxQueued)
{
    for (int i = 0; i < threads; ++i) {
        m_threads.emplace_back([this] { run(); });
    }
}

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
        job();
    }
}

void addServicesRoutes(roomservice::HttpRoutes &routes, ServicesHost &host, ServicesWorkers &workers)
{
    std::string prefix = ServicesApi::kPrefix;
    prefix.pop_back(); // "/services/v1"
    roomservice::HttpRouteOptions options;
    // Above the services' own limit, so a body somewhat too large gets
    // their clear answer; far larger ones are cut off by the session.
    options.maxBodyBytes = 4 * ApiLimits{}.maxBodyBytes;
    routes.addAsync(
        "*", prefix,
        [&host, &workers](const roomservice::HttpRequest &r, roomservice::HttpResponder respond) {
            ApiRequest request{r.method, r.target, std::string(r.header("authorization")), r.body};
            auto shared = std::make_shared<roomservice::HttpResponder>(std::move(respond));
            const bool queued = workers.post([&host, request = std::move(request), shared] {
                const ApiResponse a = host.handle(request);
                roomservice::HttpResponse out;
                out.status = a.status;
                out.contentType = a.contentType;
                out.body = a.body;
                out.headers.emplace_back("Cache-Control", "no-store");
                (*shared)(std::move(out));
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
