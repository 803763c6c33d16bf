/*
 * Carries the chat's bytes over a ChatSocket, either passed straight through or encrypted by a
 * GnuTLS client session. StartChatTls creates the TLS stream and completes its handshake before
 * returning it, so a caller receives only a stream whose certificate has verified. GnuTLS does no
 * socket work of its own here: it calls back into Push, Pull and PullTimeout, which use the same
 * ChatSocket, so a shutdown of that socket also ends a running handshake or read. Failures cross
 * the C library as error codes and become exceptions again on the near side.
 */
#include "app/ExternalServices/Chat/ChatTls.h"

#include "engine/Log.h"

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace Vellor::ExternalServices::Chat {

namespace {

class PlainStream final : public ChatStream {
public:
    explicit PlainStream(std::shared_ptr<ChatSocket> s) : socket(std::move(s)) {}
    std::size_t ReadSome(char* buffer, std::size_t size) override { return socket->ReadSome(buffer, size); }
    void WriteAll(std::string_view bytes, ChatSocket::Wait wait) override { socket->WriteAll(bytes, wait); }
    ChatSocket& Socket() override { return *socket; }

private:
    std::shared_ptr<ChatSocket> socket;
};

// TLS 1.2 and 1.3 only; GnuTLS's defaults for the rest.
constexpr const char* PRIORITIES = "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2";
// Non-fatal returns (an interrupted call, a warning alert) before the handshake gives up.
constexpr int MAX_HANDSHAKE_STEPS = 64;

// inet_pton serves only as a parser; the 16 bytes fit an IPv6 address and are discarded. "::1"
// fails as IPv4 but passes as IPv6, while "irc.example.net" fails both and counts as a name.
bool IsIpAddress(const std::string& host) {
    unsigned char buffer[16];
    return ::inet_pton(AF_INET, host.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// Why the certificate of `host` did not verify, as the user is told.
std::string CertificateProblem(unsigned status, const std::string& host) {
    // `status` is a set of bits and several may be set at once, so the order of these tests picks
    // the one sentence shown. A certificate that is both expired and signed by an unknown
    // authority is reported as expired.
    if (status & GNUTLS_CERT_UNEXPECTED_OWNER) return "The server's certificate is not valid for " + host;
    if (status & GNUTLS_CERT_EXPIRED) return "The server's certificate for " + host + " has expired";
    if (status & GNUTLS_CERT_NOT_ACTIVATED) return "The server's certificate for " + host + " is not valid yet";
    if (status & GNUTLS_CERT_REVOKED) return "The server's certificate for " + host + " has been revoked";
    if (status & (GNUTLS_CERT_SIGNER_NOT_FOUND | GNUTLS_CERT_SIGNER_NOT_CA))
        return "The server's certificate for " + host + " is not signed by a trusted authority";
    if (status & GNUTLS_CERT_INSECURE_ALGORITHM)
        return "The server's certificate for " + host + " uses an insecure algorithm";
    return "The server's certificate for " + host + " could not be verified";
}

// Owns the GnuTLS handles. Handshake must succeed once before ReadSome or WriteAll, because the
// session is null until then.
class TlsStream final : public ChatStream {
public:
    explicit TlsStream(std::shared_ptr<ChatSocket> s) : socket(std::move(s)) {}
    ~TlsStream() override {
        // The session refers to the credentials, so it goes first. The null checks cover a
        // Handshake that threw before creating both.
        if (session) gnutls_deinit(session);
        if (credentials) gnutls_certificate_free_credentials(credentials);
    }
    // A copy would free the same handles twice, and the session's callbacks would still point at
    // the first object.
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    void Handshake(const std::string& host, const std::string& extraCaFile, std::chrono::milliseconds timeout) {
        Check(gnutls_certificate_allocate_credentials(&credentials), "allocating the credentials");
        // Only a warning, since `extraCaFile` may still supply the authority needed. With nothing
        // trusted, verification fails later and the connection is refused.
        if (int loaded = gnutls_certificate_set_x509_system_trust(credentials); loaded < 0)
            engine::LogWarning(std::string("chat: the system's certificate store could not be read: ") +
                               gnutls_strerror(loaded));
        if (!extraCaFile.empty()) {
            int loaded = gnutls_certificate_set_x509_trust_file(credentials, extraCaFile.c_str(), GNUTLS_X509_FMT_PEM);
            // The result is the number of certificates loaded, so 0 is refused along with the
            // negative errors.
            if (loaded <= 0)
                throw ChatTlsRefused("The certificate authority file " + extraCaFile + " holds no certificate that can be read");
        }
        Check(gnutls_init(&session, GNUTLS_CLIENT), "starting the session");
        Check(gnutls_priority_set_direct(session, PRIORITIES, nullptr), "setting the protocol versions");
        Check(gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, credentials), "setting the credentials");
        // SNI carries DNS names only, so an address is left out; the certificate is still checked
        // against it.
        if (!IsIpAddress(host)) Check(gnutls_server_name_set(session, GNUTLS_NAME_DNS, host.data(), host.size()), "SNI");
        // The chain and the host name are checked within the handshake: it fails unless both hold.
        gnutls_session_set_verify_cert(session, host.c_str(), 0);
        // This pointer comes back as `self` in each callback, so the object must stay at the same
        // address while the session lives.
        gnutls_transport_set_ptr(session, this);
        gnutls_transport_set_push_function(session, &TlsStream::Push);
        gnutls_transport_set_pull_function(session, &TlsStream::Pull);
        gnutls_transport_set_pull_timeout_function(session, &TlsStream::PullTimeout);
        // GnuTLS reads 0 as no limit, so zero or negative timeouts become 1 ms.
        gnutls_handshake_set_timeout(session, static_cast<unsigned>(std::max<std::int64_t>(timeout.count(), 1)));

        // Starts negative so that the loop runs. It ends on success, on a fatal error or when the
        // steps run out; in the last case `rc` is still negative and is reported as a failure
        // below.
        int rc = GNUTLS_E_AGAIN;
        for (int step = 0; step < MAX_HANDSHAKE_STEPS && rc < 0; ++step) {
            rc = gnutls_handshake(session);
            if (rc < 0 && gnutls_error_is_fatal(rc)) break;
        }
        if (rc == GNUTLS_E_CERTIFICATE_VERIFICATION_ERROR)
            throw ChatTlsRefused(CertificateProblem(gnutls_session_get_verify_cert_status(session), host));
        if (rc < 0) {
            // A shutdown surfaces as an ordinary transport error, so it is tested before the
            // refusals; otherwise a cancelled attempt would be blamed on the server.
            if (socket->IsShutdown()) throw ChatSocketError("the secure connection was cancelled");
            // The limit is rounded up to whole seconds: 1500 ms gives (1500 + 999) / 1000 = 2 s,
            // and 1 ms gives 1 s rather than 0.
            if (rc == GNUTLS_E_TIMEDOUT)
                throw ChatTlsRefused("The secure connection to " + host + " did not complete within " +
                                     std::to_string((timeout.count() + 999) / 1000) + " s; the port may not take TLS");
            throw ChatTlsRefused("The secure connection to " + host + " failed (" + gnutls_strerror(rc) + ")");
        }
        engine::LogInfo(std::string("chat: secure connection to ") + host + " (" +
                        gnutls_protocol_get_name(gnutls_protocol_get_version(session)) + ")");
        // From now on the main thread writes: a full send buffer fails instead of waiting.
        writeWait = ChatSocket::Wait::No;
    }

    std::size_t ReadSome(char* buffer, std::size_t size) override {
        while (true) {
            ssize_t n = gnutls_record_recv(session, buffer, size);
            // 0 means that the server closed the TLS session properly, which is also this
            // interface's end of stream.
            if (n >= 0) return static_cast<std::size_t>(n);
            // A warning alert or an interrupted call: each needs bytes from the server.
            if (!gnutls_error_is_fatal(static_cast<int>(n))) continue;
            // Some servers drop the connection without the closing TLS alert; that counts as a
            // normal end, as does our own shutdown.
            if (socket->IsShutdown() || n == GNUTLS_E_PREMATURE_TERMINATION) return 0;
            throw ChatSocketError(std::string("secure read failed: ") + gnutls_strerror(static_cast<int>(n)));
        }
    }

    // The wait argument is unused: GnuTLS calls Push without it, so Push takes `writeWait`
    // instead.
    void WriteAll(std::string_view bytes, ChatSocket::Wait) override {
        while (!bytes.empty()) {
            // One call sends at most one record, so long input takes several rounds: with
            // 16384-byte records, 20000 bytes go as 16384 and then 3616.
            ssize_t n = gnutls_record_send(session, bytes.data(), bytes.size());
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
                continue;
            }
            if (n == GNUTLS_E_INTERRUPTED || n == GNUTLS_E_AGAIN) {
                // Our push never asks to be called again; this would be a stuck session.
                throw ChatSocketError("secure write could not go on");
            }
            throw ChatSocketError(std::string("secure write failed: ") + gnutls_strerror(static_cast<int>(n)));
        }
    }

    ChatSocket& Socket() override { return *socket; }

private:
    // Throws the base error rather than ChatTlsRefused, as a failed setup call is no refusal by
    // the server.
    static void Check(int rc, const char* what) {
        if (rc < 0) throw ChatSocketError(std::string("TLS: ") + what + ": " + gnutls_strerror(rc));
    }
    // The transport functions: C callbacks, so no exception may leave them.
    static ssize_t Push(gnutls_transport_ptr_t self, const void* data, size_t size) {
        auto* s = static_cast<TlsStream*>(self);
        try {
            s->socket->WriteAll(std::string_view(static_cast<const char*>(data), size), s->writeWait);
            // The socket's WriteAll sends everything or throws, so a partial count is never
            // reported to GnuTLS.
            return static_cast<ssize_t>(size);
        } catch (const std::exception&) {
            // GnuTLS looks up the cause of a -1 in the session. EIO is fatal there, whereas EAGAIN
            // or EINTR would invite another try.
            gnutls_transport_set_errno(s->session, EIO);
            return -1;
        }
    }
    static ssize_t Pull(gnutls_transport_ptr_t self, void* data, size_t size) {
        auto* s = static_cast<TlsStream*>(self);
        try {
            return static_cast<ssize_t>(s->socket->ReadSome(static_cast<char*>(data), size));
        } catch (const std::exception&) {
            gnutls_transport_set_errno(s->session, EIO);
            return -1;
        }
    }
    // GnuTLS needs this beside Pull to enforce the handshake timeout: positive means that Pull may
    // be called, 0 that the time ran out, -1 an error.
    static int PullTimeout(gnutls_transport_ptr_t self, unsigned int ms) {
        auto* s = static_cast<TlsStream*>(self);
        try {
            int ready = s->socket->WaitReadable(ms == GNUTLS_INDEFINITE_TIMEOUT ? -1 : static_cast<int>(ms));
            // After a shutdown the read sees the end at once.
            return ready < 0 ? 1 : ready;
        } catch (const std::exception&) {
            gnutls_transport_set_errno(s->session, EIO);
            return -1;
        }
    }

    std::shared_ptr<ChatSocket> socket;
    gnutls_certificate_credentials_t credentials = nullptr;
    gnutls_session_t session = nullptr;
    // Yes during the handshake, which may block its worker; Handshake switches it to No as its
    // last step.
    ChatSocket::Wait writeWait = ChatSocket::Wait::Yes;
};

}  // namespace

std::shared_ptr<ChatStream> PlainChatStream(std::shared_ptr<ChatSocket> socket) {
    return std::make_shared<PlainStream>(std::move(socket));
}

std::shared_ptr<ChatStream> StartChatTls(std::shared_ptr<ChatSocket> socket, const std::string& hostName,
                                         const std::string& extraCaFile, std::chrono::milliseconds timeout) {
    auto stream = std::make_shared<TlsStream>(std::move(socket));
    // Kept out of the constructor because a throwing constructor skips the destructor and would
    // leak the handles. Here a throw releases `stream`, which frees them.
    stream->Handshake(hostName, extraCaFile, timeout);
    return stream;
}

}  // namespace Vellor::ExternalServices::Chat
