// Arbitrary client bytes through the WebSocket frame decoder, reassembling
// fragments the way the server does. The sanitizers catch any read or write
// outside the buffer; the checks catch a frame that claims more than it took.

#include "WsFrame.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace roomservice::ws;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The first byte picks a small message limit so the limit paths are reached.
    if (size < 1) {
        return 0;
    }
    const std::size_t maxMessage = 16 + static_cast<std::size_t>(data[0]) * 8;
    std::string buffer(reinterpret_cast<const char *>(data + 1), size - 1);
    std::string message;
    bool fragmented = false;
    std::size_t pos = 0;
    for (;;) {
        Frame frame;
        std::uint16_t code = 0;
        const Step step = readFrame(buffer.data() + pos, buffer.size() - pos, maxMessage, message.size(), frame, code);
        if (step != Step::Frame) {
            if (step == Step::Fault && code != kCloseProtocolError && code != kCloseTooBig) {
                std::abort();
            }
            break;
        }
        if (frame.size > buffer.size() - pos || frame.payload.data() < buffer.data() + pos ||
            frame.payload.data() + frame.payload.size() > buffer.data() + pos + frame.size) {
            std::abort();
        }
        pos += frame.size;
        if ((frame.opcode & 0x8) != 0) {
            if (!frame.fin || frame.payload.size() > 125) {
                std::abort();
            }
            continue;
        }
        if (frame.opcode == kOpContinuation && !fragmented) {
            break;
        }
        if (frame.opcode != kOpContinuation) {
            message.clear();
        }
        message.append(frame.payload);
        if (message.size() > maxMessage) {
            std::abort();
        }
        fragmented = !frame.fin;
    }
    std::string out;
    appendHeader(out, kOpBinary, size);
    out += closeFrame(kCloseNormal, std::string(size % 300, 'r'));
    return 0;
}
