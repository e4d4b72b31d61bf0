// The envelope that carries one service reply on the "httpresponse" event: a compact JSON
// object {"data": reply body, "command": command tag}, both strings, in that order.
// Depends on RapidJSON, ReplyReader and the engine's text objects.
#pragma once

#include <string>
#include <string_view>

namespace engine { class Ref; }

struct HttpEnvelope {
    std::string command;
    std::string data;

    static std::string make(std::string_view data, std::string_view command);
    // A payload that is not an envelope reads as empty command and data.
    static HttpEnvelope read(std::string_view payload);
    // The event's payload object; anything but a text object reads as empty.
    static HttpEnvelope read(const engine::Ref* payload);
};
