/*
 * Decodes one client frame at a time from the caller's buffer and builds the headers and close
 * frames that go back. Nothing is remembered between calls: after NeedMore the caller calls again
 * with the same bytes plus more, and after Frame it moves on by `out.size`. The payload is a view
 * into that buffer, so it lasts only as long as those bytes stay put.
 */
#include "WsFrame.h"

namespace roomservice::ws {

Step readFrame(char *data, std::size_t size, std::size_t maxMessage, std::size_t assembled, Frame &out,
               std::uint16_t &closeCode)
{
    // Set up front so that the early Fault returns carry a code; only the size check below
    // replaces it.
    closeCode = kCloseProtocolError;
    if (size < 2) {
        return Step::NeedMore;
    }
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const bool fin = (p[0] & 0x80) != 0;
    const std::uint8_t opcode = p[0] & 0x0f;
    const bool masked = (p[1] & 0x80) != 0;
    if ((p[0] & 0x70) != 0 || !masked) {
        return Step::Fault; // no extensions were agreed, and clients must mask
    }
    std::uint64_t length = p[1] & 0x7f;
    std::size_t header = 2;
    if (length == 126) {
        if (size < 4) {
            return Step::NeedMore;
        }
        length = (std::uint64_t{p[2]} << 8) | p[3];
        header = 4;
    } else if (length == 127) {
        if (size < 10) {
            return Step::NeedMore;
        }
        length = 0;
        for (int i = 0; i < 8; ++i) {
            length = (length << 8) | p[2 + i];
        }
        header = 10;
    }
    const bool control = (opcode & 0x8) != 0;
    if (control && (!fin || length > 125)) {
        return Step::Fault;
    }
    // Compared one by one: a 64-bit length must not wrap the sum.
    if (!control && (length > maxMessage || assembled > maxMessage - length)) {
        // With maxMessage 1000, 600 bytes assembled and a length of 500, 600 > 1000 - 500 ends
        // here. Testing the length alone first keeps that subtraction from going below zero.
        closeCode = kCloseTooBig;
        return Step::Fault;
    }
    // The 4 is the masking key: a 5-byte payload takes 2 + 4 + 5 = 11 bytes.
    const std::size_t total = header + 4 + static_cast<std::size_t>(length);
    if (size < total) {
        return Step::NeedMore;
    }
    const unsigned char *mask = p + header;
    char *payload = data + header + 4;
    // Runs only once the whole frame is there, so a NeedMore leaves the buffer untouched. XOR
    // undoes itself: decoding the same frame twice would mask it again.
    for (std::size_t i = 0; i < length; ++i) {
        payload[i] = static_cast<char>(payload[i] ^ mask[i & 3]);
    }
    out.fin = fin;
    out.opcode = opcode;
    out.payload = std::string_view(payload, static_cast<std::size_t>(length));
    out.size = total;
    return Step::Frame;
}

void appendHeader(std::string &out, std::uint8_t opcode, std::size_t length)
{
    out.push_back(static_cast<char>(0x80 | opcode));
    // 126 and 127 mark a longer length field, so 125 is the last length written directly. A length
    // of 300 becomes 126, 1, 44.
    if (length < 126) {
        out.push_back(static_cast<char>(length));
    } else if (length <= 0xffff) {
        out.push_back(static_cast<char>(126));
        out.push_back(static_cast<char>(length >> 8));
        out.push_back(static_cast<char>(length & 0xff));
    } else {
        out.push_back(static_cast<char>(127));
        for (int shift = 56; shift >= 0; shift -= 8) {
            out.push_back(static_cast<char>((static_cast<std::uint64_t>(length) >> shift) & 0xff));
        }
    }
}

std::string closeFrame(std::uint16_t code, std::string_view reason)
{
    reason = reason.substr(0, 123); // a control frame carries at most 125 bytes
    std::string out;
    appendHeader(out, kOpClose, 2 + reason.size());
    out.push_back(static_cast<char>(code >> 8));
    out.push_back(static_cast<char>(code & 0xff));
    out.append(reason);
    return out;
}

} // namespace roomservice::ws
