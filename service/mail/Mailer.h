// Password-recovery mail: sent through an SMTP server (libcurl) when one is configured, else
// written as a file into an outbox folder for whoever runs the service to pass on. Depends on
// libcurl.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace service {

struct MailSettings {
    std::string smtpUrl;  // "smtps://host:465" or "smtp://host:587" (STARTTLS required); "" for the outbox
    std::string from;
    std::string user;
    std::string password;
    std::filesystem::path outbox;
};

class Mailer {
public:
    using Log = std::function<void(const std::string& line)>;
    Mailer(MailSettings settings, Log log);

    // False when the mail could not be sent or written. The log says where it went, never to
    // whom or what it says.
    bool send(const std::string& to, const std::string& subject, const std::string& text);

private:
    bool sendSmtp(const std::string& message, const std::string& to);
    bool writeOutbox(const std::string& message);

    MailSettings settings_;
    Log log_;
};

}  // namespace service
