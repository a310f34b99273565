#pragma once

#include <string>
#include <string_view>

namespace services {

// Random identifiers and credentials, and how the server keeps them: a
// credential is stored only as its SHA-256 digest and compared in constant
// time, so neither the database nor a timing difference gives it away.
namespace secrets {

// `bytes` random bytes from the system's generator, as lower-case hex.
std::string randomHex(std::size_t bytes);
// SHA-256 of the text, as lower-case hex.
std::string sha256Hex(std::string_view text);
// Equal texts, in time that depends only on their lengths.
bool constantTimeEqual(std::string_view a, std::string_view b);

} // namespace secrets
} // namespace services
