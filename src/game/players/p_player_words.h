#pragma once
// Player-state words the client life cycle writes that have no named field in the shared
// record yet, by byte offset, and the client record's own constants.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/shared/player_state.h"

constexpr size_t PS_DAMAGE_EVENT_OFFSET = 3612;  // counter, wraps at 256
constexpr size_t PS_DAMAGE_YAW_OFFSET = 3616;
constexpr size_t PS_DAMAGE_PITCH_OFFSET = 3620;
constexpr size_t PS_DAMAGE_COUNT_OFFSET = 3624;
constexpr size_t PS_DAMAGE_BLEND_OFFSET = 3628;  // 0..255
constexpr size_t PS_DAMAGE_FLAGS_OFFSET = 3632;  // bit 0: white flash
constexpr size_t PS_BODY_CLONE_SLOT_OFFSET = 3636;
constexpr size_t PS_PACKED_YAW_OFFSET = 3640;
constexpr size_t PS_LOCATION_SELECTION_OFFSET = 3644;
constexpr size_t PS_HAS_RADAR_OFFSET = 3648;
constexpr size_t PS_RADAR_BLOCKED_OFFSET = 3652;
constexpr size_t PS_RADAR_ENEMY_DIRECTION_OFFSET = 3656;
constexpr size_t PS_RADAR_MODE_OFFSET = 3660;
constexpr size_t PS_HEALTH_OFFSET = 3664;
constexpr size_t PS_MAX_HEALTH_OFFSET = 3668;
constexpr size_t PS_SPAWN_COUNT_OFFSET = 3672;
constexpr size_t PS_COMPASS_ENTRY_OFFSET = 3676;
constexpr size_t PS_RADAR_STRENGTH_OFFSET = 3680;
constexpr size_t PS_DAMAGE_KICK_SCALE_OFFSET = 3720;  // float
constexpr size_t PS_SECOND_MODEL_OFFSET = 5032;
constexpr size_t PS_ATTACKER_OFFSET = 5036;  // entity number, 2047 none
constexpr size_t PS_VIEW_LINK_ENTITY_OFFSET = 5040;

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
// The second flags word (0x100: riot shield in use; 4: use blocked).
constexpr size_t PS_SECOND_FLAGS_OFFSET = 3696;
