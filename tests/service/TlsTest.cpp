// The service over TLS from a certificate and key file: the game's requests work, plain HTTP
// to the same port gets no answer, and unusable files stop the start with the reason.
#include <gtest/gtest.h>

#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>

#include <cstdio>
#include <cstdlib>

#include "protocol/Endpoints.h"
#include "service/Service.h"
#include "support/HttpClient.h"
#include "support/RequestJson.h"
#include "support/TestSetup.h"

namespace servicetest {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = boost::asio::ssl;

// Each test starts a service of its own on a certificate made for that test. The certificate is
// self-signed, so the clients load the same file as their trusted authority; without that,
// verify_peer would make the handshake fail.
class TlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // -nodes leaves the key unencrypted, so that nothing asks for a passphrase. The
        // subjectAltName covers the loopback address the clients connect to. Output is discarded,
        // which leaves the exit status as the only sign of failure.
        const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
                                    " -addext subjectAltName=IP:127.0.0.1 -keyout '" + key().string() + "' -out '" +
                                    cert().string() + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << "openssl could not make a test certificate";
    }
    std::filesystem::path cert() const { return temp_.path() / "cert.pem"; }
    std::filesystem::path key() const { return temp_.path() / "key.pem"; }
    service::ServiceSettings settings() const {
        service::ServiceSettings s;
        // Port 0 lets the system pick a free port, so tests can run side by side; service.port()
        // gives the chosen one after the start.
        s.listen = "127.0.0.1:0";
        s.dataDir = temp_.path() / "data";
        s.credential = kCredential;
        s.keyModulus = kModulus;
        s.keyDelement = kDelement;
        s.tlsCert = cert();
        s.tlsKey = key();
        s.log = [](const std::string&) {};
        return s;
    }
    // Sends bytes over a new TLS connection and reads one answer: its status, 0 for none.
    int exchange(std::uint16_t port, const std::string& bytes) const {
        boost::asio::io_context context;
        ssl::context tls(ssl::context::tls_client);
        tls.load_verify_file(cert().string());
        tls.set_verify_mode(ssl::verify_peer);
        beast::ssl_stream<beast::tcp_stream> stream(context, tls);
        beast::error_code ec;
        beast::get_lowest_layer(stream).connect({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
        // These overloads report through ec instead of throwing. The first failure skips the steps
        // after it, so a refused connection, a failed handshake and a missing answer all end as 0,
        // which is no HTTP status.
        if (!ec) stream.handshake(ssl::stream_base::client, ec);
        if (!ec) boost::asio::write(stream, boost::asio::buffer(bytes), ec);
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        if (!ec) http::read(stream, buffer, response, ec);
        return ec ? 0 : static_cast<int>(response.result_int());
    }
    TempDir temp_;
};

TEST_F(TlsTest, RequestsWorkOverTlsAndPlainHttpGetsNoAnswer) {
    service::Service service(settings());
    std::string error;
    ASSERT_TRUE(service.start(error)) << error;

    boost::asio::io_context context;
    ssl::context tls(ssl::context::tls_client);
    tls.load_verify_file(cert().string());
    tls.set_verify_mode(ssl::verify_peer);
    beast::ssl_stream<beast::tcp_stream> stream(context, tls);
    beast::get_lowest_layer(stream).connect({boost::asio::ip::make_address("127.0.0.1"), service.port()});
    stream.handshake(ssl::stream_base::client);
    for (int i = 0; i < 2; ++i) {  // the connection is kept
        http::request<http::string_body> request{http::verb::post, protocol::endpoints::devkey.path, 11};
        request.set(http::field::host, "127.0.0.1");
        request.set("ZentuAuth", "Basic " + kCredential);
        request.body() = RequestJson().text("game", kGame).str();
        // Sets Content-Length from the body, so it has to come after the body is filled in.
        request.prepare_payload();
        http::write(stream, request);
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(stream, buffer, response);
        EXPECT_EQ(response.result_int(), 200u);
        EXPECT_NE(response.body().find("\"devid\""), std::string::npos);
    }

    // The same request that was answered with 200 over TLS is sent here without a handshake;
    // status 0 means that no HTTP answer came back.
    HttpClient plain(service.port(), kCredential);
    EXPECT_EQ(plain.post(protocol::endpoints::devkey.path, RequestJson().text("game", kGame).str()).status, 0);
}

TEST_F(TlsTest, ATrailerBeyondTheHeaderLimitClosesOnlyItsConnection) {
    service::Service service(settings());
    std::string error;
    ASSERT_TRUE(service.start(error)) << error;
    const std::string body = RequestJson().text("game", kGame).str();
    char size[16];
    // A chunk's size is written in hexadecimal: a body of 20 bytes would be announced as 14.
    std::snprintf(size, sizeof size, "%zx", body.size());
    // Ends right after the zero-size chunk, with the trailer section still open. Each use below
    // adds its own trailer fields, if any, and the blank line that completes the request.
    const std::string request = "POST " + std::string(protocol::endpoints::devkey.path) + " HTTP/1.1\r\nHost: x\r\nZentuAuth: Basic " +
                                kCredential + "\r\nTransfer-Encoding: chunked\r\n\r\n" + size + "\r\n" + body + "\r\n0\r\n";
    // The trailer line is 7 + 65534 + 2 = 65543 bytes long and is answered with 431. The same
    // request with an empty trailer then gets 200 on a new connection, which shows that the
    // service kept running.
    EXPECT_EQ(exchange(service.port(), request + "X-Pad: " + std::string(65534, 'p') + "\r\n\r\n"), 431);
    EXPECT_EQ(exchange(service.port(), request + "\r\n"), 200);
}

TEST_F(TlsTest, UnusableCertificateOrKeyFilesStopTheStart) {
    // Each case breaks one file only, so the reason must name that one. The first has a good key
    // but no certificate file. The second gives the certificate as the key: the file exists and is
    // readable PEM, but holds no private key.
    for (const auto& [certFile, keyFile, reason] :
         {std::tuple{temp_.path() / "missing.pem", key(), "TLS certificate"}, {cert(), cert(), "TLS key"}}) {
        service::ServiceSettings s = settings();
        s.tlsCert = certFile;
        s.tlsKey = keyFile;
        service::Service service(s);
        std::string error;
        EXPECT_FALSE(service.start(error));
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace servicetest
