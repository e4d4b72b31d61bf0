// What the desktop Java part answers in record mode, kept in one place: the consent text, the
// files directory, a see-through stand-in for the account cipher, and for every other method of
// the bridge the default of its result type. Depends on JavaPart.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace host {

class JavaPart;

struct RecordSettings {
    std::string consent = "1";  // what QueryConsent answers
    std::string dataDir;        // getFileDir answers its "files/" directory
};

struct BridgeMethod {
    std::string_view name;
    std::string_view signature;
};
// Every static method of "com/kelto/vexa/FSAds" the library calls.
std::span<const BridgeMethod> bridgeMethods();

// dataDir + "/files/".
std::string filesDirOf(std::string_view dataDir);

// Defines every bridge method with its record-mode answer: QueryConsent the consent text,
// getFileDir the files directory, Encrypt "enc:" + the plain text, Decrypt the reverse (and the
// empty text for anything not made so); the rest answer nothing, false, 0 or the empty text.
void defineRecordAnswers(JavaPart& part, const RecordSettings& settings);

}  // namespace host
