#include "service/http/RequestParser.h"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>

#include <algorithm>

#include "protocol/Credential.h"

namespace service {
namespace {

namespace http = boost::beast::http;

}  // namespace

RequestParser::RequestParser(std::uint32_t maxHeaderBytes, std::uint64_t maxBodyBytes)
    : maxFieldBytes_(maxHeaderBytes), maxBodyBytes_(maxBodyBytes) {
    header_limit(maxHeaderBytes);
    body_limit(maxBodyBytes);
}

void RequestParser::refuse(const char* why, error_code& ec) {
    fault_ = why;
    ec = http::error::bad_transfer_encoding;
}

void RequestParser::on_request_impl(http::verb, string_view method, string_view target, int version, error_code&) {
    method_.assign(method.data(), method.size());
    target_.assign(target.data(), target.size());
    version_ = static_cast<unsigned>(version);
}

void RequestParser::on_response_impl(int, string_view, int, error_code& ec) { ec = http::error::bad_version; }

void RequestParser::on_field_impl(field name, string_view nameText, string_view value, error_code& ec) {
    // The header's own limit is the parser's; a trailer is counted here, with the header's
    // lines, since the parser holds a whole trailer before it hands over any of its lines.
    fieldBytes_ += nameText.size() + value.size() + 4;
    if (fieldBytes_ > maxFieldBytes_) {
        ec = http::error::header_limit;
        return;
    }
    if (headerDone_) return;  // trailer lines mean nothing to the service
    if (boost::beast::iequals(nameText, boost::beast::string_view(protocol::kAuthHeader.data(), protocol::kAuthHeader.size()))) {
        if (!hasAuth_) auth_.assign(value.data(), value.size());
        hasAuth_ = true;
    } else if (boost::beast::iequals(nameText, "X-Forwarded-For")) {
        forwardedFor_.emplace_back(value.data(), value.size());
    } else if (name == field::transfer_encoding) {
        if (hasTransferEncoding_) transferEncoding_ += ',';
        transferEncoding_.append(value.data(), value.size());
        hasTransferEncoding_ = true;
    } else if (name == field::content_length) {
        hasContentLength_ = true;
    } else if (name == field::host) {
        ++hosts_;
    }
}

void RequestParser::on_header_impl(error_code& ec) {
    headerDone_ = true;
    if (hasTransferEncoding_) {
        if (version_ < 11) return refuse("a Transfer-Encoding in an HTTP/1.0 request", ec);
        if (hasContentLength_) return refuse("both a Transfer-Encoding and a Content-Length", ec);
        // The parser has trimmed each line; the lines are joined with ',', so two lines fail too.
        if (!boost::beast::iequals(boost::beast::string_view(transferEncoding_.data(), transferEncoding_.size()), "chunked"))
            return refuse("a Transfer-Encoding other than \"chunked\" alone", ec);
    }
    if (hosts_ > 1) return refuse("more than one Host", ec);
    if (hosts_ == 0 && version_ >= 11) return refuse("no Host", ec);
}

void RequestParser::on_body_init_impl(const boost::optional<std::uint64_t>& contentLength, error_code&) {
    // The parser has held the length against the limit already.
    if (contentLength) body_.reserve(static_cast<std::size_t>(std::min(*contentLength, maxBodyBytes_)));
}

std::size_t RequestParser::on_body_impl(string_view body, error_code&) {
    body_.append(body.data(), body.size());
    return body.size();
}

std::size_t RequestParser::on_chunk_body_impl(std::uint64_t, string_view body, error_code&) {
    body_.append(body.data(), body.size());
    return body.size();
}

}  // namespace service
