#pragma once

// The server's plain HTTP side: a table of routes that other parts of the
// program add endpoints to, each a method and a path prefix with a handler.
// The session code only parses, looks the route up and writes the answer.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace roomservice {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method; // "GET", "POST", ...
    std::string target; // as sent, query included
    std::string path;   // target without the query
    std::string query;  // after '?', undecoded
    HttpHeaders headers;
    std::string body;
    std::string peerAddress; // the remote IP address, as text

    // First header of that name (case-insensitive), or empty.
    std::string_view header(std::string_view name) const;
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    HttpHeaders headers;
    std::string body;
    bool headOnly = false;      // answer to HEAD: no body follows
    std::size_t headLength = 0; // the Content-Length a HEAD answer announces

    static HttpResponse text(int status, std::string body);
};

using HttpHandler = std::function<HttpResponse(const HttpRequest &)>;
// A handler that answers later (e.g. after asking another server). respond
// may be called once, from any thread.
using HttpResponder = std::function<void(HttpResponse)>;
using AsyncHttpHandler = std::function<void(const HttpRequest &, HttpResponder respond)>;

struct HttpRouteOptions {
    std::size_t maxBodyBytes = 16 * 1024; // larger request bodies get 413
};

class HttpRoutes {
public:
    // method: "GET", "POST", ... or "*" for any. pathPrefix matches the path
    // itself and everything below it ("/watch" matches "/watch" and
    // "/watch/a.png", not "/watchers"); "/" matches everything. The longest
    // matching prefix wins; add before the server starts.
    void add(std::string method, std::string pathPrefix, HttpHandler handler, HttpRouteOptions options = {});
    void addAsync(std::string method, std::string pathPrefix, AsyncHttpHandler handler, HttpRouteOptions options = {});

    struct Route {
        std::string method;
        std::string prefix;
        AsyncHttpHandler handler;
        HttpRouteOptions options;
    };

    enum class Match { Found, NotFound, MethodNotAllowed };
    // The route for a request; with MethodNotAllowed, allowed names the
    // methods the path takes. GET routes also take HEAD.
    Match find(std::string_view method, std::string_view path, const Route *&route, std::string &allowed) const;

    // Runs the matching handler, or answers 404 / 405.
    void dispatch(const HttpRequest &request, HttpResponder respond) const;

private:
    std::vector<Route> m_routes;
};

bool pathHasPrefix(std::string_view path, std::string_view prefix);
const char *statusReason(int status);

} // namespace roomservice
