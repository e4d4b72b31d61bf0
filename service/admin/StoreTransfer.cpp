/*
 * Writes a store out as JSON lines and reads such lines back into an empty store. On export the
 * store drives: it calls one sink function for each record, which counts it and passes a finished
 * line to out. On import the caller's readLine drives: each line is parsed, its members are read,
 * and only when none was at fault is the record replayed through the store's operations. Devices
 * are remembered along the way, because score records name a device by its key alone, so a device
 * has to come before its scores.
 */
#include "service/admin/StoreTransfer.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <unordered_map>

#include "service/store/BoardPeriods.h"

namespace service {
namespace {

constexpr const char* kFormat = "zorbolt-store";
constexpr int kFormatVersion = 1;

// Builds one record by chained calls. The constructor opens the object and done() closes it, so
// done() comes last and once.
class Line {
public:
    explicit Line(const char* kind) {
        writer_.StartObject();
        text("kind", kind);
    }
    Line& text(const char* name, const std::string& value) {
        writer_.Key(name);
        // The length goes along, so a value with a NUL inside is written whole.
        writer_.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
        return *this;
    }
    Line& integer(const char* name, std::int64_t value) {
        writer_.Key(name);
        writer_.Int64(value);
        return *this;
    }
    Line& number(const char* name, double value) {
        writer_.Key(name);
        writer_.Double(value);
        return *this;
    }
    Line& flag(const char* name, bool value) {
        writer_.Key(name);
        writer_.Bool(value);
        return *this;
    }
    std::string done() {
        writer_.EndObject();
        return std::string(buffer_.GetString(), buffer_.GetSize()) + "\n";
    }

private:
    rapidjson::StringBuffer buffer_;
    // Holds a reference to buffer_, so buffer_ has to stay declared, and thus constructed, before
    // it.
    rapidjson::Writer<rapidjson::StringBuffer> writer_{buffer_};
};

// One parsed line; each getter fails the line when its member is missing or of another type.
class Record {
public:
    bool parse(const std::string& line, std::string& error) {
        document_.Parse(line.c_str(), line.size());
        if (document_.HasParseError() || !document_.IsObject()) {
            error = "not a JSON object";
            return false;
        }
        return true;
    }
    // Like the other getters, returns an empty value and notes the fault instead of stopping. The
    // caller reads all the members it needs, then asks fault() once before it writes anything to
    // the store.
    std::string text(const char* name) {
        const auto member = document_.FindMember(name);
        if (member != document_.MemberEnd() && member->value.IsString())
            return std::string(member->value.GetString(), member->value.GetStringLength());
        missing(name);
        return {};
    }
    std::int64_t integer(const char* name) {
        const auto member = document_.FindMember(name);
        // A number with a fraction or beyond 64 bits is refused here, not rounded.
        if (member != document_.MemberEnd() && member->value.IsInt64()) return member->value.GetInt64();
        missing(name);
        return 0;
    }
    double number(const char* name) {
        const auto member = document_.FindMember(name);
        // Takes integers too, so a score written as 100 reads as 100.0.
        if (member != document_.MemberEnd() && member->value.IsNumber()) return member->value.GetDouble();
        missing(name);
        return 0;
    }
    bool flag(const char* name) {
        const auto member = document_.FindMember(name);
        if (member != document_.MemberEnd() && member->value.IsBool()) return member->value.GetBool();
        missing(name);
        return false;
    }
    // The first member that was missing or of another type; "" when all were there.
    const std::string& fault() const { return fault_; }

private:
    void missing(const char* name) {
        // Later faults are dropped, so the message names the first member that failed in reading
        // order.
        if (fault_.empty()) fault_ = std::string("\"") + name + "\" is missing or of another type";
    }
    rapidjson::Document document_;
    std::string fault_;
};

// What a device's later score records need of its record.
struct DeviceReplay {
    std::string game;
    std::string name;
    std::string city;
    std::string country;
    std::string backup;
};

template <typename Value>
Result<TransferCounts> stopped(std::int64_t number, const std::string& why, const Result<Value>& result) {
    return Result<TransferCounts>::fail(StoreCode::failed,
                                        "line " + std::to_string(number) + ": " + why +
                                            (result.detail.empty() ? std::string() : ": " + result.detail));
}

}  // namespace

std::string describe(const TransferCounts& counts) {
    return std::to_string(counts.accounts) + " accounts, " + std::to_string(counts.devices) + " devices, " +
           std::to_string(counts.scores) + " scores, " + std::to_string(counts.bans) + " bans";
}

Result<TransferCounts> exportStore(Store& store, const std::function<void(const std::string&)>& out) {
    TransferCounts counts;
    // The format line goes out before the store is read, so an export that fails later has already
    // written something.
    out(Line(kFormat).integer("version", kFormatVersion).done());
    // The functions below hold counts and out by reference, so the sink must not outlive this
    // call.
    StoreSink sink;
    sink.account = [&](const AccountRecord& r) {
        ++counts.accounts;
        out(Line("account")
                .text("private_id", r.account.privateId)
                .text("public_id", r.account.publicId)
                .text("uid", r.account.uid)
                .text("email", r.account.email)
                .text("name", r.account.name)
                .text("city", r.city)
                .text("country", r.country)
                .text("pass_hash", r.account.passHash)
                .text("reset_hash", r.resetHash)
                .integer("reset_expires", r.resetExpires)
                .integer("type", r.account.type)
                .integer("created_at", r.account.createdAt)
                .done());
    };
    sink.device = [&](const DeviceRecord& r) {
        ++counts.devices;
        out(Line("device")
                .text("game", r.device.game)
                .text("device_key", r.device.deviceKey)
                .text("public_id", r.device.publicId)
                .text("account", r.accountPrivateId)
                .text("name", r.name)
                .text("city", r.city)
                .text("country", r.country)
                .text("backup", r.backup)
                .integer("created_at", r.device.createdAt)
                .done());
    };
    sink.score = [&](const ScoreRecord& r) {
        ++counts.scores;
        // Only whether the post carried a backup is written, not its text; import takes the text
        // from the device's record.
        out(Line("score").text("device", r.deviceKey).number("score", r.score).integer("at", r.at).flag("backup", r.carriesBackup).done());
    };
    sink.ban = [&](const Ban& r) {
        ++counts.bans;
        out(Line("ban").text("subject", r.subject).text("shown", r.shown).integer("until", r.until).done());
    };
    const auto exported = store.exportAll(sink);
    // Lines passed to out before the failure stay there, and the counts are dropped.
    if (!exported.ok()) return Result<TransferCounts>::fail(exported.code, exported.detail);
    return Result<TransferCounts>{StoreCode::ok, counts, {}};
}

Result<TransferCounts> importStore(Store& store, const std::function<bool(std::string&)>& readLine) {
    const auto empty = store.empty();
    if (!empty.ok()) return Result<TransferCounts>::fail(empty.code, empty.detail);
    if (!empty.value)
        return Result<TransferCounts>::fail(StoreCode::failed, "the store holds accounts or devices already; import into an empty one");
    TransferCounts counts;
    std::unordered_map<std::string, DeviceReplay> devices;
    std::string line;
    std::int64_t number = 0;
    while (readLine(line)) {
        // Counted before blank lines are skipped, so the number in an error is the line's place in
        // the input.
        ++number;
        if (line.empty()) continue;
        Record record;
        std::string error;
        if (!record.parse(line, error)) return stopped(number, error, Result<Done>{});
        const std::string kind = record.text("kind");
        if (number == 1) {
            // A missing version reads as 0 and is turned away here as well.
            if (kind != kFormat || record.integer("version") != kFormatVersion)
                return stopped(number, std::string("not a store export of format ") + kFormat + " " + std::to_string(kFormatVersion),
                               Result<Done>{});
            continue;
        }
        if (kind == "account") {
            // Members in braces are read from left to right, which settles the fault that is
            // reported when several are bad.
            AccountRecord r{NewAccount{record.text("name"), record.text("uid"), record.text("email"), record.text("pass_hash"),
                                       static_cast<int>(record.integer("type")), record.text("private_id"),
                                       record.text("public_id"), record.integer("created_at")},
                            record.text("city"), record.text("country"), record.text("reset_hash"),
                            record.integer("reset_expires")};
            if (!record.fault().empty()) return stopped(number, record.fault(), Result<Done>{});
            if (const auto added = store.addAccount(r.account); !added.ok()) return stopped(number, "cannot add the account", added);
            // addAccount takes no city or country, so they follow in a second call. Name and
            // e-mail are repeated as they were just added, and nullopt brings no new password
            // hash.
            const ProfileUpdate place{r.account.name, r.account.email, r.city, r.country, std::nullopt};
            if (const auto placed = store.updateProfile(r.account.privateId, place); !placed.ok())
                return stopped(number, "cannot set the account's place", placed);
            if (!r.resetHash.empty()) {
                // setPasswords takes both hashes, so the account's own goes in again beside the
                // mailed one. The expiry is kept as exported, even when it has passed.
                const auto reset = store.setPasswords(r.account.privateId, r.account.passHash, r.resetHash, r.resetExpires);
                if (!reset.ok()) return stopped(number, "cannot set the account's mailed password", reset);
            }
            ++counts.accounts;
        } else if (kind == "device") {
            const NewDevice device{record.text("game"), record.text("device_key"), record.text("public_id"),
                                   record.integer("created_at")};
            const std::string account = record.text("account");
            DeviceReplay replay{device.game, record.text("name"), record.text("city"), record.text("country"), record.text("backup")};
            if (!record.fault().empty()) return stopped(number, record.fault(), Result<Done>{});
            if (const auto added = store.addDevice(device); !added.ok()) return stopped(number, "cannot add the device", added);
            // An empty account means that the device is tied to none.
            if (!account.empty()) {
                if (const auto linked = store.linkDevice(device.game, device.deviceKey, account); !linked.ok())
                    return stopped(number, "cannot tie the device to its account", linked);
            }
            // Kept only after the store took the device, and for the rest of the import, since its
            // scores may come at any later line.
            devices.emplace(device.deviceKey, std::move(replay));
            ++counts.devices;
        } else if (kind == "score") {
            const std::string key = record.text("device");
            const double score = record.number("score");
            const UnixTime at = record.integer("at");
            const bool carriesBackup = record.flag("backup");
            if (!record.fault().empty()) return stopped(number, record.fault(), Result<Done>{});
            const auto device = devices.find(key);
            if (device == devices.end()) return stopped(number, "a score of a device not listed before it", Result<Done>{});
            const DeviceReplay& d = device->second;
            // Each post carries the device's name, place and backup as exported, not as they were
            // when the score was made. Day and week are worked out from the record's own time, so
            // an old score falls into the periods it was posted in and not into those of the
            // import.
            const ScorePost post{d.game, key, d.name, d.city, d.country, carriesBackup ? d.backup : std::string(),
                                 score, at, dayStart(at), weekStart(at)};
            if (const auto posted = store.postScore(post); !posted.ok()) return stopped(number, "cannot post the score", posted);
            ++counts.scores;
        } else if (kind == "ban") {
            // The time is taken over unchanged, so 0 still means until lifted, and a ban that has
            // run out is added too.
            const Ban ban{record.text("subject"), record.text("shown"), record.integer("until")};
            if (!record.fault().empty()) return stopped(number, record.fault(), Result<Done>{});
            if (const auto added = store.addBan(ban); !added.ok()) return stopped(number, "cannot add the ban", added);
            ++counts.bans;
        } else {
            // Stops rather than skips, so that no record is lost unnoticed.
            return stopped(number, "unknown kind of record \"" + kind + "\"", Result<Done>{});
        }
    }
    if (number == 0) return Result<TransferCounts>::fail(StoreCode::failed, "the input is empty");
    return Result<TransferCounts>{StoreCode::ok, counts, {}};
}

}  // namespace service
