// One row of an online leaderboard list: who, where from, and the score, as the score
// service's list reply gives them. Depends on the engine's Ref and the reply reader.
#pragma once

#include <string>

#include "engine/base/Ref.h"

class ReplyObject;

class score : public engine::Ref {
public:
    // Every text empty and the score 0 (autoreleased).
    static score* create();
    // From one element of a list reply: "name", "city", "cont", "pid", and "scr" read as text
    // and converted to a number (text that is not a number gives 0; a JSON number is taken as it is).
    static score* create(const ReplyObject& element);

    std::string name;
    std::string city;
    std::string country;
    std::string pid;
    float fScore = 0;

private:
    score() = default;
};
