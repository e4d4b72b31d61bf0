/*
 * Keeps a table of methods keyed by name and exact signature text, so overloads are separate
 * entries, and runs their handlers. define() parses the signature once; call() then relies on the
 * parsed result type to fit the handler's answer, turns exceptions into an outcome and writes the
 * journal entry. Each entry lives behind its own pointer, so what find() and byId() return
 * survives growth of the table, but not the removal of that method.
 */
#include "host/jni/ClassRegistry.h"

#include <algorithm>
#include <exception>

#include "engine/platform/Journal.h"
#include "engine/platform/Log.h"

namespace host {
namespace {

constexpr const char* kLogTag = "JavaPart";

// The account cipher's two key texts never reach the journal, in any mode.
struct SecretArgument {
    std::string_view method;
    std::size_t index;
};
// Indexes count from 0. Argument 0, the text to work on, is not listed because it is masked only
// on request.
constexpr SecretArgument kSecretArguments[] = {{"Encrypt", 1}, {"Encrypt", 2}, {"Decrypt", 1}, {"Decrypt", 2}};

bool isSecret(std::string_view method, std::size_t index) {
    return std::any_of(std::begin(kSecretArguments), std::end(kSecretArguments),
                       [&](const SecretArgument& s) { return s.method == method && s.index == index; });
}

// The predicate holds views, not copies, so it must not outlive the name and signature it was made
// from; its uses here end within the same call.
auto named(std::string_view name, std::string_view signature) {
    return [=](const std::unique_ptr<StaticMethod>& m) { return m->name == name && m->signatureText == signature; };
}

bool servable(JavaType type) { return type != JavaType::Object; }

// With real services the cipher's plain side is a player's password or e-mail.
bool isAccountText(std::string_view method) { return method == "Encrypt" || method == "Decrypt"; }

void journalCall(const StaticMethod& method, std::span<const JavaValue> args, const JavaValue& result,
                 bool maskAccountTexts) {
    if (!engine::Journal::instance().enabled()) return;
    // Masking works on a copy, since the caller's arguments must stay as they are.
    std::vector<JavaValue> shown(args.begin(), args.end());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (isSecret(method.name, i)) shown[i] = std::string("<key>");
    }
    // With masking on, Encrypt hides its argument 0 and Decrypt its result. The encrypted side
    // stays readable in both cases.
    const bool masked = maskAccountTexts && isAccountText(method.name);
    if (masked && method.name == "Encrypt" && !shown.empty()) shown[0] = std::string("<secret>");
    engine::JournalEntry("java")
        .set("method", method.name)
        .set("sig", method.signatureText)
        .setRaw("args", toJson(shown))
        .setRaw("result", masked && method.name == "Decrypt" ? toJson(JavaValue(std::string("<secret>"))) : toJson(result))
        .commit();
}

}  // namespace

bool ClassRegistry::define(std::string_view name, std::string_view signature, StaticHandler handler) {
    const auto parsed = parseSignature(signature);
    // Void passes as a result type. It cannot turn up among the parameters, because
    // parseSignature() accepts 'V' only behind the closing parenthesis.
    if (!parsed || !servable(parsed->result) || !std::all_of(parsed->params.begin(), parsed->params.end(), servable)) {
        engine::logf(engine::LogPriority::Error, kLogTag, "cannot serve %.*s %.*s: only primitive and string types",
                     static_cast<int>(name.size()), name.data(), static_cast<int>(signature.size()), signature.data());
        return false;
    }
    const auto existing = std::find_if(methods_.begin(), methods_.end(), named(name, signature));
    if (existing != methods_.end()) {
        (*existing)->handler = std::move(handler);
        return true;
    }
    // Ids start at 1 and only grow. A method that is removed and defined again gets a new id, so
    // byId() finds nothing for the old one.
    methods_.push_back(std::make_unique<StaticMethod>(
        StaticMethod{std::string(name), std::string(signature), *parsed, std::move(handler), nextId_++}));
    return true;
}

void ClassRegistry::remove(std::string_view name, std::string_view signature) {
    std::erase_if(methods_, named(name, signature));
}

const StaticMethod* ClassRegistry::find(std::string_view name, std::string_view signature) const {
    const auto it = std::find_if(methods_.begin(), methods_.end(), named(name, signature));
    return it == methods_.end() ? nullptr : it->get();
}

const StaticMethod* ClassRegistry::byId(std::uint64_t id) const {
    const auto it = std::find_if(methods_.begin(), methods_.end(), [&](const auto& m) { return m->id == id; });
    return it == methods_.end() ? nullptr : it->get();
}

ClassRegistry::Outcome ClassRegistry::call(const StaticMethod& method, std::span<const JavaValue> args) const {
    // Starts with the type's default, so an answer that does not fit needs only the log line
    // below.
    Outcome outcome{defaultValue(method.signature.result), {}};
    try {
        const JavaValue answer = method.handler ? method.handler(args) : defaultValue(method.signature.result);
        // For a method returning long, an int answer 5 is widened to a long 5. For one returning
        // int, a float answer does not fit and 0 goes back.
        if (auto fitted = coerce(method.signature.result, answer)) {
            outcome.result = std::move(*fitted);
        } else {
            engine::logf(engine::LogPriority::Error, kLogTag, "%s %s answered %.*s; its result type is %.*s",
                         method.name.c_str(), method.signatureText.c_str(), static_cast<int>(kindName(answer).size()),
                         kindName(answer).data(), static_cast<int>(typeName(method.signature.result).size()),
                         typeName(method.signature.result).data());
        }
    } catch (const std::exception& e) {
        // The result is null here whatever the method's type, even int or void, so a caller has to
        // look at the exception before using the result.
        outcome = {nullptr, e.what()};
    } catch (...) {
        outcome = {nullptr, "unknown failure"};
    }
    // Comes after the handler, so a call that threw is journaled as well, with a null result.
    journalCall(method, args, outcome.result, maskAccountTexts_);
    return outcome;
}

}  // namespace host
