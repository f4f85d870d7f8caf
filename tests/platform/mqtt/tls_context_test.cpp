#include "platform/mqtt/tls_context.h"

#include "support/test_certificates.h"

#include <sys/stat.h>

namespace thermavik::platform {
namespace {

// The certificate authority a user names is read as every named file is: a named pipe or a
// device there is refused at once, not waited on.
TEST(TlsContext, TheCertificateAuthorityIsABundleOfCertificatesInARegularFile) {
    const testing::TestCertificates certificates;
    testing::TempDir dir;
    const auto at = [&dir](const char* name) { return (dir.path() / name).string(); };
    ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
    testing::WriteBytes(at("empty.pem"), "");
    testing::WriteBytes(at("notes.pem"), "not a certificate\n");
    const struct {
        std::string file;
        std::string why; // empty: trusted
    } cases[] = {
        {certificates.ca(), ""},
        {at("pipe"), "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {at("missing.pem"), "No such file or directory"},
        {at("empty.pem"), "it holds no certificate"},
        {at("notes.pem"), "it holds no certificate"},
    };
    for (const auto& c : cases) {
        const TlsContext context("127.0.0.1", 8883, c.file);
        EXPECT_EQ(context.error(),
                  c.why.empty() ? ""
                                : "cannot use the certificate authority " + c.file + ": " + c.why);
    }
}

} // namespace
} // namespace thermavik::platform
