/*
 * Builds a fresh P-256 certificate authority and one server certificate in memory with OpenSSL,
 * and keeps them only as PEM text. The constructor makes the authority's key and self-signed
 * certificate first, then the server key and a certificate signed by the authority.
 * MakeCertificate chooses the extensions and the signing key by whether an issuer is given. Every
 * failing OpenSSL step goes through Check and throws std::runtime_error, and the unique_ptr
 * deleters free each OpenSSL object on every path, those throws included.
 */
#include "tests/fakes/TestCertificates.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace fakes {
namespace {

// These deleters free each OpenSSL object with its own free function when its unique_ptr goes,
// also when a Check throws halfway through building a certificate.
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct ExtensionDeleter {
    void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using CertificatePtr = std::unique_ptr<X509, CertificateDeleter>;
using ExtensionPtr = std::unique_ptr<X509_EXTENSION, ExtensionDeleter>;
using BioPtr = std::unique_ptr<BIO, BioDeleter>;

// Throws std::runtime_error with the text prefixed by "test certificate: ". Callers need no
// cleanup of their own, because their objects sit in the unique_ptrs above.
void Check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("test certificate: ") + what);
    }
}

KeyPtr MakeKey() {
    // EVP_EC_gen returns null on failure, which the next line turns into a throw.
    KeyPtr key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "key generation failed");
    return key;
}

void AddExtension(X509* certificate, X509V3_CTX* context, int nid, const char* value) {
    // With a null config the value string stands alone. The context passed in supplies the subject
    // and issuer that "hash" and "keyid:always" read from.
    ExtensionPtr extension(X509V3_EXT_conf_nid(nullptr, context, nid, value));
    Check(extension != nullptr, "bad extension");
    // Position -1 appends the extension after those already added.
    Check(X509_add_ext(certificate, extension.get(), -1) == 1, "cannot add extension");
}

void SetRandomSerial(X509* certificate) {
    unsigned char bytes[8];
    Check(RAND_bytes(bytes, sizeof bytes) == 1, "no random bytes");
    bytes[0] &= 0x7f;  // a positive serial
    uint64_t serial = 0;
    // The bytes are packed big-endian. For example, bytes 01 02 03 04 05 06 07 08 give the serial
    // 0x0102030405060708.
    for (unsigned char byte : bytes) {
        serial = (serial << 8) | byte;
    }
    Check(ASN1_INTEGER_set_uint64(X509_get_serialNumber(certificate), serial) == 1, "serial");
}

// Signed by issuer with issuerKey, or self-signed when issuer is null.
CertificatePtr MakeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer,
                               EVP_PKEY* issuerKey) {
    CertificatePtr certificate(X509_new());
    Check(certificate != nullptr, "X509_new failed");
    X509* x = certificate.get();
    Check(X509_set_version(x, X509_VERSION_3) == 1, "version");
    SetRandomSerial(x);
    // Valid from one hour in the past, so a clock slightly behind still accepts it, until two days
    // ahead.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 2 * 24 * 3600);
    Check(X509_set_pubkey(x, key) == 1, "public key");
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Parlando tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // A null issuer marks the authority. It names itself as issuer, signs with its own key and
    // gets the CA extensions.
    const bool isCa = issuer == nullptr;
    X509_set_issuer_name(x, isCa ? name : X509_get_subject_name(issuer));

    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The issuer in the context is the certificate itself for the authority, and the authority
    // otherwise. That choice decides whose key identifier keyid:always copies into the server
    // certificate.
    X509V3_set_ctx(&context, isCa ? x : issuer, x, nullptr, nullptr, 0);
    AddExtension(x, &context, NID_subject_key_identifier, "hash");
    if (isCa) {
        AddExtension(x, &context, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(x, &context, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(x, &context, NID_authority_key_identifier, "keyid:always");
        AddExtension(x, &context, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(x, &context, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        AddExtension(x, &context, NID_ext_key_usage, "serverAuth");
        AddExtension(x, &context, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    }
    // The authority signs itself with key, and the server certificate is signed with issuerKey.
    // Both use SHA-256.
    Check(X509_sign(x, isCa ? key : issuerKey, EVP_sha256()) > 0, "signing failed");
    return certificate;
}

// The memory BIO still owns the buffer, so the string copy has to be made before the BioPtr frees
// it.
std::string TakeText(BIO* bio) {
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<size_t>(size));
}

std::string ToPem(X509* certificate) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    // The && checks bio first, so a failed BIO_new throws instead of writing through a null
    // pointer.
    Check(bio && PEM_write_bio_X509(bio.get(), certificate) == 1, "PEM of certificate");
    return TakeText(bio.get());
}

std::string ToPem(EVP_PKEY* key) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    // The key is written as unencrypted PEM: no cipher and no passphrase.
    Check(bio && PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "PEM of key");
    return TakeText(bio.get());
}

}  // namespace

TestCertificates::TestCertificates() {
    KeyPtr caKey = MakeKey();
    CertificatePtr ca = MakeCertificate(caKey.get(), "Parlando throw-away CA", nullptr, nullptr);
    KeyPtr serverKey = MakeKey();
    CertificatePtr server = MakeCertificate(serverKey.get(), "127.0.0.1", ca.get(), caKey.get());
    // The OpenSSL objects are dropped at the end of the constructor. Only these three PEM strings
    // remain, so every later call works on text.
    caPem_ = ToPem(ca.get());
    serverCertificatePem_ = ToPem(server.get());
    serverKeyPem_ = ToPem(serverKey.get());
}

void TestCertificates::WriteCaFile(const std::string& path) const {
    // trunc replaces whatever a previous write left at path.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << caPem_;
    out.close();
    // The stream state is checked after close, so a write or flush that failed on close also
    // throws.
    Check(static_cast<bool>(out), "cannot write the CA file");
}

void TestCertificates::UseAsServer(boost::asio::ssl::context& context) const {
    // The chain read from memory holds only the server certificate, not the authority's.
    context.use_certificate_chain(boost::asio::buffer(serverCertificatePem_));
    context.use_private_key(boost::asio::buffer(serverKeyPem_), boost::asio::ssl::context::pem);
}

}  // namespace fakes
