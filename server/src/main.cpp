#include "Options.h"
#include "Server.h"

#include <sys/resource.h>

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
    // Every connection is a descriptor; take what the hard limit allows.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    roomservice::Server server(options);
    if (!server.start(error)) {
        std::cerr << "roomserver: " << error << "\n";
        return 1;
    }
    std::cout << "roomserver listening on " << options.listen << ":" << server.port() << std::endl;
    server.run();
    std::cout << "roomserver stopped" << std::endl;
    return 0;
}
