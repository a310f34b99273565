// libFuzzer entry for the frame decoder: any bytes must decode or be refused
// without a crash, and whatever decodes must encode back to bytes that decode
// to the same thing.

#include "roomlogic/Wire.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace roomservice::wire;
    std::vector<Message> messages;
    std::string why;
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    if (!decodeMessage(input, messages, &why)) {
        if (why.empty()) {
            std::abort(); // every refusal names its reason
        }
        return 0;
    }
    std::string again;
    for (const auto &m : messages) {
        appendFrame(again, m);
    }
    std::vector<Message> second;
    if (!decodeMessage(again, second, &why) || second.size() != messages.size()) {
        std::abort();
    }
    std::string third;
    for (const auto &m : second) {
        appendFrame(third, m);
    }
    if (third != again) {
        std::abort();
    }
    return 0;
}
