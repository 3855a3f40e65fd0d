// Constant entity baselines: precomputed entity states of a map and game type, read from a raw
// file, that the snapshot writer uses as delta bases.
#include <cstring>

#include "core/strings.h"
#include "database/asset_hash.h"
#include "database/db_rawfile.h"
#include "net/net_const_strings.h"

static_assert(NCS_BASELINE_SIZE * NCS_MAX_CONST_BASELINES <= NCS_BASELINE_BUFFER_SIZE - 1,
              "the baselines buffer holds every record and the terminator");

namespace {

alignas(8) uint8_t s_baselines[NCS_BASELINE_BUFFER_SIZE];
int32_t s_baselineCount;
bool s_haveBaselines;

const char* const kBaselineMaps[] = {
    "mp_quarry",   "mp_depot",    "mp_summit_new", "mp_tower",   "mp_lowtown",      "mp_foundry", "mp_islet",
    "mp_outpost",  "mp_ravine",   "mp_ruins",      "mp_glacier", "mp_factory",      "mp_stadium", "mp_village",
    "mp_refinery", "mp_fl_delta", "mp_fl_thunder", "mp_marsh",   "mp_scrapyard_ns",
};
const char* const kBaselineGameTypes[] = {
    "blitz", "conf", "cranked", "dm", "dom", "grind", "gun", "horde", "infect", "sd", "sotf", "sotf_ffa", "sr", "war",
};
const char* const kAlienMaps[] = {"mp_alien_harbor", "mp_alien_bunker"};

template <size_t N>
bool InList(const char* const (&list)[N], const char* text) {
  for (const char* entry : list) {
    if (I_CompareNoCase(entry, text) == 0) return true;
  }
  return false;
}

}  // namespace

bool NCS_IsBaselineMapAndGameType(const char* mapName, const char* gameType) {
  if (!mapName || !gameType) return false;
  if (InList(kBaselineMaps, mapName)) return InList(kBaselineGameTypes, gameType);
  if (InList(kAlienMaps, mapName)) return I_CompareNoCase(gameType, "aliens") == 0;
  return false;
}

void NCS_GetConstBaselinesFileName(const char* mapName, const char* gameType, char* buffer, int32_t size) {
  if (I_CompareNoCase(gameType, "horde") == 0) gameType = "war";
  Com_FormatInto(buffer, static_cast<size_t>(size), "mp/constBaselines/bl_%s_%s_%s.%s", "xb3", mapName, gameType,
                 "bin");
}

bool NCS_IsValidConstBaselinesLength(int32_t length) {
  return length > 0 && length % NCS_BASELINE_SIZE == 0 && length <= NCS_BASELINE_SIZE * NCS_MAX_CONST_BASELINES;
}

bool NCS_LoadConstBaselines(const char* mapName, const char* gameType) {
  s_baselineCount = 0;
  if (!NCS_IsBaselineMapAndGameType(mapName, gameType)) return false;
  char name[256];
  NCS_GetConstBaselinesFileName(mapName, gameType, name, sizeof(name));
  // Without the default raw file (no code zone loaded) a missing file is simply missing, not
  // the fatal error of a lookup that cannot make a default.
  if (!DB_AssetExists(ASSET_TYPE_RAWFILE, name) &&
      !DB_AssetExists(ASSET_TYPE_RAWFILE, DB_XAssetDefaultNames[ASSET_TYPE_RAWFILE]))
    return false;
  const RawFile* rawfile = DB_FindAssetHeader(ASSET_TYPE_RAWFILE, name, 1).rawfile;
  if (!rawfile || DB_IsAssetMissingOrDefault(ASSET_TYPE_RAWFILE, name)) return false;
  int32_t length = DB_GetRawFileBufferSize(rawfile) - 1;
  if (!NCS_IsValidConstBaselinesLength(length)) return false;
  // A complete inflation terminates the text at its length; a damaged file is terminated at
  // the start instead and gives no baselines rather than a buffer of leftovers.
  std::memset(s_baselines, 0, sizeof(s_baselines));
  s_baselines[length] = 1;
  DB_InflateRawFile(rawfile, reinterpret_cast<char*>(s_baselines), NCS_BASELINE_BUFFER_SIZE);
  if (s_baselines[length] != 0) return false;
  s_baselineCount = length / NCS_BASELINE_SIZE;
  return true;
}

void NCS_SetHaveConstBaselines(bool have) { s_haveBaselines = have; }
bool NCS_HaveConstBaselines() { return s_haveBaselines; }
int32_t NCS_GetMaxConstBaselines() { return NCS_MAX_CONST_BASELINES; }
int32_t NCS_GetConstBaselineCount() { return s_baselineCount; }

const uint8_t* NCS_GetConstBaseline(int32_t index) {
  if (index < 0 || index >= s_baselineCount) return nullptr;
  return s_baselines + static_cast<size_t>(NCS_BASELINE_SIZE) * static_cast<size_t>(index);
}
