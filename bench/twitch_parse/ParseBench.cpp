// Parsing real-format chat lines into the chat record, against plain memchr
// scans over the same bytes in the same run. The parser's target baseline is
// BM_MemchrSpaces (one memchr per field separator, line by line: the least a
// splitter of these lines does); BM_MemchrLineEnds (one memchr per line over
// the whole buffer) is the raw memory-speed bound, reported alongside. Compare
// items_per_second (lines/s) of BM_ParseToRecordView with each.

#include "ChatMessage.h"
#include "IrcMessage.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

using namespace engine::twitch;

namespace {

struct Corpus {
    std::string bytes;
    std::vector<std::string_view> lines; // each without its line break
};

const Corpus &corpus()
{
    static const Corpus c = [] {
        Corpus c;
        const char *env = std::getenv("CHAT_CORPUS");
        const std::string path = env ? env : CHAT_CORPUS_PATH;
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            std::exit(1);
        }
        std::stringstream ss;
        ss << in.rdbuf();
        c.bytes = ss.str();
        std::string_view rest = c.bytes;
        while (!rest.empty()) {
            const std::size_t nl = rest.find('\n');
            std::string_view line = rest.substr(0, nl);
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            c.lines.push_back(line);
            if (nl == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(nl + 1);
        }
        return c;
    }();
    return c;
}

void report(benchmark::State &state)
{
    const Corpus &c = corpus();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * c.lines.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes.size()));
}

// Every line parsed; every PRIVMSG into the record of views (tag values
// located, escapes left for whoever reads them).
void BM_ParseToRecordView(benchmark::State &state)
{
    const Corpus &c = corpus();
    IrcMessage m;
    ChatMessageView v;
    for (auto _ : state) {
        std::size_t sum = 0;
        for (const std::string_view line : c.lines) {
            if (parseIrcLine(line, m) != ParseError::None) {
                continue;
            }
            if (toChatMessageView(m, v) == RecordError::None) {
                sum += v.text.size() + v.login.size() + v.color.size() + v.userId.size() + v.displayName.size();
            }
            sum += m.tagCount;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel("parser: lines into the record of views");
    report(state);
}
BENCHMARK(BM_ParseToRecordView);

// The same on each parser path the processor has (the one above is the
// widest of them), to show what each vector width buys.
void BM_ParseToRecordViewOnPath(benchmark::State &state)
{
    const std::span<const ParserPath> paths = availableParserPaths();
    const auto index = static_cast<std::size_t>(state.range(0));
    if (index >= paths.size()) {
        state.SkipWithError("path not available on this processor");
        return;
    }
    const ParserPath path = paths[index];
    const Corpus &c = corpus();
    IrcMessage m;
    ChatMessageView v;
    for (auto _ : state) {
        std::size_t sum = 0;
        for (const std::string_view line : c.lines) {
            if (parseIrcLineOn(path, line, m) != ParseError::None) {
                continue;
            }
            if (toChatMessageView(m, v) == RecordError::None) {
                sum += v.text.size() + v.login.size() + v.color.size() + v.userId.size() + v.displayName.size();
            }
            sum += m.tagCount;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel(describe(path));
    report(state);
}
BENCHMARK(BM_ParseToRecordViewOnPath)->DenseRange(0, 2);

// As above, then the owning record the client delivers (allocates).
void BM_ParseToOwnedRecord(benchmark::State &state)
{
    const Corpus &c = corpus();
    IrcMessage m;
    ChatMessageView v;
    for (auto _ : state) {
        std::size_t sum = 0;
        for (const std::string_view line : c.lines) {
            if (parseIrcLine(line, m) == ParseError::None && toChatMessageView(m, v) == RecordError::None) {
                const ChatMessage owned = toChatMessage(v);
                sum += owned.text.size() + owned.displayName.size();
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    report(state);
}
BENCHMARK(BM_ParseToOwnedRecord);

// Baseline: find every line end of the corpus with memchr.
void BM_MemchrLineEnds(benchmark::State &state)
{
    const Corpus &c = corpus();
    for (auto _ : state) {
        std::size_t n = 0;
        const char *p = c.bytes.data();
        const char *end = p + c.bytes.size();
        while (const void *hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
            p = static_cast<const char *>(hit) + 1;
            ++n;
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetLabel("bound: memchr per line end");
    report(state);
}
BENCHMARK(BM_MemchrLineEnds);

// Baseline: memchr over each line for every space (the field separator).
void BM_MemchrSpaces(benchmark::State &state)
{
    const Corpus &c = corpus();
    for (auto _ : state) {
        std::size_t n = 0;
        for (const std::string_view line : c.lines) {
            const char *p = line.data();
            const char *end = p + line.size();
            while (const void *hit = std::memchr(p, ' ', static_cast<std::size_t>(end - p))) {
                p = static_cast<const char *>(hit) + 1;
                ++n;
            }
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetLabel("baseline: memchr per space");
    report(state);
}
BENCHMARK(BM_MemchrSpaces);

} // namespace

BENCHMARK_MAIN();
