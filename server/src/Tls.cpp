/*
 * Runs the server side of TLS in memory, with OpenSSL never touching a socket. The caller passes
 * received bytes to putInput, drives handshake and then read and write, sends what pendingOutput
 * shows and reports the sent part to consumeOutput. TlsContext::load prepares the certificate and
 * key once; each channel shares that context and so keeps it alive after a replacement. Buffers
 * that grew in a burst are given back once they are empty.
 */
#include "Tls.h"

#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>

namespace roomservice {

namespace ssl = boost::asio::ssl;

namespace {

// A memory BIO keeps the largest size it ever held; one that is empty and
// grew past this is replaced, so a burst does not stay with the connection.
constexpr std::size_t kKeptBioBytes = 16 * 1024;

BIO *newMemoryBio()
{
    BIO *bio = BIO_new(BIO_s_mem());
    // An empty memory BIO means "wait for more", not end of file.
    BIO_set_mem_eof_return(bio, -1);
    return bio;
}

// Both conditions matter: replacing a BIO that still holds bytes would lose them. One that grew to
// 40 KB and was read empty qualifies; one that stayed at 10 KB does not.
bool oversizedAndEmpty(BIO *bio)
{
    BUF_MEM *buffer = nullptr;
    BIO_get_mem_ptr(bio, &buffer);
    return buffer && buffer->length == 0 && buffer->max > kKeptBioBytes;
}

// Reading removes the entries from this thread's queue, oldest first, so a second call returns an
// empty string.
std::string opensslErrors()
{
    std::string out;
    while (const unsigned long e = ERR_get_error()) {
        char text[256];
        ERR_error_string_n(e, text, sizeof text);
        if (!out.empty()) {
            out += "; ";
        }
        out += text;
    }
    return out;
}

std::string nameLine(X509_NAME *name)
{
    BIO *bio = BIO_new(BIO_s_mem());
    // Without the ESC_MSB flag, letters outside ASCII stay readable UTF-8 instead of becoming
    // escapes.
    X509_NAME_print_ex(bio, name, 0, XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB);
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // `data` points into the BIO, so the text is copied before the BIO is freed.
    std::string out(data, static_cast<std::size_t>(std::max(0L, size)));
    BIO_free(bio);
    return out;
}

std::string timeLine(const ASN1_TIME *time)
{
    BIO *bio = BIO_new(BIO_s_mem());
    ASN1_TIME_print(bio, time);
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<std::size_t>(std::max(0L, size)));
    BIO_free(bio);
    return out;
}

} // namespace

TlsContext::TlsContext() : m_context(ssl::context::tls_server) {}

// Builds a new context apart from any in use, so a failed load changes nothing for existing
// connections. Each nullptr return sets `error`.
std::shared_ptr<const TlsContext> TlsContext::load(const std::string &chainFile, const std::string &keyFile,
                                                   std::string &error)
{
    std::shared_ptr<TlsContext> out(new TlsContext());
    ERR_clear_error();
    SSL_CTX *ctx = out->m_context.native_handle();
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // No renegotiation: a channel's read and write never depend on each other.
    SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    // Idle connections give their record buffers back.
    SSL_CTX_set_mode(ctx, SSL_MODE_RELEASE_BUFFERS);
    if (SSL_CTX_use_certificate_chain_file(ctx, chainFile.c_str()) != 1) {
        error = "cannot load the TLS certificate chain '" + chainFile + "': " + opensslErrors();
        return nullptr;
    }
    EVP_PKEY *key = nullptr;
    if (BIO *file = BIO_new_file(keyFile.c_str(), "r")) {
        key = PEM_read_bio_PrivateKey(file, nullptr, nullptr, nullptr);
        BIO_free(file);
    }
    // Covers both a file that cannot be opened and one without a readable key.
    if (!key) {
        error = "cannot load the TLS private key '" + keyFile + "': " + opensslErrors();
        return nullptr;
    }
    const bool keyTaken = SSL_CTX_use_PrivateKey(ctx, key) == 1;
    // The context took its own reference, so this one is released whether or not the key was
    // accepted.
    EVP_PKEY_free(key);
    if (!keyTaken || SSL_CTX_check_private_key(ctx) != 1) {
        error = "the TLS private key '" + keyFile + "' does not belong to the certificate '" + chainFile +
                "': " + opensslErrors();
        return nullptr;
    }
    // A borrowed pointer, which must not be freed here.
    if (X509 *leaf = SSL_CTX_get0_certificate(ctx)) {
        out->m_description = "subject " + nameLine(X509_get_subject_name(leaf)) + ", issuer " +
                             nameLine(X509_get_issuer_name(leaf)) + ", valid until " +
                             timeLine(X509_get0_notAfter(leaf));
    }
    return out;
}

TlsChannel::TlsChannel(std::shared_ptr<const TlsContext> context) : m_context(std::move(context))
{
    m_ssl = SSL_new(m_context->context().native_handle());
    m_in = newMemoryBio();
    m_out = newMemoryBio();
    // The SSL object now owns both BIOs; m_in and m_out are only borrowed, and SSL_free in the
    // destructor releases them.
    SSL_set_bio(m_ssl, m_in, m_out);
    SSL_set_accept_state(m_ssl);
}

TlsChannel::~TlsChannel()
{
    SSL_free(m_ssl);
}

void TlsChannel::putInput(const char *data, std::size_t size)
{
    if (size > 0) {
        BIO_write(m_in, data, static_cast<int>(size));
    }
}

// Good for telling zero from non-zero, not as a byte count: an empty BIO with half a record inside
// OpenSSL gives 1.
std::size_t TlsChannel::pendingInput() const
{
    // OpenSSL takes the start of a record out of the BIO into its own buffer.
    return BIO_ctrl_pending(m_in) + (SSL_has_pending(m_ssl) == 1 ? 1 : 0);
}

TlsChannel::Status TlsChannel::result(int ret)
{
    // Drained before the outcome is looked at, because a failed handshake can leave an alert the
    // peer should still get.
    drainOutput();
    if (ret > 0) {
        return Status::Ok;
    }
    switch (SSL_get_error(m_ssl, ret)) {
    case SSL_ERROR_WANT_READ:
        return Status::WantRead;
    case SSL_ERROR_WANT_WRITE:
        return Status::Ok; // the memory BIO takes everything; drained above
    case SSL_ERROR_ZERO_RETURN:
        return Status::Closed;
    default:
        m_error = opensslErrors();
        if (m_error.empty()) {
            m_error = "TLS connection failed";
        }
        return Status::Failed;
    }
}

// Called again whenever input arrives, until it stops returning WantRead; there may be output to
// send even then. The error queue is cleared first because SSL_get_error consults it, and a stale
// entry would turn a plain wait into a failure.
TlsChannel::Status TlsChannel::handshake()
{
    ERR_clear_error();
    return result(SSL_do_handshake(m_ssl));
}

bool TlsChannel::handshakeDone() const
{
    return SSL_is_init_finished(m_ssl) == 1;
}

TlsChannel::Status TlsChannel::read(char *buffer, std::size_t size, std::size_t &got)
{
    got = 0;
    if (BIO_ctrl_pending(m_in) == 0 && SSL_has_pending(m_ssl) == 0) {
        // Nothing to decrypt. Asking OpenSSL anyway would make it allocate
        // its record buffer again and keep it while the connection idles.
        return Status::WantRead;
    }
    ERR_clear_error();
    std::size_t n = 0;
    const int ret = SSL_read_ex(m_ssl, buffer, size, &n);
    if (ret == 1) {
        got = n;
        // Reading can produce output as well, such as the answer to a key update.
        drainOutput();
        return Status::Ok;
    }
    const Status st = result(ret);
    // Nothing is lost by the swap: the BIO is empty, and the start of an unfinished record is
    // already in OpenSSL's buffer.
    if (st == Status::WantRead && oversizedAndEmpty(m_in)) {
        m_in = newMemoryBio();
        SSL_set0_rbio(m_ssl, m_in); // frees the old one
    }
    return st;
}

TlsChannel::Status TlsChannel::read(std::string &out, std::size_t maxBytes)
{
    Status st = Status::WantRead;
    char chunk[16 * 1024];
    std::size_t total = 0;
    while (total < maxBytes) {
        std::size_t got = 0;
        // Never asks for more than is left: with maxBytes 40000 the requests are at most 16384,
        // 16384 and 7232 when each chunk comes back full.
        st = read(chunk, std::min(sizeof chunk, maxBytes - total), got);
        if (got == 0) {
            break;
        }
        out.append(chunk, got);
        total += got;
    }
    // Bytes followed by WantRead or Closed count as Ok. Failed is returned even when `out` has
    // gained data.
    return total > 0 && st != Status::Failed ? Status::Ok : st;
}

bool TlsChannel::write(const char *data, std::size_t size)
{
    if (size == 0) {
        return true;
    }
    ERR_clear_error();
    std::size_t written = 0;
    const int ret = SSL_write_ex(m_ssl, data, size, &written);
    drainOutput();
    // The memory BIO grows as needed, so anything short of a complete write is an error, not a
    // reason to retry.
    if (ret != 1 || written != size) {
        m_error = opensslErrors();
        return false;
    }
    return true;
}

void TlsChannel::shutdown()
{
    ERR_clear_error();
    // OpenSSL reports an error for a shutdown in mid-handshake. The single call queues the close
    // message without waiting for the peer's, and the caller still has to send it.
    if (handshakeDone()) {
        SSL_shutdown(m_ssl);
    }
    drainOutput();
}

void TlsChannel::drainOutput()
{
    const std::size_t waiting = BIO_ctrl_pending(m_out);
    if (waiting == 0) {
        return;
    }
    if (m_outputOffset > 0 && m_outputOffset == m_output.size()) {
        m_output.clear();
        m_outputOffset = 0;
    }
    // New bytes go behind unsent ones: with 300 held, 100 of them sent, and 50 waiting, the size
    // becomes 350 and the offset stays 100.
    const std::size_t at = m_output.size();
    m_output.resize(at + waiting);
    const int n = BIO_read(m_out, m_output.data() + at, static_cast<int>(waiting));
    m_output.resize(at + static_cast<std::size_t>(std::max(0, n)));
    if (oversizedAndEmpty(m_out)) {
        m_out = newMemoryBio();
        SSL_set0_wbio(m_ssl, m_out);
    }
}

// The view is valid only until the next call that drains or consumes, since either can move or
// clear the string.
std::string_view TlsChannel::pendingOutput() const
{
    return std::string_view(m_output).substr(m_outputOffset);
}

void TlsChannel::consumeOutput(std::size_t n)
{
    m_outputOffset = std::min(m_output.size(), m_outputOffset + n);
    if (m_outputOffset == m_output.size()) {
        m_output.clear();
        m_outputOffset = 0;
        // clear() keeps the capacity, so a large buffer is swapped away to free its memory while
        // the connection idles.
        if (m_output.capacity() > 4096) {
            std::string().swap(m_output);
        }
    }
}

boost::system::error_code TlsStream::failure()
{
    // One fixed code without OpenSSL's details.
    return boost::asio::error::make_error_code(boost::asio::error::connection_aborted);
}

} // namespace roomservice
