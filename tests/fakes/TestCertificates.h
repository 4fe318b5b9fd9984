#pragma once

#include <string>

#include <boost/asio/ssl/context.hpp>

namespace fakes {

// A throw-away certificate authority made in memory, and one server
// certificate it signed for 127.0.0.1 and "localhost". Fakes present the
// server certificate; a test trusts the authority by writing it to a file and
// pointing SSL_CERT_FILE at it. Two instances share nothing, so the server
// certificate of one is untrusted by the authority of the other.
class TestCertificates {
public:
    TestCertificates();

    const std::string& caPem() const { return caPem_; }
    const std::string& serverCertificatePem() const { return serverCertificatePem_; }
    const std::string& serverKeyPem() const { return serverKeyPem_; }

    // Writes the authority's certificate (PEM) to path; throws on failure.
    void WriteCaFile(const std::string& path) const;
    // Makes the context present the server certificate and its key.
    void UseAsServer(boost::asio::ssl::context& context) const;

private:
    std::string caPem_;
    std::string serverCertificatePem_;
    std::string serverKeyPem_;
};

}  // namespace fakes
