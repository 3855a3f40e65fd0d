// Link builtins: entities and players ride on tags of other entities; scripts link and unlink
// them, ask for parents and riders, allow linking, and seat a player on a vehicle's rider tag.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/math.h"
#include "game/builtins/gscr_player_resolve.h"
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_handlers.h"
#include "game/players/p_client_life.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/shared/player_state.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_level.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_tag_link.h"
#include "game/world/missiles/g_missile.h"
#include "game/world/missiles/g_mover_riders.h"
#include "script/scr_builtin.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"
#include "server/sv_world.h"
#include "vehicles/veh_instance.h"

namespace {

// kMayBeLinked is the permission that GScr_EntityEnableLinkTo grants and EntLinkToFromArgs asks
// for. The kLinkBit values belong to playerState.controlFlags, while kClientLinked belongs to
// frame.controlFlags, a different word.
constexpr uint32_t kMayBeLinked = 0x20;
constexpr uint32_t kNoImpactAttach = 0x80000;
constexpr uint32_t kClientLinked = 0x4;
constexpr uint32_t kLinkBitView = 0x1;
constexpr uint32_t kLinkBitPlayerView = 0x4;
constexpr uint32_t kLinkBitPlayerViewTag = 0x8;
constexpr int32_t kLinkViewParent = 4;
constexpr int32_t kFirstGeneral = ENTITY_FIRST_GENERAL;
// The room acceleration and deceleration may take beyond a blend's time: a second and a little,
// which the time then grows by.
constexpr float kBlendTimeAllowance = 1.0000005f;

bool Fail() {
  Scr_RaiseError();
  return false;
}

// The tag of argument i when given and defined, lower-cased; "" and absent mean none.
ScrStringId OptionalTag(int32_t i) {
  // A script can pass undefined to skip the tag and still give the arguments after it.
  if (Scr_ArgCount() <= i || Scr_ArgType(i) == SCR_UNDEFINED) return 0;
  const ScrStringId tag = Scr_ArgLowerStringId(i);
  return tag && ScrStr_Length(tag) > 0 ? tag : 0;
}

float ArcArg(int32_t i) {
  // A missing arc gives 180 degrees, the widest one. Given arcs are clamped, so 200 becomes 180
  // and -10 becomes 0.
  if (Scr_ArgCount() <= i) return 180.0f;
  return std::clamp(Scr_ArgFloat(i), 0.0f, 180.0f);
}

void StoreArcs(GameClient* client, float right, float left, float top, float bottom) {
  PlayerViewClamp& c = client->frame.viewClamp;
  // Scripts give all four arcs as positive sizes, but right and top are kept as negative angles: a
  // right arc of 45 is stored as -45, a left arc of 45 as 45.
  c.targetRight = -right;
  c.targetLeft = left;
  c.targetTop = -top;
  c.targetBottom = bottom;
  G_ResetPlayerViewClamp(&c);
}

bool EntLinkToFromArgs(gentity* self, int32_t keepTransform) {
  // Players are refused because they need the extra client state that PlayerLinkToFromArgs sets
  // up.
  if (self->gameClient) return Fail();
  gentity* parent = G_ScriptArgEntity(0);
  if (!parent) return false;
  if (!(self->gameFlags & kMayBeLinked)) return Fail();
  const ScrStringId tag = OptionalTag(1);
  // Without an origin offset, or when asked to, the entity keeps its place relative to the parent.
  // A failed link becomes a script error through Fail, which itself returns false.
  if (Scr_ArgCount() < 3 || keepTransform) return G_EntityLinkToKeepTransform(self, parent, tag) || Fail();
  float originOffset[3], angleOffset[3] = {0.0f, 0.0f, 0.0f};
  Scr_ArgVector(2, originOffset);
  if (Scr_ArgCount() > 3) Scr_ArgVector(3, angleOffset);
  // Angle offsets are optional: with three arguments only the origin is offset and the angles stay
  // zero.
  return G_EntityLinkToWithOffset(self, parent, tag, originOffset, angleOffset) || Fail();
}

// Shared body of three builtins: kind 0 is the plain link, 1 the absolute one and 2 the player
// view one. All arguments are read and the tag is checked before the player's state is changed.
void PlayerLinkToFromArgs(uint32_t entityRef, int32_t kind) {
  gentity* self = GScr_ClientEntityOf(entityRef);
  if (!self) return;
  gentity* parent = G_ScriptArgEntity(0);
  if (!parent) return;
  const int32_t count = Scr_ArgCount();
  const ScrStringId tag = OptionalTag(1);
  const float fraction = count > 2 ? Scr_ArgFloat(2) : 0.0f;
  const float right = ArcArg(3), left = ArcArg(4), top = ArcArg(5), bottom = ArcArg(6);
  const int32_t extra = count >= 8 ? Scr_ArgInt(7) : 0;
  if (kind == 2 && tag != G_ScrConstString("tag_player")) return Scr_RaiseError();
  GameClient* client = self->gameClient;
  PlayerState& ps = client->playerState;
  uint8_t* options = client->frame.linkOptions;
  if (kind == 0) {
    ps.controlFlags &= ~kLinkBitPlayerView;
    options[0] = 0;
    options[2] = 1;
    // The eighth argument goes to option 1 for the plain link but to option 2 for the other two
    // kinds, and the plain link sets option 2 to 1.
    options[1] = static_cast<uint8_t>(extra);
  } else if (kind == 1) {
    ps.controlFlags &= ~kLinkBitPlayerView;
    options[0] = 1;
    options[2] = static_cast<uint8_t>(extra);
    options[1] = 0;
  } else {
    // The view angles are saved before the view is handed to the parent's tag. Only this kind sets
    // the two player view bits; the other two clear the first of them, which LinkedViewClient
    // tests.
    std::memcpy(client->frame.linkSavedViewAngles, ps.viewAngles, sizeof(ps.viewAngles));
    ps.controlFlags |= kLinkBitPlayerView | kLinkBitPlayerViewTag;
    options[0] = 0;
    options[2] = static_cast<uint8_t>(extra);
    options[1] = 0;
    ps.linkWords[kLinkViewParent] = G_EntityNumber(parent);
    const int32_t n = G_EntityNumber(self);
    // The parent is made visible to this player again. Each word covers 32 clients: player 37 is
    // word 1, bit 5.
    if (n >= 0 && n < 64) parent->hiddenFromClients[n >> 5] &= ~(1u << (n & 31));
  }
  options[3] = 0;
  client->frame.linkViewFraction = fraction;
  // These bits may be left from GScr_PlayerLinkToKeepView or GScr_PlayerLinkToBlend, so they are
  // cleared to let the view move within the arcs.
  client->frame.controlFlags &= ~kClientLinked;
  StoreArcs(client, right, left, top, bottom);
  ps.controlFlags &= ~kLinkBitView;
  client->frame.linkTagQuatValid = 0;
  if (parent->gameFlags & 0x20000) ps.moveFlags &= ~static_cast<uint32_t>(MOVEF_MANTLE);
  // G_PlayerLinkSetup runs only after the link has been made.
  if (!G_EntityLinkToKeepTransform(self, parent, tag)) return Scr_RaiseError();
  G_PlayerLinkSetup(self);
}

void AppendLinkedChildren(const gentity* ent, bool recursive, int32_t depth) {
  // A chain of links is never deeper than the entity count.
  if (depth > ENTITY_COUNT) return;
  // Siblings are chained through their own link records, so the next child is found from the
  // current child's tagLink.
  for (gentity* child = ent->firstLinkedChild; child; child = child->tagLink ? child->tagLink->nextSibling : nullptr) {
    // Riders of a child are added before the child itself. If A carries B and D, and B carries C,
    // the order is C, B, D. The caller must have made the returned array already.
    if (recursive) AppendLinkedChildren(child, true, depth + 1);
    Scr_ReturnEntityRef(G_EntityNumber(child), 0);
    Scr_AppendToReturnedArray();
  }
}

}  // namespace

void GScr_EntityLinkTo(uint32_t entityRef) {
  if (gentity* self = G_EntityByNumberChecked(entityRef)) EntLinkToFromArgs(self, 0);
}

void GScr_EntityLinkToKeepTransform(uint32_t entityRef) {
  if (gentity* self = G_EntityByNumberChecked(entityRef)) EntLinkToFromArgs(self, 1);
}

void GScr_EntityUnlink(uint32_t entityRef) {
  gentity* self = G_EntityByNumberChecked(entityRef);
  if (!self) return;
  // The unlinking applies to every entity; the steps after it concern only clients, whose view
  // settings must not outlast the link.
  G_EntityUnlinkIfLinked(self);
  if (GameClient* client = self->gameClient) {
    client->frame.linkViewFraction = 0.0f;
    client->frame.controlFlags &= ~kClientLinked;
    client->playerState.controlFlags &= ~kLinkBitView;
    // The mover or vehicle the player now stands on.
    G_UpdateActorPlatform(self, 1);
  }
}

void GScr_EntityIsLinked(uint32_t entityRef) {
  gentity* self = G_EntityByNumberChecked(entityRef);
  if (!self) return;
  // A link record alone does not count as linked; it must also have a parent.
  // GScr_EntityGetLinkParent uses the same rule.
  Scr_ReturnInt(self->tagLink && self->tagLink->parent ? 1 : 0);
}

void GScr_EntityGetLinkParent(uint32_t entityRef) {
  gentity* self = G_EntityByNumberChecked(entityRef);
  if (!self) return;
  if (self->tagLink && self->tagLink->parent)
    Scr_ReturnEntityRef(G_EntityNumber(self->tagLink->parent), 0);
  else
    Scr_ReturnUndefined();
}

void GScr_EntityGetLinkedChildren(uint32_t entityRef) {
  gentity* self = G_EntityByNumberChecked(entityRef);
  if (!self) return;
  const bool recursive = Scr_ArgCount() > 0 && Scr_ArgInt(0) != 0;
  Scr_ReturnNewArray();
  AppendLinkedChildren(self, recursive, 0);
}

void GScr_EntityEnableLinkTo(uint32_t entityRef) {
  gentity* self = G_EntityByNumberChecked(entityRef);
  if (!self) return;
  // Asking twice is an error, not a repeat without effect. Apart from player corpses, only general
  // entities that do not animate can get the permission.
  if (self->gameFlags & kMayBeLinked) return Scr_RaiseError();
  const int32_t kind = self->entityState.kind;
  if (kind != ET_PLAYER_CORPSE && !(kind == ET_GENERAL && self->animates == 0)) return Scr_RaiseError();
  self->gameFlags |= kMayBeLinked;
}

void GScr_EntitySetImpactAttach(uint32_t entityRef) {
  gentity* self = G_EntityByNumberChecked(entityRef);
  if (!self) return;
  const int32_t kind = self->entityState.kind;
  if (kind != ET_SCRIPTMOVER && kind != ET_VEHICLE) return Scr_RaiseError();
  // The stored bit has the opposite sense of the argument: a nonzero argument clears it and so
  // allows attaching.
  if (Scr_ArgInt(0))
    self->gameFlags &= ~kNoImpactAttach;
  else
    self->gameFlags |= kNoImpactAttach;
}

void GScr_PlayerGetGroundMover(uint32_t entityRef) {
  gentity* self = GScr_ClientEntityOf(entityRef);
  if (!self) return;
  const int32_t mover = self->gameClient->playerState.moverEnt;
  // The range is checked before the number is used as an index, and the slot must be live, since
  // the player state may still name an entity that is gone.
  if (mover >= kFirstGeneral && mover <= 2045 && g_entities[mover].isLive)
    Scr_ReturnEntityRef(mover, 0);
  else
    Scr_ReturnUndefined();
}

void GScr_PlayerLinkTo(uint32_t entityRef) { PlayerLinkToFromArgs(entityRef, 0); }
void GScr_PlayerLinkToAbsolute(uint32_t entityRef) { PlayerLinkToFromArgs(entityRef, 1); }
void GScr_PlayerLinkToPlayerView(uint32_t entityRef) { PlayerLinkToFromArgs(entityRef, 2); }

void GScr_PlayerLinkToKeepView(uint32_t entityRef) {
  gentity* parent = G_ScriptArgEntity(0);
  if (!parent) return;
  gentity* self = GScr_ClientEntityOf(entityRef);
  if (!self) return;
  const ScrStringId tag = OptionalTag(1);
  GameClient* client = self->gameClient;
  // A fraction of 1 together with kLinkBitView marks a link without view arcs, so none are read
  // here. The player view bit is cleared because the two modes exclude each other.
  client->frame.linkViewFraction = 1.0f;
  client->frame.controlFlags |= kClientLinked;
  client->playerState.controlFlags |= kLinkBitView;
  client->playerState.controlFlags &= ~kLinkBitPlayerView;
  client->frame.linkOptions[0] = 1;
  client->frame.linkOptions[2] = 1;
  client->frame.linkOptions[3] = 0;
  if (!G_EntityLinkToKeepTransform(self, parent, tag)) return Scr_RaiseError();
  G_PlayerLinkSetup(self);
}

void GScr_PlayerLinkToBlend(uint32_t entityRef) {
  gentity* self = GScr_ClientEntityOf(entityRef);
  if (!self) return;
  const int32_t count = Scr_ArgCount();
  if (count < 1) return Scr_RaiseError();
  gentity* parent = G_ScriptArgEntity(0);
  if (!parent) return;
  const ScrStringId tag = OptionalTag(1);
  float total = count > 2 ? Scr_ArgFloat(2) : 1.0f;
  const float accel = count > 3 ? Scr_ArgFloat(3) : 0.0f;
  const float decel = count > 4 ? Scr_ArgFloat(4) : 0.0f;
  // The comparisons are negated so that NaN is refused along with negative times.
  if (!(total >= 0.0f) || !(accel >= 0.0f) || !(decel >= 0.0f)) return Scr_RaiseError();
  // Acceleration and deceleration have to fit into the total. With total 1, accel 0.8 and decel
  // 0.7 they need 1.5, which is within the allowance, so the total grows to about 2. With accel
  // 1.5 and decel 1 they need 2.5, and that is an error.
  if (accel + decel > total) {
    if (accel + decel > total + kBlendTimeAllowance) return Scr_RaiseError();
    total += kBlendTimeAllowance;
  }
  GameClient* client = self->gameClient;
  PlayerState& ps = client->playerState;
  PlayerLinkBlend* blend = G_PlayerLinkBlend(self);
  // The starting position, velocity and view are recorded before the new link is made, because
  // linking replaces the old parent whose transform is needed below.
  Math_Vec3Copy(self->world.origin, blend->startPoint);
  Math_Vec3Copy(ps.velocity, blend->startVelocity);
  float view[3] = {ps.viewAngles[0], ps.viewAngles[1], ps.viewAngles[2]};
  if (self->tagLink && self->tagLink->parent) {
    // The view angles of a riding player are relative to what it rides.
    float transform[4][3];
    G_GetTagLinkParentTransform(self, transform);
    float frame[3];
    Math_AxisToAngles(transform, frame);
    // The parent's angles are added to get world angles: a yaw of 10 on a parent turned by 90
    // gives a starting yaw of 100.
    for (int32_t i = 0; i < 3; ++i) view[i] += frame[i];
  }
  Math_AnglesToQuat(view, blend->startOrientation);
  blend->accelTime = accel;
  blend->decelTime = decel;
  blend->totalTime = total;
  // level.time is in milliseconds, the blend in seconds: 12500 becomes 12.5.
  blend->startTime = static_cast<float>(level.time) * 0.001f;
  client->frame.linkViewFraction = 1.0f;
  client->frame.linkOptions[0] = 1;
  client->frame.linkOptions[2] = 1;
  client->frame.linkOptions[3] = 0;
  // The last tag orientation belongs to an earlier link.
  client->frame.linkTagQuatValid = 0;
  ps.controlFlags |= kLinkBitView;
  ps.controlFlags &= ~kLinkBitPlayerView;
  if (!G_EntityLinkToKeepTransform(self, parent, tag)) return Scr_RaiseError();
  G_PlayerLinkSetup(self);
  // The mark is set on the link record that the call above provides, so it cannot be set before
  // the link has succeeded.
  self->tagLink->blend = 1;
}

void GScr_PlayerLinkToVehicleRider(uint32_t entityRef) {
  gentity* self = GScr_ClientEntityOf(entityRef);
  if (!self) return;
  gentity* vehicle = G_ScriptArgEntity(0);
  if (!vehicle) return;
  if (!vehicle->vehicleInstance) return Scr_RaiseError();
  // The tag is fixed to tag_rider, so the arcs start at argument 1, not at 3 as in
  // PlayerLinkToFromArgs, and the optional flag is argument 5.
  const float right = ArcArg(1), left = ArcArg(2), top = ArcArg(3), bottom = ArcArg(4);
  const int32_t flag = Scr_ArgCount() >= 6 ? Scr_ArgInt(5) : 0;
  GameClient* client = self->gameClient;
  PlayerState& ps = client->playerState;
  client->frame.viewClamp.targetRight = -right;
  client->frame.viewClamp.targetLeft = left;
  client->frame.viewClamp.targetTop = -top;
  client->frame.viewClamp.targetBottom = bottom;
  client->frame.linkOptions[2] = static_cast<uint8_t>(flag);
  client->frame.linkOptions[3] = 0;
  client->frame.linkOptions[0] = 1;
  client->frame.linkOptions[1] = 0;
  client->frame.linkViewFraction = 0.0f;
  client->frame.linkTagQuatValid = 0;
  ps.controlFlags &= ~(kLinkBitView | kLinkBitPlayerView);
  // GScr_PlayerUnlinkFromVehicle later finds the vehicle through this number.
  ps.vehicleEnt = G_EntityNumber(vehicle);
  G_ResetPlayerViewClamp(&client->frame.viewClamp);
  if (!G_EntityLinkToKeepTransform(self, vehicle, G_ScrConstString("tag_rider"))) return Scr_RaiseError();
  G_PlayerLinkSetup(self);
}

void GScr_PlayerUnlinkFromVehicle(uint32_t entityRef) {
  gentity* self = GScr_ClientEntityOf(entityRef);
  if (!self) return;
  PlayerState& ps = self->gameClient->playerState;
  const int32_t vehicle = ps.vehicleEnt;
  // The number is checked against the entity range before it indexes g_entities. A player who is
  // on no vehicle gets a script error, not a silent return.
  if (vehicle < 0 || vehicle >= ENTITY_COUNT || vehicle == NoEntityNumber || !g_entities[vehicle].vehicleInstance)
    return Scr_RaiseError();
  G_EntityUnlinkIfLinked(self);
  G_UpdateActorPlatform(self, 1);
  // The number is reset last, once the link is gone and the platform under the player has been
  // updated.
  ps.vehicleEnt = NoEntityNumber;
}

// ---------------------------------------------------------------- link-view options

namespace {

constexpr uint32_t kLinkBitKeepPosition = 0x2;

// A linked player or agent's link bits.
uint32_t* LinkedPlayerBits(uint32_t entityRef) {
  // Agents are accepted as well as clients here, unlike in LinkedViewClient. The pointer leads to
  // the live control flags, so a caller's change takes effect directly.
  gentity* self = GScr_PlayerEntityOf(entityRef);
  if (!self) return nullptr;
  if (!G_EntityIsTagLinked(self)) {
    Scr_RaiseError();
    return nullptr;
  }
  return &G_EntityClientOrAgent(self)->controlFlags;
}

// A linked client whose view is linked to the tag.
GameClient* LinkedViewClient(uint32_t entityRef) {
  gentity* self = GScr_ClientEntityOf(entityRef);
  if (!self) return nullptr;
  // Being linked is not enough: the link must have been made by GScr_PlayerLinkToPlayerView, the
  // one builtin here that sets this bit.
  if (!G_EntityIsTagLinked(self) || !(self->gameClient->playerState.controlFlags & kLinkBitPlayerView)) {
    Scr_RaiseError();
    return nullptr;
  }
  return self->gameClient;
}

}  // namespace

void GScr_PlayerSetLinkFlag2(uint32_t entityRef) {
  if (uint32_t* bits = LinkedPlayerBits(entityRef)) *bits |= kLinkBitKeepPosition;
}

void GScr_PlayerClearLinkFlag2(uint32_t entityRef) {
  if (uint32_t* bits = LinkedPlayerBits(entityRef)) *bits &= ~kLinkBitKeepPosition;
}

void GScr_PlayerSetLinkFlag8(uint32_t entityRef) {
  GameClient* client = LinkedViewClient(entityRef);
  if (!client) return;
  uint32_t& bits = client->playerState.controlFlags;
  bits = Scr_ArgInt(0) != 0 ? (bits | kLinkBitPlayerViewTag) : (bits & ~kLinkBitPlayerViewTag);
}

void GScr_PlayerSetLinkOption3(uint32_t entityRef) {
  GameClient* client = LinkedViewClient(entityRef);
  if (!client) return;
  client->frame.linkOptions[3] = Scr_ArgInt(0) != 0 ? 1 : 0;
}

void GScr_PlayerBlendLinkViewClamp(uint32_t entityRef) {
  gentity* self = GScr_ClientEntityOf(entityRef);
  if (!self) return;
  if (Scr_ArgCount() != 7) return Scr_RaiseError();
  GameClient* client = self->gameClient;
  const PlayerState& ps = client->playerState;
  // The player must be in a linked move or have the player view bit, and the view must not be held
  // by kLinkBitView, since such a link has no arcs to blend.
  if ((ps.moveType != MOVE_LINKED && !(ps.controlFlags & kLinkBitPlayerView)) || (ps.controlFlags & kLinkBitView))
    return Scr_RaiseError();
  float total = Scr_ArgFloat(0);
  const float accel = Scr_ArgFloat(1);
  const float decel = Scr_ArgFloat(2);
  if (!(total >= 0.0f) || !(accel >= 0.0f) || !(decel >= 0.0f)) return Scr_RaiseError();
  // The same allowance as in GScr_PlayerLinkToBlend: an overrun of up to about a second lengthens
  // the total, a larger one is an error.
  if (accel + decel > total) {
    if (accel + decel > total + kBlendTimeAllowance) return Scr_RaiseError();
    total += kBlendTimeAllowance;
  }
  const float right = ArcArg(3), left = ArcArg(4), top = ArcArg(5), bottom = ArcArg(6);
  PlayerViewClamp& c = client->frame.viewClamp;
  // The blend starts from the arcs in force at this moment, so a call made during an earlier blend
  // goes on from where that one stood. For this reason G_ResetPlayerViewClamp is not called as it
  // is in StoreArcs.
  c.fromTop = c.currentTop;
  c.fromRight = c.currentRight;
  c.fromBottom = c.currentBottom;
  c.fromLeft = c.currentLeft;
  c.targetRight = -right;
  c.targetLeft = left;
  c.targetTop = -top;
  c.targetBottom = bottom;
  c.totalTime = total;
  c.accelTime = accel;
  c.decelTime = decel;
  c.startTime = static_cast<float>(level.time) * 0.001f;
}

// The vehicle a player or agent rides, undefined when none.
void GScr_PlayerGetRiddenVehicle(uint32_t entityRef) {
  gentity* self = GScr_PlayerEntityOf(entityRef);
  if (!self) return;
  const VehicleInstance* vehicle = G_GetRiddenVehicle(self);
  if (vehicle) Scr_ReturnEntityRef(G_EntityNumber(vehicle->entity), 0);
  else Scr_ReturnUndefined();
}
