#include "core/build_info.h"

#include "core/patch_fetch.h"
#include "core/strings.h"

namespace {
constexpr char kBuildDate[] = "Thu Jan 16 11:42:08 2014";
// The same moment as the time followed at once by the date.
constexpr char kBuildTimeAndDate[] = "11:42:08Jan 16 2014";
static_assert(sizeof(kBuildTimeAndDate) == 20, "build time and date text");
char s_buildString[64];

int32_t ComposeProtocol(int32_t patchVersion) {
  // The shift is done unsigned: a version of 0x8000 or more sets the sign bit on purpose.
  return static_cast<int32_t>((static_cast<uint32_t>(patchVersion) << 16) + static_cast<uint32_t>(BASE_PROTOCOL));
}
}  // namespace

int32_t Com_GetBuildNumber() { return BUILD_NUMBER; }

const char* Com_GetBuildString() {
  if (!s_buildString[0]) Com_FormatInto(s_buildString, sizeof(s_buildString), "%d %s", BUILD_NUMBER, kBuildDate);
  return s_buildString;
}

const char* Com_GetBuildTimeAndDate() { return kBuildTimeAndDate; }

int32_t Com_GetBaseProtocol() { return BASE_PROTOCOL; }

int32_t Com_GetNetworkProtocol() { return ComposeProtocol(Com_GetFFotDVersionReported()); }

int32_t Com_GetSaveProtocol() { return ComposeProtocol(Com_GetFFotDVersion()); }
