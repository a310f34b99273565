#pragma once

#include "ConfigFile.h"
#include "ServiceStore.h"
#include "ServicesApi.h"
#include "ServicesOptions.h"

#include <memory>
#include <string>

namespace services {

// Everything the services need at run time, built from their settings: the
// store, the remote config file and the endpoints over them.
class ServicesHost {
public:
    static std::unique_ptr<ServicesHost> open(const ServicesOptions &options, std::string &error,
                                              ServicesApi::LogSink log = {});

    ApiResponse handle(const ApiRequest &request) { return m_api->handle(request); }
    ServicesApi &api() { return *m_api; }
    ServiceStore &store() { return *m_store; }
    bool operatorEndpointsOn() const { return m_operatorOn; }

private:
    ServicesHost() = default;
    std::unique_ptr<ServiceStore> m_store;
    std::unique_ptr<ConfigFile> m_config;
    std::unique_ptr<ServicesApi> m_api;
    bool m_operatorOn = false;
};

} // namespace services
