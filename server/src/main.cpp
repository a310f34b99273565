#include "Options.h"
#include "Server.h"

#include <cstdlib>
#include <iostream>

int main(int argc, char **argv)
{
    roomservice::ServerOptions options;
    std::string error;
    if (!roomservice::parseOptions(
            argc, argv, [](const char *name) { return std::getenv(name); }, options, error)) {
        if (error == "help") {
            std::cout << roomservice::usage();
            return 0;
        }
        std::cerr << "roomserver: " << error << "\n" << roomservice::usage();
        return 2;
    }
    roomservice::Server server(options);
    if (!server.start(error)) {
        std::cerr << "roomserver: " << error << "\n";
        return 1;
    }
    std::cout << "roomserver listening on " << options.listen << ":" << server.port() << std::endl;
    std::cout << "roomserver takes up to " << server.maxConnections() << " connections" << std::endl;
    server.run();
    std::cout << "roomserver stopped" << std::endl;
    return 0;
}
