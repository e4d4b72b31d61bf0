/*
 * Gathers the program's settings from built-in defaults, a config file, the environment and the
 * command line, each overriding the one before. A single table pairs every key with a function
 * that parses and stores its value, and the three outside sources all go through set(), so they
 * share the same rules and error texts. The command line is read first, because it names the
 * config file, but its values are held back and applied last. Loading stops at the first fault and
 * leaves the reason in error. Values are judged one by one here; whether they fit together is not
 * checked.
 */
#include "service/ServiceConfig.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace service {
namespace {

using Apply = bool (*)(ServiceSettings&, const std::string&);

// apply returns false for a value it cannot use, and set() turns that into the error. A plain
// function pointer is enough because the table's lambdas capture nothing.
struct Key {
    const char* name;
    Apply apply;
};

bool flag(bool& target, const std::string& value) {
    if (value == "1" || value == "true" || value == "yes") target = true;
    else if (value == "0" || value == "false" || value == "no") target = false;
    else return false;
    return true;
}

// The carriage return is stripped too, so a file with Windows line ends reads the same. " a b \r"
// has its first kept character at 1 and its last at 3, giving 3 - 1 + 1 = 3 characters, "a b".
// Text of blanks alone gives an empty string.
std::string stripped(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

// With at most three digits, stoul can neither throw nor overflow. "0" is refused although 0 in
// the settings means a number chosen from the machine: to get that, leave the key out. target is
// written before the range check, so it is of no use after false.
bool threadCount(unsigned& target, const std::string& value) {
    if (value.empty() || value.size() > 3 || value.find_first_not_of("0123456789") != std::string::npos) return false;
    target = static_cast<unsigned>(std::stoul(value));
    return target >= 1 && target <= 256;
}

// Nine digits at most, so 999999999 is the largest value and stoll cannot throw. Leading zeros
// count as digits.
bool count(std::int64_t& target, const std::string& value) {
    if (value.empty() || value.size() > 9 || value.find_first_not_of("0123456789") != std::string::npos) return false;
    target = std::stoll(value);
    return target >= 1;
}

// Reads through count() first, so the range is 1 to 100000, and target changes only on success.
template <typename Number>
bool smallCount(Number& target, const std::string& value) {
    std::int64_t read = 0;
    if (!count(read, value) || read > 100000) return false;
    target = static_cast<Number>(read);
    return true;
}

// "zorbo, other": names as the game sends them, at least one.
bool gameNames(std::vector<std::string>& target, const std::string& value) {
    std::vector<std::string> names;
    std::size_t begin = 0;
    // The <= gives a value that ends in a comma one more round, whose empty name is refused; an
    // empty value fails the same way. In "zorbo, other" the comma is at 5, the second name runs
    // from 6 to the end at 12, and begin becomes 13, which ends the loop.
    while (begin <= value.size()) {
        const std::size_t comma = std::min(value.find(',', begin), value.size());
        const std::string name = stripped(value.substr(begin, comma - begin));
        if (name.empty() || name.size() > 32) return false;
        names.push_back(name);
        begin = comma + 1;
    }
    target = std::move(names);
    return true;
}

// An address of its own, or "off"; a given address must be free, the default need not be.
bool metricsListen(ServiceSettings& settings, const std::string& value) {
    // "off" is stored as an empty address, which the service takes as no metrics listener. An
    // empty value is refused, so leaving the listener out has to be said in words.
    settings.metricsListen = value == "off" ? std::string() : value;
    settings.metricsRequired = true;
    return !value.empty();
}

bool logFormat(bool& json, const std::string& value) {
    json = value == "json";
    return value == "json" || value == "text";
}

bool connectionCount(std::size_t& target, const std::string& value) {
    if (value.empty() || value.size() > 7 || value.find_first_not_of("0123456789") != std::string::npos) return false;
    target = std::stoul(value);
    return target >= 1 && target <= 1'000'000;
}

// Addresses or networks, separated by commas or blanks; each is checked with the settings.
bool addressList(std::vector<std::string>& target, const std::string& value) {
    // Starts afresh, so a later source replaces the list of an earlier one instead of adding to
    // it; an empty value leaves no proxies.
    target.clear();
    std::size_t begin = 0;
    while ((begin = value.find_first_not_of(", \t", begin)) != std::string::npos) {
        const std::size_t end = value.find_first_of(", \t", begin);
        target.push_back(value.substr(begin, end - begin));
        // After the last entry end is npos; the next search from there finds nothing, and the loop
        // ends.
        begin = end;
    }
    return true;
}

// In "return s.x = v, true" the comma stores the text and then reports success, so those values
// are taken as they come. A new row is at once a config file key and, through environmentName, an
// environment variable; a command-line option needs a row in kOptions as well.
const Key kKeys[] = {
    {"listen", [](ServiceSettings& s, const std::string& v) { return s.listen = v, true; }},
    {"db", [](ServiceSettings& s, const std::string& v) { return s.database = v, true; }},
    {"data_dir", [](ServiceSettings& s, const std::string& v) { return s.dataDir = v, true; }},
    {"credential", [](ServiceSettings& s, const std::string& v) { return s.credential = v, true; }},
    {"key.modulus", [](ServiceSettings& s, const std::string& v) { return s.keyModulus = v, true; }},
    {"key.delement", [](ServiceSettings& s, const std::string& v) { return s.keyDelement = v, true; }},
    {"tls.cert", [](ServiceSettings& s, const std::string& v) { return s.tlsCert = v, true; }},
    {"tls.key", [](ServiceSettings& s, const std::string& v) { return s.tlsKey = v, true; }},
    {"plain_http_behind_proxy", [](ServiceSettings& s, const std::string& v) { return flag(s.plainHttpBehindProxy, v); }},
    {"smtp.url", [](ServiceSettings& s, const std::string& v) { return s.smtpUrl = v, true; }},
    {"smtp.from", [](ServiceSettings& s, const std::string& v) { return s.smtpFrom = v, true; }},
    {"smtp.user", [](ServiceSettings& s, const std::string& v) { return s.smtpUser = v, true; }},
    {"smtp.password", [](ServiceSettings& s, const std::string& v) { return s.smtpPassword = v, true; }},
    {"threads", [](ServiceSettings& s, const std::string& v) { return threadCount(s.threads, v); }},
    {"games", [](ServiceSettings& s, const std::string& v) { return gameNames(s.games, v); }},
    {"hash.threads", [](ServiceSettings& s, const std::string& v) { return threadCount(s.hashThreads, v); }},
    {"hash.queue", [](ServiceSettings& s, const std::string& v) { return smallCount(s.hashQueue, v); }},
    {"limits.signups_per_hour", [](ServiceSettings& s, const std::string& v) { return count(s.signUpsPerHour, v); }},
    {"limits.devices_per_hour", [](ServiceSettings& s, const std::string& v) { return count(s.devicesPerHour, v); }},
    {"metrics.listen", [](ServiceSettings& s, const std::string& v) { return metricsListen(s, v); }},
    {"log.format", [](ServiceSettings& s, const std::string& v) { return logFormat(s.jsonLog, v); }},
    {"log.file", [](ServiceSettings& s, const std::string& v) { return s.logFile = v, true; }},
    {"max_connections", [](ServiceSettings& s, const std::string& v) { return connectionCount(s.maxConnections, v); }},
    {"max_connections_per_address",
     [](ServiceSettings& s, const std::string& v) { return connectionCount(s.maxConnectionsPerAddress, v); }},
    {"trusted_proxies", [](ServiceSettings& s, const std::string& v) { return addressList(s.trustedProxies, v); }},
};

// Options that take a value, and the key each one sets.
struct Option {
    const char* flag;
    const char* key;
};
// Each key here must be spelled as in kKeys, or set() calls it an unknown setting. --config,
// --help and --plain-http-behind-proxy are missing because load() handles them itself.
const Option kOptions[] = {{"--listen", "listen"}, {"--db", "db"}, {"--data-dir", "data_dir"},
                           {"--tls-cert", "tls.cert"}, {"--tls-key", "tls.key"}, {"--threads", "threads"},
                           {"--metrics-listen", "metrics.listen"},
                           {"--max-connections", "max_connections"},
                           {"--max-connections-per-address", "max_connections_per_address"},
                           {"--trusted-proxies", "trusted_proxies"}};

// The value is never part of an error: it may be a secret.
bool set(ServiceSettings& settings, const std::string& key, const std::string& value, const std::string& where,
         std::string& error) {
    for (const Key& known : kKeys) {
        if (key != known.name) continue;
        if (known.apply(settings, value)) return true;
        error = where + ": the value of \"" + key + "\" is not usable";
        return false;
    }
    error = where + ": unknown setting \"" + key + "\"";
    return false;
}

bool readFile(const std::string& path, ServiceConfig& config, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read the config file " + path;
        return false;
    }
    // Only a warning, so the file is still read. Mode 0600 passes; 0640 leaves a group bit set and
    // is reported.
    struct stat info{};
    if (::stat(path.c_str(), &info) == 0 && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        config.warnings.push_back("the config file " + path + " can be read by others; it may hold secrets (chmod 600)");
    std::string line;
    // number counts blank and comment lines too, so an error names the line an editor shows. A #
    // opens a comment only at the start of a line; after a value it belongs to the value.
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string content = stripped(line);
        if (content.empty() || content.front() == '#') continue;
        const std::string where = path + ":" + std::to_string(number);
        // Splits at the first equals sign, so a value may hold more of them: "key = a=b" gives
        // "a=b". A key given twice keeps its last value.
        const std::size_t equals = content.find('=');
        if (equals == std::string::npos) {
            error = where + ": not a key = value line";
            return false;
        }
        if (!set(config.settings, stripped(content.substr(0, equals)), stripped(content.substr(equals + 1)), where, error))
            return false;
    }
    return true;
}

// "key.modulus" becomes ZORBOLT_SERVICE_KEY_MODULUS. Dots and underscores end up alike, so two
// keys that differ only there would share a variable.
std::string environmentName(const std::string& key) {
    std::string name = "ZORBOLT_SERVICE_";
    for (const char c : key) name += c == '.' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// A variable that is set but empty counts as unset. With neither one the result is empty, which
// Service::checkSettings refuses unless data_dir is given.
std::string defaultDataDir(const ServiceConfig::EnvLookup& env) {
    if (const auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty()) return *xdg + "/zorbolt-service";
    if (const auto home = env("HOME"); home && !home->empty()) return *home + "/.local/share/zorbolt-service";
    return {};
}

}  // namespace

std::optional<std::string> ServiceConfig::processEnvironment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

bool ServiceConfig::load(const std::vector<std::string>& arguments, const EnvLookup& env, ServiceConfig& out,
                         std::string& error) {
    out = ServiceConfig{};
    // These defaults differ from those of ServiceSettings, which an embedding program gets. The
    // admin socket has no key in the table, so it stays on. A metrics.listen from any source makes
    // the listener required again.
    out.settings.dataDir = defaultDataDir(env);
    out.settings.adminSocket = true;
    out.settings.metricsListen = "127.0.0.1:9464";
    out.settings.metricsRequired = false;
    std::vector<std::pair<std::string, std::string>> fromCommandLine;
    std::string configFile;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Ends the reading at once, with no config file or environment looked at, so the caller
        // must test helpAsked before it uses the settings.
        if (argument == "--help" || argument == "-h") {
            out.helpAsked = true;
            return true;
        }
        if (argument == "--plain-http-behind-proxy") {
            fromCommandLine.emplace_back("plain_http_behind_proxy", "1");
            continue;
        }
        const Option* option = nullptr;
        for (const Option& known : kOptions) {
            if (argument == known.flag) option = &known;
        }
        if (option == nullptr && argument != "--config") {
            error = "unknown option \"" + argument + "\"";
            return false;
        }
        if (i + 1 == arguments.size()) {
            error = argument + " needs a value";
            return false;
        }
        const std::string& value = arguments[++i];
        if (option == nullptr) configFile = value;
        else fromCommandLine.emplace_back(option->key, value);
    }

    if (!configFile.empty() && !readFile(configFile, out, error)) return false;
    // Walks the whole table, so every key can come from the environment. An empty variable is
    // skipped and cannot clear what the file set. With threads = 4 in the file,
    // ZORBOLT_SERVICE_THREADS=6 and --threads 8, the value goes from 4 to 6 here and to 8 in the
    // loop below.
    for (const Key& key : kKeys) {
        const std::string name = environmentName(key.name);
        if (const auto value = env(name); value && !value->empty() && !set(out.settings, key.name, stripped(*value), name, error))
            return false;
    }
    for (const auto& [key, value] : fromCommandLine) {
        if (!set(out.settings, key, value, "the command line", error)) return false;
    }
    return true;
}

// Written by hand, not built from kOptions, so a new option must be added here too.
const char* ServiceConfig::usage() {
    return "usage: zorbolt-service [--listen ADDR:PORT] [--db sqlite:PATH|postgresql://USER@HOST/DB] [--data-dir DIR]\n"
           "                       [--config FILE] [--tls-cert FILE --tls-key FILE] [--plain-http-behind-proxy]\n"
           "                       [--threads N] [--metrics-listen ADDR:PORT|off]\n"
           "                       [--max-connections N] [--max-connections-per-address N]\n"
           "                       [--trusted-proxies ADDR[/BITS],...]\n"
           "       zorbolt-service admin COMMAND ... (zorbolt-service admin --help lists them)\n"
           "The credential, the key texts and the SMTP settings come from the config file or from\n"
           "ZORBOLT_SERVICE_CREDENTIAL, ZORBOLT_SERVICE_KEY_MODULUS, ZORBOLT_SERVICE_KEY_DELEMENT, ...\n";
}

}  // namespace service
