#pragma once

// What the room benchmarks share: a latency histogram, the server process
// (started pinned, its CPU time and RSS read from /proc) and a polling wait.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace roombench {

using Clock = std::chrono::steady_clock;

inline std::int64_t nowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// Latency histogram: 1 us buckets up to 1 s, then 1 ms buckets up to 60 s
// (later ones go to the last bucket). Percentiles in milliseconds.
struct Histogram {
    std::vector<std::uint64_t> buckets = std::vector<std::uint64_t>(1'000'000, 0);
    std::vector<std::uint64_t> slow = std::vector<std::uint64_t>(60'000, 0);
    std::uint64_t count = 0;
    void add(std::int64_t us)
    {
        if (us < 1'000'000) {
            buckets[static_cast<std::size_t>(std::max<std::int64_t>(us, 0))]++;
        } else {
            slow[static_cast<std::size_t>(std::min<std::int64_t>(us / 1000, 59'999))]++;
        }
        ++count;
    }
    void merge(const Histogram &o)
    {
        for (std::size_t i = 0; i < buckets.size(); ++i) {
            buckets[i] += o.buckets[i];
        }
        for (std::size_t i = 0; i < slow.size(); ++i) {
            slow[i] += o.slow[i];
        }
        count += o.count;
    }
    double percentile(double p) const
    {
        const auto target = static_cast<std::uint64_t>(p * static_cast<double>(count));
        std::uint64_t seen = 0;
        for (std::size_t i = 0; i < buckets.size(); ++i) {
            seen += buckets[i];
            if (seen > target) {
                return static_cast<double>(i) / 1000.0;
            }
        }
        for (std::size_t i = 0; i < slow.size(); ++i) {
            seen += slow[i];
            if (seen > target) {
                return static_cast<double>(i);
            }
        }
        return 60000.0;
    }
};

// User plus system CPU time of a process, in clock ticks.
inline long cpuTicks(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = all.rfind(')'); // the command name may hold spaces
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(all.substr(close + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int i = 3; fields >> field; ++i) { // field 3 is the state
        if (i == 14) {
            utime = std::stol(field);
        } else if (i == 15) {
            stime = std::stol(field);
            break;
        }
    }
    return utime + stime;
}

inline double loadAverage()
{
    std::ifstream in("/proc/loadavg");
    double one = -1;
    in >> one;
    return one;
}

inline long rssKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// Starts roomserver (pinned to cpus through taskset unless empty) with
// extra arguments; port: the one it printed.
inline pid_t spawnServer(const std::string &path, const std::string &cpus, const std::vector<std::string> &extra,
                         int &port)
{
    int pipeFd[2];
    if (pipe(pipeFd) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFd[1], STDOUT_FILENO);
        close(pipeFd[0]);
        std::vector<const char *> argv;
        if (!cpus.empty()) {
            argv = {"taskset", "-c", cpus.c_str()};
        }
        argv.push_back(path.c_str());
        for (const char *s : {"--port", "0", "--app", "load"}) {
            argv.push_back(s);
        }
        for (const auto &e : extra) {
            argv.push_back(e.c_str());
        }
        argv.push_back(nullptr);
        execvp(argv[0], const_cast<char *const *>(argv.data()));
        _exit(127);
    }
    close(pipeFd[1]);
    // The port is on the "listening on" line (a TLS server says what it
    // serves first).
    std::string out;
    char buf[256];
    for (;;) {
        const auto at = out.find("listening on ");
        const auto eol = at == std::string::npos ? at : out.find('\n', at);
        if (eol != std::string::npos) {
            const std::string line = out.substr(at, eol - at);
            port = std::stoi(line.substr(line.rfind(':') + 1));
            return pid;
        }
        const ssize_t n = read(pipeFd[0], buf, sizeof buf);
        if (n <= 0) {
            return -1;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
}

template <typename Pred>
bool waitUntil(Pred pred, double seconds)
{
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The roomserver built beside this benchmark (build/bin), found from the
// benchmark's own path.
inline std::string defaultServerPath()
{
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
        return {};
    }
    const std::string dir(self);
    return dir.substr(0, dir.rfind('/')) + "/../bin/roomserver";
}

// Thousands of clients need as many descriptors as the hard limit allows.
inline void raiseFileLimit()
{
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
}

} // namespace roombench
