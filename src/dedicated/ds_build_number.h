#pragma once
// The host's build number: ds_buildnumber_override when set (0 or more), else the program's.
#include <cstdint>

int32_t DS_GetBuildNumber();
