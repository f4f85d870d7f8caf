#include "platform/mqtt/tls_context.h"

#include "os/mqtt_tls.h"

#include <cerrno>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <system_error>

namespace thermavik::platform {

namespace {

std::string LastError() {
    const unsigned long e = ERR_peek_last_error();
    const char* reason = e != 0 ? ERR_reason_error_string(e) : nullptr;
    ERR_clear_error();
    return reason != nullptr ? reason : "unknown reason";
}

std::string CertificateReason(long result, const std::string& host) {
    const std::string failed = "certificate verify failed: ";
    switch (result) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return failed + "the broker's certificate has expired";
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return failed + "the broker's certificate is not valid yet";
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return failed + "host name mismatch, the broker's certificate is not for " + host;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return failed + "unknown issuer, no certificate authority trusted here signed the "
                        "broker's certificate (--mqtt-ca names one)";
    default:
        return failed + X509_verify_cert_error_string(result);
    }
}

// What a client reads when the other end answers its hello with something else than TLS, or
// hangs up on it.
bool NotTls(unsigned long error) {
    if (ERR_GET_LIB(error) != ERR_LIB_SSL) {
        return false;
    }
    const int reason = ERR_GET_REASON(error);
    return reason == SSL_R_WRONG_VERSION_NUMBER || reason == SSL_R_UNEXPECTED_EOF_WHILE_READING ||
           reason == SSL_R_PACKET_LENGTH_TOO_LONG || reason == SSL_R_RECORD_LENGTH_MISMATCH;
}

// Trusts the certificate authorities of a PEM bundle, read as every file a user names is (the
// library's own reading would wait on a named pipe for ever). Returns why it cannot.
std::string TrustAuthorities(SSL_CTX* context, const std::string& caFile) {
    const os::FileContent read = os::ReadRegularFile(caFile, os::kCaBundle);
    if (!read.error.empty()) {
        return read.error;
    }
    BIO* bio = BIO_new_mem_buf(read.content.data(), static_cast<int>(read.content.size()));
    STACK_OF(X509_INFO)* infos =
        bio != nullptr ? PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    if (infos == nullptr) {
        return LastError();
    }
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    int certificates = 0;
    for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
        const X509_INFO* info = sk_X509_INFO_value(infos, i);
        if (info->x509 != nullptr) {
            X509_STORE_add_cert(store, info->x509); // one already there is no failure
            ++certificates;
        }
        if (info->crl != nullptr) {
            X509_STORE_add_crl(store, info->crl);
        }
    }
    sk_X509_INFO_pop_free(infos, X509_INFO_free);
    ERR_clear_error();
    return certificates > 0 ? std::string() : "it holds no certificate";
}

} // namespace

TlsContext::TlsContext(const std::string& host, int port, const std::string& caFile)
    : host_(host), endpoint_((host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
                             std::to_string(port)) {
    context_ = SSL_CTX_new(TLS_client_method());
    if (context_ == nullptr) {
        error_ = "cannot make a TLS context: " + LastError();
        return;
    }
    SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
    SSL_CTX_set_options(context_, SSL_OP_NO_COMPRESSION);
    SSL_CTX_set_mode(context_, SSL_MODE_RELEASE_BUFFERS);
    // The system's store is where OpenSSL looks by default (SSL_CERT_FILE and SSL_CERT_DIR
    // name another).
    if (caFile.empty()) {
        if (SSL_CTX_set_default_verify_paths(context_) != 1) {
            error_ = "cannot use the system's certificate authorities: " + LastError();
            return;
        }
    } else if (const std::string why = TrustAuthorities(context_, caFile); !why.empty()) {
        error_ = "cannot use the certificate authority " + caFile + ": " + why;
        return;
    }
    SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
    X509_VERIFY_PARAM* param = SSL_CTX_get0_param(context_);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1) {
        X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
    }
    ERR_clear_error();
    SSL_CTX_set_app_data(context_, this);
    SSL_CTX_set_info_callback(context_, &TlsContext::OnInfo);
}

TlsContext::~TlsContext() {
    if (context_ != nullptr) {
        // libmosquitto holds a reference of its own and may still shut a connection down.
        SSL_CTX_set_info_callback(context_, nullptr);
        SSL_CTX_set_app_data(context_, nullptr);
        SSL_CTX_free(context_);
    }
}

void TlsContext::clear() {
    failure_.clear();
    alert_.clear();
}

void TlsContext::OnInfo(const SSL* ssl, int where, int ret) {
    const int savedErrno = errno;
    auto* self = static_cast<TlsContext*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    if (self == nullptr) {
        return;
    }
    if ((where & SSL_CB_READ_ALERT) == SSL_CB_READ_ALERT && SSL_in_init(ssl) != 0) {
        self->alert_ = SSL_alert_desc_string_long(ret);
    } else if (where == SSL_CB_CONNECT_EXIT && ret <= 0) {
        self->handshakeEnded(ssl, ret, savedErrno);
    }
    errno = savedErrno;
}

// libmosquitto takes a failed system call in the handshake for one to try again, and would try
// on a dead socket until its keep-alive runs out; the session ends the attempt on this reason.
void TlsContext::handshakeEnded(const SSL* ssl, int ret, int savedErrno) {
    const int code = SSL_get_error(ssl, ret);
    if (!failure_.empty() || code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE) {
        return;
    }
    if (const long verify = SSL_get_verify_result(ssl); verify != X509_V_OK) {
        failure_ = CertificateReason(verify, host_);
    } else if (!alert_.empty()) {
        failure_ = "the broker ended the TLS handshake: " + alert_;
    } else if (code == SSL_ERROR_SYSCALL && BIO_number_written(SSL_get_wbio(ssl)) == 0) {
        // The hello never left: the connection itself failed.
        failure_ = savedErrno != 0 ? std::error_code(savedErrno, std::generic_category()).message()
                                   : std::string("the connection was closed");
    } else if (const unsigned long e = ERR_peek_error(); code == SSL_ERROR_SYSCALL || NotTls(e)) {
        failure_ = "the broker at " + endpoint_ + " does not speak TLS";
    } else {
        const char* reason = ERR_reason_error_string(e);
        failure_ = std::string("TLS handshake failed: ") + (reason != nullptr ? reason : "?");
    }
}

} // namespace thermavik::platform
