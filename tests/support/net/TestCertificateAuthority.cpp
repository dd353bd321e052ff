/*
 * Makes X.509 certificates in memory with OpenSSL: a self-signed root in the constructor, and
 * server certificates signed by the root's key on request. Both begin in makeCertificate with the
 * fields they share, then get an issuer name and extensions, and are signed last, since the
 * signature covers what was set before it. The root's key and certificate live in Keys for the
 * object's lifetime. Checks that fail go through require and end as std::runtime_error.
 */
#include "tests/support/net/TestCertificateAuthority.h"

#include <atomic>
#include <fstream>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace testing_support {

namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using CertificatePtr = std::unique_ptr<X509, CertificateDeleter>;

void require(bool ok, const char* what)
{
    if (!ok) {
        throw std::runtime_error(std::string("test certificate authority: ") + what);
    }
}

KeyPtr makeKey()
{
    KeyPtr key(EVP_EC_gen("P-256"));
    require(key != nullptr, "key generation failed");
    return key;
}

// The value is in OpenSSL's configuration syntax. The context names both certificates because
// "hash" is computed from the subject's public key and "keyid" is taken from the issuer, so those
// must be filled in before this call. X509_add_ext stores a copy (-1 appends it), which is why the
// local extension is freed here.
void addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    require(extension != nullptr, "bad extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// Leaves the issuer name, the extensions and the signature to the caller; without them the result
// is not yet usable.
CertificatePtr makeCertificate(EVP_PKEY* key, const std::string& commonName, long serial)
{
    CertificatePtr certificate(X509_new());
    require(certificate != nullptr, "no certificate");
    // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
    // Valid from one hour ago, so a clock slightly behind still accepts it, until 30 days from
    // now.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 30L * 24 * 3600);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    return certificate;
}

template <typename Write> std::string toPem(Write write)
{
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new(BIO_s_mem()));
    require(bio != nullptr && write(bio.get()) == 1, "PEM writing failed");
    char* data = nullptr;
    // data points into the BIO's own buffer, so the text is copied into the string before bio is
    // freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(size));
}

} // namespace

struct TestCertificateAuthority::Keys {
    KeyPtr key;
    CertificatePtr certificate;
};

TestCertificateAuthority::TestCertificateAuthority(const std::string& commonName)
    : m_keys(std::make_unique<Keys>())
{
    m_keys->key = makeKey();
    m_keys->certificate = makeCertificate(m_keys->key.get(), commonName, 1);
    X509* certificate = m_keys->certificate.get();
    // Issuer and subject are the same name, as a self-signed root requires.
    X509_set_issuer_name(certificate, X509_get_subject_name(certificate));
    addExtension(certificate, certificate, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(certificate, certificate, NID_key_usage, "critical,keyCertSign,cRLSign");
    // issueServerIdentity needs this identifier on the root: its "keyid" extension refers to it.
    addExtension(certificate, certificate, NID_subject_key_identifier, "hash");
    require(X509_sign(certificate, m_keys->key.get(), EVP_sha256()) > 0, "CA signing failed");
}

TestCertificateAuthority::~TestCertificateAuthority() = default;

std::string TestCertificateAuthority::certificatePem() const
{
    return toPem([&](BIO* bio) { return PEM_write_bio_X509(bio, m_keys->certificate.get()); });
}

bool TestCertificateAuthority::writeCertificate(const std::string& path) const
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << certificatePem();
    return static_cast<bool>(file);
}

TestCertificateAuthority::ServerIdentity TestCertificateAuthority::issueServerIdentity() const
{
    // Shared by all authorities in the process and atomic, so concurrent calls get different
    // serials. The first one issued is 101, clear of the root's 1.
    static std::atomic<long> serial { 100 };
    KeyPtr key = makeKey();
    CertificatePtr certificate = makeCertificate(key.get(), "127.0.0.1", ++serial);
    X509* issuer = m_keys->certificate.get();
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(issuer));
    addExtension(certificate.get(), issuer, NID_basic_constraints, "critical,CA:FALSE");
    // Clients match the host they connect to against these names; an address needs an IP entry, as
    // a DNS entry does not cover it.
    addExtension(certificate.get(), issuer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    addExtension(certificate.get(), issuer, NID_ext_key_usage, "serverAuth");
    addExtension(certificate.get(), issuer, NID_authority_key_identifier, "keyid");
    require(X509_sign(certificate.get(), m_keys->key.get(), EVP_sha256()) > 0, "server signing failed");

    ServerIdentity identity;
    identity.certificatePem = toPem([&](BIO* bio) { return PEM_write_bio_X509(bio, certificate.get()); });
    // No cipher and no passphrase are given, so the key is written as unencrypted PEM.
    identity.privateKeyPem = toPem(
        [&](BIO* bio) { return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
    return identity;
}

} // namespace testing_support
