// Placeholders for collision parts that are not built yet: the least neutral behaviour.
#include "core/worker_jobs.h"

// not built yet: nothing queues trace jobs; a trace command does nothing.
void CM_RunTraceJob(const void* cmd) {}
