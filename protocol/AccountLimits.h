// How long the account texts and ids may be: what the game's edit boxes hold and what the
// service accepts. The service takes at least whatever a box lets through, and the temporary
// password it mails fits the password box, so that a player can type it. Depends on nothing.
#pragma once

#include <cstddef>

namespace protocol::limits {

// The game's edit boxes, in characters.
inline constexpr std::size_t kUserNameBox = 10;
inline constexpr std::size_t kPasswordBox = 10;
inline constexpr std::size_t kDisplayNameBox = 20;
inline constexpr std::size_t kCityBox = 16;
inline constexpr std::size_t kCountryBox = 16;

// What the service accepts, in bytes: user ids, and the profile's display name, city and country.
inline constexpr std::size_t kMaxUserName = 64;
inline constexpr std::size_t kMaxProfileText = 64;
// A temporary password fills the password box.
inline constexpr std::size_t kTemporaryPassword = kPasswordBox;

// Device keys and player ids: 128 random bits, written as hex; what the service reads as one.
inline constexpr std::size_t kIdBytes = 16;
inline constexpr std::size_t kMaxId = 128;

// A full box of letters of any living script (up to three bytes of UTF-8 each) is accepted.
static_assert(kUserNameBox * 3 <= kMaxUserName);
static_assert(kDisplayNameBox * 3 <= kMaxProfileText && kCityBox * 3 <= kMaxProfileText &&
              kCountryBox * 3 <= kMaxProfileText);
static_assert(kIdBytes * 2 <= kMaxId);

}  // namespace protocol::limits
