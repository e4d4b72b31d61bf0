// The requests of the account and score service: the command tag that comes back with each
// reply, and the path it is posted to. Shared by the game, the desktop Java part and the
// service, so that all three speak one table. Depends on nothing.
#pragma once

namespace protocol {

struct Endpoint {
    const char* command;
    const char* path;
};

namespace endpoints {

inline constexpr Endpoint login{"login", "/users.svc/Rest/valid1"};
inline constexpr Endpoint account{"account", "/users.svc/Rest/account1"};
inline constexpr Endpoint pwdreset{"pwdreset", "/users.svc/Rest/password1"};
inline constexpr Endpoint updateprofile{"updateprofile", "/users.svc/Rest/updateprofile1"};
inline constexpr Endpoint profile{"profile", "/users.svc/Rest/profile1"};
inline constexpr Endpoint devkey{"devkey", "/Score.svc/Rest/devid"};
inline constexpr Endpoint topscores{"topscores", "/Score.svc/Rest/topscores"};
inline constexpr Endpoint restore{"restore", "/Score.svc/Rest/restore"};
inline constexpr Endpoint backup{"backup", "/Score.svc/Rest/backup"};
inline constexpr Endpoint activate{"activate", "/Score.svc/Rest/activate"};

inline constexpr Endpoint all[] = {login, account, pwdreset, updateprofile, profile,
                                   devkey, topscores, restore, backup, activate};

}  // namespace endpoints
}  // namespace protocol
