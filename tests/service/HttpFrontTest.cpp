// The HTTP front as an attacker meets it, against the real zorbolt-service program: trailers of
// any size, framings that a proxy in front could read otherwise than the service, descriptors
// running out, connection caps, and X-Forwarded-For of every shape. Each request ends in an
// answer or a closed connection, never in the process ending or spinning.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "protocol/AccountCipher.h"
#include "protocol/Endpoints.h"
#include "support/HttpClient.h"
#include "support/RequestJson.h"
#include "support/ServiceProcess.h"
#include "support/TestSetup.h"

namespace servicetest {
namespace {

namespace endpoints = protocol::endpoints;
using namespace std::chrono_literals;

// A request known to be good, so that a refusal in these tests comes from the framing or header
// lines around it.
std::string devkeyBody() { return RequestJson().text("game", kGame).str(); }

// Chunk sizes are written in hexadecimal without a prefix: 16 bytes have to be announced as 10,
// and a plain 16 would be read as 22.
std::string hex(std::size_t value) {
    std::ostringstream out;
    out << std::hex << value;
    return out.str();
}

// A request's first lines with the game's credential; lines adds header lines ("Name: value\r\n").
std::string head(const std::string& path, const std::string& lines, const char* version = "HTTP/1.1") {
    // The last line end is the blank line that closes the header, so every line passed in must
    // bring its own. Host and the body's framing are left to the caller, as the tests omit, double
    // or contradict them on purpose.
    return "POST " + path + " " + version + "\r\nZentuAuth: Basic " + kCredential + "\r\n" + lines + "\r\n";
}

// Sends the body as one chunk, then the chunk of size 0, the trailer lines and the closing blank
// line. The trailer must consist of whole lines; when it is empty the request ends in 0 and two
// line ends.
std::string chunked(const std::string& body, const std::string& trailer) {
    return head(endpoints::devkey.path, "Host: x\r\nTransfer-Encoding: chunked\r\n") + hex(body.size()) + "\r\n" + body +
           "\r\n0\r\n" + trailer + "\r\n";
}

// Processor time the process has used, from /proc.
std::chrono::milliseconds cpuTime(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The second field is the program's name in parentheses and may itself hold blanks or
    // parentheses, so counting starts behind the last one. The +2 skips it and the blank after it,
    // which makes the next field number 3. The process must still exist: with an empty text, npos
    // + 2 wraps round to 1 and substr throws.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int index = 3; fields >> field && index <= 15; ++index) {
        if (index >= 14) ticks += std::stol(field);  // utime, stime
    }
    // Multiplied before dividing, or whole-number division would drop everything below a second.
    // At 100 ticks a second, 50 ticks give 50,000 / 100 = 500 ms.
    return std::chrono::milliseconds(ticks * 1000 / sysconf(_SC_CLK_TCK));
}

// Reads the VmRSS line of /proc, which the kernel gives in kB; stol skips the blanks before the
// number and stops at the unit. The result is -1 when there is no such line, as for a process that
// has ended.
long residentKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// UndefinedBehaviorSanitizer checks an object's type through a pipe of its own: in a sanitizer
// build of the program with no descriptor left, every such check fails and reports a fault
// that is none.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The nested #if is needed because a preprocessor without __has_feature cannot parse the call,
// even behind a defined() on the same line. The flag tells how this test was built, so it fits the
// program only when both are built alike.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Runs the real program as a child process, one at a time. A test calls start first, since serving
// and logLines use process_ without checking it, and may call it again for other options. The data
// directory stays the same across the starts of one test, while the log is new each time.
class HttpFrontTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Room for this test's own client connections.
        rlimit limit{};
        // Raising the soft limit to the hard one needs no privilege. Child processes inherit it,
        // so the service also starts with the raised limit unless a launcher lowers it.
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }

    // The program on a free loopback port of its own; false when it did not start.
    bool start(std::vector<std::string> arguments = {}, const std::vector<std::string>& launcher = {}) {
        // Port 0 lets the system choose a free port, which waitForPort then finds out. The pair
        // goes to the front, ahead of the test's own options.
        arguments.insert(arguments.begin(), {"--listen", "127.0.0.1:0"});
        // Gives up the old process before the new one is made, as both use the same data
        // directory. The assignment alone would start the new one first.
        process_.reset();
        // The rising number gives each start its own log, so the counts taken from logLines cover
        // the present process and not the ones before it.
        process_ = std::make_unique<ServiceProcess>(arguments, programEnvironment(temp_.path() / "data"),
                                                    temp_.path() / ("service" + std::to_string(++starts_) + ".log"), launcher);
        port_ = process_->waitForPort();
        return port_ != 0;
    }

    // Still running, and a new client is served.
    bool serving() {
        // -1000 is the answer of waitForExit for a process still running, and 0 ms makes this a
        // glance without waiting.
        if (process_->waitForExit(0ms) != -1000) return false;
        // A new connection on purpose: an old one could still be served while the program no
        // longer accepts any.
        return HttpClient(port_, kCredential).post(endpoints::devkey.path, devkeyBody()).succeeded();
    }

    // Request lines reach the log within 100 ms of their answer: it is read once it has
    // stopped growing.
    std::vector<std::string> logLines(const std::string& containing) const {
        std::string log = process_->log();
        // Two equal readings 150 ms apart end the wait, longer than the 100 ms a line may take.
        // After 60 rounds, 9 seconds, a log that still grows is used as last read.
        for (int i = 0; i < 60; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            std::string again = process_->log();
            if (again == log) break;
            log = std::move(again);
        }
        std::vector<std::string> found;
        std::istringstream in(log);
        for (std::string line; std::getline(in, line);) {
            if (line.find(containing) != std::string::npos) found.push_back(line);
        }
        return found;
    }

    // Declared before process_ and therefore destroyed after it: the process is let go before the
    // directory with its data and logs.
    TempDir temp_;
    std::unique_ptr<ServiceProcess> process_;
    std::uint16_t port_ = 0;
    int starts_ = 0;
};

// Sends each trailer on a connection of its own and asks after every one whether the program still
// serves. The limit must hold for a single long field and for many short ones alike.
TEST_F(HttpFrontTest, TrailersCountAgainstTheHeaderLimitAndNoneEndsTheProcess) {
    ASSERT_TRUE(start()) << process_->log();
    const long residentBefore = residentKiB(process_->pid());
    // A line is 8 + 40 + 2 = 50 bytes, so 200 of them make up the 10,000. No single field is
    // large, and the 431 must come from their sum.
    std::string manyFields;
    while (manyFields.size() < 10'000) manyFields += "X-Part: " + std::string(40, 'q') + "\r\n";
    std::string hugeTrailer;
    while (hugeTrailer.size() < 4'000'000) hugeTrailer += "X-Flood: " + std::string(90, 'f') + "\r\n";
    struct Case {
        const char* what;
        std::string trailer;
        int status;  // 0: the answer may be lost as the connection is closed under a client still sending
    };
    // The fields of 65,534 and 65,535 bytes lie at the edge of what a 16-bit length can hold.
    // Content-Length is refused in a trailer at any size, since it would speak about the framing
    // after the body has been read.
    const Case cases[] = {
        {"no trailer", "", 200},
        {"a small trailer", "X-Checksum: 1234\r\n", 200},
        {"a Content-Length in the trailer", "Content-Length: 5\r\n", 400},
        {"a field of 9,000 bytes", "X-Pad: " + std::string(9000, 'p') + "\r\n", 431},
        {"a field of 65,534 bytes", "X-Pad: " + std::string(65534, 'p') + "\r\n", 431},
        {"a field of 65,535 bytes", "X-Pad: " + std::string(65535, 'p') + "\r\n", 431},
        {"a field of 200,000 bytes", "X-Pad: " + std::string(200000, 'p') + "\r\n", 431},
        {"10 KB of small fields", manyFields, 431},
        {"4 MB of trailer lines", hugeTrailer, 0},
    };
    for (const Case& c : cases) {
        HttpClient client(port_);
        const HttpResult reply = client.raw(chunked(devkeyBody(), c.trailer));
        if (c.status != 0) EXPECT_EQ(reply.status, c.status) << c.what;
        else EXPECT_TRUE(reply.status == 431 || reply.status == 0) << c.what << ": " << reply.status;
        // After a refusal the rest of the trailer may still be on its way, so the connection has
        // to be closed or those bytes would be taken for the next request.
        if (c.status == 200) EXPECT_TRUE(reply.succeeded()) << c.what << ": " << reply.body;
        else EXPECT_TRUE(reply.closed || reply.status == 0) << c.what;
        // Asked after every row, so that a crash is put down to the trailer that caused it. The
        // test stops there, as later rows would tell nothing.
        ASSERT_TRUE(serving()) << c.what << "\n" << process_->log();
    }
    // The trailers were never kept: the process is about the size it was.
    EXPECT_LT(residentKiB(process_->pid()) - residentBefore, 32 * 1024);
    // Five rows are sure to be refused with 431. The 4 MB one may add a sixth line, hence at least
    // 5 and not exactly 5.
    EXPECT_GE(logLines("431 rejected").size(), 5u) << process_->log();
}

// Most rows carry a complete second request, a login, behind an ambiguous first one. The first
// must get 400 and the connection be closed, and the log must show that the login was never
// handled.
TEST_F(HttpFrontTest, FramingsAProxyCouldReadOtherwiseAre400AndClosed) {
    ASSERT_TRUE(start()) << process_->log();
    // Read by its Content-Length, the body would end where the smuggled login begins.
    const std::string body = devkeyBody();
    const std::string loginBody = RequestJson().text("uid", "smuggled").text("pass", "").str();
    // Complete in itself, with credential, Host and a correct length, so it would be handled if
    // the service ever came to read it as a request.
    const std::string smuggled = head(endpoints::login.path, "Host: x\r\nContent-Length: " + std::to_string(loginBody.size()) + "\r\n") + loginBody;
    const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
    const std::string asChunks = hex(body.size()) + "\r\n" + body + "\r\n0\r\n\r\n";
    struct Case {
        const char* what;
        std::string request;
        int status;
    };
    // Rows that send the plain body have a Transfer-Encoding the service must refuse instead of
    // falling back to the length. Where chunks come with a Content-Length, the two end the body at
    // different places. The last three rows are the counter-check: plain chunked, the same in
    // another case, as coding names ignore case, and HTTP/1.0, which does not require a Host.
    const Case cases[] = {
        {"chunked, identity", head(endpoints::devkey.path, "Host: x\r\nTransfer-Encoding: chunked, identity\r\n" + length) + body + smuggled, 400},
        {"xchunked", head(endpoints::devkey.path, "Host: x\r\nTransfer-Encoding: xchunked\r\n" + length) + body + smuggled, 400},
        {"identity", head(endpoints::devkey.path, "Host: x\r\nTransfer-Encoding: identity\r\n" + length) + body + smuggled, 400},
        {"chunked, chunked", head(endpoints::devkey.path, "Host: x\r\nTransfer-Encoding: chunked, chunked\r\n" + length) + body + smuggled, 400},
        {"gzip, chunked", head(endpoints::devkey.path, "Host: x\r\nTransfer-Encoding: gzip, chunked\r\n") + asChunks + smuggled, 400},
        {"chunked with a parameter", head(endpoints::devkey.path, "Host: x\r\nTransfer-Encoding: chunked;x=1\r\n") + asChunks + smuggled, 400},
        {"chunked, identity alone", head(endpoints::devkey.path, "Host: x\r\nTransfer-Encoding: chunked, identity\r\n") + body + smuggled, 400},
        {"Content-Length, then chunked", head(endpoints::devkey.path, "Host: x\r\n" + length + "Transfer-Encoding: chunked\r\n") + asChunks + smuggled, 400},
        {"chunked, then Content-Length", head(endpoints::devkey.path, "Host: x\r\nTransfer-Encoding: chunked\r\n" + length) + asChunks + smuggled, 400},
        {"chunked on two lines", head(endpoints::devkey.path, "Host: x\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n") + asChunks + smuggled, 400},
        {"chunked in HTTP/1.0", head(endpoints::devkey.path, "Host: x\r\nTransfer-Encoding: chunked\r\n", "HTTP/1.0") + asChunks + smuggled, 400},
        {"two Content-Lengths", head(endpoints::devkey.path, "Host: x\r\n" + length + "Content-Length: 3\r\n") + body + smuggled, 400},
        {"no Host", head(endpoints::devkey.path, length) + body + smuggled, 400},
        {"two Hosts", head(endpoints::devkey.path, "Host: x\r\nHost: y\r\n" + length) + body + smuggled, 400},
        {"chunked", head(endpoints::devkey.path, "Host: x\r\nTransfer-Encoding: chunked\r\n") + asChunks, 200},
        {"Chunked", head(endpoints::devkey.path, "Host: x\r\nTransfer-Encoding: Chunked\r\n") + asChunks, 200},
        {"HTTP/1.0 without Host", head(endpoints::devkey.path, length, "HTTP/1.0") + body, 200},
    };
    for (const Case& c : cases) {
        HttpClient client(port_);
        const HttpResult reply = client.raw(c.request);
        EXPECT_EQ(reply.status, c.status) << c.what;
        if (c.status != 400) continue;
        EXPECT_EQ(reply.text("status"), "failed") << c.what;
        // The login's bytes still follow on this connection; kept open, it would deliver them as
        // the next request.
        EXPECT_TRUE(reply.closed) << c.what;
    }
    EXPECT_TRUE(serving());
    EXPECT_TRUE(logLines(" login ").empty()) << process_->log();
    // One log line for each of the fourteen rows with 400, so a refused row added to the table
    // changes this number too.
    EXPECT_EQ(logLines("400 rejected").size(), 14u) << process_->log();
}

// Idle connections opened and left, as many as asked for (fewer when connecting fails).
std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> idleConnections(boost::asio::io_context& context,
                                                                              std::uint16_t port, int count) {
    std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> sockets;
    for (int i = 0; i < count; ++i) {
        // The sockets use the context, so the caller must keep it alive longer than the returned
        // list; the tests declare it first.
        auto socket = std::make_unique<boost::asio::ip::tcp::socket>(context);
        boost::system::error_code ec;
        socket->connect({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
        if (ec) break;
        sockets.push_back(std::move(socket));
    }
    return sockets;
}

// Whether the service closes this connection (end of stream or a reset) within the time.
bool closedWithin(boost::asio::ip::tcp::socket& socket, std::chrono::milliseconds time) {
    // Without blocking, a read returns at once, and would_block means open but silent. Bytes that
    // do arrive are thrown away and do not count as a close. The socket stays in this mode
    // afterwards.
    socket.non_blocking(true);
    const auto deadline = std::chrono::steady_clock::now() + time;
    for (;;) {
        char byte = 0;
        boost::system::error_code ec;
        socket.read_some(boost::asio::buffer(&byte, 1), ec);
        if (ec && ec != boost::asio::error::would_block) return true;
        // Checked after the read, so a time of 0 ms still gives one look at the connection.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
}

// Opens more idle connections than the process may have descriptors, measures the processor time
// it uses while nothing happens, and then asks for service with those connections still open.
TEST_F(HttpFrontTest, OutOfDescriptorsTheServiceStaysResponsiveAndIdles) {
    struct Case {
        const char* what;
        std::vector<std::string> launcher;  // the limit from the start
        bool lowerWhileRunning;             // the limit lowered under the running process
        const char* logged;
    };
    // prlimit sets the limit and then becomes the program under the same pid, so the measurements
    // below concern the service itself. In the first case the limit is there to be read at the
    // start; in the second it shows when accepting fails, which is why different log lines are
    // expected.
    const Case cases[] = {
        {"a limit of 256 from the start", {"/usr/bin/prlimit", "--nofile=256:256", "--"}, false, "as many as the descriptor limit"},
        {"a limit lowered to 256 while running", {}, true, "cannot accept"},
    };
    for (const Case& c : cases) {
        if (c.lowerWhileRunning && kSanitized) continue;  // see kSanitized
        // Every test client is 127.0.0.1: only the descriptors may run short here.
        ASSERT_TRUE(start({"--max-connections-per-address", "100000"}, c.launcher)) << c.what << "\n" << process_->log();
        if (c.lowerWhileRunning) {
            // Descriptors already open stay open under the lower limit; what fails is opening
            // further ones.
            const rlimit low{256, 256};
            ASSERT_EQ(prlimit(process_->pid(), RLIMIT_NOFILE, &low, nullptr), 0) << c.what;
        }
        boost::asio::io_context context;
        const auto idle = idleConnections(context, port_, 400);
        // More than 256 can connect although the service cannot hold that many, because the kernel
        // completes connections in the listen queue before the program accepts them.
        ASSERT_GT(idle.size(), 300u) << c.what;
        // Lets the burst of connections settle, so that the work of accepting them is not
        // measured.
        std::this_thread::sleep_for(500ms);
        // Over about 2 seconds the process may use less than a quarter of the time, some 500 ms,
        // where a loop that never rests would use close to 2,000.
        const auto cpuBefore = cpuTime(process_->pid());
        const auto wallBefore = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(2s);
        const auto cpu = cpuTime(process_->pid()) - cpuBefore;
        const auto wall = std::chrono::steady_clock::now() - wallBefore;
        // Spinning on accept takes a whole processor; a generous bound for a loaded machine.
        EXPECT_LT(cpu * 4, wall) << c.what << ": " << cpu.count() << " ms of processor time";
        EXPECT_TRUE(serving()) << c.what << "\n" << process_->log();
        // Accepting may fail many times in this period, but the log must say so once and not fill
        // up with repeats.
        EXPECT_EQ(logLines(c.logged).size(), 1u) << c.what << "\n" << process_->log();
    }
}

// Six idle connections come first, then three clients that are served and stay. With a cap of 6
// each newcomer costs the oldest idle connection its place: 0, 1 and 2 go, and 3, 4 and 5 remain
// beside the three clients.
TEST_F(HttpFrontTest, AtACapTheConnectionIdleTheLongestMakesRoom) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        const char* logged;
        int closed;  // how many of the six idle connections the three new clients take the place of
    };
    const Case cases[] = {
        {"in all", {"--max-connections", "6"}, "the most the service takes", 3},
        {"from one address", {"--max-connections-per-address", "6"}, "the most one address may", 3},
        {"from a trusted proxy", {"--max-connections-per-address", "2", "--trusted-proxies", "127.0.0.1"}, "connections:", 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(start(c.arguments)) << c.what << "\n" << process_->log();
        boost::asio::io_context context;
        auto idle = idleConnections(context, port_, 6);
        ASSERT_EQ(idle.size(), 6u);
        // Time for the service to accept all six before the first new client comes.
        std::this_thread::sleep_for(200ms);
        // Each new client is served, and stays; the oldest idle ones go, first in, first out.
        std::vector<std::unique_ptr<HttpClient>> clients;
        for (int i = 0; i < 3; ++i) {
            // Kept in the list so the connections stay open. A client destroyed after its request
            // would free a place, and no idle connection would have to go.
            clients.push_back(std::make_unique<HttpClient>(port_, kCredential));
            EXPECT_TRUE(clients.back()->post(endpoints::devkey.path, devkeyBody()).succeeded()) << c.what << " " << i;
        }
        for (int i = 0; i < c.closed; ++i) EXPECT_TRUE(closedWithin(*idle[i], 10s)) << c.what << " " << i;
        std::this_thread::sleep_for(300ms);  // room for a wrong close to show
        // The time of 0 ms gives one look each, enough after the pause above.
        for (int i = c.closed; i < 6; ++i) EXPECT_FALSE(closedWithin(*idle[i], 0ms)) << c.what << " " << i;
        // Three connections are closed but the cap is logged once; in the proxy row no such line
        // may appear.
        EXPECT_EQ(logLines(c.logged).size(), c.closed != 0 ? 1u : 0u) << c.what << "\n" << process_->log();
    }
}

TEST_F(HttpFrontTest, OnlyATrustedProxysLastForwardedAddressNamesTheClient) {
    ASSERT_TRUE(start({"--trusted-proxies", "127.0.0.1, 10.0.0.0/8"})) << process_->log();
    struct Case {
        const char* what;
        std::string lines;
        std::string client;
    };
    const Case cases[] = {
        {"one line", "X-Forwarded-For: 203.0.113.7\r\n", "203.0.113.7"},
        {"the client's line, then the proxy's", "X-Forwarded-For: 6.6.6.6\r\nX-Forwarded-For: 203.0.113.7\r\n", "203.0.113.7"},
        {"a list", "X-Forwarded-For: 6.6.6.6, 7.7.7.7,203.0.113.7\r\n", "203.0.113.7"},
        {"a list on two lines", "X-Forwarded-For: 6.6.6.6, 7.7.7.7\r\nX-Forwarded-For: 203.0.113.8, 10.0.0.5\r\n", "203.0.113.8"},
        {"through trusted proxies", "X-Forwarded-For: 6.6.6.6, 203.0.113.9, 10.1.2.3, 10.0.0.1\r\n", "203.0.113.9"},
        {"with a port", "X-Forwarded-For: 203.0.113.10:4711\r\n", "203.0.113.10"},
        {"IPv6", "X-Forwarded-For: 2001:db8::1\r\n", "2001:db8::1"},
        {"IPv6 with a port", "X-Forwarded-For: [2001:db8::2]:4711\r\n", "2001:db8::2"},
        {"IPv4 as IPv6", "X-Forwarded-For: ::ffff:203.0.113.11\r\n", "203.0.113.11"},
        {"lower-case name", "x-forwarded-for: 203.0.113.12\r\n", "203.0.113.12"},
        {"missing", "", "127.0.0.1"},
        {"empty", "X-Forwarded-For: \r\n", "127.0.0.1"},
        {"garbage", "X-Forwarded-For: <script>\r\n", "127.0.0.1"},
        {"garbage last", "X-Forwarded-For: 203.0.113.13, unknown\r\n", "127.0.0.1"},
        {"a trailing comma", "X-Forwarded-For: 203.0.113.14,\r\n", "127.0.0.1"},
        {"a network, not an address", "X-Forwarded-For: 203.0.113.0/24\r\n", "127.0.0.1"},
    };
    const std::string body = devkeyBody();
    for (const Case& c : cases) {
        HttpClient client(port_);
        const HttpResult reply = client.raw(head(endpoints::devkey.path, "Host: x\r\n" + c.lines + "Content-Length: " +
                                                                             std::to_string(body.size()) + "\r\n") + body);
        EXPECT_TRUE(reply.succeeded()) << c.what;
        const auto lines = logLines("devkey 200");
        // Must end the test when it fails, as back() on an empty list is undefined.
        ASSERT_FALSE(lines.empty()) << c.what;
        // The address is the last word of the line. The rows share one log, so the newest line is
        // the one that belongs to this request.
        EXPECT_EQ(lines.back().substr(lines.back().rfind(' ') + 1), c.client) << c.what;
    }

    // A peer that is no trusted proxy is its own client, whatever it writes.
    ASSERT_TRUE(start({"--trusted-proxies", "10.0.0.0/8"})) << process_->log();
    HttpClient client(port_);
    EXPECT_TRUE(client.raw(head(endpoints::devkey.path, "Host: x\r\nX-Forwarded-For: 203.0.113.7\r\nContent-Length: " +
                                                            std::to_string(body.size()) + "\r\n") + body).succeeded());
    const auto lines = logLines("devkey 200");
    // Exactly one, because the second start began a new log without the lines of the table above.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.back().substr(lines.back().rfind(' ') + 1), "127.0.0.1");
}

// A failed login is still answered with HTTP 200 and says no in its body, so the status alone
// would not show it in the log; the word denied has to.
TEST_F(HttpFrontTest, AWrongPasswordIsLoggedAsDenied) {
    ASSERT_TRUE(start()) << process_->log();
    HttpClient client(port_, kCredential);
    // Login expects both members encrypted, so the values are sealed with the same cipher and
    // keys. Sent plain, they would be refused as a bad request before any password was looked at.
    const auto seal = [](const std::string& plain) { return protocol::AccountCipher::encrypt(plain, kModulus, kDelement); };
    const HttpResult reply =
        client.post(endpoints::login.path, RequestJson().text("uid", seal("nobody")).text("pass", seal("wrong")).str());
    // The data directory is new and nobody signed up, so an unknown uid gets the plain answer no
    // and not an error.
    EXPECT_EQ(reply.text("valid"), "no") << reply.body;
    EXPECT_EQ(logLines("login 200 denied").size(), 1u) << process_->log();
}

}  // namespace
}  // namespace servicetest
