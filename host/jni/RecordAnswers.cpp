/*
 * Sets up a JavaPart so that it can answer the bridge without any real service. Every entry of the
 * table is first defined with an empty handler, then four of them are defined again with handlers
 * that compute a result. That order matters: run the other way round, the empty handlers would be
 * the last ones given for those four. Name and signature together pick a method, which is why
 * showAds can stand in the table twice.
 */
#include "host/jni/RecordAnswers.h"

#include <filesystem>

#include "host/jni/JavaPart.h"

namespace host {
namespace {

constexpr std::string_view kString3 = "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;";
constexpr std::string_view kCipherPrefix = "enc:";

constexpr BridgeMethod kBridgeMethods[] = {
    {"QueryConsent", "()Ljava/lang/String;"},
    {"Decrypt", kString3},
    {"Encrypt", kString3},
    {"showAppDownload", "(Ljava/lang/String;I)V"},
    {"getFileDir", "()Ljava/lang/String;"},
    {"showFB", "()V"},
    {"showAppSharing", "(Ljava/lang/String;Ljava/lang/String;I)V"},
    {"ExecuteRequest", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V"},
    {"showAds", "(I)V"},
    {"showAds", "()V"},
    {"showCrossAd", "(II)V"},
};

StaticHandler answer(std::string text) {
    return [text = std::move(text)](std::span<const JavaValue>) -> JavaValue { return text; };
}

}  // namespace

std::span<const BridgeMethod> bridgeMethods() { return kBridgeMethods; }

// The slash at the end is part of the answer: "save" and "save/" both give "save/files/", and an
// empty dataDir gives the relative "files/".
std::string filesDirOf(std::string_view dataDir) {
    return (std::filesystem::path(dataDir) / "files/").generic_string();
}

void defineRecordAnswers(JavaPart& part, const RecordSettings& settings) {
    for (const BridgeMethod& method : kBridgeMethods) part.define(method.name, method.signature, StaticHandler{});
    part.define("QueryConsent", "()Ljava/lang/String;", answer(settings.consent));
    part.define("getFileDir", "()Ljava/lang/String;", answer(filesDirOf(settings.dataDir)));
    part.define("Encrypt", kString3, [](std::span<const JavaValue> args) -> JavaValue {
        return std::string(kCipherPrefix) + textOf(args[0]);
    });
    part.define("Decrypt", kString3, [](std::span<const JavaValue> args) -> JavaValue {
        const std::string cipher = textOf(args[0]);
        if (!cipher.starts_with(kCipherPrefix)) return std::string();
        return cipher.substr(kCipherPrefix.size());
    });
}

}  // namespace host
