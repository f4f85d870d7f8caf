#pragma once

#include <string>

struct ssl_ctx_st;
struct ssl_st;

namespace thermavik::platform {

// The TLS side of a broker session, kept by the session rather than left to libmosquitto: one
// context for every connection (so a reconnection sets nothing up again), the broker's
// certificate checked against the authority and the host name, and the reason a handshake
// failed read where it fails, not lost behind "A TLS error occurred.".
class TlsContext {
public:
    // The broker's certificate must be signed by the authority in caFile (empty: the system's
    // certificate store) and name `host`, which may be an IP address.
    TlsContext(const std::string& host, int port, const std::string& caFile);
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    // What is wrong with the set-up (a CA file that holds no certificate); empty when none.
    const std::string& error() const { return error_; }
    ssl_ctx_st* context() const { return context_; }

    // Before each connection attempt: forgets the last handshake's failure.
    void clear();
    // Why the handshake of this attempt failed; empty while it has not.
    const std::string& failure() const { return failure_; }

private:
    static void OnInfo(const ssl_st* ssl, int where, int ret);
    void handshakeEnded(const ssl_st* ssl, int ret, int savedErrno);

    std::string host_;
    std::string endpoint_; // host:port, for the reasons
    std::string error_;
    std::string failure_;
    std::string alert_; // what the broker's alert said, if it sent one
    ssl_ctx_st* context_ = nullptr;
};

} // namespace thermavik::platform
