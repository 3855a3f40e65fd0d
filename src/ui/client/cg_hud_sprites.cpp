// Waypoint HUD elements and the players' overhead icons, drawn as world sprites through the
// effects' sprite list.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "core/dvar.h"
#include "fx/fx_hud_sprites.h"
#include "game/shared/bg_hud_elem.h"
#include "renderer/scene/r_asset_data.h"
#include "script/scr_string.h"
#include "ui/cg_dvars.h"
#include "ui/client/cg_client_state.h"
#include "ui/client/cg_hud.h"
#include "ui/client/cg_pose.h"
#include "ui/client/cl_state.h"
#include "ui/ui_client_frame.h"

namespace {

// Waypoint materials 1 to 349 read strings 2728 to 3076, and overhead icons 1 to 15 read 3094 to
// 3108, so the two ranges do not meet.
constexpr int32_t kWaypointMaterials = 2727;
constexpr int32_t kOverheadIconMaterials = 3093;
constexpr float kScreenSizeScale = 0.0043f;
// The stride of one element in 32-bit words. It has to agree with the size of HudElemState and
// with the array sizes in CgHudState, since elements are reached by casting into those word
// arrays.
constexpr int32_t kElemWords = 42;

CgHudState s_hud;

// The client HUD's settings; client code this program lacks registers them, so each reads 0.
float Setting(const char* name) {
  const Dvar* d = Dvar_Find(name);
  return d ? d->current.value : 0.0f;
}

// The online layer's query that enables these sprites: false in this program.
bool OnlineQuery() { return false; }

// False when the entity number is out of range, the entity has no model or the bone lookup fails.
// Callers must then ignore `out` and use their own fallback height.
bool HeadPosition(int32_t localClient, const EntityPose* pose, float* out) {
  const int32_t n = pose->state.entityNum;
  DObj* model = n >= 0 && n < CG_MAX_ENTITIES ? DObj_GetForClientEntity(n) : nullptr;
  return model && CG_GetPoseBonePosition(const_cast<EntityPose*>(pose), model, ScrStr_FindText("j_head"), out);
}

void AddSprite(Material* material, const float* colour, const float* position, float size, float extra, bool screen) {
  FxSpriteRequest r{};
  r.material = material;
  std::memcpy(r.colour, colour, sizeof(r.colour));
  std::memcpy(r.position, position, sizeof(r.position));
  r.size = screen ? size * kScreenSizeScale : size;
  r.sizeMode = screen ? FX_SPRITE_SCREEN_SIZE : FX_SPRITE_WORLD_SIZE;
  r.extra = extra;
  FX_QueueBillboard(&r);
}

}  // namespace

CgHudState* CG_GetHudState(int32_t localClient) { return localClient == 0 ? &s_hud : nullptr; }

// The upper bound depends on the list: 31 current elements, 15 archived. Null is returned for
// anything outside, or for a local client other than 0.
HudElemState* CG_GetHudElem(int32_t localClient, bool archived, int32_t index) {
  if (localClient != 0 || index < 0 || index >= (archived ? CG_HUD_ARCHIVED_ELEMS : CG_HUD_CURRENT_ELEMS)) return nullptr;
  int32_t* words = archived ? s_hud.archived : s_hud.current;
  return reinterpret_cast<HudElemState*>(words + index * kElemWords);
}

// The effects' frame pass asks for the frame's entity sprites once per frame: the last frame's
// queue has been drawn by then, so it is emptied before this frame's icons and waypoints go in.
void CG_AddEntityAttachedEffects(int32_t localClient) {
  FX_ClearHudSprites();
  CG_DrawOverheadIcons(localClient);
  CG_DrawWaypoints(localClient);
}

void CG_DrawWaypoints(int32_t localClient) {
  const CgHudState* hud = CG_GetHudState(localClient);
  if (!hud || !hud->inGame || !OnlineQuery()) return;
  const HudElemState* elems[CG_HUD_CURRENT_ELEMS + CG_HUD_ARCHIVED_ELEMS];
  int32_t count = 0;
  for (int32_t i = 0; i < CG_HUD_CURRENT_ELEMS; ++i) {
    // This cannot be null: the HUD state check above already proved the local client is 0, and the
    // index stays within the list.
    const HudElemState* e = CG_GetHudElem(localClient, false, i);
    // The first element of type 0 ends the list, so elements must be packed from index 0; one
    // stored after a gap is not drawn. The archived list below follows the same rule.
    if (!e->type) break;
    elems[count++] = e;
  }
  for (int32_t i = 0; i < CG_HUD_ARCHIVED_ELEMS; ++i) {
    const HudElemState* e = CG_GetHudElem(localClient, true, i);
    if (!e->type) break;
    elems[count++] = e;
  }
  // Sprites are queued in ascending sort value. Elements with equal values may come out in either
  // order, because std::sort is not stable.
  std::sort(elems, elems + count, [](const HudElemState* a, const HudElemState* b) { return a->sort < b->sort; });
  for (int32_t i = 0; i < count; ++i)
    if (elems[i]->type == CG_HUD_WAYPOINT) CG_DrawWaypoint(localClient, elems[i]);
}

// Works through a series of early exits, so a sprite is queued only once colour, material, size
// and position have all proved usable. The cheap checks on the element come before the material
// lookup and the projection.
void CG_DrawWaypoint(int32_t localClient, const HudElemState* elem) {
  const int32_t now = CG_GetClientGameTime(localClient);
  uint8_t colour[4];
  BG_LerpHudElemColor(elem, now, colour);
  if (!colour[3] || !(elem->flags & CG_HUD_WAYPOINT_VISIBLE)) return;
  // Index 0 means no material; the upper bound keeps the string index inside the waypoint range.
  if (elem->material < 1 || elem->material >= 350) return;
  const char* name = CL_GetConfigString(kWaypointMaterials + elem->material);
  if (!name[0] || std::strlen(name) >= 64) return;
  Material* material = R_FindMaterialOrDefault(name);
  // A material without techniques has nothing to draw with.
  if (!material || R_MaterialIsEmpty(material)) return;
  // The marker's size and its start size are carried as floats in the height fields.
  float size = std::bit_cast<float>(elem->height);
  // While scaling, the size moves linearly from the start size to the final one: from 20 to 10
  // over 500 ms, it is 16 after 200 ms. The test for a positive duration also protects the
  // division.
  if (elem->scaleDuration > 0 && now - elem->scaleStart < elem->scaleDuration) {
    const float from = std::bit_cast<float>(elem->heightFrom);
    const float f = static_cast<float>(now - elem->scaleStart) / static_cast<float>(elem->scaleDuration);
    size = from + (size - from) * f;
  }
  if (size == 0.0f) return;
  float position[3];
  if (!CG_GetWaypointPosition(localClient, elem, position)) return;
  float alpha = colour[3] / 255.0f;
  // Projection uses a fixed 640 by 480 space, so the fade radius is measured in those units and
  // not in real pixels.
  const CgScreen screen{640.0f, 480.0f};
  float projected[2];
  // Only points in front of the view are faded; for one behind, the projected position is ignored
  // and the element's own alpha stands.
  if (Setting("waypointIconFadeRadius") > 0.0f && CG_WorldPosToScreen(localClient, &screen, position, projected)) {
    const float fade = CG_GetWaypointFade(localClient, &screen, projected);
    if (fade != 1.0f) alpha *= fade;
  }
  if (alpha == 0.0f) return;
  const float rgba[4] = {colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, alpha};
  AddSprite(material, rgba, position, size, 0.0f, (elem->flags & CG_HUD_SCREEN_SIZED) != 0);
}

// Dims a waypoint near the screen centre so that it does not cover what the player looks at.
// `point` is a projected screen position, not a world one, and the local client must be valid
// because its HUD state is read without a null check.
float CG_GetWaypointFade(int32_t localClient, const CgScreen* screen, const float* point) {
  const float radius = Setting("waypointIconFadeRadius");
  if (radius <= 0.0f) return 1.0f;
  const float dx = point[0] - screen->width * 0.5f;
  const float dy = point[1] - screen->height * 0.5f;
  const float d2 = dx * dx + dy * dy;
  if (d2 >= radius * radius) return 1.0f;
  const float k = CG_GetHudState(localClient)->zoomFraction;
  // The zoom fraction blends the minimum alpha from the near setting at 0 to the far setting at 1.
  // With radius 100 and a point 50 from the centre, the distance term is 2500 / 10000 = 0.25, so a
  // blended minimum of 0.4 wins.
  const float blend = (1.0f - k) * Setting("waypointIconFadeNear") + k * Setting("waypointIconFadeFar");
  return std::max(d2 / (radius * radius), blend);
}

bool CG_GetWaypointPosition(int32_t localClient, const HudElemState* elem, float* out) {
  // Entity number 2047 marks a waypoint tied to no entity; x, y and z are then its world position.
  if (elem->targetEntity == 2047) {
    out[0] = elem->x;
    out[1] = elem->y;
    out[2] = elem->z;
    return true;
  }
  const CgHudState* hud = CG_GetHudState(localClient);
  // A waypoint attached to the local player is not drawn for that player.
  if (elem->targetEntity == hud->localClientNum) return false;
  const EntityPose* pose = CG_GetActiveEntityPose(localClient, elem->targetEntity, true);
  // The range test is needed as well as the null test: for numbers outside the table
  // CG_GetActiveEntityPose returns a shared record, even when an active one is required.
  if (!pose || elem->targetEntity < 0 || elem->targetEntity >= CG_MAX_ENTITIES) return false;
  // Without the offset flag the element's x, y and z are ignored and the marker stands above the
  // entity's origin.
  if (!(elem->flags & CG_HUD_ENTITY_OFFSET)) {
    std::memcpy(out, pose->origin, 3 * sizeof(float));
    out[2] += CG_GetEntityIconHeight(localClient, pose);
    return true;
  }
  // With the flag, x, y and z are an offset along the entity's own axes, so the marker turns with
  // the entity.
  Axis3 axis;
  Math_AnglesToAxisFast(pose->angles, axis);
  const float local[3] = {elem->x, elem->y, elem->z};
  for (int i = 0; i < 3; ++i)
    out[i] = pose->origin[i] + local[0] * axis[0][i] + local[1] * axis[1][i] + local[2] * axis[2][i];
  return true;
}

// The result is a height above the pose's origin, not a world coordinate. Players and agents use
// the head bone when it can be found: a head 60 units up gives 65. Kinds not handled here get 0,
// which puts the marker at the origin itself.
float CG_GetEntityIconHeight(int32_t localClient, const EntityPose* pose) {
  const int32_t type = pose->state.kind;
  if (type == CG_ET_HELICOPTER || type == CG_ET_VEHICLE) return Setting("waypointIconHeightVehicle");
  if (type != CG_ET_PLAYER && type != CG_ET_AGENT) return 0.0f;
  float head[3];
  if (HeadPosition(localClient, pose, head)) return head[2] - pose->origin[2] + 5.0f;
  const uint32_t flags = pose->state.stateFlags;
  // Bit 0x8 is tested first, so it decides the height even when 0x4 is also set.
  if (flags & 0x8) return Setting("waypointIconHeightCrouch");
  if (!(flags & 0x4)) return Setting("waypointIconHeightStand");
  return Setting("waypointIconHeightVehicle");
}

void CG_DrawOverheadIcons(int32_t localClient) {
  for (int32_t n = 0; n < CG_CLIENT_INFOS; ++n) {
    // The pose lookup returns a record for every number, so no null check is needed. Only entity
    // numbers 0 to 17 are visited, which means an agent with a higher number gets no icon.
    const EntityPose* pose = CG_GetEntityPose(localClient, n);
    if (pose->state.kind == CG_ET_PLAYER || pose->state.kind == CG_ET_AGENT) CG_DrawOverheadIcon(localClient, pose);
  }
}

void CG_DrawOverheadIcon(int32_t localClient, const EntityPose* pose) {
  const CgHudState* hud = CG_GetHudState(localClient);
  if (!hud) return;
  const int32_t index = pose->clientIndex;
  const int32_t viewer = hud->localClientNum;
  // Both numbers index the client list below, so both are checked before either reference is
  // formed.
  if (index < 0 || index >= CG_CLIENT_INFOS || viewer < 0 || viewer >= CG_CLIENT_INFOS) return;
  const CgClientInfo& info = hud->clients[index];
  const CgClientInfo& self = hud->clients[viewer];
  if (!info.inUse || !self.inUse) return;
  float raise = 0.0f;
  // The low four bits select the icon and the next two its team: 0x25 is icon 5 for team 2. Icon 0
  // means none.
  const uint32_t icon = pose->iconWord & 0xF;
  const int32_t iconTeam = static_cast<int32_t>((pose->iconWord >> 4) & 3);
  // An icon of team 0 is shown to everyone, and a viewer on team 3 sees the icons of all teams.
  if (icon && (iconTeam == 0 || self.team == 3 || iconTeam == self.team)) {
    const float size = Setting("cg_overheadIconSize");
    Material* material = R_FindMaterialOrDefault(CL_GetConfigString(kOverheadIconMaterials + static_cast<int32_t>(icon)));
    CG_DrawIconAboveEntity(localClient, pose, material, size, raise, Setting("cg_overheadIconScreenSized") != 0.0f);
    // Lifts whatever is drawn next clear of this icon; a size of 15 raises it by 31.
    raise = size + 16.0f;
  }
  // The mark takes precedence over the name icon, so an entity never gets both, though either can
  // stand above the first icon.
  if (pose->state.entityNum == hud->markedEntity && hud->markedMode) {
    CG_DrawIconAboveEntity(localClient, pose, hud->markedIcon, Setting("cg_overheadMarkedIconSize"), raise, true);
  } else if ((info.team == self.team || self.team == 3) && (pose->state.stateFlags & 0x100)) {
    CG_DrawIconAboveEntity(localClient, pose, hud->nameIcon, Setting("cg_overheadNamesSize"), raise - 5.0f, false);
  }
}

void CG_DrawIconAboveEntity(int32_t localClient, const EntityPose* pose, Material* material, float size, float raise,
                            bool screenRelative) {
  const CgHudState* hud = CG_GetHudState(localClient);
  if (!hud) return;
  // The local player's own icon shows only while seen from outside.
  if (CG_HasStateFlags(0x2000 | 0x4000) && pose->state.entityNum == hud->localClientNum && !hud->thirdPerson) return;
  float position[3];
  // The two bases differ because the head bone is already near the top of the model, while the
  // fallback starts from the entity's origin and needs the larger lift.
  if (HeadPosition(localClient, pose, position)) {
    position[2] += 21.0f + raise;
  } else {
    std::memcpy(position, pose->origin, sizeof(position));
    position[2] += 82.0f + raise;
  }
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // Ten units are added to every requested size, so even a size setting of 0 gives a sprite of
  // size 10. The alpha setting travels in the request's extra value, while the colour stays opaque
  // white.
  AddSprite(material, white, position, size + 10.0f, Setting("cg_overheadIconAlpha"), screenRelative);
}
