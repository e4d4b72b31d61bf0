// A script for the desktop program written as a player's steps on the online screens: taps on
// named buttons and edit boxes, typing, and waits for the service. Every tap is preceded by a
// dump, so that a test can prove each tap reached what it meant (missedTaps) and a moved layout
// fails naming the tap rather than somewhere later. Depends on ProgramRun and DumpQuery.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "support/DumpQuery.h"
#include "support/ProgramRun.h"

// A point of a screen and what a tap there must reach: a button's caption (or picture), or
// "box:" and an edit box's placeholder (dumpq::targetAt).
struct Spot {
    float x, y;
    const char* target;
};

class PlayerScript {
public:
    PlayerScript& tap(const Spot& spot) {
        const std::string dumpName = "tap-" + std::to_string(taps_.size()) + ".json";
        taps_.push_back({dumpName, spot});
        std::ostringstream tap;
        tap << "tap " << spot.x << " " << spot.y;
        return line("dump @/" + dumpName).line(tap.str());
    }
    // Taps the box and types into it (typing adds to what the box holds).
    PlayerScript& type(const Spot& box, const std::string& typed) {
        tap(box);
        return line("text " + typed);
    }
    // Game time for the service to answer: a headless frame takes its real interval while a
    // request is out, so this is at least as long in real time.
    PlayerScript& wait(double seconds) { return line("wait " + std::to_string(seconds)); }
    PlayerScript& frames(int count) { return line("frames " + std::to_string(count)); }
    PlayerScript& dump(const std::string& name) { return line("dump @/" + name + ".json"); }
    PlayerScript& store(const std::string& name) { return line("store @/" + name + ".json"); }
    PlayerScript& line(const std::string& command) {
        text_ += command + "\n";
        return *this;
    }

    const std::string& text() const { return text_; }

    // The taps that did not reach their target, as "tap N: wanted …, reached …".
    std::vector<std::string> missedTaps(const ProgramRun& run) const {
        std::vector<std::string> missed;
        for (std::size_t i = 0; i < taps_.size(); ++i) {
            const rapidjson::Document dump = run.json(taps_[i].dump);
            const Spot& spot = taps_[i].spot;
            const std::string reached =
                dump.IsObject() && dump.HasMember("scene") ? dumpq::targetAt(dump["scene"], spot.x, spot.y) : "(no dump)";
            if (reached != spot.target)
                missed.push_back("tap " + std::to_string(i) + ": wanted \"" + spot.target + "\", reached \"" + reached + "\"");
        }
        return missed;
    }

private:
    struct Tap {
        std::string dump;
        Spot spot;
    };
    std::string text_;
    std::vector<Tap> taps_;
};
