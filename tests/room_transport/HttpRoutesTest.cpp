// The server's plain HTTP side: the route table other code adds endpoints
// to, and the static-file route, over real sockets on loopback.

#include "Server.h"
#include "StaticFiles.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using namespace roomservice;
namespace fs = std::filesystem;

// Sends the bytes, reads until the server closes (or 5 s pass).
std::string httpExchange(std::uint16_t port, const std::string &request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect gives a text that doesn't start with "HTTP/1.1 ", so statusOf() turns it
    // into -1 and the caller's status check fails with the text in its message.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return "no connection";
    }
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string out;
    char buf[65536];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The 5 seconds apply to each wait for more bytes, not to the whole exchange. The marker
        // goes after whatever had arrived, so a connection left open shows up in an exact body
        // comparison.
        if (::poll(&p, 1, 5000) <= 0) {
            out += "<timeout>";
            break;
        }
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // Zero is the server's orderly close and a negative value an error such as a reset. Both
        // end the read and keep what came before, so the last request sent has to make the server
        // close.
        if (n <= 0) {
            break;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

// The target goes out exactly as given, so dot segments and percent escapes reach the server
// untouched. Each line in extraHeaders must bring its own "\r\n", because the Connection header
// follows directly.
std::string get(std::uint16_t port, const std::string &target, const std::string &extraHeaders = {},
                const std::string &method = "GET")
{
    return httpExchange(port, method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders +
                                  "Connection: close\r\n\r\n");
}

int statusOf(const std::string &response)
{
    // The prefix is 9 characters long, so atoi starts at the first digit of the code and stops at
    // the space: "HTTP/1.1 404 Not Found" gives 404. Anything else gives -1, which no test
    // expects.
    return response.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(response.c_str() + 9) : -1;
}

std::string headerOf(const std::string &response, const std::string &name)
{
    // The leading line break makes the name match only at the start of a line, so "Tag" is not
    // found inside "ETag". The match is case-sensitive.
    const auto at = response.find("\r\n" + name + ": ");
    // A match after the first blank line belongs to the body and doesn't count.
    if (at == std::string::npos || at > response.find("\r\n\r\n")) {
        return {};
    }
    // The 4 covers the line break before the name and the colon and space after it: for "ETag" the
    // value starts 8 characters after the match.
    const auto start = at + 4 + name.size();
    return response.substr(start, response.find("\r\n", start) - start);
}

std::string bodyOf(const std::string &response)
{
    // Only the first blank line splits headers from body, so with two answers in one string the
    // second one is part of the first one's body.
    const auto at = response.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : response.substr(at + 4);
}

void writeFile(const fs::path &path, const std::string &text)
{
    fs::create_directories(path.parent_path());
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before a request can ask for it. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << text;
}

// Calls dispatch() directly, without a server or socket, so only the choice of route and the
// refusals are tested.
TEST(HttpRouteTable, LongestPrefixWinsOnSegmentBoundariesAndOtherMethodsGet405)
{
    HttpRoutes routes;
    // The name is captured by value because the handler stays in the table after this helper has
    // returned.
    auto named = [](std::string name) { return [name](const HttpRequest &) { return HttpResponse::text(200, name); }; };
    routes.add("GET", "/watch", named("watch"));
    routes.add("GET", "/watch/live", named("live"));
    routes.add("POST", "/v1/chat", named("chat"));
    routes.add("*", "/any", named("any"));

    struct Case {
        const char *method;
        const char *path;
        int status;
        const char *body;
    };
    // "/watchers" begins with the characters of "/watch" but is another segment, so it gets 404,
    // not the "watch" handler. "/watch/live/x" fits two prefixes and goes to the longer one. HEAD
    // is answered by the GET route, while a known path with the wrong method gives 405.
    const Case cases[] = {
        {"GET", "/watch", 200, "watch"},          {"GET", "/watch/a.png", 200, "watch"},
        {"HEAD", "/watch/a.png", 200, "watch"},   {"GET", "/watch/live/x", 200, "live"},
        {"GET", "/watchers", 404, "not found\n"}, {"POST", "/watch", 405, "method not allowed\n"},
        {"POST", "/v1/chat", 200, "chat"},        {"GET", "/v1/chat", 405, "method not allowed\n"},
        {"DELETE", "/any/thing", 200, "any"},     {"GET", "/", 404, "not found\n"},
    };
    for (const auto &c : cases) {
        HttpRequest r;
        r.method = c.method;
        r.path = c.path;
        HttpResponse got;
        // The response is checked right after dispatch() returns, so it must be delivered during
        // the call. These handlers return theirs directly.
        routes.dispatch(r, [&](HttpResponse response) { got = std::move(response); });
        EXPECT_EQ(got.status, c.status) << c.method << " " << c.path;
        EXPECT_EQ(got.body, c.body) << c.method << " " << c.path;
    }
    HttpRequest post;
    post.method = "POST";
    post.path = "/watch";
    HttpResponse got;
    routes.dispatch(post, [&](HttpResponse response) { got = std::move(response); });
    ASSERT_EQ(got.headers.size(), 1u);
    EXPECT_EQ(got.headers[0].first, "Allow");
    // HEAD is listed although only GET was added for this path, since a GET route answers HEAD
    // too.
    EXPECT_EQ(got.headers[0].second, "GET, HEAD");
}

// Each test gets its own running server and a fresh folder with files inside and outside the
// mounted "site". The files, mount and extra routes are set up before start(), and the loop then
// runs on a second thread while the test acts as the client.
class HttpServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time apart. The folder is
        // cleared first, in case an earlier process with the same id left files behind.
        m_dir = fs::temp_directory_path() / ("roomserver-http-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        writeFile(m_dir / "site/index.html", "<p>guest</p>");
        writeFile(m_dir / "site/a.png", std::string("\x89PNG\r\n", 6));
        writeFile(m_dir / "site/sub/notes.txt", "notes");
        // At 5000 bytes this is over the 4096 set as maxFileBytes below, so asking for it gives
        // 403.
        writeFile(m_dir / "site/big.bin", std::string(5000, 'x'));
        writeFile(m_dir / "secret.txt", "secret");
        // One link leads out of the mounted folder and must look like a missing file; the next
        // stays inside and must be served.
        fs::create_symlink(m_dir / "secret.txt", m_dir / "site/link-out.txt");
        fs::create_symlink(m_dir / "site/sub/notes.txt", m_dir / "site/link-in.txt");

        ServerOptions options;
        // Port 0 lets the system pick a free one, which port() reports once the server has
        // started.
        options.port = 0;
        options.applications = {"app"};
        options.staticMounts.push_back({"/watch", (m_dir / "site").string()});
        options.staticOptions.maxFileBytes = 4096;
        options.staticOptions.maxAgeSeconds = 60;
        m_server = std::make_unique<Server>(options);
        // An endpoint added from outside the session code: echoes what it got.
        m_server->routes().add(
            "POST", "/echo",
            [](const HttpRequest &r) {
                // The client sends "X-Tag" and the handler asks for "x-tag", so the echo also
                // shows that the lookup ignores case.
                return HttpResponse::text(200, r.method + "|" + r.path + "|" + r.query + "|" +
                                                   std::string(r.header("x-tag")) + "|" + r.peerAddress + "|" + r.body);
            },
            HttpRouteOptions{64});
        // One that answers later, from another thread.
        m_server->routes().addAsync("GET", "/later", [](const HttpRequest &, HttpResponder respond) {
            // The thread takes its own copy of respond, because the handler may return before the
            // answer is given.
            std::thread([respond] { respond(HttpResponse::text(202, "done")); }).detach();
        });
        std::string error;
        ASSERT_TRUE(m_server->start(error)) << error;
        m_thread = std::thread([this] { m_server->run(false); });
    }

    void TearDown() override
    {
        // The order matters: shutdown() lets run() return, join() waits for that, and only then is
        // the folder removed, so no request is still reading from it.
        m_server->shutdown();
        m_thread.join();
        fs::remove_all(m_dir);
    }

    std::uint16_t port() const { return m_server->port(); }

    fs::path m_dir;
    std::unique_ptr<Server> m_server;
    // Runs m_server->run() and must be joined before the fixture is destroyed, since destroying a
    // joinable thread ends the process.
    std::thread m_thread;
};

TEST_F(HttpServer, StaticFilesAreServedWithTypesAndCachingAndNothingOutsideTheFolder)
{
    struct Case {
        const char *target;
        int status;
        const char *contentType; // nullptr: not checked
        const char *body;        // nullptr: not checked
    };
    // "%62" is "b", so "su%62" must find the folder "sub". Paths that climb with "..", plain or
    // escaped, and broken escapes are refused with 400. The link that leads outside gets 404, the
    // same as a missing file.
    const Case cases[] = {
        {"/watch/", 200, "text/html; charset=utf-8", "<p>guest</p>"},
        {"/watch", 200, "text/html; charset=utf-8", "<p>guest</p>"},
        {"/watch/a.png", 200, "image/png", nullptr},
        {"/watch/sub/notes.txt", 200, "text/plain; charset=utf-8", "notes"},
        {"/watch/sub/notes.txt?v=3", 200, nullptr, "notes"},
        {"/watch/su%62/notes.txt", 200, nullptr, "notes"},
        {"/watch/link-in.txt", 200, nullptr, "notes"},
        {"/watch/missing.txt", 404, nullptr, nullptr},
        {"/watch/big.bin", 403, nullptr, nullptr},
        // Ways out of the folder.
        {"/watch/../secret.txt", 400, nullptr, nullptr},
        {"/watch/sub/../../secret.txt", 400, nullptr, nullptr},
        {"/watch/%2e%2e/secret.txt", 400, nullptr, nullptr},
        {"/watch/..%2fsecret.txt", 400, nullptr, nullptr},
        {"/watch/sub%2f..%2f..%2fsecret.txt", 400, nullptr, nullptr},
        {"/watch/..\\secret.txt", 400, nullptr, nullptr},
        {"/watch/notes.txt%00.png", 400, nullptr, nullptr},
        {"/watch/%zz", 400, nullptr, nullptr},
        {"/watch/link-out.txt", 404, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        const std::string r = get(port(), c.target);
        EXPECT_EQ(statusOf(r), c.status) << c.target << "\n" << r;
        if (c.contentType) {
            EXPECT_EQ(headerOf(r, "Content-Type"), c.contentType) << c.target;
        }
        if (c.body) {
            EXPECT_EQ(bodyOf(r), c.body) << c.target;
        }
        // Checked for refusals too, so an error body that repeated the requested name "secret.txt"
        // would also fail here.
        EXPECT_EQ(bodyOf(r).find("secret"), std::string::npos) << c.target;
    }

    const std::string png = get(port(), "/watch/a.png");
    EXPECT_EQ(headerOf(png, "Cache-Control"), "public, max-age=60");
    // The page must be checked again on each use, while the image gets the 60 seconds from
    // maxAgeSeconds.
    EXPECT_EQ(headerOf(get(port(), "/watch/"), "Cache-Control"), "no-cache");
    const std::string etag = headerOf(png, "ETag");
    ASSERT_FALSE(etag.empty());
    // The matching tag comes second, so the server has to look through the whole list and not just
    // compare the header with its tag.
    const std::string again = get(port(), "/watch/a.png", "If-None-Match: \"other\", " + etag + "\r\n");
    EXPECT_EQ(statusOf(again), 304) << again;
    EXPECT_EQ(bodyOf(again), "");
    EXPECT_EQ(statusOf(get(port(), "/watch/a.png", "If-None-Match: \"other\"\r\n")), 200);

    // A changed file gets a new tag.
    writeFile(m_dir / "site/a.png", "changed!");
    // The new content is 8 bytes where the old was 6, so the two versions differ in size even if
    // both were written within one clock tick.
    const std::string changed = get(port(), "/watch/a.png", "If-None-Match: " + etag + "\r\n");
    EXPECT_EQ(statusOf(changed), 200);
    EXPECT_EQ(bodyOf(changed), "changed!");

    const std::string head = get(port(), "/watch/sub/notes.txt", "", "HEAD");
    EXPECT_EQ(statusOf(head), 200);
    // HEAD reports the length that GET would send, 5 for "notes", but no body follows.
    EXPECT_EQ(headerOf(head, "Content-Length"), "5");
    EXPECT_EQ(bodyOf(head), "");
    EXPECT_EQ(statusOf(get(port(), "/watch/a.png", "", "DELETE")), 405);
}

TEST_F(HttpServer, AddedRoutesGetTheRequestAndBuiltInOnesStay)
{
    const std::string echo = httpExchange(port(), "POST /echo?x=1 HTTP/1.1\r\nHost: h\r\nX-Tag: seven\r\n"
                                                  "Content-Length: 5\r\nConnection: close\r\n\r\nhello");
    EXPECT_EQ(statusOf(echo), 200) << echo;
    EXPECT_EQ(bodyOf(echo), "POST|/echo|x=1|seven|127.0.0.1|hello");

    // The route was added with a limit of 64, so 65 bytes is the smallest body that must be
    // refused.
    const std::string tooBig = httpExchange(port(), "POST /echo HTTP/1.1\r\nHost: h\r\nContent-Length: 65\r\n"
                                                    "Connection: close\r\n\r\n" +
                                                        std::string(65, 'b'));
    EXPECT_EQ(statusOf(tooBig), 413) << tooBig;

    const std::string later = get(port(), "/later");
    EXPECT_EQ(statusOf(later), 202);
    EXPECT_EQ(bodyOf(later), "done");

    EXPECT_EQ(bodyOf(get(port(), "/health")).rfind("ok", 0), 0u);
    EXPECT_NE(bodyOf(get(port(), "/metrics")).find("roomserver_rooms 0\n"), std::string::npos);
    EXPECT_EQ(statusOf(get(port(), "/nothing")), 404);

    // Keep-alive: two requests on one connection, both answered.
    const std::string two =
        httpExchange(port(), "GET /health HTTP/1.1\r\nHost: h\r\n\r\n"
                             "GET /watch/sub/notes.txt HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    // The first request leaves the connection open and the second closes it, which ends the read.
    // statusOf() sees only the first answer; the second is recognised by "notes" right after a
    // blank line.
    EXPECT_EQ(statusOf(two), 200) << two;
    EXPECT_NE(two.find("\r\n\r\nnotes"), std::string::npos) << two;
}

} // namespace
