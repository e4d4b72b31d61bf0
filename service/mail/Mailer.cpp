/*
 * Builds a plain-text mail and delivers it in one of two ways, chosen by whether an SMTP URL is
 * set. send() puts headers and body into one string, which sendSmtp() streams to libcurl through
 * Upload or writeOutbox() stores as an .eml file. A failed SMTP transfer does not fall back to the
 * outbox: the caller gets false and the log the reason. Sending blocks the calling thread until
 * the transfer ends.
 */
#include "service/mail/Mailer.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

#include "core/PrivateFile.h"
#include "service/secrets/Secrets.h"

namespace service {
namespace {

// Holds the message by reference, so the string must outlive the transfer.
struct Upload {
    const std::string& text;
    std::size_t sent = 0;

    // libcurl calls this until it returns 0, which ends the mail. A 100-byte message read through
    // a 64-byte buffer goes out as 64, 36 and then 0 bytes. It is static because libcurl takes a
    // plain function pointer and passes the object back as self.
    static size_t read(char* buffer, size_t size, size_t count, void* self) {
        auto& upload = *static_cast<Upload*>(self);
        const std::size_t bytes = std::min(size * count, upload.text.size() - upload.sent);
        std::memcpy(buffer, upload.text.data() + upload.sent, bytes);
        upload.sent += bytes;
        return bytes;
    }
};

// Used for both the From header and the SMTP envelope, so the two name the same address.
std::string sender(const MailSettings& settings) {
    return settings.from.empty() ? std::string("zorbolt-service@localhost") : settings.from;
}

}  // namespace

Mailer::Mailer(MailSettings settings, Log log) : settings_(std::move(settings)), log_(std::move(log)) {}

bool Mailer::send(const std::string& to, const std::string& subject, const std::string& text) {
    const std::string message = "From: <" + sender(settings_) + ">\r\nTo: <" + to + ">\r\nSubject: " + subject +
                                "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + text + "\r\n";
    return settings_.smtpUrl.empty() ? writeOutbox(message) : sendSmtp(message, to);
}

bool Mailer::sendSmtp(const std::string& message, const std::string& to) {
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
    if (!easy) return false;
    const std::string from = "<" + sender(settings_) + ">";
    curl_slist* recipients = curl_slist_append(nullptr, ("<" + to + ">").c_str());
    // libcurl copies the option strings but not this list, which must live until the transfer is
    // over.
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> keepRecipients(recipients, curl_slist_free_all);
    Upload upload{message};
    CURL* const c = easy.get();
    curl_easy_setopt(c, CURLOPT_URL, settings_.smtpUrl.c_str());
    // TLS is demanded, not just tried: a server that offers none makes the transfer fail before
    // the login or the mail is sent.
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients);
    if (!settings_.user.empty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, settings_.user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, settings_.password.c_str());
    }
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &Upload::read);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 30L);
    // Keeps libcurl from using signals for its timeouts, which is not safe in a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    const CURLcode result = curl_easy_perform(c);
    if (result != CURLE_OK) {
        log_(std::string("password mail not sent: ") + curl_easy_strerror(result));
        return false;
    }
    log_("password mail sent through the SMTP server");
    return true;
}

bool Mailer::writeOutbox(const std::string& message) {
    std::error_code error;
    std::filesystem::create_directories(settings_.outbox, error);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The time in front lets a listing sort by age; the random part keeps two mails of the same
    // second apart.
    const std::filesystem::path file = settings_.outbox / (std::to_string(seconds) + "-" + secrets::randomHex(6) + ".eml");
    // Private: the mail holds a temporary password.
    std::string why;
    if (!core::writeNewPrivateFile(file.string(), message, why)) {
        log_("password mail could not be written: " + why);
        return false;
    }
    log_("no SMTP server configured: password mail written to " + file.string());
    return true;
}

}  // namespace service
