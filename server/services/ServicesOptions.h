#pragma once

#include <functional>
#include <string>
#include <vector>

namespace services {

// The services' settings of roomserver. Off unless a database is given.
//
//   --services-db FILE        ROOMSERVER_SERVICES_DB        SQLite file (created when missing)
//   --remote-config FILE      ROOMSERVER_REMOTE_CONFIG      JSON object of remote values
//   --operator-key-file FILE  ROOMSERVER_OPERATOR_KEY_FILE  the operator credential, or
//                             ROOMSERVER_OPERATOR_KEY       the credential itself
//
// The operator endpoints are off without a credential; there is no default.
// A credential shorter than 16 characters is refused.
struct ServicesOptions {
    std::string databasePath;
    std::string remoteConfigPath;
    std::string operatorKey;
    bool enabled() const { return !databasePath.empty(); }
};

using EnvLookup = std::function<const char *(const char *)>;

// Takes the services' options out of argv (what is left is for the room
// server) and reads the environment. False with a message on bad input.
bool extractServicesOptions(std::vector<std::string> &args, const EnvLookup &env, ServicesOptions &out,
                            std::string &error);
std::string servicesUsage();

// `roomserver report ...` and `roomserver push ...`, run against the
// database directly (the operator on the server's machine). Returns the
// process exit code; output and errors go to the streams.
int runServicesCommand(const std::vector<std::string> &args, const EnvLookup &env, std::ostream &out,
                       std::ostream &err);
bool isServicesCommand(const std::string &arg);

} // namespace services
