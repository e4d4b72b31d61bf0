// The PostgreSQL store's schema: its versions, the in-place upgrade from any older one, and the
// server-side function that files a score on the boards. Depends on the libpq layer.
#pragma once

#include "service/store/PgConnection.h"

namespace service::pg {

// The version this build writes; a database of a newer version is refused.
inline constexpr int kSchemaVersion = 3;

// Brings the database to kSchemaVersion in one transaction, while holding a lock that makes
// other service processes starting at the same moment wait for it. Returns the version it is
// at; throws Error when the database is newer or an upgrade fails (nothing changes then).
int upgradeSchema(Connection& connection);

}  // namespace service::pg
