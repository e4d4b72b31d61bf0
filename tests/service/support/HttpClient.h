// A keep-alive HTTP/1.1 client for the service's tests and benchmark: posts a body with the
// game's header lines and gives back the status and the body, or sends raw bytes for the
// hostile cases. Depends on Boost.Beast and RapidJSON (header-only).
#pragma once

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <rapidjson/document.h>

#include <cstdint>
#include <optional>
#include <string>

namespace servicetest {

struct HttpResult {
    int status = 0;  // 0: no answer (connection failed or closed)
    std::string body;
    bool closed = false;  // the service closed the connection after this answer

    // The body's member as text ("" when missing or not a text).
    std::string text(const char* name) const {
        rapidjson::Document document;
        document.Parse(body.c_str(), body.size());
        if (document.HasParseError() || !document.IsObject()) return {};
        const auto member = document.FindMember(name);
        return member != document.MemberEnd() && member->value.IsString() ? member->value.GetString() : std::string();
    }
    bool succeeded() const { return text("status") == "success"; }
};

class HttpClient {
public:
    explicit HttpClient(std::uint16_t port, std::string credential = {})
        : port_(port), credential_(std::move(credential)) {}

    void setCredential(std::string credential) { credential_ = std::move(credential); }

    HttpResult post(const std::string& path, const std::string& body) {
        namespace http = boost::beast::http;
        http::request<http::string_body> request{http::verb::post, path, 11};
        request.set(http::field::host, "127.0.0.1");
        if (!credential_.empty()) request.set("ZentuAuth", "Basic " + credential_);
        request.set(http::field::content_type, "application/json");
        request.body() = body;
        request.prepare_payload();
        return exchange(request);
    }

    // No retry on a fresh connection: a request sent twice would be counted twice.
    template <typename Request>
    HttpResult exchange(Request& request) {
        if (!connected_ && !connect()) return {};
        boost::beast::error_code ec;
        boost::beast::http::write(*stream_, request, ec);
        HttpResult result;
        if (ec) drop();
        else read(result);
        return result;
    }

    // Sends bytes as they are and reads one answer.
    HttpResult raw(const std::string& bytes) {
        if (!connected_ && !connect()) return {};
        boost::beast::error_code ec;
        boost::asio::write(stream_->socket(), boost::asio::buffer(bytes), ec);
        HttpResult result;
        read(result);
        return result;
    }

private:
    bool connect() {
        boost::beast::error_code ec;
        stream_.emplace(context_);
        stream_->connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port_), ec);
        connected_ = !ec;
        buffer_.clear();
        return connected_;
    }
    void drop() {
        boost::beast::error_code ec;
        if (stream_) stream_->socket().close(ec);
        connected_ = false;
    }
    bool read(HttpResult& result) {
        namespace http = boost::beast::http;
        boost::beast::error_code ec;
        http::response_parser<http::string_body> parser;
        parser.body_limit(16 * 1024 * 1024);
        stream_->expires_after(std::chrono::seconds(30));
        http::read(*stream_, buffer_, parser, ec);
        if (ec) {
            drop();
            return false;
        }
        result.status = static_cast<int>(parser.get().result_int());
        result.body = parser.get().body();
        result.closed = !parser.get().keep_alive();
        if (result.closed) drop();
        return true;
    }

    boost::asio::io_context context_;
    std::optional<boost::beast::tcp_stream> stream_;
    boost::beast::flat_buffer buffer_;
    std::uint16_t port_;
    std::string credential_;
    bool connected_ = false;
};

}  // namespace servicetest
