// The service's whole HTTP front: any bytes, as a client would send them, go into the server's
// own session over an in-memory stream, behind a trusted proxy address so that X-Forwarded-For
// is read too, and the session reads, answers, refuses or closes until the input ends. A
// handler that throws (a body starting with '!') or answers twice ('2') is part of the run.
// Checks: no crash, no leak, no undefined behaviour, and the session ends when its input does.
#include <boost/asio/io_context.hpp>
#include <boost/beast/_experimental/test/stream.hpp>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "service/http/HttpSession.h"

namespace service {

template <>
struct StreamOps<boost::beast::test::stream> {
    static constexpr bool kTls = false;
    static void cancel(boost::beast::test::stream& stream) { stream.close(); }
    static void shutdownSend(boost::beast::test::stream& stream) { stream.close_remote(); }
    static void close(boost::beast::test::stream& stream) { stream.close(); }
};

}  // namespace service

namespace {

service::HttpSettings fuzzSettings() {
    service::HttpSettings settings;
    settings.maxBodyBytes = 64 * 1024;
    settings.trustedProxies.add("127.0.0.0/8");
    settings.handle = [](const service::HttpRequest& request, service::Respond respond) {
        std::size_t seen = request.method.size() + request.path.size() + request.auth.size() + request.client.size();
        if (!request.body.empty() && request.body.front() == '!') throw std::runtime_error("a handler's fault");
        respond(service::HttpAnswer{200, "{\"seen\":" + std::to_string(seen) + "}"});
        if (!request.body.empty() && request.body.front() == '2') respond(service::HttpAnswer{200, "{}"});
    };
    settings.rejected = [](int, const std::string&, const std::string&) {};
    settings.log = [](const std::string&) {};
    return settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const service::HttpSettings settings = fuzzSettings();
    namespace test = boost::beast::test;
    boost::asio::io_context context;
    service::Connections connections({}, settings.log);
    service::SessionContext session{settings, connections};
    test::stream server(context);
    test::stream client(context);
    server.connect(client);
    server.append({reinterpret_cast<const char*>(data), size});
    client.close();  // the session reads the input, then the end of the stream
    std::make_shared<service::HttpSession<test::stream>>(session, std::move(server), "127.0.0.1", true)->run();
    context.run();
    if (!connections.empty()) std::abort();  // the session outlived its input
    return 0;
}
