// JSONX builds the flat JSON object of one request body, member by member, and writes it as
// compact JSON text. Made on the stack of one request builder and dropped with it.
// Depends on RapidJSON.
#pragma once

#include <string>
#include <string_view>

#include <rapidjson/document.h>

class JSONX {
public:
    JSONX();
    JSONX(const JSONX&) = delete;
    JSONX& operator=(const JSONX&) = delete;

    // Members keep their order of arrival; a name added twice is written twice.
    void add(std::string_view name, std::string_view value);
    void addInt(std::string_view name, int value);
    // Written from the value widened to double: 1500.0f as 1500.0, 0.1f as 0.10000000149011612.
    // A value that is not finite has no JSON number and is written as null.
    void addfloat(std::string_view name, float value);

    // The whole object as compact text; the object stays as it is and may grow further.
    std::string getJSON() const;

private:
    rapidjson::Value nameValue(std::string_view name);
    rapidjson::Document document_;
};
