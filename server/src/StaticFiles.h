#pragma once

// Files of one folder served under a URL prefix ("/watch" → DIR), read-only:
// no way out of the folder (dot segments, encoded slashes, NUL bytes and
// symbolic links that lead outside are refused), regular files only, a size
// cap, a content type by extension, an ETag with If-None-Match → 304, and
// Cache-Control.

#include "HttpRoutes.h"

#include <filesystem>
#include <string>

namespace roomservice {

struct StaticMount {
    std::string prefix;    // URL path, e.g. "/watch"
    std::string directory; // folder on disk
};

struct StaticOptions {
    std::size_t maxFileBytes = 8u << 20; // larger files are not served (403)
    int maxAgeSeconds = 300;             // Cache-Control for everything but HTML
};

class StaticFiles {
public:
    StaticFiles(StaticMount mount, StaticOptions options = {});

    // Answers a GET or HEAD under the mount's prefix.
    HttpResponse serve(const HttpRequest &request) const;
    // Adds GET (and HEAD) for the mount's prefix.
    void addTo(HttpRoutes &routes) const;

    static const char *contentType(const std::filesystem::path &file);

private:
    StaticMount m_mount;
    StaticOptions m_options;
    std::filesystem::path m_root; // canonical
};

// Percent-decodes a URL path; false on a malformed escape or a decoded NUL or '/'.
bool decodeUrlPath(std::string_view in, std::string &out);

} // namespace roomservice
