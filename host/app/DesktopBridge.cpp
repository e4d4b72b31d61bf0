// The bridge methods served by the desktop services.
#include "host/app/DesktopBridge.h"

#include "engine/platform/Log.h"
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string_view>

#include "protocol/AccountCipher.h"
#include "protocol/Endpoints.h"
#include "protocol/Replies.h"
#include "host/desktop/DeviceServices.h"

namespace host {
namespace {

// Gives argument i by reference, without a copy. A missing argument or one of another type gives a
// shared empty string, so a handler can read text(a, 2) from a two-item list. The reference into
// args is good only while the caller's arguments live.
const std::string& text(std::span<const JavaValue> args, std::size_t i) {
    static const std::string empty;
    const auto* s = i < args.size() ? std::get_if<std::string>(&args[i]) : nullptr;
    return s ? *s : empty;
}

// As text() does, this turns a missing or wrongly typed argument into a default, here 0, so a
// handler cannot tell it from a real 0.
std::int32_t integer(std::span<const JavaValue> args, std::size_t i) {
    const auto* n = i < args.size() ? std::get_if<std::int32_t>(&args[i]) : nullptr;
    return n ? *n : 0;
}

// Writes only the method's name and the fault's description, so neither the text nor the keys
// reach the log. Unusable keys and internal faults are warnings; the other faults stay at debug
// level.
void logCipherFault(const char* method, protocol::CipherFault fault) {
    if (fault == protocol::CipherFault::none) return;
    const auto priority = fault == protocol::CipherFault::unusableKeys || fault == protocol::CipherFault::internal
                              ? engine::LogPriority::Warn
                              : engine::LogPriority::Debug;
    engine::logf(priority, "AccountCipher", "%s: %s", method, protocol::describe(fault));
}

// A successful password-recovery reply of the built-in service, which writes its mail into a
// folder instead of sending it: the folder goes into the reply for the game to show and onto
// the terminal. Any other reply, or one that is no JSON object, passes as it came.
std::string withMailFolder(const std::string& command, const std::string& body, const std::filesystem::path& folder) {
    // An empty folder means that no mail is written locally, so the reply is not even parsed.
    if (folder.empty() || command != protocol::endpoints::pwdreset.command) return body;
    rapidjson::Document reply;
    reply.Parse(body.c_str(), body.size());
    if (reply.HasParseError() || !reply.IsObject()) return body;
    const auto status = reply.FindMember(protocol::reply::status.data());
    // The order matters: the iterator may be read only once it is known not to be the end, and
    // GetString needs a string value.
    if (status == reply.MemberEnd() || !status->value.IsString() ||
        status->value.GetString() != std::string_view(protocol::reply::success))
        return body;
    const std::string path = folder.string();
    engine::logf(engine::LogPriority::Warn, "desktop", "the password mail is in %s (the built-in service sends no mail)",
                 path.c_str());
    // Name and path are both copied into the document's allocator, as the reply must own what it
    // holds until it is written out.
    reply.AddMember(rapidjson::Value(protocol::reply::mailbox.data(), reply.GetAllocator()),
                    rapidjson::Value(path.c_str(), reply.GetAllocator()), reply.GetAllocator());
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    reply.Accept(writer);
    // The writer escapes control characters, so no NUL inside a value can cut this copy short.
    return out.GetString();
}

}  // namespace

// The initialisers read config_, not config, which has been moved from by then; config_ must
// therefore stay declared before links_ and http_. The reply callback holds this and part_, so the
// bridge must stay in place and part must outlive it.
DesktopBridge::DesktopBridge(JavaPart& part, DesktopConfig config, std::filesystem::path dataDir)
    : part_(part),
      config_(std::move(config)),
      dataDir_(std::move(dataDir)),
      links_(config_.links),
      http_(config_.service, [this](const std::string& command, const std::string& body) {
          // The command is also the tag under which the game receives the reply. A failed delivery
          // is only logged; nothing is retried here.
          std::string error;
          if (!part_.reply(command, withMailFolder(command, body, config_.mailFolder), error))
              engine::logf(engine::LogPriority::Warn, "desktop", "reply to %s not delivered: %s", command.c_str(),
                           error.c_str());
      }) {
    using Args = std::span<const JavaValue>;
    part_.setMaskAccountTexts(true);
    const char* kString3 = "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;";
    part_.define("QueryConsent", "()Ljava/lang/String;",
                 [this](Args) { return JavaValue(queryConsent(config_.consentDefault)); });
    part_.define("getFileDir", "()Ljava/lang/String;", [this](Args) { return JavaValue(filesDirectory(dataDir_)); });
    // The fault goes to the log alone; the game gets just the returned text.
    part_.define("Encrypt", kString3, [](Args a) {
        protocol::CipherFault fault{};
        std::string sealed = protocol::AccountCipher::encrypt(text(a, 0), text(a, 1), text(a, 2), &fault);
        logCipherFault("Encrypt", fault);
        return JavaValue(std::move(sealed));
    });
    part_.define("Decrypt", kString3, [](Args a) {
        protocol::CipherFault fault{};
        std::string plain = protocol::AccountCipher::decrypt(text(a, 0), text(a, 1), text(a, 2), &fault);
        // An empty text is what the game sends for an absent value: nothing to report.
        if (!text(a, 0).empty()) logCipherFault("Decrypt", fault);
        return JavaValue(std::move(plain));
    });
    // Nothing is returned to the game here; the answer comes later through the callback given to
    // http_.
    part_.define("ExecuteRequest", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V", [this](Args a) {
        http_.executeRequest(text(a, 0), text(a, 1), text(a, 2));
        return JavaValue();
    });
    part_.define("showFB", "()V", [this](Args) {
        links_.showFB();
        return JavaValue();
    });
    part_.define("showAppDownload", "(Ljava/lang/String;I)V", [this](Args a) {
        links_.showAppDownload(text(a, 0), integer(a, 1));
        return JavaValue();
    });
    part_.define("showAppSharing", "(Ljava/lang/String;Ljava/lang/String;I)V", [this](Args a) {
        links_.showAppSharing(text(a, 0), text(a, 1), integer(a, 2));
        return JavaValue();
    });
    part_.define("showCrossAd", "(II)V", [this](Args a) {
        links_.showCrossAd(integer(a, 0), integer(a, 1));
        return JavaValue();
    });
    // The desktop shows no adverts; the journal still records that the game asked.
    part_.define("showAds", "(I)V", [](Args) { return JavaValue(); });
    // The same name with another signature is a separate Java method, so each form needs its own
    // entry.
    part_.define("showAds", "()V", [](Args) { return JavaValue(); });
    // Comes last, so that every method is defined before the part goes into use.
    part_.install();
}

// GameSession::frame() calls this before it advances the game, so a reply delivered here is in
// place for that same frame.
void DesktopBridge::poll() { http_.poll(); }

}  // namespace host
