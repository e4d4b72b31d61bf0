// The periods the daily and weekly boards count from, in UTC: today 00:00, and Monday 00:00 of
// this week. Shared by the requests and the operator's commands. Depends on the store's types.
#pragma once

#include "service/store/Store.h"

namespace service {

constexpr UnixTime kDaySeconds = 24 * 60 * 60;

inline UnixTime dayStart(UnixTime t) { return t - ((t % kDaySeconds) + kDaySeconds) % kDaySeconds; }

// 1970-01-01 was a Thursday, three days after a Monday.
inline UnixTime weekStart(UnixTime t) {
    const UnixTime days = dayStart(t) / kDaySeconds;
    return (days - ((days + 3) % 7 + 7) % 7) * kDaySeconds;
}

inline UnixTime periodStart(BoardKind kind, UnixTime t) {
    return kind == BoardKind::daily ? dayStart(t) : kind == BoardKind::weekly ? weekStart(t) : 0;
}

}  // namespace service
