/*
 * Turns user ids and e-mail addresses into the keys they are compared by, and says why a new user
 * id is refused. The refusal looks at the raw code points first and at the folded ones after,
 * since folding drops characters that have to be reported and brings variant letters into the
 * ranges the script check knows. Stored accounts go through the same folding in one pass that
 * settles clashes by age. No state is kept between calls.
 */
#include "service/text/Folding.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>
#include <set>

namespace service::folding {
namespace {

constexpr auto kFoldOptions = static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_COMPAT |
                                                             UTF8PROC_CASEFOLD | UTF8PROC_IGNORE);

// The three scripts whose letters pass for one another ("а" Cyrillic, "a" Latin, "α" Greek).
enum class Script { other, latin, greek, cyrillic };

// Expects folded code points: a fullwidth "ａ" lies outside these ranges and counts as Latin only
// once folding has made it "a". Digits, punctuation and other scripts give other.
Script scriptOf(utf8proc_int32_t c) {
    const auto in = [c](utf8proc_int32_t first, utf8proc_int32_t last) { return c >= first && c <= last; };
    if (in('A', 'Z') || in('a', 'z') || in(0xC0, 0x24F) || in(0x1E00, 0x1EFF) || in(0x2C60, 0x2C7F) || in(0xA720, 0xA7FF))
        return Script::latin;
    if (in(0x370, 0x3FF) || in(0x1F00, 0x1FFF)) return Script::greek;
    if (in(0x400, 0x52F) || in(0x1C80, 0x1C8F) || in(0x2DE0, 0x2DFF) || in(0xA640, 0xA69F)) return Script::cyrillic;
    return Script::other;
}

bool invisible(utf8proc_int32_t c) {
    switch (utf8proc_category(c)) {
    case UTF8PROC_CATEGORY_CC:  // controls
    case UTF8PROC_CATEGORY_CF:  // format: zero-width characters, direction marks and overrides
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:  // private use: shows as anything
    case UTF8PROC_CATEGORY_CN:  // unassigned
        return true;
    default:
        return utf8proc_get_property(c)->ignorable;  // fillers and variation selectors
    }
}

// Takes in every Unicode space separator, such as the no-break space; a tab is a control and falls
// to invisible.
bool blank(utf8proc_int32_t c) { return utf8proc_category(c) == UTF8PROC_CATEGORY_ZS; }

// The code points of well-formed UTF-8; false for anything else.
bool codePoints(std::string_view text, std::vector<utf8proc_int32_t>& out) {
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    auto left = static_cast<utf8proc_ssize_t>(text.size());
    while (left > 0) {
        utf8proc_int32_t c = 0;
        const utf8proc_ssize_t used = utf8proc_iterate(bytes, left, &c);
        if (used <= 0) return false;
        out.push_back(c);
        bytes += used;
        left -= used;
    }
    return true;
}

}  // namespace

std::string fold(std::string_view text) {
    if (text.empty()) return {};
    utf8proc_uint8_t* mapped = nullptr;
    const utf8proc_ssize_t size = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                               static_cast<utf8proc_ssize_t>(text.size()), &mapped, kFoldOptions);
    // utf8proc_map allocates the buffer with malloc, so free has to release it; on an error the
    // pointer stays null and the deleter does not run.
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(mapped, &std::free);
    if (size < 0) return {};
    return std::string(reinterpret_cast<const char*>(mapped), static_cast<std::size_t>(size));
}

std::string userIdFault(std::string_view uid) {
    std::vector<utf8proc_int32_t> points;
    if (!codePoints(uid, points)) return "The user id is not valid text";
    if (points.empty()) return "A user id is needed";
    if (blank(points.front()) || blank(points.back())) return "The user id may not start or end with a blank";
    // Must run on the raw text: kFoldOptions drops ignorable characters, so the folded form would
    // no longer show them.
    for (const utf8proc_int32_t c : points) {
        if (invisible(c)) return "The user id holds an invisible or control character";
    }
    std::vector<utf8proc_int32_t> folded;
    codePoints(fold(uid), folded);
    std::set<Script> scripts;
    for (const utf8proc_int32_t c : folded) {
        if (const Script script = scriptOf(c); script != Script::other) scripts.insert(script);
    }
    // A Latin "b" beside a Cyrillic "о" puts two scripts in the set and is refused; "bob7" puts in
    // one, as digits are left out.
    if (scripts.size() > 1) return "The user id mixes Latin, Greek or Cyrillic letters";
    if (folded.empty()) return "A user id is needed";
    return {};
}

// Needs the accounts oldest first, as the first to insert a key keeps it plain. With rows 3
// "Alice" and 8 "alice", the second gets "alice", a line break and 8, while its e-mail key stays
// plain unless that clashes too. Empty or malformed addresses fold to "" and clash the same way.
std::vector<std::string> assignKeys(std::vector<StoredAccount>& accounts) {
    std::set<std::string> uids;
    std::set<std::string> emails;
    std::vector<std::string> kept;
    for (StoredAccount& account : accounts) {
        const std::string unique = "\n" + std::to_string(account.rowId);
        account.uidKey = fold(account.uid);
        account.emailKey = fold(account.email);
        const bool uidTaken = !uids.insert(account.uidKey).second;
        const bool emailTaken = !emails.insert(account.emailKey).second;
        if (uidTaken) account.uidKey += unique;
        if (emailTaken) account.emailKey += unique;
        if (uidTaken || emailTaken) kept.push_back(account.uid);
    }
    return kept;
}

std::string lookAlikeNotice(const std::string& uid) {
    return "the account \"" + uid + "\" folds to the user id or e-mail address of an older one; both are kept, and it "
           "logs in with its user id exactly as stored";
}

}  // namespace service::folding
