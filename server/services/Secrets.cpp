/*
 * Wraps OpenSSL for random identifiers, digests and comparison; randomHex and sha256Hex pass raw
 * bytes through toHex, so their text is twice as long as the bytes.
 */
#include "Secrets.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace services::secrets {

namespace {

std::string toHex(const unsigned char *data, std::size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        // High half first: 0x3a gives '3', then 'a'.
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 0x0f]);
    }
    return out;
}

} // namespace

std::string randomHex(std::size_t bytes)
{
    std::vector<unsigned char> buf(bytes);
    // Throws rather than return a predictable identifier.
    if (RAND_bytes(buf.data(), static_cast<int>(buf.size())) != 1) {
        throw std::runtime_error("no random bytes from the system");
    }
    return toHex(buf.data(), buf.size());
}

std::string sha256Hex(std::string_view text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr);
    return toHex(digest, len);
}

bool constantTimeEqual(std::string_view a, std::string_view b)
{
    // CRYPTO_memcmp reads a.size() bytes from both sides, so the lengths must match.
    if (a.size() != b.size()) {
        return false;
    }
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace services::secrets
