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
    // The service sends the score as text; a number in its place is taken as it is.
    const std::string scoreText = element.text("scr");
    row->fScore = scoreText.empty() ? static_cast<float>(element.number("scr")) : std::strtof(scoreText.c_str(), nullptr);
    return row;
}
