// The replies one client of the service still waits for. Every observer of "httpresponse" sees
// every reply, and the envelope carries only the command tag: so each client counts the requests
// it sends under their tags, and takes a reply only while one of its own is outstanding under
// that tag. Depends on the standard library only.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

class PendingReplies {
public:
    // One more request with this tag is on its way.
    void expect(std::string_view command) { ++counts_[std::string(command)]; }

    // True, and one request fewer outstanding, when a reply with this tag is awaited; false
    // for a reply to someone else's request or one answered already.
    bool take(std::string_view command) {
        const auto found = counts_.find(command);
        if (found == counts_.end()) return false;
        if (--found->second == 0) counts_.erase(found);
        return true;
    }

private:
    std::map<std::string, int, std::less<>> counts_;
};
