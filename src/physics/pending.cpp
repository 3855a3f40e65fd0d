// Placeholders for physics parts that are not built yet: the least neutral behaviour.
#include "core/worker_jobs.h"

// not built yet: a world step does nothing and queues nothing further.
void Phys_RunWorldJob(const void* cmd) {}
