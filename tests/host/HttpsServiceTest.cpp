// The desktop HTTP exchange over TLS, against an HTTPS server on 127.0.0.1 run by the test with
// a self-signed certificate it makes itself: refused unless that certificate is the configured
// CA file, refused for a name the certificate does not carry, and a redirect never followed.
// Nothing of the request, the credential least of all, goes out before the peer is trusted.
#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/time.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "host/HttpServiceFixture.h"
#include "support/LoopbackServer.h"

namespace {

using namespace std::chrono_literals;
using namespace httptest;

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct ContextFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};

// A key and a self-signed certificate that is its own CA, for the names given (say
// "DNS:localhost,IP:127.0.0.1"), written as PEM into a fresh temporary folder.
class TestCertificate {
public:
    explicit TestCertificate(const std::string& names) {
        char pattern[] = "/tmp/zorbolt-tls-XXXXXX";
        if (::mkdtemp(pattern)) dir_ = pattern;
        key_.reset(EVP_EC_gen("P-256"));
        cert_.reset(X509_new());
        X509* const cert = cert_.get();
        X509_NAME* const subject = X509_get_subject_name(cert);
        bool made = key_ && cert && !dir_.empty() && X509_set_version(cert, X509_VERSION_3) &&
                    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1) &&
                    X509_gmtime_adj(X509_getm_notBefore(cert), -3600) && X509_gmtime_adj(X509_getm_notAfter(cert), 86400) &&
                    X509_set_pubkey(cert, key_.get()) &&
                    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                                               reinterpret_cast<const unsigned char*>("Zorbolt test service"), -1, -1, 0) &&
                    X509_set_issuer_name(cert, subject);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
        const std::pair<int, std::string> extensions[] = {{NID_basic_constraints, "critical,CA:TRUE"},
                                                          {NID_key_usage, "critical,digitalSignature,keyCertSign"},
                                                          {NID_ext_key_usage, "serverAuth"},
                                                          {NID_subject_key_identifier, "hash"},
                                                          {NID_subject_alt_name, names}};
        for (const auto& [nid, value] : extensions) {
            X509_EXTENSION* const extension = made ? X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()) : nullptr;
            made = extension && X509_add_ext(cert, extension, -1);
            X509_EXTENSION_free(extension);
        }
        made = made && X509_sign(cert, key_.get(), EVP_sha256()) > 0;
        if (FILE* out = made ? std::fopen(caFile().c_str(), "w") : nullptr) {
            made = PEM_write_X509(out, cert) == 1;
            made = std::fclose(out) == 0 && made;
        }
        if (!made) ADD_FAILURE() << "cannot make the test certificate: " << ERR_error_string(ERR_get_error(), nullptr);
    }
    ~TestCertificate() {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    std::string caFile() const { return (dir_ / "ca.pem").string(); }
    EVP_PKEY* key() const { return key_.get(); }
    X509* cert() const { return cert_.get(); }

private:
    std::filesystem::path dir_;
    std::unique_ptr<EVP_PKEY, KeyFree> key_;
    std::unique_ptr<X509, CertFree> cert_;
};

// HTTPS on an ephemeral port of 127.0.0.1, one connection at a time on its own thread.
class TlsServer {
public:
    using Responder = std::function<HttpAnswer(const HttpRequest&)>;

    TlsServer(const TestCertificate& certificate, Responder responder)
        : responder_(std::move(responder)), context_(SSL_CTX_new(TLS_server_method())),
          listener_(listenOn("127.0.0.1", port_)) {
        const bool ready = context_ && listener_ >= 0 && SSL_CTX_use_certificate(context_.get(), certificate.cert()) == 1 &&
                           SSL_CTX_use_PrivateKey(context_.get(), certificate.key()) == 1;
        // A client that refuses the certificate hangs up while OpenSSL still writes to it.
        std::signal(SIGPIPE, SIG_IGN);
        if (!ready) ADD_FAILURE() << "cannot serve HTTPS on 127.0.0.1";
        else thread_ = std::thread([this] { run(); });
    }
    ~TlsServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) ::close(listener_);
    }

    int port() const { return port_; }
    std::vector<HttpRequest> requests() const {
        const std::lock_guard lock(mutex_);
        return requests_;
    }
    int handshakes() const { return handshakes_; }

private:
    void run() {
        const auto deadline = std::chrono::steady_clock::now() + 20s;  // never outlives a stuck test
        while (!stop_ && std::chrono::steady_clock::now() < deadline) {
            pollfd listening{listener_, POLLIN, 0};
            if (::poll(&listening, 1, 10) <= 0) continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) serve(fd);
        }
    }

    void serve(int fd) {
        const timeval limit{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        SSL* const ssl = SSL_new(context_.get());
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            ++handshakes_;
            std::string received;
            std::optional<HttpRequest> request;
            char buffer[4096];
            int got = 0;
            while (!request && (got = SSL_read(ssl, buffer, sizeof buffer)) > 0) {
                received.append(buffer, static_cast<std::size_t>(got));
                request = HttpRequest::parse(received);
            }
            if (request) {
                {
                    const std::lock_guard lock(mutex_);
                    requests_.push_back(*request);
                }
                const std::string answer = responder_(*request).text();
                SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
                SSL_shutdown(ssl);
            }
        }
        SSL_free(ssl);
        ::close(fd);
    }

    Responder responder_;
    std::unique_ptr<SSL_CTX, ContextFree> context_;
    int port_ = 0;
    int listener_ = -1;
    std::atomic<int> handshakes_{0};
    mutable std::mutex mutex_;
    std::vector<HttpRequest> requests_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

const HttpAnswer kSuccess{200, R"({"status":"success","valid":"yes"})"};

class HttpsServiceTest : public HttpServiceTest {
protected:
    // One login request to base; its reply body.
    std::string exchange(const std::string& base, const std::string& caFile) {
        replies_.clear();
        ServiceSettings s = settings(base);
        s.caFile = caFile;
        auto http = service(s);
        http->executeRequest("/users.svc/Rest/valid1", R"({"uid":"x"})", "login");
        EXPECT_TRUE(pollFor(*http, 1));
        return replies_.empty() ? std::string() : replies_[0].body;
    }
};

TEST_F(HttpsServiceTest, ASelfSignedCertificateIsRefusedBeforeAnythingIsSent) {
    const TestCertificate certificate("DNS:localhost,IP:127.0.0.1");
    TlsServer server(certificate, [](const auto&) { return kSuccess; });
    const std::string body = exchange("https://127.0.0.1:" + std::to_string(server.port()), "");
    const auto error = failureError(body);
    ASSERT_TRUE(error) << body;
    EXPECT_NE(error->find("certificate could not be verified"), std::string::npos) << *error;
    EXPECT_EQ(server.handshakes(), 0);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpsServiceTest, WithItsCertificateAsTheCaFileTheServiceIsReachedByAddressOrName) {
    const TestCertificate certificate("DNS:localhost,IP:127.0.0.1");
    TlsServer server(certificate, [](const auto&) { return kSuccess; });
    const std::string port = std::to_string(server.port());
    for (const std::string& base : {"https://127.0.0.1:" + port, "https://localhost:" + port + "/"}) {
        SCOPED_TRACE(base);
        EXPECT_EQ(exchange(base, certificate.caFile()), kSuccess.body);
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const HttpRequest& request : requests) {
        EXPECT_EQ(request.line, "POST /users.svc/Rest/valid1 HTTP/1.1");
        EXPECT_EQ(request.headers.at("zentuauth"), std::string("Basic ") + kCredential);
        EXPECT_EQ(request.body, R"({"uid":"x"})");
    }
}

TEST_F(HttpsServiceTest, ATrustedCertificateForAnotherNameIsRefused) {
    const TestCertificate certificate("DNS:zentu.example.com");
    TlsServer server(certificate, [](const auto&) { return kSuccess; });
    const std::string port = std::to_string(server.port());
    for (const std::string& base : {"https://127.0.0.1:" + port, "https://localhost:" + port}) {
        SCOPED_TRACE(base);
        const std::string body = exchange(base, certificate.caFile());
        const auto error = failureError(body);
        ASSERT_TRUE(error) << body;
        EXPECT_NE(error->find("certificate could not be verified"), std::string::npos) << *error;
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpsServiceTest, ARedirectIsAnsweredAsAFailureAndNotFollowed) {
    LoopbackServer elsewhere([](const auto&) { return HttpAnswer{200, R"({"status":"success"})"}; });
    const TestCertificate certificate("IP:127.0.0.1");
    for (const int status : {301, 302, 307, 308}) {
        SCOPED_TRACE(status);
        TlsServer server(certificate, [&](const auto&) {
            return HttpAnswer{status, "{}", "Location: " + elsewhere.url() + "/users.svc/Rest/valid1\r\n"};
        });
        const std::string body = exchange("https://127.0.0.1:" + std::to_string(server.port()), certificate.caFile());
        const auto error = failureError(body);
        ASSERT_TRUE(error) << body;
        EXPECT_NE(error->find("HTTP status " + std::to_string(status)), std::string::npos) << *error;
        EXPECT_EQ(server.requests().size(), 1u);
    }
    std::this_thread::sleep_for(30ms);
    EXPECT_TRUE(elsewhere.requests().empty());
}

}  // namespace
