// The reading of one HTTP/1.1 request off the wire, keeping only what the service uses (method,
// target, the credential, X-Forwarded-For, the body). It never throws: it keeps no field
// container whose size can overflow, a chunked body's trailer counts against the header limit
// and is dropped, and a framing a proxy in front could read otherwise (a Transfer-Encoding that
// is not "chunked" alone, or one with a Content-Length; no Host) is refused before the body is
// read (RFC 9112 sections 3.2 and 6.3). Depends on Boost.Beast's parser.
#pragma once

#include <boost/beast/http/basic_parser.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace service {

class RequestParser final : public boost::beast::http::basic_parser<true> {
public:
    RequestParser(std::uint32_t maxHeaderBytes, std::uint64_t maxBodyBytes);

    std::string_view method() const { return method_; }
    std::string_view target() const { return target_; }
    std::string_view auth() const { return auth_; }  // the first "ZentuAuth" line
    const std::vector<std::string>& forwardedFor() const { return forwardedFor_; }  // every line, in order
    std::string_view body() const { return body_; }
    unsigned version() const { return version_; }
    // Why the request was refused after its header (the parse then ends in an error); "" else.
    const std::string& fault() const { return fault_; }

private:
    using error_code = boost::beast::error_code;
    using string_view = boost::beast::string_view;
    using field = boost::beast::http::field;

    void on_request_impl(boost::beast::http::verb, string_view method, string_view target, int version,
                         error_code& ec) override;
    void on_response_impl(int, string_view, int, error_code& ec) override;
    void on_field_impl(field name, string_view nameText, string_view value, error_code& ec) override;
    void on_header_impl(error_code& ec) override;
    void on_body_init_impl(const boost::optional<std::uint64_t>& contentLength, error_code& ec) override;
    std::size_t on_body_impl(string_view body, error_code& ec) override;
    void on_chunk_header_impl(std::uint64_t, string_view, error_code&) override {}
    std::size_t on_chunk_body_impl(std::uint64_t, string_view body, error_code& ec) override;
    void on_finish_impl(error_code&) override {}

    void refuse(const char* why, error_code& ec);

    std::uint32_t maxFieldBytes_;
    std::uint64_t maxBodyBytes_;
    std::uint64_t fieldBytes_ = 0;  // header and trailer lines together
    bool headerDone_ = false;
    std::string method_;
    std::string target_;
    std::string auth_;
    bool hasAuth_ = false;
    std::vector<std::string> forwardedFor_;
    std::string transferEncoding_;  // every line's codings, joined with ','
    bool hasTransferEncoding_ = false;
    bool hasContentLength_ = false;
    int hosts_ = 0;
    unsigned version_ = 11;
    std::string body_;
    std::string fault_;
};

}  // namespace service
