#pragma once

namespace vesk::os {

// The processor cores this process may run on (at least 1): those of its CPU affinity where the
// system tells, so that a run pinned to one core (taskset) starts no threads it cannot use.
unsigned usableCores();

}  // namespace vesk::os
