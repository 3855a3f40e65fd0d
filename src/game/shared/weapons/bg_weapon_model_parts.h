#pragma once
// The visible parts of a weapon model for its attachments: sights, rail, grip and muzzle, and
// the tags the weapon always hides. A hidden part is a bone (with the bones below it) set in
// the 256-bit hidden-part mask of the animated model.
#include <cstdint>

#include "script/scr_string.h"

struct DObj;

void BG_UpdateWeaponModelParts(uint32_t weapon, DObj* obj, int32_t model);
void BG_HideWeaponHideTags(DObj* obj, uint32_t weapon, int32_t model);
// The tag's bone in the given model of the instance and every bone below it.
void BG_ShowTagAndChildren(ScrStringId tag, const DObj* obj, uint32_t* hiddenParts, int32_t model);
void BG_HideTagAndChildren(ScrStringId tag, const DObj* obj, uint32_t* hiddenParts, int32_t model);
// Sights up: "tag_sight_off" shown, "tag_sight_on" hidden, the rail as asked.
void BG_SetSightParts(DObj* obj, int32_t model, bool hideRail);
