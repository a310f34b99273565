/*
 * Builds the services' run-time objects in order of dependency, store first, and returns no host
 * when the store cannot be opened.
 */
#include "ServicesHost.h"

namespace services {

std::unique_ptr<ServicesHost> ServicesHost::open(const ServicesOptions &options, std::string &error,
                                                 ServicesApi::LogSink log)
{
    std::unique_ptr<ServicesHost> host(new ServicesHost());
    host->m_store = ServiceStore::open(options.databasePath, error);
    if (!host->m_store) {
        return nullptr;
    }
    host->m_config = std::make_unique<ConfigFile>(options.remoteConfigPath);
    host->m_operatorOn = !options.operatorKey.empty();
    // The endpoints hold references to the store and the config, so m_api is declared after both
    // and destroyed first.
    host->m_api = std::make_unique<ServicesApi>(*host->m_store, *host->m_config, options.operatorKey, ApiLimits{},
                                                ServicesApi::Clock{}, std::move(log));
    return host;
}

} // namespace services
