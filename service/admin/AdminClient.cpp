/*
 * Takes an admin command from the command line to its result: leading options become service
 * settings, the rest is parsed here so that bad use ends before a store is touched, and the
 * command then goes either over the admin socket or to a store opened in this process. Both routes
 * send their result through one Output and end in its finish, which settles the exit status. Files
 * for export and import are opened before either route is tried, so a bad path fails with nothing
 * carried out.
 */
#include "service/admin/AdminClient.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "service/ServiceConfig.h"
#include "service/admin/AdminCommands.h"
#include "service/admin/AdminSocket.h"
#include "service/log/LogFile.h"
#include "service/store/Store.h"

namespace service {
namespace {

int badUse(const std::string& why) {
    std::fprintf(stderr, "zorbolt-service admin: %s\n%s", why.c_str(), adminUsage().c_str());
    return kAdminBadUse;
}

// Where the result goes: standard output, or a file made for its owner only (an export holds
// password hashes and device keys), written beside its name and renamed over it once complete.
class Output {
public:
    // With an empty path nothing is opened and write goes to standard output. Otherwise a partial
    // file from an earlier run is removed first, because O_EXCL refuses an existing name; O_EXCL
    // in turn makes sure the mode 0600 applies, as open sets a mode only on a file it creates.
    bool open(const std::string& path) {
        if (path.empty()) return true;
        path_ = path;
        partial_ = path + ".partial";
        ::unlink(partial_.c_str());
        const int fd = ::open(partial_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        file_ = fd < 0 ? nullptr : ::fdopen(fd, "w");
        if (file_ == nullptr && fd >= 0) ::close(fd);
        return file_ != nullptr;
    }
    // A failure is only noted, so the caller can keep streaming; finish turns it into the exit
    // status.
    void write(const std::string& bytes) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_ != nullptr ? file_ : stdout) != bytes.size()) failed_ = true;
    }
    // The status, made a failure when the file could not be completed.
    int finish(int status) {
        if (file_ == nullptr) return std::fflush(stdout) == 0 && !failed_ ? status : kAdminFailed;
        // fclose writes out what is still buffered, so a full disk may show up only here. It
        // stands first in the condition so that the file is closed even after a failed write.
        const bool written = std::fclose(file_) == 0 && !failed_;
        file_ = nullptr;
        // The rename happens only for a finished command and a complete file. In the other cases
        // the partial file goes and whatever stood under the final name is untouched.
        if (status == kAdminDone && written && std::rename(partial_.c_str(), path_.c_str()) == 0) return status;
        ::unlink(partial_.c_str());
        if (status == kAdminDone) std::fprintf(stderr, "zorbolt-service admin: cannot write %s\n", path_.c_str());
        return status == kAdminDone ? kAdminFailed : status;
    }

private:
    std::string path_;
    std::string partial_;
    std::FILE* file_ = nullptr;
    bool failed_ = false;
};

}  // namespace

int adminMain(const std::vector<std::string>& arguments) {
    std::vector<std::string> options;
    std::size_t next = 0;
    // Options are taken only before the command name, and each but --help needs a value: of --db
    // URL top GAME all, the first two words go to options and the last three to command. What
    // follows the name is left to parseAdmin.
    while (next < arguments.size() && arguments[next].rfind("-", 0) == 0) {
        const std::string& option = arguments[next];
        if (option == "--help" || option == "-h") {
            std::fputs(adminUsage().c_str(), stdout);
            return kAdminDone;
        }
        if (option != "--config" && option != "--db" && option != "--data-dir") return badUse("unknown option \"" + option + "\"");
        if (next + 1 == arguments.size()) return badUse(option + " needs a value");
        options.insert(options.end(), {option, arguments[next + 1]});
        next += 2;
    }
    std::vector<std::string> command(arguments.begin() + static_cast<std::ptrdiff_t>(next), arguments.end());
    AdminRequest request;
    std::string error;
    if (!parseAdmin(command, request, error)) return badUse(error);
    if (request.help) {
        std::fputs(adminHelp(request.command).c_str(), stdout);
        return kAdminDone;
    }
    ServiceConfig config;
    if (!ServiceConfig::load(options, ServiceConfig::processEnvironment, config, error)) return badUse(error);
    const ServiceSettings& settings = config.settings;
    if (settings.database.empty() && settings.dataDir.empty()) return badUse("no data directory or database is configured");
    const std::string database =
        settings.database.empty() ? "sqlite:" + (settings.dataDir / "service.db").string() : settings.database;
    if (!checkStoreUrl(database, error)) return badUse(error);

    // The backup is written by whoever holds the store, which may work in another folder.
    const std::string file = fileOperand(request);
    // parseAdmin lets backup have one operand and no options, so the last argument is the file.
    if (request.command == "backup") command.back() = std::filesystem::absolute(file).string();
    Output output;
    if (request.command == "export" && !output.open(file)) {
        std::fprintf(stderr, "zorbolt-service admin: cannot create %s.partial\n", file.c_str());
        return kAdminFailed;
    }
    std::ifstream inputFile;
    // Stays null for every command but import; no input is then sent over the socket, and readLine
    // reports the end at once.
    std::istream* input = nullptr;
    if (request.command == "import") {
        if (!file.empty()) inputFile.open(file, std::ios::binary);
        if (!file.empty() && !inputFile) {
            std::fprintf(stderr, "zorbolt-service admin: cannot read %s\n", file.c_str());
            return kAdminFailed;
        }
        input = file.empty() ? &std::cin : &inputFile;
    }

    if (database.rfind("sqlite:", 0) == 0) {
        int status = kAdminFailed;
        // The answer noService comes before any input is read, so the direct route below can still
        // read an import from its start.
        const auto call = callAdminSocket(settings.dataDir / "admin.sock", command, input, [&](char kind, const std::string& bytes) {
            if (kind == 'o') output.write(bytes);
            else std::fputs(bytes.c_str(), stderr);
        }, status);
        if (call == AdminCall::done) return output.finish(status);
        // The store is not tried directly after this: the service may have carried out part of the
        // command, and the input may be used up.
        if (call == AdminCall::broken) {
            std::fputs("zorbolt-service admin: the service closed its admin socket before the command was done\n", stderr);
            return output.finish(kAdminFailed);
        }
    }
    // No service answers for this SQLite file (its lock tells when one holds it regardless), or
    // the store is PostgreSQL, which every process reaches directly.
    auto store = openStore(database, error);
    if (!store) {
        std::fprintf(stderr, "zorbolt-service admin: cannot open the store: %s\n", error.c_str());
        return output.finish(kAdminFailed);
    }
    LogFile log(settings.logFile, settings.jsonLog);
    std::string logError;
    if (!log.open(logError)) std::fprintf(stderr, "zorbolt-service admin: %s\n", logError.c_str());
    AdminIo io;
    io.out = [&](const std::string& bytes) { output.write(bytes); };
    io.err = [](const std::string& bytes) { std::fputs(bytes.c_str(), stderr); };
    io.readLine = [input](std::string& line) { return input != nullptr && static_cast<bool>(std::getline(*input, line)); };
    io.log = [&](const std::string& line) { log.write(line); };
    io.now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return output.finish(runAdmin(request, *store, io));
}

}  // namespace service
