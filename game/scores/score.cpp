// Leaderboard rows made from the service's list elements.
#include "game/scores/score.h"

#include <cstdlib>

#include "game/bridge/ReplyReader.h"

score* score::create() {
    auto* row = new score();
    row->autorelease();
    return row;
}

score* score::create(const ReplyObject& element) {
    score* row = create();
    row->name = element.text("name");
    row->city = element.text("city");
    row->country = element.text("cont");
    row->pid = element.text("pid");
    row->fScore = std::strtof(element.text("scr").c_str(), nullptr);
    return row;
}
