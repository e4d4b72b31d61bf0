/*
 * Turns command-line words into an AdminRequest and carries it out on a Store, in two separate
 * steps: parseAdmin checks the form alone, then runAdmin picks the command's function by name.
 * Those functions index operands and convert numbers without testing them again, so a request has
 * to come through parseAdmin first. The table kCommands drives parsing and the help texts, while
 * runs inside runAdmin ties the same names to functions. Results, reasons and log lines leave
 * through AdminIo, so no function here knows whether a socket or a terminal is at the other end.
 */
#include "service/admin/AdminCommands.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iterator>

#include "service/admin/BanList.h"
#include "service/admin/StoreTransfer.h"
#include "service/store/BoardPeriods.h"

namespace service {
namespace {

// The operand limits leave out --until and its TIME, which is why ban has 1 and 1. help follows a
// generated usage line and carries its own line breaks.
struct Command {
    const char* name;
    const char* operands;
    std::size_t minOperands;
    std::size_t maxOperands;
    bool takesUntil;
    const char* help;
};

// adminUsage lists the commands in this order. A new entry also needs one of the same name in
// runs.
const Command kCommands[] = {
    {"top", "GAME all|daily|weekly [N]", 2, 3, false,
     "Lists the board's first N entries (10; at most 1000) with what the public list hides: the device's\n"
     "public id and the user id of the account it is tied to. Tab-separated: rank, score, reached (UTC),\n"
     "device, user id, name.\n"},
    {"remove-scores", "DEVICE", 1, 1, false,
     "Takes every score of the device (its public id, as top shows it) off every board, all-time, daily\n"
     "and weekly, in every service process at once. The device and its backup stay.\n"},
    {"ban", "DEVICE|ADDRESS [--until TIME]", 1, 1, true,
     "Refuses the requests of a device (its public id) or of a client address, with the failure answer\n"
     "the game shows, until TIME (2027-01-31, 2027-01-31T18:00:00Z, or from now: 30m, 12h, 7d) or until\n"
     "lifted with unban. Its scores stay: remove them with remove-scores.\n"},
    {"unban", "DEVICE|ADDRESS", 1, 1, false, "Lifts a ban.\n"},
    {"bans", "", 0, 0, false, "Lists the bans: what is refused and until when.\n"},
    {"delete-account", "USER-ID", 1, 1, false,
     "Deletes the account with this user id and everything of its player: the e-mail address, the\n"
     "password hashes, the devices tied to it with their names, cities, countries and backups, their\n"
     "scores and board entries. On SQLite the bytes are overwritten in the file as well.\n"},
    {"export", "[FILE]", 0, 1, false,
     "Writes the whole store as JSON lines (the same for SQLite and PostgreSQL) to FILE (made for its\n"
     "owner only: it holds password hashes and device keys) or to standard output.\n"},
    {"import", "[FILE]", 0, 1, false,
     "Reads an export from FILE or standard input into an empty store, boards and all.\n"},
    {"backup", "FILE", 1, 1, false,
     "Copies the running SQLite store, consistent, into FILE (replaced whole when it exists). A PostgreSQL\n"
     "store is copied with pg_dump or a base backup: see docs/operations.md.\n"},
};

const Command* commandNamed(const std::string& name) {
    const auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [&](const Command& c) { return name == c.name; });
    return found == std::end(kCommands) ? nullptr : found;
}

// TIME of ban --until: a UTC date, a UTC date and time, or a span from now.
bool parseUntil(const std::string& text, UnixTime now, UnixTime& until) {
    // A span is one to five digits and a unit: 12h has its first non-digit at index 2, the last
    // place, and gives now + 12 * 3600 = now + 43200. The length limit keeps stoll and the product
    // far from overflow (99999d is about 8.6 billion seconds). Digits alone have no such index and
    // fall through to the date.
    if (text.size() >= 2 && text.size() <= 6 && text.find_first_not_of("0123456789") == text.size() - 1) {
        const long long amount = std::stoll(text.substr(0, text.size() - 1));
        const char unit = text.back();
        const long long seconds = unit == 'm' ? 60 : unit == 'h' ? 3600 : unit == 'd' ? 86400 : 0;
        until = now + amount * seconds;
        // An unknown unit has left seconds at 0, so 12x is refused here, and so is 0d.
        return seconds != 0 && amount > 0;
    }
    std::tm parts{};
    const char* end = ::strptime(text.c_str(), "%Y-%m-%d", &parts);
    if (end != nullptr && *end == 'T') end = ::strptime(end, "T%H:%M:%SZ", &parts);
    if (end == nullptr || *end != '\0') return false;
    // timegm reads the parts as UTC whatever the machine's time zone. A result of 0 is refused
    // because ban and bans read an until of 0 as a ban without an end.
    until = ::timegm(&parts);
    return until > 0;
}

std::string utcText(UnixTime t) {
    const std::time_t time = t;
    std::tm utc{};
    gmtime_r(&time, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// Gives up to 15 significant digits without trailing zeros: 1200 stays 1200, and 0.1 shows none of
// its binary rounding.
std::string scoreText(double score) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", score);
    return text;
}

bool isAddress(const std::string& subject) { return subject.find_first_of(".:") != std::string::npos; }

int failed(const AdminIo& io, const std::string& what, const std::string& detail) {
    io.err(what + (detail.empty() ? std::string() : ": " + detail) + "\n");
    return kAdminFailed;
}

// The subject a ban of DEVICE|ADDRESS is kept under, and what it shows; false after saying why.
bool banSubject(Store& store, const std::string& named, const AdminIo& io, Ban& ban) {
    // shown keeps the operand as typed for the listing, while subject is the key the ban is stored
    // and lifted under. ban and unban both come through here so that they agree on it.
    ban.shown = named;
    if (isAddress(named)) {
        ban.subject = addressBanSubject(named);
        // The comma runs failed for its message and drops its status, leaving false as the result.
        if (ban.subject.empty()) return failed(io, "\"" + named + "\" is not an IP address", ""), false;
        return true;
    }
    const auto key = store.deviceKeyOf(named);
    if (key.code == StoreCode::notFound) return failed(io, "no device has the public id " + named, ""), false;
    if (!key.ok()) return failed(io, "cannot find the device", key.detail), false;
    ban.subject = deviceBanSubject(key.value);
    return true;
}

int top(const AdminRequest& r, Store& store, const AdminIo& io) {
    const std::string& board = r.operands[1];
    const BoardKind kind = board == "daily" ? BoardKind::daily : board == "weekly" ? BoardKind::weekly : BoardKind::all;
    // stoi cannot throw here, as parseAdmin let only one to four digits through; likewise a board
    // that is neither daily nor weekly above can only be all.
    const int count = r.operands.size() == 3 ? std::stoi(r.operands[2]) : 10;
    const auto ranked = store.rankedDevices(r.operands[0], kind, periodStart(kind, io.now), count);
    if (!ranked.ok()) return failed(io, "cannot read the board", ranked.detail);
    std::string text = "rank\tscore\treached\tdevice\tuser id\tname\n";
    int rank = 0;
    for (const RankedDevice& entry : ranked.value) {
        // Ranks count rows from 1, so devices with equal scores still get ranks of their own, in
        // the order the store returned them.
        text += std::to_string(++rank) + "\t" + scoreText(entry.score) + "\t" + utcText(entry.reachedAt) + "\t" +
                entry.devicePublicId + "\t" + entry.accountUid + "\t" + entry.name + "\n";
    }
    io.out(text);
    return kAdminDone;
}

int removeScores(const AdminRequest& r, Store& store, const AdminIo& io) {
    const auto removed = store.removeScores(r.operands[0]);
    if (removed.code == StoreCode::notFound) return failed(io, "no device has the public id " + r.operands[0], "");
    if (!removed.ok()) return failed(io, "cannot remove the scores", removed.detail);
    const std::string line = "removed " + std::to_string(removed.value.scores) + " scores of device " + r.operands[0] +
                             " from every board";
    // Logged after the store has confirmed the change, so a failed command leaves no line in the
    // log. The other changing commands keep the same order.
    io.log("admin: " + line);
    io.out(line + "\n");
    return kAdminDone;
}

int ban(const AdminRequest& r, Store& store, const AdminIo& io) {
    Ban ban;
    // parseAdmin has checked the form of this text against a time of 0. It is read again with the
    // real now, so 12h counts from when the command is carried out.
    if (!r.until.empty() && !parseUntil(r.until, io.now, ban.until)) return failed(io, "\"" + r.until + "\" is not a time", "");
    if (!banSubject(store, r.operands[0], io, ban)) return kAdminFailed;
    if (const auto added = store.addBan(ban); !added.ok()) return failed(io, "cannot add the ban", added.detail);
    const std::string line = "banned " + ban.shown + (ban.until == 0 ? std::string(" until lifted") : " until " + utcText(ban.until));
    io.log("admin: " + line);
    io.out(line + "\n");
    return kAdminDone;
}

int unban(const AdminRequest& r, Store& store, const AdminIo& io) {
    Ban ban;
    if (!banSubject(store, r.operands[0], io, ban)) return kAdminFailed;
    const auto lifted = store.liftBan(ban.subject);
    if (lifted.code == StoreCode::notFound) return failed(io, r.operands[0] + " is not banned", "");
    if (!lifted.ok()) return failed(io, "cannot lift the ban", lifted.detail);
    io.log("admin: lifted the ban of " + ban.shown);
    io.out("lifted the ban of " + ban.shown + "\n");
    return kAdminDone;
}

int bans(const AdminRequest&, Store& store, const AdminIo& io) {
    const auto all = store.bans();
    if (!all.ok()) return failed(io, "cannot read the bans", all.detail);
    std::string text = "banned\tuntil\n";
    for (const Ban& ban : all.value) text += ban.shown + "\t" + (ban.until == 0 ? std::string("lifted") : utcText(ban.until)) + "\n";
    io.out(text);
    return kAdminDone;
}

int deleteAccount(const AdminRequest& r, Store& store, const AdminIo& io) {
    const auto removed = store.deleteAccount(r.operands[0]);
    if (removed.code == StoreCode::notFound) return failed(io, "no account has this user id", "");
    if (!removed.ok()) return failed(io, "cannot delete the account", removed.detail);
    // The user id stays out of the log: the player asked to be forgotten.
    const std::string line = "deleted an account with its " + std::to_string(removed.value.devices) + " devices and " +
                             std::to_string(removed.value.scores) + " scores";
    io.log("admin: " + line);
    io.out(line + "\n");
    // A successful result can still carry a detail: the account is deleted, and the text goes to
    // err as a warning without changing the status.
    if (!removed.detail.empty()) io.err("warning: " + removed.detail + "\n");
    return kAdminDone;
}

int exportAll(const AdminRequest&, Store& store, const AdminIo& io) {
    // The records themselves go to out, so no summary may follow there: it would end up inside the
    // export. The counts go to the log alone. After a failure midway, the failed status is what
    // makes the client's Output drop its partial file.
    const auto exported = exportStore(store, io.out);
    if (!exported.ok()) return failed(io, "cannot export the store", exported.detail);
    io.log("admin: exported " + describe(exported.value));
    return kAdminDone;
}

int importAll(const AdminRequest&, Store& store, const AdminIo& io) {
    // Records are pulled through readLine, a line per call, so the same code takes them from a
    // file, standard input or the socket.
    const auto imported = importStore(store, io.readLine);
    if (!imported.ok()) return failed(io, "import stopped", imported.detail);
    io.log("admin: imported " + describe(imported.value));
    io.out("imported " + describe(imported.value) + "\n");
    return kAdminDone;
}

int backup(const AdminRequest& r, Store& store, const AdminIo& io) {
    const auto copied = store.backupTo(r.operands[0]);
    if (!copied.ok()) return failed(io, "no backup made", copied.detail);
    io.log("admin: backed the store up to " + r.operands[0]);
    io.out("backed the store up to " + r.operands[0] + "\n");
    return kAdminDone;
}

}  // namespace

bool parseAdmin(const std::vector<std::string>& arguments, AdminRequest& out, std::string& error) {
    out = AdminRequest{};
    if (arguments.empty()) {
        error = "no command given";
        return false;
    }
    out.command = arguments[0];
    const Command* command = commandNamed(out.command);
    if (command == nullptr) {
        error = "unknown command \"" + out.command + "\"";
        return false;
    }
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Help is taken before operands are counted, so ban --help works without a DEVICE. Errors
        // in the words before it are still reported first.
        if (argument == "--help" || argument == "-h") {
            out.help = true;
            return true;
        }
        // For a command without until this test fails, and --until ends as an unknown option
        // below. A second --until is refused rather than replacing the first.
        if (argument == "--until" && command->takesUntil) {
            if (i + 1 == arguments.size() || !out.until.empty()) {
                error = "--until needs one TIME";
                return false;
            }
            out.until = arguments[++i];
            // Only the form is judged, so now may be 0: 7d becomes 604800, which passes as a time
            // above 0.
            UnixTime ignored = 0;
            if (!parseUntil(out.until, 0, ignored)) {
                error = "\"" + out.until + "\" is not a time (2027-01-31, 2027-01-31T18:00:00Z, 30m, 12h, 7d)";
                return false;
            }
        } else if (argument.size() > 1 && argument[0] == '-') {
            // A single dash counts as an operand, but anything longer that starts with one lands
            // here, so a file named -x has to be given as ./-x.
            error = "unknown option \"" + argument + "\" of " + out.command;
            return false;
        } else {
            out.operands.push_back(argument);
        }
    }
    if (out.operands.size() < command->minOperands || out.operands.size() > command->maxOperands) {
        error = out.command + " takes " + (*command->operands == '\0' ? std::string("no operands") : command->operands);
        return false;
    }
    if (out.command == "top") {
        const std::string& board = out.operands[1];
        const std::string count = out.operands.size() == 3 ? out.operands[2] : "10";
        // The order of the tests protects stoi, which throws on empty text and on a number too
        // large: it runs only on one to four digits. 0 and 1001 then fail the range, while 0010
        // passes as 10.
        const bool countOk = !count.empty() && count.size() <= 4 && count.find_first_not_of("0123456789") == std::string::npos &&
                             std::stoi(count) >= 1 && std::stoi(count) <= 1000;
        if (board != "all" && board != "daily" && board != "weekly") error = "the board is all, daily or weekly";
        else if (!countOk) error = "N is a number from 1 to 1000";
    }
    // error doubles as the result of the checks on top, so it has to be empty when the caller
    // passes it in.
    return error.empty();
}

std::string adminUsage() {
    std::string text =
        "usage: zorbolt-service admin [--config FILE] [--db URL] [--data-dir DIR] COMMAND [OPERANDS] [--help]\n"
        "The store is the service's (the same settings). On SQLite a running service carries the command\n"
        "out through its admin socket in the data directory; PostgreSQL is reached directly.\n"
        "Commands:\n";
    for (const Command& command : kCommands) text += std::string("  ") + command.name + " " + command.operands + "\n";
    return text;
}

std::string adminHelp(const std::string& name) {
    const Command* command = commandNamed(name);
    if (command == nullptr) return adminUsage();
    return std::string("usage: zorbolt-service admin ") + command->name + " " + command->operands + "\n" + command->help;
}

std::string fileOperand(const AdminRequest& request) {
    const bool takesFile = request.command == "export" || request.command == "import" || request.command == "backup";
    return takesFile && !request.operands.empty() ? request.operands[0] : std::string();
}

int runAdmin(const AdminRequest& request, Store& store, const AdminIo& io) {
    using Run = int (*)(const AdminRequest&, Store&, const AdminIo&);
    struct Entry {
        const char* name;
        Run run;
    };
    static const Entry runs[] = {{"top", top},       {"remove-scores", removeScores}, {"ban", ban},
                                 {"unban", unban},   {"bans", bans},                  {"delete-account", deleteAccount},
                                 {"export", exportAll}, {"import", importAll},        {"backup", backup}};
    // The assertion compares only the number of entries. A name spelled differently in the two
    // tables still compiles; parseAdmin then accepts the command, and the loop below ends without
    // a match, giving the usage text and kAdminBadUse.
    static_assert(std::size(runs) == std::size(kCommands), "every command is carried out");
    for (const Entry& entry : runs) {
        if (request.command == entry.name) return entry.run(request, store, io);
    }
    io.err(adminUsage());
    return kAdminBadUse;
}

}  // namespace service
