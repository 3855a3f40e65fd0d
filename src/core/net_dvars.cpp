// The networked dvar list, its names CRC and the two net-constant lists built from it.
#include "core/net_dvars.h"

#include <zlib.h>

#include <cstring>

#include "core/dvar.h"
#include "core/error.h"
#include "core/script_client_data.h"
#include "database/assets/game_data.h"
#include "game/shared/bg_net_dvars.h"
#include "net/net_const_strings.h"

namespace {

// Collects the dvars whose names servers and clients must agree on into one ordered list, hashes
// those names and publishes them as two net-constant lists. NetDvar_RebuildList fills the shared
// s_netDvars once, first from a walk over the registry and then from the script client data. The
// CRC, the positions and the net-constant lists all derive from that list, so it must be built
// before NetDvar_InitConstGroups runs, and a position holds only while the list stays unchanged.
struct NetDvarState {
  const Dvar* list[NCS_DVAR_MAX_COUNT];
  int32_t count;
  bool built;
  bool overfull;
  uint32_t namesCrc;
  const char* configNames[NETDVAR_CONFIG_NAMES_MAX];
  const char* networkNames[NCS_DVAR_MAX_COUNT];
  NetConstStrings configList;
  NetConstStrings networkList;
};

NetDvarState s_netDvars;

constexpr const char* kTooMany =
    ERR_LITERAL "ScriptClientData: too many script client data variables, increase NCS_DVAR_MAX_COUNT";

// The record points at the names array instead of copying it, so the array must outlive the
// record. Count restarts at 0, which lets the lists be filled again.
void InitListRecord(NetConstStrings* record, const char* name, int32_t category, const char** names) {
  record->name = name;
  record->category = category;
  record->kind = 2;
  record->count = 0;
  record->padding = 0;
  record->strings = names;
}

}  // namespace

void NetDvar_Append(const Dvar* dvar) {
  if (s_netDvars.count >= NCS_DVAR_MAX_COUNT) Sys_Error("%s", kTooMany);
  s_netDvars.list[s_netDvars.count++] = dvar;
}

void NetDvar_AddIfNetworked(const Dvar* dvar, void* userData) {
  if (!(dvar->flags & (DVAR_CODEINFO | DVAR_SCRIPTINFO))) return;
  // The walk holds the registry's reader lock: the rebuild reports the overflow after it.
  if (s_netDvars.count >= NCS_DVAR_MAX_COUNT) {
    s_netDvars.overfull = true;
    return;
  }
  s_netDvars.list[s_netDvars.count++] = dvar;
}

void NetDvar_RebuildList() {
  if (s_netDvars.built) return;
  std::memset(s_netDvars.list, 0, sizeof(s_netDvars.list));
  s_netDvars.count = 0;
  s_netDvars.overfull = false;
  BG_RegisterNetworkedDvars();
  // In name order, so that every server with the same dvars lists them alike.
  Dvar_ForEach(NetDvar_AddIfNetworked, nullptr);
  if (s_netDvars.overfull) Sys_Error("%s", kTooMany);
  // Runs before the CRC so that dvars declared by the script client data are hashed too.
  ScriptClientData_Load();
  NetDvar_ComputeNamesCrc();
  s_netDvars.built = true;
}

void NetDvar_ComputeNamesCrc() {
  uLong crc = 0;
  for (int32_t i = 0; i < s_netDvars.count; ++i) {
    const char* name = s_netDvars.list[i]->name;
    // Each call continues from the last value, so the result is one CRC over the names joined
    // without terminators: "ab" then "cd" hashes as "abcd".
    crc = crc32(crc, reinterpret_cast<const Bytef*>(name), static_cast<uInt>(std::strlen(name)));
  }
  s_netDvars.namesCrc = static_cast<uint32_t>(crc);
}

uint32_t NetDvar_GetNamesCrc() { return s_netDvars.namesCrc; }

bool NetDvar_InitConstGroups() {
  InitListRecord(&s_netDvars.configList, "ncs_tklinfo_dvar", NCS_CAT_CONFIG_DVAR, s_netDvars.configNames);
  InitListRecord(&s_netDvars.networkList, "ncs_network_dvar", NCS_CAT_NETWORK_DVAR, s_netDvars.networkNames);
  for (int32_t i = 0; i < s_netDvars.count; ++i) {
    const Dvar* dvar = s_netDvars.list[i];
    if (s_netDvars.networkList.count >= NCS_DVAR_MAX_COUNT) return false;
    // Every dvar is entered in list order, so entry i here is the dvar that NetDvar_FindIndex
    // reports as i + 1.
    s_netDvars.networkNames[s_netDvars.networkList.count++] = dvar->name;
    if (dvar->flags & DVAR_CODEINFO) {
      if (s_netDvars.configList.count >= NETDVAR_CONFIG_NAMES_MAX) return false;
      s_netDvars.configNames[s_netDvars.configList.count++] = dvar->name;
    }
  }
  // The network list is not added when adding the configuration list fails.
  return NCS_AddStringList(&s_netDvars.configList) && NCS_AddStringList(&s_netDvars.networkList);
}

// Compares dvar pointers, not names. Position 0 means not listed, which is why real positions
// start at 1.
bool NetDvar_FindIndex(const Dvar* dvar, int32_t* position) {
  for (int32_t i = 0; i < s_netDvars.count; ++i) {
    if (s_netDvars.list[i] == dvar) {
      *position = i + 1;
      return true;
    }
  }
  *position = 0;
  return false;
}

int32_t NetDvar_GetCount() { return s_netDvars.count; }

bool NetDvar_IsBuilt() { return s_netDvars.built; }

void NetDvar_ResetAll() {
  if (!s_netDvars.built) return;
  for (int32_t i = 0; i < s_netDvars.count; ++i) Dvar_Reset(s_netDvars.list[i], DVAR_SOURCE_INTERNAL);
}

void NetDvar_ResetForTest() {
  std::memset(s_netDvars.list, 0, sizeof(s_netDvars.list));
  s_netDvars.count = 0;
  s_netDvars.built = false;
  s_netDvars.overfull = false;
  s_netDvars.namesCrc = 0;
}
