// Placeholders for the parts of the dedicated-server host that are not built yet.
#include "dedicated/dedicated.h"

#include "dedicated/ds_host_state.h"

// not built yet
void DS_ReportPlayerLeft(int32_t slot, const char* reason) {}
