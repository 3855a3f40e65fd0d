#pragma once
// Configstring indexers: the 1-based position of a resource's name in its family of
// configstrings, which clients decode. They only look names up; nothing is ever added.
#include <cstdint>

struct XModel;

// Families: base slot and capacity (index i is slot base + i, 1 <= i < capacity).
constexpr int32_t CS_FAMILY_HINT = 286, CS_FAMILY_HINT_COUNT = 255;
constexpr int32_t CS_FAMILY_LOCALIZED = 541, CS_FAMILY_LOCALIZED_COUNT = 511;
constexpr int32_t CS_FAMILY_RUMBLE = 1056, CS_FAMILY_RUMBLE_COUNT = 32;
constexpr int32_t CS_FAMILY_SEL = 1097, CS_FAMILY_SEL_COUNT = 3;
constexpr int32_t CS_FAMILY_MODEL = 1100, CS_FAMILY_MODEL_COUNT = 1024;
constexpr int32_t CS_FAMILY_VEHICLE = 2124, CS_FAMILY_VEHICLE_COUNT = 32;
constexpr int32_t CS_FAMILY_LOOPING_SOUND = 2156, CS_FAMILY_LOOPING_SOUND_COUNT = 256;
constexpr int32_t CS_FAMILY_EFFECT = 2412, CS_FAMILY_EFFECT_COUNT = 256;
constexpr int32_t CS_FAMILY_SHELLSHOCK = 2668, CS_FAMILY_SHELLSHOCK_COUNT = 16;
constexpr int32_t CS_FAMILY_MENU = 2684, CS_FAMILY_MENU_COUNT = 43;
constexpr int32_t CS_FAMILY_MATERIAL = 2727, CS_FAMILY_MATERIAL_COUNT = 350;
constexpr int32_t CS_FAMILY_ATTACH_TAG = 3077, CS_FAMILY_ATTACH_TAG_COUNT = 16;
constexpr int32_t CS_FAMILY_HEAD_ICON = 3093, CS_FAMILY_HEAD_ICON_COUNT = 15;
constexpr int32_t CS_FAMILY_WEAPON = 3108;
constexpr int32_t CS_FAMILY_STATUS_ICON = 3268, CS_FAMILY_STATUS_ICON_COUNT = 8;
constexpr int32_t CS_FAMILY_MINIMAP_ICON = 3276, CS_FAMILY_MINIMAP_ICON_COUNT = 15;
constexpr int32_t CS_FAMILY_NAMEPLATE_SET = 3291, CS_FAMILY_NAMEPLATE_SET_COUNT = 14;
constexpr int32_t CS_FAMILY_MP_ANIM = 3305, CS_FAMILY_MP_ANIM_COUNT = 127;

// Slots below this keep the name's case; the others hold lower-cased names.
constexpr int32_t CS_FAMILY_CASE_KEPT_BELOW = 1053;

int32_t G_FindConfigstringIndex(const char* name, int32_t base, int32_t capacity);

int32_t G_ModelIndex(const char* name);  // also loads the model into the model table
int32_t G_MaterialIndex(const char* name);
int32_t G_RumbleIndex(const char* name);
int32_t G_VehicleDefIndex(const char* name);
int32_t G_EffectIndex(const char* name);
int32_t G_LocalizedStringIndex(const char* name);
int32_t G_LoopingSoundIndex(const char* name);
int32_t G_ShellshockIndex(const char* name);
int32_t G_MenuIndex(const char* name);
int32_t G_AttachTagIndex(const char* name);
int32_t G_HeadIconIndex(const char* name);
int32_t G_StatusIconIndex(const char* name);
int32_t G_NameplateSetIndex(const char* name);
int32_t G_MinimapIconIndex(const char* name);
int32_t G_SelIndex(const char* name);
int32_t G_HintStringIndex(const char* name);
int32_t G_MpAnimIndex(const char* name);

// The script string id of the model family's slot.
uint32_t G_ModelNameForIndex(int32_t index);

// The model table: one loaded model per model index.
XModel* G_GetModelForIndex(int32_t index);
void G_SetModelForIndex(int32_t index, XModel* model);
void G_ClearModelTable();

// The sound-alias numbers: every name of the level's sound lists takes the next number from
// 256 in chain order, found or not; a loaded sound keeps its name's number (built at game
// start). G_SoundAliasIndex gives 0 for any other name.
void G_BuildSoundAliasLookup();
int32_t G_SoundAliasIndex(const char* name);
