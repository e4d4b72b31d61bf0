// One game of the more-games list: its title, store package identifier and icon picture.
// Depends on the engine's Ref.
#pragma once

#include <string>

#include "engine/base/Ref.h"

class gameItem : public engine::Ref {
public:
    gameItem(std::string title, std::string storeId, std::string iconPath)
        : title(std::move(title)), storeId(std::move(storeId)), iconPath(std::move(iconPath)) {}

    const std::string title;
    const std::string storeId;
    const std::string iconPath;
};
