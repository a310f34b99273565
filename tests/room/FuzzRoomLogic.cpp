// libFuzzer entry for the room logic: the input is cut into messages from a
// few sessions (and clock steps, drops and ticks), fed to one RoomService.
// Nothing may crash, and every frame the service emits must decode.

#include "roomlogic/RoomService.h"

#include <cstdint>
#include <cstdlib>

namespace {

using namespace roomservice;

struct CheckingOutbox : Outbox {
    void send(SessionId, const wire::SharedFrame &frame) override
    {
        std::vector<wire::Message> out;
        if (!wire::decodeMessage(*frame, out) || out.size() != 1) {
            std::abort();
        }
    }
    void close(SessionId, wire::DisconnectCause) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Millis now = 0;
    CheckingOutbox out;
    Config config;
    config.applications = {"app"};
    config.limits.maxBacklogFrames = 8;
    int token = 0;
    RoomService service(
        config, [&] { return now; }, out, [&] { return "t" + std::to_string(token++ % 3); });
    SessionId sessions[4];
    for (auto &s : sessions) {
        s = service.open();
        service.receive(s, wire::encodeFrame(wire::Hello{wire::kProtocolVersion, "app", "1", "n"}));
    }
    std::size_t pos = 0;
    while (pos + 2 <= size) {
        const std::uint8_t op = data[pos];
        const std::size_t len = data[pos + 1];
        pos += 2;
        SessionId &s = sessions[op & 3];
        switch (op >> 6) {
        case 0:
        case 1: {
            const std::size_t n = std::min(len, size - pos);
            service.receive(s, std::string_view(reinterpret_cast<const char *>(data + pos), n));
            pos += n;
            break;
        }
        case 2:
            now += static_cast<Millis>(len) * 10;
            service.tick();
            break;
        default:
            service.closed(s, (op & 4) != 0);
            s = service.open();
            service.receive(s, wire::encodeFrame(wire::Hello{wire::kProtocolVersion, "app", "1", "m"}));
            break;
        }
    }
    service.shutdown(wire::DisconnectCause::ServerShutdown, "end");
    return 0;
}
