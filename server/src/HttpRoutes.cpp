/*
 * Matches a request's method and path against a table of prefix routes and passes it to the
 * winning handler, or answers 404 or 405 itself. Plain handlers are wrapped into the asynchronous
 * form when added, so the table holds one kind and dispatch calls it one way. The lookup is
 * separate from the call, so a caller can read a route's options before the request body arrives.
 * No lock guards the table, so it must be complete before lookups begin.
 */
#include "HttpRoutes.h"

#include <algorithm>
#include <cctype>

namespace roomservice {

namespace {

bool equalsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool methodMatches(std::string_view routeMethod, std::string_view method)
{
    return routeMethod == "*" || routeMethod == method || (routeMethod == "GET" && method == "HEAD");
}

} // namespace

// The view points into this request's headers and must not outlive them.
std::string_view HttpRequest::header(std::string_view name) const
{
    for (const auto &[key, value] : headers) {
        if (equalsNoCase(key, name)) {
            return value;
        }
    }
    return {};
}

HttpResponse HttpResponse::text(int status, std::string body)
{
    HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

bool pathHasPrefix(std::string_view path, std::string_view prefix)
{
    if (prefix.empty() || prefix == "/") {
        return true;
    }
    // With the trailing slash dropped, "/watch/" also matches "/watch" itself. The next character
    // must then be a slash, or "/watchers" would pass for "/watch".
    if (prefix.back() == '/') {
        prefix.remove_suffix(1);
    }
    return path.starts_with(prefix) && (path.size() == prefix.size() || path[prefix.size()] == '/');
}

void HttpRoutes::add(std::string method, std::string pathPrefix, HttpHandler handler, HttpRouteOptions options)
{
    addAsync(
        std::move(method), std::move(pathPrefix),
        [handler = std::move(handler)](const HttpRequest &request, HttpResponder respond) {
            respond(handler(request));
        },
        options);
}

void HttpRoutes::addAsync(std::string method, std::string pathPrefix, AsyncHttpHandler handler,
                          HttpRouteOptions options)
{
    m_routes.push_back(Route{std::move(method), std::move(pathPrefix), std::move(handler), options});
}

// Tracks the longest prefix that fits the path (bestAny) apart from the longest whose method fits
// too (best). With "*" on "/" and GET on "/watch", a POST to "/watch/a.png" gives best 2 and
// bestAny 7: a 405 allowing "GET, HEAD", not a fall back to "/". The route returned points into
// m_routes, so adding routes can invalidate it.
HttpRoutes::Match HttpRoutes::find(std::string_view method, std::string_view path, const Route *&route,
                                   std::string &allowed) const
{
    route = nullptr;
    allowed.clear();
    std::size_t best = 0;
    std::size_t bestAny = 0;
    bool pathKnown = false;
    for (const auto &r : m_routes) {
        if (!pathHasPrefix(path, r.prefix)) {
            continue;
        }
        const std::size_t length = r.prefix.size() + 1; // "/" beats nothing
        if (length > bestAny) {
            bestAny = length;
            allowed.clear();
        }
        if (length == bestAny) {
            pathKnown = true;
            if (!allowed.empty()) {
                allowed += ", ";
            }
            allowed += r.method == "GET" ? "GET, HEAD" : r.method;
        }
        // Strictly longer, so of two fitting routes with equally long prefixes the one added first
        // wins.
        if (methodMatches(r.method, method) && length > best) {
            best = length;
            route = &r;
        }
    }
    if (route && best >= bestAny) {
        return Match::Found;
    }
    route = nullptr;
    return pathKnown ? Match::MethodNotAllowed : Match::NotFound;
}

void HttpRoutes::dispatch(const HttpRequest &request, HttpResponder respond) const
{
    const Route *route = nullptr;
    std::string allowed;
    switch (find(request.method, request.path, route, allowed)) {
    case Match::Found:
        // The request is lent for this call; a handler that answers later must copy what it still
        // needs.
        route->handler(request, std::move(respond));
        return;
    case Match::MethodNotAllowed: {
        HttpResponse r = HttpResponse::text(405, "method not allowed\n");
        r.headers.emplace_back("Allow", allowed);
        respond(std::move(r));
        return;
    }
    case Match::NotFound:
        respond(HttpResponse::text(404, "not found\n"));
        return;
    }
}

const char *statusReason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "";
    }
}

} // namespace roomservice
