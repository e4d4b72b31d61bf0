/*
 * Carries an admin command between two processes over a Unix stream socket. callAdminSocket sends
 * the number of arguments on a line, each argument ended by a zero byte, then any input, and
 * closes its sending side; serveOne hands these to serve_ and answers in frames, the last of
 * which, of kind x, holds the exit status. An AdminSocket owns the listening socket, its file and
 * one thread that serves a single client at a time, so commands arriving through it do not
 * overlap.
 */
#include "service/admin/AdminSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace service {
namespace {

constexpr std::size_t kMaxArguments = 64;
constexpr std::size_t kMaxArgumentBytes = 4096;

bool addressOf(const std::filesystem::path& path, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    // sun_path has to hold the terminating zero as well: of its 108 bytes on Linux a path may use
    // 107.
    if (text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

int connectTo(const std::filesystem::path& path) {
    sockaddr_un address;
    if (!addressOf(path, address)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

// send may take only part of the data, so the rest is offered again from where it stopped.
// MSG_NOSIGNAL turns a vanished peer into a false result instead of a SIGPIPE, which by default
// ends the process.
bool sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool sendFrame(int fd, char kind, const std::string& bytes) {
    const auto size = static_cast<std::uint32_t>(bytes.size());
    // The length follows the kind in four bytes, highest first: a frame of 300 bytes of output
    // starts with o, 0, 0, 1, 44, as 300 = 1 * 256 + 44. It has to fit in 32 bits.
    const char head[5] = {kind, static_cast<char>(size >> 24), static_cast<char>(size >> 16), static_cast<char>(size >> 8),
                          static_cast<char>(size)};
    return sendAll(fd, head, sizeof head) && sendAll(fd, bytes.data(), bytes.size());
}

// Reads from a socket through a buffer: up to a byte, or a line.
class Reader {
public:
    explicit Reader(int fd) : fd_(fd) {}
    bool until(char end, std::string& out, std::size_t max) {
        out.clear();
        for (;;) {
            // At the end of the stream a last line without its newline still counts; an argument
            // without its zero byte does not, as it may have been cut short.
            if (next_ == buffer_.size() && !fill()) return !out.empty() && end == '\n';
            const char c = buffer_[next_++];
            if (c == end) return true;
            if (out.size() == max) return false;
            out += c;
        }
    }
    bool exactly(std::size_t count, std::string& out) {
        out.clear();
        while (out.size() < count) {
            if (next_ == buffer_.size() && !fill()) return false;
            const std::size_t take = std::min(count - out.size(), buffer_.size() - next_);
            out.append(buffer_, next_, take);
            next_ += take;
        }
        return true;
    }

private:
    // Replaces the buffer, so it may be called only when all of it has been read.
    bool fill() {
        char chunk[16384];
        ssize_t got;
        do got = ::recv(fd_, chunk, sizeof chunk, 0);
        while (got < 0 && errno == EINTR);
        if (got <= 0) return false;
        buffer_.assign(chunk, static_cast<std::size_t>(got));
        next_ = 0;
        return true;
    }
    int fd_;
    std::string buffer_;
    std::size_t next_ = 0;
};

}  // namespace

AdminSocket::AdminSocket(std::filesystem::path path, Serve serve) : path_(std::move(path)), serve_(std::move(serve)) {}

AdminSocket::~AdminSocket() {
    stopping_ = true;
    // The thread uses listener_, so it has to end before the close. When idle it sees stopping_
    // within about 200 ms, but a command under way is waited for.
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) {
        ::close(listener_);
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
}

bool AdminSocket::start(std::string& error) {
    sockaddr_un address;
    if (!addressOf(path_, address)) {
        error = "the admin socket's path " + path_.string() + " is too long for a Unix socket";
        return false;
    }
    if (const int other = connectTo(path_); other >= 0) {
        ::close(other);
        error = "another process answers on the admin socket " + path_.string();
        return false;
    }
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);  // left by a process that ended without removing it
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Made with no access for others from the start, then owner-only in so many words.
    const mode_t mask = ::umask(0177);
    // bind creates the file with what the mask leaves: 0777 without 0177 is 0600. The mask belongs
    // to the whole process, so it is put back straight after.
    const bool bound = listener_ >= 0 && ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(mask);
    if (!bound || ::chmod(path_.c_str(), 0600) != 0 || ::listen(listener_, 4) != 0) {
        error = "cannot make the admin socket " + path_.string() + ": " + std::strerror(errno);
        if (listener_ >= 0) ::close(listener_);
        listener_ = -1;
        return false;
    }
    thread_ = std::thread([this] { run(); });
    return true;
}

void AdminSocket::run() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 200) <= 0) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        ucred peer{};
        socklen_t size = sizeof peer;
        // Only a process of the service's own user is served. Others, root included when the
        // service runs as another user, see the connection close without an x frame, which
        // callAdminSocket returns as broken.
        if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid()) {
            // A client that stops sending or reading does not hold the socket for long.
            const timeval timeout{60, 0};
            ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
            serveOne(client);
        }
        ::close(client);
    }
}

void AdminSocket::serveOne(int client) {
    Reader reader(client);
    std::string line;
    // Four digits at most keep stoul in range. A request that breaks this or a later limit is
    // dropped unanswered, and the caller gets broken.
    if (!reader.until('\n', line, 4) || line.empty() || line.find_first_not_of("0123456789") != std::string::npos) return;
    const std::size_t count = std::stoul(line);
    if (count > kMaxArguments) return;
    std::vector<std::string> arguments(count);
    for (std::string& argument : arguments) {
        if (!reader.until('\0', argument, kMaxArgumentBytes)) return;
    }
    // log and now are not set here; a serve_ that hands io to runAdmin has to supply them.
    AdminIo io;
    io.out = [client](const std::string& bytes) { sendFrame(client, 'o', bytes); };
    io.err = [client](const std::string& bytes) { sendFrame(client, 'e', bytes); };
    // The input has to come through the same Reader, because its buffer may already hold import
    // lines that arrived with the arguments.
    io.readLine = [&reader](std::string& out) { return reader.until('\n', out, 16 * 1024 * 1024); };
    const int status = serve_(arguments, io);
    sendFrame(client, 'x', std::to_string(status));
}

AdminCall callAdminSocket(const std::filesystem::path& path, const std::vector<std::string>& arguments, std::istream* input,
                          const AdminOutput& output, int& status) {
    const int fd = connectTo(path);
    if (fd < 0) return AdminCall::noService;
    std::string request = std::to_string(arguments.size()) + "\n";
    for (const std::string& argument : arguments) request += argument + '\0';
    bool sent = sendAll(fd, request.data(), request.size());
    if (sent && input != nullptr) {
        char chunk[16384];
        // read fails on the last short chunk, so the count and not the stream's state steers the
        // loop: 20000 bytes go out as 16384 and 3616, then a count of 0 ends it.
        while (sent && input->read(chunk, sizeof chunk).gcount() > 0)
            sent = sendAll(fd, chunk, static_cast<std::size_t>(input->gcount()));
    }
    ::shutdown(fd, SHUT_WR);
    // The shutdown above marks the end of the input, without which the service's readLine would
    // wait for more. Answers are read even when sending failed, as the service may have ended the
    // command early and left its reason and status.
    Reader reader(fd);
    AdminCall call = AdminCall::broken;
    std::string head;
    std::string bytes;
    while (reader.exactly(5, head)) {
        // char may be signed, so each length byte is made unsigned before widening; a byte of 200
        // would otherwise set all the higher bits.
        const std::size_t size = (static_cast<std::size_t>(static_cast<unsigned char>(head[1])) << 24) |
                                 (static_cast<std::size_t>(static_cast<unsigned char>(head[2])) << 16) |
                                 (static_cast<std::size_t>(static_cast<unsigned char>(head[3])) << 8) |
                                 static_cast<unsigned char>(head[4]);
        if (!reader.exactly(size, bytes)) break;
        if (head[0] == 'x') {
            status = std::atoi(bytes.c_str());
            call = AdminCall::done;
            break;
        }
        output(head[0], bytes);
    }
    ::close(fd);
    return call;
}

}  // namespace service
