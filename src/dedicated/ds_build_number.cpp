// The host's build number, fixed at its first use.
#include "dedicated/ds_build_number.h"

#include "core/build_info.h"
#include "core/dvar.h"

namespace {
int32_t s_buildNumber = -1;
}

int32_t DS_GetBuildNumber() {
  if (s_buildNumber >= 0) return s_buildNumber;
  const Dvar* override = Dvar_Find("ds_buildnumber_override");
  s_buildNumber = override && override->current.integer >= 0 ? override->current.integer : Com_GetBuildNumber();
  return s_buildNumber;
}
