#pragma once
// Player-state words the client life cycle writes that have no named field in the shared
// record yet, by byte offset, and the client record's own constants.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/shared/player_state.h"

// The damage feedback's words beside its yaw byte (lastDamageYaw, 440), in the words of
// other rules that follow the view limits.
constexpr size_t PS_DAMAGE_EVENT_OFFSET = 436;  // counter, wraps at 256
constexpr size_t PS_DAMAGE_PITCH_OFFSET = 444;  // byte angle, 255 without a direction
constexpr size_t PS_DAMAGE_COUNT_OFFSET = 448;  // 0..127
constexpr size_t PS_DAMAGE_FLAGS_OFFSET = 452;  // bit 0: white flash
// Words of the link block that no rule of its own uses (link words 7 to 20); each goes to the
// client with a width that holds its whole value.
constexpr size_t PS_DAMAGE_BLEND_OFFSET = 520;  // 0..255
constexpr size_t PS_PACKED_YAW_OFFSET = 532;    // 0..255
constexpr size_t PS_HAS_RADAR_OFFSET = 540;     // 0 or 1
constexpr size_t PS_HEALTH_OFFSET = 544;
constexpr size_t PS_RADAR_BLOCKED_OFFSET = 548;          // 0 or 1
constexpr size_t PS_RADAR_ENEMY_DIRECTION_OFFSET = 552;  // 0 or 1
constexpr size_t PS_RADAR_MODE_OFFSET = 556;             // 0 or 1
constexpr size_t PS_COMPASS_ENTRY_OFFSET = 560;
constexpr size_t PS_SPAWN_COUNT_OFFSET = 568;         // the client sees its low 18 bits
constexpr size_t PS_LOCATION_SELECTION_OFFSET = 572;  // 8 bits
// Words the client never needs, after the last packed omnvar.
constexpr size_t PS_MAX_HEALTH_OFFSET = 12984;
constexpr size_t PS_BODY_CLONE_SLOT_OFFSET = 12988;
constexpr size_t PS_RADAR_STRENGTH_OFFSET = 3680;
constexpr size_t PS_DAMAGE_KICK_SCALE_OFFSET = 3720;  // float
constexpr size_t PS_SECOND_MODEL_OFFSET = 5032;
constexpr size_t PS_ATTACKER_OFFSET = 5036;  // entity number, 2047 none
constexpr size_t PS_VIEW_LINK_ENTITY_OFFSET = 5040;

static_assert(PS_DAMAGE_EVENT_OFFSET == offsetof(PlayerState, word436) &&
              offsetof(PlayerState, lastDamageYaw) == 440 && PS_DAMAGE_FLAGS_OFFSET + 4 <= offsetof(PlayerState, yawWhenDead));
static_assert(PS_DAMAGE_BLEND_OFFSET >= offsetof(PlayerState, linkWords) + 7 * 4 &&
              PS_LOCATION_SELECTION_OFFSET + 4 <= offsetof(PlayerState, sprint));
static_assert(PS_MAX_HEALTH_OFFSET >= static_cast<size_t>(PS_PACKED_OMNVARS_OFFSET + 8 * PS_PACKED_OMNVARS_MAX) &&
              PS_BODY_CLONE_SLOT_OFFSET + 4 <= 12992);  // the part mask

inline int32_t PS_Word(const PlayerState* ps, size_t at) {
  int32_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(ps) + at, sizeof v);
  return v;
}
inline void PS_SetWord(PlayerState* ps, size_t at, int32_t v) {
  std::memcpy(reinterpret_cast<uint8_t*>(ps) + at, &v, sizeof v);
}
inline float PS_Float(const PlayerState* ps, size_t at) {
  float v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(ps) + at, sizeof v);
  return v;
}
inline void PS_SetFloat(PlayerState* ps, size_t at, float v) {
  std::memcpy(reinterpret_cast<uint8_t*>(ps) + at, &v, sizeof v);
}

// Bits of the player-state flag word (statusFlags).
constexpr uint32_t PSF_REMOTE_MISSILE = 0x2;
constexpr uint32_t PSF_VIEW_LINKED = 0x4;
constexpr uint32_t PSF_FOLLOWING = 0x2000;
constexpr uint32_t PSF_IN_GAME = 0x4000;
// The teleport toggle of the entity flags.
constexpr uint32_t EF_TELEPORT = 0x2;

// The player's collision, clip mask and trace masks.
constexpr int32_t PLAYER_CLIP_MASK = 0x2814011;
constexpr int32_t PLAYER_DEAD_MASK = 0x810011;
constexpr int32_t SPECTATOR_MASK = 0x800811;
constexpr int32_t PLAYER_BODY_CONTENTS = 0x2000000;

// Entity-state words of a client's entity (word numbers from 0): its client number and the
// body kind that players and agents share.
constexpr int32_t ES_WORD_CLIENT_NUMBER = 36;
constexpr int32_t ES_WORD_BODY_KIND = 38;
// The overhead icon of a player's entity: bits 0-3 the head icon (1..14), bits 4-5 the team
// that sees it (0 everyone).
constexpr int32_t ES_WORD_HEAD_ICON = 24;
constexpr int32_t ES_BODY_KIND_ACTOR = 7;

// The use hint shown to the player: its type (0 none, 1..4 the hint names, 5 the weapon
// hint), its string index and an extra value.
constexpr size_t PS_HINT_TYPE_OFFSET = 3684;
constexpr size_t PS_HINT_STRING_OFFSET = 3688;
constexpr size_t PS_HINT_VALUE_OFFSET = 3692;
// The second flags word (0x100: riot shield in use).
constexpr size_t PS_SECOND_FLAGS_OFFSET = 3696;
