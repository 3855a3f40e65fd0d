// Configstring indexers, the model table and the sound-alias numbers.
#include "game/world/g_configstrings.h"

#include <cstring>

#include "anim/xmodel.h"
#include "net/net_const_strings.h"
#include "script/scr_string.h"
#include "server/sv_local.h"

namespace {

// Turns asset names into small indices by searching families of configstrings, and keeps a table
// of model pointers under the same model indices. Every family lookup goes through
// G_FindConfigstringIndex, which never adds a name; index 0 means none. G_ModelIndex fills the
// model table on demand, while G_GetModelForIndex only reads it. Sound numbers come from a
// separate net index table.
XModel* g_models[CS_FAMILY_MODEL_COUNT];

bool EmptySlot(uint32_t id) {
  const char* text = id ? ScrStr_ToText(id) : nullptr;
  return !text || !text[0];
}

}  // namespace

// Returns an index relative to base: a match at base + 3 gives 3. Slot 0 is skipped, so the
// highest possible result is capacity - 1.
int32_t G_FindConfigstringIndex(const char* name, int32_t base, int32_t capacity) {
  if (!name || !name[0]) return 0;
  // Compares string ids rather than text. Families from CS_FAMILY_CASE_KEPT_BELOW up are searched
  // by the lowercase form, and a name without an id can't match a slot.
  const uint32_t id = base < CS_FAMILY_CASE_KEPT_BELOW ? ScrStr_FindText(name) : ScrStr_FindLowercase(name);
  if (!id) return 0;
  for (int32_t i = 1; i < capacity; ++i) {
    const uint32_t s = SV_GetConfigstringId(base + i);
    // The first empty slot ends the search, so a family must be filled without gaps from slot 1; a
    // name after a gap would not be found.
    if (EmptySlot(s)) break;
    if (s == id) return i;
  }
  return 0;
}

// Loads the model only while its table entry is null, so one stored by G_SetModelForIndex is kept.
int32_t G_ModelIndex(const char* name) {
  const int32_t i = G_FindConfigstringIndex(name, CS_FAMILY_MODEL, CS_FAMILY_MODEL_COUNT);
  if (i && !g_models[i]) g_models[i] = XModel_GetByName(name, nullptr, nullptr);
  return i;
}

int32_t G_MaterialIndex(const char* name) {
  return G_FindConfigstringIndex(name, CS_FAMILY_MATERIAL, CS_FAMILY_MATERIAL_COUNT);
}
int32_t G_RumbleIndex(const char* name) { return G_FindConfigstringIndex(name, CS_FAMILY_RUMBLE, CS_FAMILY_RUMBLE_COUNT); }
int32_t G_VehicleDefIndex(const char* name) {
  return G_FindConfigstringIndex(name, CS_FAMILY_VEHICLE, CS_FAMILY_VEHICLE_COUNT);
}
int32_t G_EffectIndex(const char* name) { return G_FindConfigstringIndex(name, CS_FAMILY_EFFECT, CS_FAMILY_EFFECT_COUNT); }
int32_t G_LocalizedStringIndex(const char* name) {
  return G_FindConfigstringIndex(name, CS_FAMILY_LOCALIZED, CS_FAMILY_LOCALIZED_COUNT);
}
int32_t G_LoopingSoundIndex(const char* name) {
  return G_FindConfigstringIndex(name, CS_FAMILY_LOOPING_SOUND, CS_FAMILY_LOOPING_SOUND_COUNT);
}
int32_t G_ShellshockIndex(const char* name) {
  return G_FindConfigstringIndex(name, CS_FAMILY_SHELLSHOCK, CS_FAMILY_SHELLSHOCK_COUNT);
}
int32_t G_MenuIndex(const char* name) { return G_FindConfigstringIndex(name, CS_FAMILY_MENU, CS_FAMILY_MENU_COUNT); }
int32_t G_AttachTagIndex(const char* name) {
  return G_FindConfigstringIndex(name, CS_FAMILY_ATTACH_TAG, CS_FAMILY_ATTACH_TAG_COUNT);
}
int32_t G_HeadIconIndex(const char* name) {
  return G_FindConfigstringIndex(name, CS_FAMILY_HEAD_ICON, CS_FAMILY_HEAD_ICON_COUNT);
}
int32_t G_StatusIconIndex(const char* name) {
  return G_FindConfigstringIndex(name, CS_FAMILY_STATUS_ICON, CS_FAMILY_STATUS_ICON_COUNT);
}
int32_t G_NameplateSetIndex(const char* name) {
  return G_FindConfigstringIndex(name, CS_FAMILY_NAMEPLATE_SET, CS_FAMILY_NAMEPLATE_SET_COUNT);
}
int32_t G_MinimapIconIndex(const char* name) {
  return G_FindConfigstringIndex(name, CS_FAMILY_MINIMAP_ICON, CS_FAMILY_MINIMAP_ICON_COUNT);
}
int32_t G_SelIndex(const char* name) { return G_FindConfigstringIndex(name, CS_FAMILY_SEL, CS_FAMILY_SEL_COUNT); }
int32_t G_HintStringIndex(const char* name) { return G_FindConfigstringIndex(name, CS_FAMILY_HINT, CS_FAMILY_HINT_COUNT); }
int32_t G_MpAnimIndex(const char* name) { return G_FindConfigstringIndex(name, CS_FAMILY_MP_ANIM, CS_FAMILY_MP_ANIM_COUNT); }

// Unlike the model table accessors, this doesn't check the index, so the caller must keep it
// within the model family.
uint32_t G_ModelNameForIndex(int32_t index) { return SV_GetConfigstringId(CS_FAMILY_MODEL + index); }

XModel* G_GetModelForIndex(int32_t index) {
  return index > 0 && index < CS_FAMILY_MODEL_COUNT ? g_models[index] : nullptr;
}
// Index 0 and indices out of range are ignored. Storing null makes the next G_ModelIndex call for
// that name look the model up again.
void G_SetModelForIndex(int32_t index, XModel* model) {
  if (index > 0 && index < CS_FAMILY_MODEL_COUNT) g_models[index] = model;
}
// Drops the pointers without freeing models; entries stay null until G_ModelIndex or
// G_SetModelForIndex fills them.
void G_ClearModelTable() { std::memset(g_models, 0, sizeof(g_models)); }

// Clients number the sound chain the same way, so every name counts, found or not.
void G_BuildSoundAliasLookup() { NCS_BuildSoundIndexTable(); }

int32_t G_SoundAliasIndex(const char* name) {
  uint16_t netIndex = 0;
  if (!name || !name[0] || !NCS_GetSoundNetIndex(name, &netIndex)) return 0;
  return netIndex;
}
