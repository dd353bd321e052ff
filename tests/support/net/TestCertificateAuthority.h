#pragma once

#include <memory>
#include <string>

namespace testing_support {

// A certificate authority made in memory for one test: a fresh P-256 key and
// a self-signed CA certificate, which issues server certificates for the
// loopback address. Throws std::runtime_error when OpenSSL fails.
class TestCertificateAuthority {
public:
    struct ServerIdentity {
        std::string certificatePem;
        std::string privateKeyPem;
    };

    explicit TestCertificateAuthority(const std::string& commonName = "Turnova Test CA");
    ~TestCertificateAuthority();
    TestCertificateAuthority(const TestCertificateAuthority&) = delete;
    TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

    std::string certificatePem() const;
    // Writes the CA certificate as PEM (for a client's CA file); false on failure.
    bool writeCertificate(const std::string& path) const;

    // A server certificate valid for 127.0.0.1 and "localhost", signed by
    // this authority.
    ServerIdentity issueServerIdentity() const;

private:
    struct Keys;
    std::unique_ptr<Keys> m_keys;
};

} // namespace testing_support
