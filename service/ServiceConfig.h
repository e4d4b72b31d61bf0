// The program's settings: defaults, then a key = value file (--config), then ZORBOLT_SERVICE_*
// environment variables, then the command line, later ones winning. Secrets (the credential,
// the key texts, the SMTP password) come only from the file or the environment, never from
// the command line where every user of the machine could read them. Depends on nothing.
//
// File format: one "key = value" a line, blanks around both dropped; empty lines and lines
// starting with '#' are comments. Keys: listen, db, data_dir, credential, key.modulus,
// key.delement, tls.cert, tls.key, plain_http_behind_proxy, smtp.url, smtp.from, smtp.user,
// smtp.password, threads, games (comma-separated), hash.threads, hash.queue,
// limits.signups_per_hour, limits.devices_per_hour, metrics.listen (ADDR:PORT or off; default
// 127.0.0.1:9464, where a port in use is only a warning), log.format (text or json), log.file
// (default: standard error), max_connections, max_connections_per_address, trusted_proxies.
// The environment variable of a key is ZORBOLT_SERVICE_ + the key in capitals with '.' as '_'
// (key.modulus -> ZORBOLT_SERVICE_KEY_MODULUS); empty counts as unset.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "service/Service.h"

namespace service {

struct ServiceConfig {
    ServiceSettings settings;
    bool helpAsked = false;
    std::vector<std::string> warnings;  // worth a log line, not worth refusing to start

    using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;
    static std::optional<std::string> processEnvironment(const std::string& name);

    // False with the reason in error for an unknown option or key, a bad value or an unreadable file.
    static bool load(const std::vector<std::string>& arguments, const EnvLookup& env, ServiceConfig& out,
                     std::string& error);

    static const char* usage();
};

}  // namespace service
