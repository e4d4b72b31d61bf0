// What the tests of the desktop HTTP exchange share: settings for a base URL with the test
// credential, a service whose replies are collected, polling as a frame loop would, and the
// error text of a failure body. Depends on HttpService and RapidJSON.
#pragma once

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/desktop/HttpService.h"

namespace httptest {

using host::HttpService;
using host::ServiceSettings;

inline constexpr const char* kCredential = "dXNlcjpzZWNyZXQ=";

struct Reply {
    std::string command;
    std::string body;
    std::thread::id thread;
};

class HttpServiceTest : public ::testing::Test {
protected:
    ServiceSettings settings(const std::string& url) const {
        ServiceSettings s;
        s.baseUrl = url;
        s.credential = kCredential;
        s.timeoutMs = 5000;
        return s;
    }
    std::unique_ptr<HttpService> service(ServiceSettings s) {
        return std::make_unique<HttpService>(std::move(s), [this](const std::string& command, const std::string& body) {
            replies_.push_back({command, body, std::this_thread::get_id()});
        });
    }
    // Polls as a frame loop would until count replies have come, or a few seconds passed.
    bool pollFor(HttpService& http, std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (replies_.size() < count && std::chrono::steady_clock::now() < deadline) {
            http.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return replies_.size() >= count;
    }

    std::vector<Reply> replies_;
};

// The failure members of a reply body, or nothing when it is not a failure body.
inline std::optional<std::string> failureError(const std::string& body) {
    rapidjson::Document document;
    document.Parse(body.c_str());
    if (document.HasParseError() || !document.IsObject() || !document.HasMember("status") ||
        !document["status"].IsString() || std::string(document["status"].GetString()) != "failed" ||
        !document.HasMember("error") || !document["error"].IsString()) {
        return std::nullopt;
    }
    return std::string(document["error"].GetString());
}

}  // namespace httptest
