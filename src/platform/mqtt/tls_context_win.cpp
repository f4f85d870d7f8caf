#include "platform/mqtt/tls_context.h"

namespace thermavik::platform {

// This build has no TLS library: the option parser refuses mqtts:// before a session starts,
// so a context here only says why it cannot be.
TlsContext::TlsContext(const std::string& host, int port, const std::string&)
    : host_(host), endpoint_(host + ":" + std::to_string(port)),
      error_("TLS is not available in this build") {}

TlsContext::~TlsContext() = default;

void TlsContext::clear() {
    failure_.clear();
}

void TlsContext::OnInfo(const ssl_st*, int, int) {}

void TlsContext::handshakeEnded(const ssl_st*, int, int) {}

} // namespace thermavik::platform
