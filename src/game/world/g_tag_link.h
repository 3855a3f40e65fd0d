#pragma once
// The link of an entity to a tag of a parent entity (or to its origin when it names no tag):
// where the child sits relative to the tag, and the parent's list of children.
#include <cstdint>

#include "script/scr_string.h"

struct gentity;
struct PlayerViewClamp;
struct GameClient;

struct TagLink {
  gentity* parent;
  gentity* nextSibling;
  ScrStringId tagName;  // 0: linked to the parent's origin
  int32_t blend;        // a linked player's position and orientation blend in
  int32_t tagIndex;     // bone index of the tag in the parent's model, -1 none
  float offset[4][3];   // the child relative to the tag: axis, then origin
  float secondTransform[4][3];
};
static_assert(sizeof(TagLink) == 128);

constexpr int32_t TAG_LINK_POOL_SIZE = 2048;

// The link flags of a linked player or agent (the player state's control word): the view
// locked to the tag, the stored offset applied, the player keeping its own position (a
// linked view, whose view entity is in the link words and whose saved view angles are in the
// client record) and the bit set together with it.
constexpr uint32_t PLAYER_LINK_VIEW_LOCKED = 0x1;
constexpr uint32_t PLAYER_LINK_APPLY_OFFSET = 0x2;
constexpr uint32_t PLAYER_LINK_OWN_POSITION = 0x4;
constexpr uint32_t PLAYER_LINK_OWN_POSITION_TAG = 0x8;
// The link angles (pitch, yaw, roll as floats) lead the link words: the reference the view
// roll, the view axis and a controlled entity's angles are taken against.
constexpr int32_t PLAYER_LINK_ANGLES = 0;  // link words 0-2
constexpr int32_t PLAYER_LINK_VIEW_ENTITY = 4;

bool G_EntityLinkToTag(gentity* child, gentity* parent, ScrStringId tagName);
bool G_EntityLinkToKeepTransform(gentity* child, gentity* parent, ScrStringId tagName);
bool G_EntityLinkToWithOffset(gentity* child, gentity* parent, ScrStringId tagName, const float* originOffset,
                              const float* angleOffset);
void G_EntityUnlinkFromTag(gentity* child);
bool G_EntityIsTagLinked(const gentity* ent);
void G_GetTagLinkParentTransform(gentity* child, float out[4][3]);
// Per frame: a linked entity (not a player) placed on its parent's tag.
void G_UpdateTagLinkedEntity(gentity* ent);
void G_TransferLinkedChildren(gentity* source, gentity* destination);
// Fraction 0..1 of a blend with acceleration and deceleration phases, times in seconds.
float G_LinkBlendFraction(float start, float accel, float decel, float total);

// The blend of a linked player from where it was, kept in the player entity's per-kind words.
struct PlayerLinkBlend {
  float startPoint[3];
  float startVelocity[3];
  float startOrientation[4];
  float accelTime, decelTime, startTime, totalTime;
};
PlayerLinkBlend* G_PlayerLinkBlend(gentity* player);

// Per frame: a linked player placed on its parent's tag, its view kept in the clamp.
void G_UpdateLinkedPlayer(gentity* player);
void G_PlayerLinkSetup(gentity* player);
void G_UpdatePlayerViewClampBlend(GameClient* client, const float* linkAngles);
void G_ResetPlayerViewClamp(PlayerViewClamp* clamp);
void G_ClearTagLinks();
