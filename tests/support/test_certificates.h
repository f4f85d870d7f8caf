#pragma once

// A certificate authority of the test's own and broker certificates it signed, made with the
// openssl tool in a folder of the test: one for 127.0.0.1 and localhost, one that has expired,
// one for another host, one for the name localhost only. Elliptic-curve keys, so that making them
// takes a moment only.

#include "support/files.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <string>

namespace thermavik::testing {

// What a TLS listener of the broker needs.
struct TlsFiles {
    std::string ca;
    std::string certificate;
    std::string key;
};

class TestCertificates {
public:
    TestCertificates() {
        openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                 "-nodes", "-keyout", file("ca.key"), "-out", file("ca.crt"), "-days", "2", "-subj",
                 "/CN=Thermavik test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                 "keyUsage=keyCertSign,cRLSign"});
        sign("good", "localhost", "DNS:localhost,IP:127.0.0.1", "2");
        // Valid from now until a day ago: expired, whatever else is right with it.
        sign("expired", "localhost", "DNS:localhost,IP:127.0.0.1", "-1");
        sign("elsewhere", "elsewhere.invalid", "DNS:elsewhere.invalid", "2");
        sign("named", "localhost", "DNS:localhost", "2");
    }

    std::string ca() const { return path("ca.crt"); }
    TlsFiles good() const { return files("good"); }
    TlsFiles expired() const { return files("expired"); }
    TlsFiles otherHost() const { return files("elsewhere"); }
    TlsFiles localhostOnly() const { return files("named"); } // not for 127.0.0.1

private:
    std::string path(const std::string& name) const { return (dir_.path() / name).string(); }
    QString file(const std::string& name) const { return QString::fromStdString(path(name)); }
    TlsFiles files(const std::string& name) const {
        return {ca(), path(name + ".crt"), path(name + ".key")};
    }

    void sign(const std::string& name, const std::string& commonName, const std::string& names,
              const char* days) {
        openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                 "-nodes", "-keyout", file(name + ".key"), "-out", file(name + ".csr"), "-subj",
                 QString::fromStdString("/CN=" + commonName)});
        WriteBytes(dir_.path() / (name + ".ext"), "subjectAltName=" + names + "\n");
        openssl({"x509", "-req", "-in", file(name + ".csr"), "-CA", file("ca.crt"), "-CAkey",
                 file("ca.key"), "-set_serial", QString::number(++serial_), "-days", days,
                 "-extfile", file(name + ".ext"), "-out", file(name + ".crt")});
    }

    void openssl(const QStringList& arguments) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("openssl", arguments);
        const bool done = p.waitForStarted(5000) && p.waitForFinished(30000);
        EXPECT_TRUE(done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            << "openssl " << arguments.join(' ').toStdString() << ": " << p.readAll().toStdString();
    }

    TempDir dir_;
    int serial_ = 0;
};

} // namespace thermavik::testing
