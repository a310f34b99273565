/*
 * Answers requests for the files of one directory tree under a URL prefix. serve strips the
 * prefix, decodes the rest, checks it segment by segment, joins it to the root and resolves links,
 * and goes on only if the result is still below the root. One stat then supplies the size limit,
 * the ETag and the HEAD length, so a 304 or HEAD answer never opens the file. The mount, options
 * and root are fixed at construction, and addTo gives the route its own copy of them.
 */
#include "StaticFiles.h"

#include <fstream>
#include <sys/stat.h>

namespace roomservice {

namespace fs = std::filesystem;

namespace {

// Returns -1 for anything but a hex digit, so callers test the sign; 'B' gives 11.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The ETag a client sends back may be a list, weak or the wildcard.
bool etagMatches(std::string_view header, std::string_view etag)
{
    // For W/"12-5.0", "9-1.0" the loop cuts at the comma, trims spaces, drops W/ and compares the
    // rest with its quotes. The tags made in serve contain no comma, so the cut cannot split one.
    std::size_t pos = 0;
    while (pos < header.size()) {
        std::size_t end = header.find(',', pos);
        if (end == std::string_view::npos) {
            end = header.size();
        }
        std::string_view item = header.substr(pos, end - pos);
        while (!item.empty() && item.front() == ' ') {
            item.remove_prefix(1);
        }
        while (!item.empty() && item.back() == ' ') {
            item.remove_suffix(1);
        }
        if (item.starts_with("W/")) {
            item.remove_prefix(2);
        }
        if (item == "*" || item == etag) {
            return true;
        }
        pos = end + 1;
    }
    return false;
}

} // namespace

// Decodes once: "%252e" becomes the literal "%2e". On false, `out` may hold the part decoded so
// far.
bool decodeUrlPath(std::string_view in, std::string &out)
{
    out.clear();
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '%') {
            // Both digits must be present: in "a%4" the sign is at 1 and 1 + 2 reaches the size 3,
            // so it is refused.
            if (i + 2 >= in.size()) {
                return false;
            }
            const int hi = hexValue(in[i + 1]);
            const int lo = hexValue(in[i + 2]);
            if (hi < 0 || lo < 0) {
                return false;
            }
            // "%2e" gives 2 * 16 + 14 = 46, a dot, so serve's segment check sees encoded dots as
            // plain ones.
            c = static_cast<char>(hi * 16 + lo);
            if (c == '/' || c == '\0') {
                return false; // an encoded separator would hide a segment from the checks
            }
            i += 2;
        } else if (c == '\0') {
            return false;
        }
        out.push_back(c);
    }
    return true;
}

StaticFiles::StaticFiles(StaticMount mount, StaticOptions options) : m_mount(std::move(mount)), m_options(options)
{
    std::error_code ec;
    // Resolved once, so that serve can compare it with resolved file paths.
    m_root = fs::canonical(m_mount.directory, ec);
    if (ec) {
        m_root.clear(); // serves nothing; the option parser checks the folder exists
    }
    // "/watch/" becomes "/watch", while "/" alone stays.
    while (m_mount.prefix.size() > 1 && m_mount.prefix.back() == '/') {
        m_mount.prefix.pop_back();
    }
}

const char *StaticFiles::contentType(const fs::path &file)
{
    std::string ext = file.extension().string();
    for (char &c : ext) {
        // tolower is undefined for negative values, which a plain char may hold.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    struct Type {
        const char *ext;
        const char *type;
    };
    static constexpr Type kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".json", "application/json"},
        {".txt", "text/plain; charset=utf-8"},
        {".csv", "text/csv; charset=utf-8"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".wasm", "application/wasm"},
        {".mp3", "audio/mpeg"},
        {".ogg", "audio/ogg"},
        {".wav", "audio/wav"},
        {".mp4", "video/mp4"},
        {".webm", "video/webm"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
    };
    for (const auto &t : kTypes) {
        if (ext == t.ext) {
            return t.type;
        }
    }
    return "application/octet-stream";
}

HttpResponse StaticFiles::serve(const HttpRequest &request) const
{
    // "/watch/js/a.js" leaves "/js/a.js". The min keeps substr from throwing on a path shorter
    // than the prefix, which is not itself compared here.
    std::string rest =
        request.path.substr(std::min(request.path.size(), m_mount.prefix == "/" ? 0 : m_mount.prefix.size()));
    std::string decoded;
    if (m_root.empty() || !decodeUrlPath(rest, decoded)) {
        return HttpResponse::text(m_root.empty() ? 404 : 400, m_root.empty() ? "not found\n" : "bad path\n");
    }
    // Every segment is a plain name: no "..", ".", backslashes or empty names
    // in the middle, so the joined path stays below the root before any
    // link is followed.
    fs::path relative;
    std::size_t pos = 0;
    // The <= lets an empty path through once. Empty segments are skipped rather than refused, so
    // "/js//a.js" gives js/a.js.
    while (pos <= decoded.size()) {
        std::size_t slash = decoded.find('/', pos);
        if (slash == std::string::npos) {
            slash = decoded.size();
        }
        const std::string_view segment(decoded.data() + pos, slash - pos);
        if (segment == "." || segment == ".." || segment.find('\\') != std::string_view::npos) {
            return HttpResponse::text(400, "bad path\n");
        }
        if (!segment.empty()) {
            // An absolute right side would replace the whole path, but a segment never contains
            // '/'.
            relative /= std::string(segment);
        }
        pos = slash + 1;
    }
    fs::path file = m_root / relative;
    std::error_code ec;
    if (fs::is_directory(file, ec)) {
        file /= "index.html";
    }
    // Links are followed, but what they reach must still be inside the root.
    const fs::path real = fs::canonical(file, ec);
    if (ec) {
        return HttpResponse::text(404, "not found\n");
    }
    // Compares whole path components: for the root /srv/www, the file /srv/www2/a differs at
    // "www2", although a string prefix test would accept it.
    const auto [rootEnd, realIt] = std::mismatch(m_root.begin(), m_root.end(), real.begin(), real.end());
    if (rootEnd != m_root.end()) {
        return HttpResponse::text(404, "not found\n");
    }
    struct stat st {};
    // Leaves out directories as well as pipes and devices, whose size says nothing about what a
    // read would give.
    if (::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return HttpResponse::text(404, "not found\n");
    }
    if (static_cast<std::size_t>(st.st_size) > m_options.maxFileBytes) {
        return HttpResponse::text(403, "file too large\n");
    }
    // A 120-byte file modified at 50 s and 7 ns gets "120-50.7", quotes included. A change that
    // keeps both size and time keeps the tag.
    const std::string etag = "\"" + std::to_string(st.st_size) + "-" + std::to_string(st.st_mtim.tv_sec) + "." +
                             std::to_string(st.st_mtim.tv_nsec) + "\"";
    HttpResponse r;
    r.contentType = contentType(real);
    const bool html = r.contentType.starts_with("text/html");
    r.headers.emplace_back("ETag", etag);
    r.headers.emplace_back("Cache-Control", html ? std::string("no-cache")
                                                 : "public, max-age=" + std::to_string(m_options.maxAgeSeconds));
    r.headers.emplace_back("X-Content-Type-Options", "nosniff");
    const std::string_view ifNoneMatch = request.header("If-None-Match");
    // Tested before HEAD, so a conditional HEAD gets 304 too, with the headers set above.
    if (!ifNoneMatch.empty() && etagMatches(ifNoneMatch, etag)) {
        r.status = 304;
        r.contentType.clear();
        return r;
    }
    if (request.method == "HEAD") {
        r.headOnly = true;
        r.headLength = static_cast<std::size_t>(st.st_size);
        return r;
    }
    std::ifstream in(real, std::ios::binary);
    r.body.resize(static_cast<std::size_t>(st.st_size));
    // Also catches a failed open and a file that shrank after the stat; one that grew is cut at
    // the earlier size.
    if (!in.read(r.body.data(), static_cast<std::streamsize>(r.body.size()))) {
        return HttpResponse::text(500, "read error\n");
    }
    return r;
}

void StaticFiles::addTo(HttpRoutes &routes) const
{
    // The handler copies the object, so the route does not depend on this instance staying alive.
    routes.add("GET", m_mount.prefix, [self = *this](const HttpRequest &request) { return self.serve(request); });
}

} // namespace roomservice
