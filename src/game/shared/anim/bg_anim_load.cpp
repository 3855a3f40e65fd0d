// The player anim types, the fixed animations of the run-time, and the animation table built
// from the "multiplayer" anim tree around the two passes of the script parser.
#include <cmath>
#include <cstring>

#include "anim/xanim.h"
#include "anim/xanim_play.h"
#include "core/error.h"
#include "core/hunk.h"
#include "core/parse.h"
#include "database/db_rawfile.h"
#include "game/shared/anim/bg_anim_script.h"
#include "script/scr_animtree.h"

namespace {

// Builds the player animation table in two passes over the same script. BG_LoadPlayerAnimSet
// clears the data, registers the fixed animations and the names found by pass 1, then loads the
// tree and binds it. The build step makes one record per tree entry, runs pass 2 over those
// records and derives compact indexes, reload marks and twitch cycles from the result. The work
// goes through the calling thread's context, which must be set with its script data beforehand.
// The anim type names are loaded separately and handed to the parser when a pass starts.
constexpr int32_t kAnimNamePoolSize = 37000;
const char* const kAnimTypesFile = "mp/playeranimtypes.txt";

const char* g_animTypes[MAX_PLAYER_ANIM_TYPES];
int32_t g_animTypeCount;

// Animation records point straight into this pool, and a build starts it again from the front, so
// names from an earlier build do not survive.
char g_animNamePool[kAnimNamePoolSize];
int32_t g_animNamePoolUsed;

// Filled by pass 1 and kept afterwards: the build step uses it to tell which tree entries the
// script names.
AnimNameListEntry g_nameList[MAX_PLAYER_ANIMATIONS];
uint32_t g_nameCount;

// Null on a thread until that thread calls BG_SetContext.
thread_local BgContext* t_context;

// The order is fixed by BG_BindPlayerAnimTree: entry 0 is the upper body, entry 1 the lower, and
// the 21 from entry 2 on go to aimAnims in sequence.
const char* const kFixedAnimNames[FIXED_PLAYER_ANIMS] = {
    "torso",        "legs",         "stndrd_aim",   "stndrd_aim_1", "stndrd_aim_2", "stndrd_aim_3",
    "stndrd_aim_4", "stndrd_aim_6", "stndrd_aim_7", "stndrd_aim_8", "stndrd_aim_9", "strafe_aim",
    "strafe_aim_1", "strafe_aim_2", "strafe_aim_3", "strafe_aim_4", "strafe_aim_6", "strafe_aim_7",
    "strafe_aim_8", "strafe_aim_9", "lean",         "lean_left",    "lean_right"};

const char* CopyAnimName(const char* name) {
  const int32_t n = static_cast<int32_t>(std::strlen(name));
  if (g_animNamePoolUsed + n + 1 >= kAnimNamePoolSize)
    Com_RaiseError(ERR_DROP, ERR_LITERAL "BG_CopyStringIntoBuffer: out of buffer space");
  char* out = g_animNamePool + g_animNamePoolUsed;
  std::memcpy(out, name, static_cast<size_t>(n) + 1);
  g_animNamePoolUsed += n + 1;
  return out;
}

uint16_t SlotIndex(const void* slot) {
  uint16_t v;
  std::memcpy(&v, slot, sizeof(v));
  return v;
}

void* AllocForTree(int32_t size) { return Hunk_AllocDefault(static_cast<size_t>(size)); }

}  // namespace

BgContext* BG_GetContext() { return t_context; }
void BG_SetContext(BgContext* context) { t_context = context; }
AnimScriptData* BG_GetAnimScriptData() { return t_context ? t_context->animScriptData : nullptr; }
ClientAnimInfo* BG_GetClientAnimInfo(int32_t clientNumber) {
  if (!t_context || clientNumber < 0 || clientNumber >= MAX_CLIENT_ANIM_INFOS) return nullptr;
  return &t_context->clientInfo[clientNumber];
}

// ---- Anim types ----

void BG_LoadPlayerAnimTypes() {
  const char* text = BG_AnimReadRawFile(kAnimTypesFile);
  if (!text) Com_RaiseError(ERR_DROP, ERR_LITERAL "Couldn't load file '%s'", kAnimTypesFile);
  g_animTypeCount = 0;
  Com_BeginParseSession("BG_AnimParseAnimScript");
  const char* cursor = text;
  for (;;) {
    const char* token = Com_ParseAcrossLines(&cursor);
    if (!token[0]) break;
    if (g_animTypeCount >= MAX_PLAYER_ANIM_TYPES) {
      // The session is closed first because raising a drop error does not return here.
      Com_EndParseSession();
      Com_RaiseError(ERR_DROP, ERR_LITERAL "Player anim type array size exceeded");
    }
    const size_t n = std::strlen(token);
    char* copy = static_cast<char*>(Hunk_AllocDefault(n + 1));
    std::memcpy(copy, token, n + 1);
    g_animTypes[g_animTypeCount++] = copy;
  }
  Com_EndParseSession();
  BG_ResetPlayerAnimTypeNames();
}

int32_t BG_GetPlayerAnimTypeCount() { return g_animTypeCount; }
const char* BG_GetPlayerAnimTypeName(int32_t index) {
  return index >= 0 && index < g_animTypeCount ? g_animTypes[index] : nullptr;
}

void BG_FillPlayerAnimTypeNames() {
  for (int32_t i = 0; i < g_animTypeCount; ++i) BG_SetPlayerAnimTypeName(i, g_animTypes[i]);
}

// ---- Fixed animations and the tree ----

void BG_RegisterFixedPlayerAnims() {
  // Must run before the tree is loaded; the slots passed here by address are read back as tree
  // indexes in BG_BindPlayerAnimTree.
  BgContext* context = BG_GetContext();
  for (int32_t i = 0; i < FIXED_PLAYER_ANIMS; ++i)
    Scr_AddAnimReference("multiplayer", kFixedAnimNames[i], &context->fixedAnimSlots[i], context->animUser);
}

void BG_BindPlayerAnimTree() {
  BgContext* context = BG_GetContext();
  AnimScriptData* data = context->animScriptData;
  XAnimSet* set = Scr_FindAnimTreeAnims("multiplayer");
  if (!set) Com_RaiseError(ERR_DROP, ERR_LITERAL "Could not find animation tree '%s'", "multiplayer");
  context->animTree = set;
  data->animTree = set;
  data->upperAnim = SlotIndex(&context->fixedAnimSlots[0]);
  data->lowerAnim = SlotIndex(&context->fixedAnimSlots[1]);
  for (int32_t i = 0; i < 21; ++i) data->aimAnims[i] = SlotIndex(&context->fixedAnimSlots[2 + i]);
  data->rootAnim = 0;
}

// ---- The animation table ----

void BG_BuildCompactAnimIndices(const uint8_t* markers, int32_t count) {
  AnimScriptData* data = BG_GetAnimScriptData();
  // Animations not marked for legs, torso or both keep -1 in their direction of the mapping.
  for (int16_t& v : data->legsCompactToAnim) v = -1;
  for (int16_t& v : data->torsoCompactToAnim) v = -1;
  for (int16_t& v : data->animToLegsCompact) v = -1;
  for (int16_t& v : data->animToTorsoCompact) v = -1;
  int32_t legs = 0;
  int32_t torso = 0;
  for (int32_t i = 1; i < count; ++i) {
    if (markers[i] == ANIM_BP_LEGS || markers[i] == ANIM_BP_BOTH) {
      // The counters rise before use, so compact index 0 stays reserved for animation 0 and the
      // others start at 1. With LEGS at 3, TORSO at 4 and BOTH at 5, legs 1 and 2 lead to 3 and 5,
      // and torso 1 leads to 4; BOTH takes a legs index and no torso one.
      if (++legs >= MAX_LEGS_COMPACT)
        Com_RaiseError(ERR_DROP,
                       ERR_LITERAL "Too many leg animations specified for the player. Specified %d animations, max "
                                   "is %d\n",
                       legs, MAX_LEGS_COMPACT);
      data->animToLegsCompact[i] = static_cast<int16_t>(legs);
      data->legsCompactToAnim[legs] = static_cast<int16_t>(i);
    } else if (markers[i] == ANIM_BP_TORSO) {
      if (++torso >= MAX_TORSO_COMPACT)
        Com_RaiseError(ERR_DROP,
                       ERR_LITERAL "Too many torso animations specified for the player. Specified %d animations, "
                                   "max is %d\n",
                       torso, MAX_TORSO_COMPACT);
      data->animToTorsoCompact[i] = static_cast<int16_t>(torso);
      data->torsoCompactToAnim[torso] = static_cast<int16_t>(i);
    }
  }
  data->legsCompactToAnim[0] = 0;
  data->torsoCompactToAnim[0] = 0;
  data->animToLegsCompact[0] = 0;
  data->animToTorsoCompact[0] = 0;
}

void BG_MarkReloadAnims(AnimScriptData* data) {
  for (uint32_t i = 0; i < data->numAnimations; ++i) data->animations[i].reloadAnim = 0;
  const BgContext* context = BG_GetContext();
  // With a non-zero anim user the marks stay cleared; without a context the marking goes ahead.
  if (context && context->animUser != 0) return;
  const AnimScript& script = data->eventScripts[ANIM_ET_RELOAD];
  for (int32_t i = 0; i < script.numItems; ++i) {
    const AnimScriptItem* item = script.items[i];
    for (int32_t c = 0; c < item->numCommands; ++c)
      if (item->commands[c].bodyPart != ANIM_BP_UNUSED) data->animations[item->commands[c].animIndex].reloadAnim = 1;
  }
}

namespace {

float AnimLength(const AnimScriptData* data, int32_t anim) {
  return XAnim_IsPrimitive(data->animTree, anim) ? XAnim_GetLengthSeconds(data->animTree, anim) : 0.0f;
}

void ComputeTwitchCycles(AnimScriptData* data) {
  for (int32_t i = 0; i < data->numItems; ++i) {
    const AnimScriptItem& item = data->items[i];
    if (item.numCommands != 1) continue;
    const int32_t idle = item.commands[0].animIndex;
    const PlayerAnimation& a = data->animations[idle];
    if (!(a.flags & PANIMFLAG_IDLE) || !a.twitchSet) continue;
    AnimTwitchSet& set = data->twitchSets[a.twitchSet - 1];
    // One idle run is counted for each twitch, and 0.1 s is taken off each animation. An idle of
    // 4.1 s with two twitches of 2.1 s gives 4.0 x 2 + 2.0 + 2.0 = 12 s.
    float cycle = (AnimLength(data, idle) - 0.1f) * static_cast<float>(set.count);
    for (int32_t t = 0; t < set.count; ++t) cycle += AnimLength(data, set.anims[t]) - 0.1f;
    // An empty set or very short animations give zero or less; the cycle is then 1 second.
    set.cycleLength = cycle > 0.0f ? cycle : 1.0f;
  }
}

uint8_t g_markers[MAX_PLAYER_ANIMATIONS];

}  // namespace

void BG_BuildPlayerAnimationsFrom(const char* mapName, const AnimNameListEntry* list, uint32_t count) {
  AnimScriptData* data = BG_GetAnimScriptData();
  const XAnimSet* set = data->animTree;
  g_animNamePoolUsed = 0;
  CopyAnimName("unused");
  CopyAnimName("root");
  if (set->count > MAX_PLAYER_ANIMATIONS)
    Com_RaiseError(ERR_DROP, ERR_LITERAL "Player animation tree has %i entries, more than the limit of %i", set->count,
                   MAX_PLAYER_ANIMATIONS);
  data->numAnimations = static_cast<uint32_t>(set->count);
  PlayerAnimation* root = &data->animations[0];
  std::memset(root, 0, sizeof(*root));
  // The pool starts with "unused" and its terminator, 7 bytes, so "root" begins at offset 7.
  // Changing the first string moves it.
  root->name = g_animNamePool + 7;
  root->flags = PANIMFLAG_NOT_PRIMITIVE | PANIMFLAG_UNREFERENCED;
  for (int32_t i = 1; i < set->count; ++i) {
    PlayerAnimation* a = &data->animations[i];
    std::memset(a, 0, sizeof(*a));
    const AnimNameListEntry* entry = nullptr;
    // Looks for the name whose slot carries this tree index. Each slot visited is range checked,
    // since an index outside the table cannot match a record.
    for (uint32_t k = 0; k < count && !entry; ++k) {
      const uint16_t index = SlotIndex(list[k].slot);
      if (index >= data->numAnimations)
        Com_RaiseError(ERR_DROP, ERR_LITERAL "Player animation index %i out of 0 to %i range", index,
                       static_cast<int32_t>(data->numAnimations) - 1);
      if (index == i) entry = &list[k];
    }
    if (!entry) {
      a->flags |= PANIMFLAG_UNREFERENCED;
      a->name = g_animNamePool;
      continue;
    }
    a->blendTime = -1;
    if (XAnim_IsPrimitive(set, i)) {
      // Pass 2 finds records by name, so a primitive has to carry the same name in the tree data
      // as in the script. Other entries take the name from the list.
      a->name = CopyAnimName(XAnim_GetPrimitiveName(set, i));
      a->nameHash = BG_StringHashValue(a->name);
      const float length = XAnim_GetLengthSeconds(set, i);
      if (length != 0.0f) {
        // A length that does not fit the 16-bit duration is refused rather than cut short.
        const int32_t ms = static_cast<int32_t>(length * 1000.0f);
        if (ms > 65535)
          Com_RaiseError(ERR_DROP, ERR_LITERAL "Player animation '%s' is %i milliseconds long, more than the limit of %i",
                         a->name, ms, 65535);
        a->duration = static_cast<uint16_t>(ms);
        float quat[4], trans[3];
        XAnim_GetDeltaBetween(set, static_cast<uint16_t>(i), quat, trans, 0.0f, 1.0f);
        // Distance over the whole animation divided by its real length: a shift of (30, 40, 0) in
        // 2 s is 50 / 2 = 25 units per second. The 500 ms floor below changes the duration but not
        // this speed.
        a->moveSpeed = std::sqrt(trans[0] * trans[0] + trans[1] * trans[1] + trans[2] * trans[2]) / length;
        if (a->duration < 500) a->duration = 500;
      } else {
        a->moveSpeed = 0.0f;
        a->duration = 500;
      }
      if (XAnim_IsLooped(set, i)) a->flags |= PANIMFLAG_LOOPED;
    } else {
      a->flags |= PANIMFLAG_NOT_PRIMITIVE;
      a->name = CopyAnimName(entry->name);
      a->nameHash = entry->nameHash;
    }
  }
  std::memset(g_markers, 0, sizeof(g_markers));
  // Pass 2 needs finished records: it looks names up in them and tests the looped flag and the
  // measured speed. The three steps after it read the markers, items and flags it leaves behind.
  BG_AnimParseAnimScript(data, mapName, nullptr, nullptr, g_markers);
  BG_BuildCompactAnimIndices(g_markers, static_cast<int32_t>(data->numAnimations));
  BG_MarkReloadAnims(data);
  ComputeTwitchCycles(data);
}

void BG_BuildPlayerAnimations(const char* mapName) { BG_BuildPlayerAnimationsFrom(mapName, g_nameList, g_nameCount); }

void BG_LoadPlayerAnimSet(const char* mapName) {
  BgContext* context = BG_GetContext();
  std::memset(context->animScriptData, 0, sizeof(*context->animScriptData));
  context->animTree = nullptr;
  std::memset(context->fixedAnimSlots, 0, sizeof(context->fixedAnimSlots));
  BG_RegisterFixedPlayerAnims();
  g_nameCount = 0;
  // A name list without markers selects pass 1. The animation indexes it stores in the script data
  // are list positions, which pass 2 replaces with tree indexes once the tree is known.
  BG_AnimParseAnimScript(context->animScriptData, mapName, g_nameList, &g_nameCount, nullptr);
  // Comes after both rounds of registration and before binding, which looks the loaded tree up by
  // name.
  Scr_LoadAnimTrees(&AllocForTree, context->animUser);
  BG_BindPlayerAnimTree();
  BG_BuildPlayerAnimations(mapName);
}
