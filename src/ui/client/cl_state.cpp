// The client's start-up and shutdown hooks and the client-state queries. This program has one
// controller and never connects as a client, so the connection state stays 0.
#include <atomic>
#include <cstring>

#include "anim/skeleton.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/strings.h"
#include "core/threads.h"
#include "live/live.h"
#include "live/live_storage_zones.h"
#include "renderer/backend/r_device_handoff.h"
#include "renderer/backend/r_setup.h"
#include "renderer/backend/r_dvars.h"
#include "ui/client/cg_client_state.h"
#include "ui/client/cl_state.h"
#include "ui/ui.h"
#include "ui/ui_menus.h"

namespace {

// Answers client queries from a few stored values, looks up entries in a caller's player-state
// history and lends out one buffer of bone matrices per frame. CL_BeginFrameBones must open each
// frame: it empties the buffer and moves the stamp by which CL_GetSkeletonMatrices tells a model's
// matrices of this frame from stale ones. The buffer's counter and the stamp are atomic, while the
// connection and sign-in values are plain globals.
int32_t s_connectionState = 0;
int32_t s_signInState = 0;
const void* s_defaultFont = nullptr;
int32_t s_clientValues[3] = {0, 0, 0};

alignas(16) uint8_t s_frameBones[CL_FRAME_BONE_BYTES];
std::atomic<uint32_t> s_frameBonesUsed{0};
std::atomic<int32_t> s_frameStamp{0};

// Leaves a dvar that already exists as it is.
void DefineIfMissing(const char* name, void (*define)()) {
  if (!Dvar_Find(name)) define();
}

// Entry i of the ring counted back from the newest.
const int32_t* HistoryEntry(const ClientStateHistory* history, int32_t back) {
  // next is the slot to be written, so back 0 means next - 1. The remainder of a negative number
  // is negative, hence the added 256: next 0 and back 0 give -1, then 255.
  int32_t index = ((history->next - 1 - back) % CL_HISTORY_ENTRIES + CL_HISTORY_ENTRIES) % CL_HISTORY_ENTRIES;
  return history->entries[index];
}

// Relies on times not rising as back grows, because the first match ends the search: with 200,
// 150, 100 and server time 170 it returns the 150 entry. Null means that all entries are later.
const int32_t* FindHistory(const ClientStateHistory* history, int32_t serverTime) {
  for (int32_t back = 0; back < CL_HISTORY_ENTRIES; ++back) {
    const int32_t* entry = HistoryEntry(history, back);
    if (entry[0] <= serverTime) return entry;
  }
  return nullptr;
}

}  // namespace

void CL_Init() {
  DefineIfMissing("onlinegame", [] {
    Dvar_DefineBool("onlinegame", true, 0x84, "Current game is an online game with stats, custom classes, unlocks");
  });
  DefineIfMissing("playlist", [] { Dvar_DefineInt("playlist", 0, 0, 0x7FFFFFFF, 0, "The playlist number"); });
  Dvar_DefineString("ui_gametype", "", 0, "Current game type");
  Dvar_DefineString("ui_mapname", "", 0, "Current map name");
  Dvar_DefineInt("stringtable_debug", 0, 0, 2, 0, "spam debug info for stringtable lookups");
  // Written by the playlist code and read by menus.
  Dvar_DefineString("playlist_name", "", 0, "Name of the current playlist");
  Dvar_DefineString("playlist_image", "", 0, "Image of the current playlist");
  Dvar_DefineString("playlist_title", "", 0, "Title of the playlist category being browsed");
  Dvar_DefineFloat("ui_playlistSelected", 0.0f, 0.0f, 1.0f, 0, "The browsed playlist entry is a playlist");
  R_RegisterRendererDvarsOnce();
  CG_InstallEntitySideCallbacks();
  // The game window and the console window belong to a graphical client; this program's
  // console is its terminal.
}

void CL_OnZonesChanged() { LiveStorage_ResetForZoneLoad(); }

void CL_Shutdown() {
  R_TakeRenderDeviceOwnership();
  s_defaultFont = nullptr;
  std::memset(s_clientValues, 0, sizeof(s_clientValues));
}

int32_t CL_GetActiveController() { return 0; }

bool CL_IsInFrontend() {
  if (!Sys_OnMainThread()) return true;
  // No menu is ever open here, and the dedicated program is never a client waiting in its
  // front end: the online integration's front-end waits and popups stay off.
  return false;
}

bool CL_ControllerToLocalClient(int32_t, int32_t* localClient) {
  *localClient = 0;
  return true;
}

const char* CL_GetPlayerName(int32_t) { return Live_GetLocalPlayerName(); }

bool CL_IsActive(int32_t) { return s_connectionState == 10; }

int32_t CL_GetSignInState() { return s_signInState; }

int32_t CL_GetConnectionState() { return s_connectionState; }
void CL_SetConnectionState(int32_t state) { s_connectionState = state; }

void CL_GetConnectionInfo(ClientConnectionInfo* info) {
  std::memset(info, 0, sizeof(*info));
  info->state = s_connectionState;
}

bool CL_GetClientInfoText(int32_t, int32_t, char* out, int32_t size) {
  // The client's info list is never filled here.
  if (out && size > 0) out[0] = 0;
  return false;
}

bool CL_GetHistoryGroupA(const ClientStateHistory* history, int32_t serverTime, int32_t* playerStateWords) {
  const int32_t* entry = FindHistory(history, serverTime);
  if (!entry) return false;
  // Entry word 0 is the time, words 1 to 6 land in player-state words 7 to 12, and word 9 is
  // skipped by both groups. Without a match the destination stays unwritten.
  std::memcpy(playerStateWords + 7, entry + 1, 6 * sizeof(int32_t));
  playerStateWords[6] = entry[7];
  playerStateWords[42] = entry[8];
  return true;
}

bool CL_GetHistoryGroupB(const ClientStateHistory* history, int32_t serverTime, int32_t* groupBWords) {
  const int32_t* entry = FindHistory(history, serverTime);
  if (!entry) return false;
  std::memcpy(groupBWords, entry + 10, 25 * sizeof(int32_t));
  return true;
}

void* CL_AllocFrameBoneMemory(uint32_t bytes) {
  // Rounds up to 16 so that each block is aligned like the buffer itself: 20 becomes 32.
  uint32_t rounded = (bytes + 15u) & ~15u;
  uint32_t before = s_frameBonesUsed.fetch_add(rounded);
  // fetch_add has already reserved a separate range, even if other threads allocate at the same
  // time. A refused request is not given back, so the used count can exceed the buffer and smaller
  // requests after it fail too until the next frame.
  if (static_cast<uint64_t>(before) + rounded > CL_FRAME_BONE_BYTES) return nullptr;
  return s_frameBones + before;
}

// Matrices handed out earlier get overwritten from here on, so no pointer to them may be kept
// across this call.
void CL_BeginFrameBones() {
  s_frameBonesUsed.store(0);
  s_frameStamp.fetch_add(1);
}

int32_t CL_GetFrameStamp() { return s_frameStamp.load(); }

uint32_t CL_GetFrameBoneBytesUsed() { return s_frameBonesUsed.load(); }

// The first request for a model in a frame attaches a buffer and returns false, leaving the caller
// to calculate the bones; later ones get the attached matrices and learn whether the masked bones
// are done.
bool CL_GetSkeletonMatrices(DObj* model, const uint32_t* boneMask, DObjBoneMatrix** matrices) {
  int32_t stamp = CL_GetFrameStamp();
  if (DObj_IsSkeletonCurrent(model, stamp)) {
    *matrices = DObj_GetSkeletonMatrices(model);
    return DObj_AreBonesCalculated(model, boneMask);
  }
  uint32_t bytes = (static_cast<uint32_t>(DObj_GetBoneMatrixBytes(model)) + 15u) & ~15u;
  auto* buffer = static_cast<DObjBoneMatrix*>(CL_AllocFrameBoneMemory(bytes));
  if (!buffer) {
    Com_RaiseError(ERR_FATAL, "TOO MANY ANIMATED BONES - check if the total game bone count can be reduced");
    return false;
  }
  DObj_SetSkeleton(model, buffer, stamp);
  *matrices = buffer;
  return false;
}
