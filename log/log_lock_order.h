// The log lock's place in the module's lock order: after the locks of component classes,
// never before them, since components log while they hold their own locks. A lock
// declared KAVRO_ACQUIRED_BEFORE(logLockLevel) comes before every log helper's lock,
// and clang's lock analysis reports a path that takes them the other way round.
#pragma once

#include "critical_section.h"

namespace Kavro {

// A point in the lock order, not a lock: it is declared, never defined or entered.
class KAVRO_CAPABILITY("lock order") LockLevel {};
extern LockLevel logLockLevel;

}  // namespace Kavro
