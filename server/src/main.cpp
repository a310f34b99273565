/*
 * Runs either a one-off services command or the long-lived room server. For the server, the
 * settings file is merged into the arguments, then the services, the relay and the room server
 * parse them in turn. The optional services and relay add their routes to the server before it
 * starts, and `run` then holds the main thread until the server stops. Exit code 2 means bad
 * options, 1 a failed start and 0 a normal end or a request for help.
 */
#include "AiRelay.h"
#include "Options.h"
#include "Server.h"
#include "ServicesOptions.h"
#include "ServicesRoutes.h"
#include "SettingsFile.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <mutex>

int main(int argc, char **argv)
{
    // An unset variable comes back as a null pointer, which the parsers given this lookup have to
    // expect.
    const auto env = [](const char *name) { return std::getenv(name); };
    // Decided before the settings file is expanded, so a services command gets its arguments
    // exactly as typed, with its own name as the first one.
    if (argc > 1 && services::isServicesCommand(argv[1])) {
        return services::runServicesCommand(std::vector<std::string>(argv + 1, argv + argc), env, std::cout, std::cerr);
    }
    // The services' settings first; the rest is the room server's.
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    // The settings file's options go in front of the command line's, so every
    // parser below reads them as if given there.
    roomservice::SettingsFile settingsFile;
    if (!roomservice::expandSettingsFile(args, env, settingsFile, error)) {
        std::cerr << "roomserver: " << error << "\n" << roomservice::settingsFileUsage();
        return 2;
    }
    // SIGHUP asks a running server to reload (systemctl reload); it never
    // ends one, whatever it has to reload.
    std::signal(SIGHUP, SIG_IGN);
    services::ServicesOptions servicesOptions;
    if (!services::extractServicesOptions(args, env, servicesOptions, error)) {
        std::cerr << "roomserver: " << settingsFile.annotate(error) << "\n" << services::servicesUsage();
        return 2;
    }
    airelay::AiRelayOptions relayOptions;
    if (!airelay::extractAiRelayOptions(args, env, relayOptions, error)) {
        std::cerr << "roomserver: " << settingsFile.annotate(error) << "\n" << airelay::aiRelayUsage();
        return 2;
    }
    // parseOptions wants the argc/argv form, so the program name goes back in front. The pointers
    // borrow from the strings in `args`, which must not change until parsing is done.
    std::vector<const char *> roomArgv{argv[0]};
    for (const auto &a : args) {
        roomArgv.push_back(a.c_str());
    }
    roomservice::ServerOptions options;
    if (!roomservice::parseOptions(static_cast<int>(roomArgv.size()), roomArgv.data(), env, options, error)) {
        // A request for help arrives as a failed parse with this exact text. It prints to standard
        // output and counts as success, unlike real option errors.
        if (error == "help") {
            std::cout << roomservice::usage() << services::servicesUsage() << airelay::aiRelayUsage()
                      << roomservice::settingsFileUsage();
            return 0;
        }
        std::cerr << "roomserver: " << settingsFile.annotate(error) << "\n"
                  << roomservice::usage() << services::servicesUsage();
        return 2;
    }
    // Declared before the services and the relay, so it is destroyed after them when main returns.
    roomservice::Server server(options);

    std::unique_ptr<services::ServicesHost> servicesHost;
    // Torn down in reverse: the workers finish (handing the writer their last
    // batches) before the writer stops, and both before the store goes.
    std::unique_ptr<services::BatchWriter> servicesWriter;
    std::unique_ptr<services::ServicesWorkers> servicesWorkers;
    if (servicesOptions.enabled()) {
        // Static, so the callback can use it without capturing it and it outlives the locals of
        // main, whose teardown may still log. The lock keeps lines from different threads whole.
        static std::mutex logMutex;
        servicesHost = services::ServicesHost::open(servicesOptions, error, [](const std::string &line) {
            std::lock_guard lock(logMutex);
            std::cerr << "roomserver: " << line << std::endl;
        });
        if (!servicesHost) {
            std::cerr << "roomserver: " << error << "\n";
            return 1;
        }
        // The writer works on the host's store, so the host has to be open by now. The pointers
        // are declared in the order host, writer, workers because destruction runs the other way.
        servicesWriter = std::make_unique<services::BatchWriter>(servicesHost->store());
        servicesWorkers = std::make_unique<services::ServicesWorkers>();
        services::addServicesRoutes(server.routes(), *servicesHost, *servicesWorkers, *servicesWriter);
    }

    std::unique_ptr<airelay::AiRelay> relay;
    if (relayOptions.enabled()) {
        static std::mutex relayLogMutex;
        relay = std::make_unique<airelay::AiRelay>(relayOptions, [](const std::string &line) {
            std::lock_guard lock(relayLogMutex);
            std::cerr << "roomserver: " << line << std::endl;
        });
        relay->addTo(server.routes());
        // Reports only whether a key is set; the key itself must stay out of the log.
        std::cout << "roomserver relays AI requests (key " << (relayOptions.key.empty() ? "not set" : "set") << ", "
                  << relayOptions.requestsPerMinute << " a minute per address, max_tokens up to "
                  << relayOptions.maxTokens << ")" << std::endl;
    }

    // Comes after the route registration above, so the first request already finds the optional
    // routes.
    if (!server.start(error)) {
        std::cerr << "roomserver: " << error << "\n";
        return 1;
    }
    if (servicesHost) {
        std::cout << "roomserver services on (" << servicesOptions.databasePath << "), operator endpoints "
                  << (servicesHost->operatorEndpointsOn() ? "on" : "off") << std::endl;
    }
    if (options.tlsEnabled()) {
        std::cout << "roomserver speaks TLS only (https://, wss://) with " << server.tlsDescription()
                  << "; SIGHUP reloads " << options.tlsCertFile << " and " << options.tlsKeyFile << std::endl;
    }
    // The port is asked of the started server, not taken from the options.
    std::cout << "roomserver listening on " << options.listen << ":" << server.port() << std::endl;
    std::cout << "roomserver takes up to " << server.maxConnections() << " connections" << std::endl;
    // Blocks until the server stops. The services and the relay are still alive when it returns
    // and go only at the end of main.
    server.run();
    std::cout << "roomserver stopped" << std::endl;
    return 0;
}
