#pragma once

// Decoding of the WebSocket frames a client sends (RFC 6455 framing; client
// frames are always masked). Pure functions over a byte buffer, so the same
// code runs in the server and under the fuzzer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace roomservice::ws {

constexpr std::uint8_t kOpContinuation = 0x0;
constexpr std::uint8_t kOpText = 0x1;
constexpr std::uint8_t kOpBinary = 0x2;
constexpr std::uint8_t kOpClose = 0x8;
constexpr std::uint8_t kOpPing = 0x9;
constexpr std::uint8_t kOpPong = 0xA;

constexpr std::uint16_t kCloseNormal = 1000;
constexpr std::uint16_t kCloseProtocolError = 1002;
constexpr std::uint16_t kClosePolicy = 1008;
constexpr std::uint16_t kCloseTooBig = 1009;

enum class Step {
    NeedMore, // the buffer ends inside a frame
    Frame,    // one frame decoded
    Fault,    // the peer broke the framing; close with `closeCode`
};

struct Frame {
    bool fin = false;
    std::uint8_t opcode = 0;
    std::string_view payload; // unmasked in place, inside the caller's buffer
    std::size_t size = 0;     // bytes of the buffer the frame took
};

// Decodes the frame at the start of data and unmasks its payload in place.
// assembled: bytes of a fragmented message already collected, which count
// against maxMessage together with this frame's payload.
Step readFrame(char *data, std::size_t size, std::size_t maxMessage, std::size_t assembled, Frame &out,
               std::uint16_t &closeCode);

// Frames the server sends are never masked and never fragmented.
void appendHeader(std::string &out, std::uint8_t opcode, std::size_t length);
std::string closeFrame(std::uint16_t code, std::string_view reason);

} // namespace roomservice::ws
