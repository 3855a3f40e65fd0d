#pragma once
// Where the effect, earthquake, rumble, exploder and physics-impulse event entities keep their
// values in the type words of their state (word 1 is the referenced entity of every entity).
#include <cstdint>

constexpr int32_t EVENT_WORD_PARAMETER = 0;   // effect id, rumble index, exploder id
constexpr int32_t EVENT_WORD_START_TIME = 3;  // exploders: the level time they go off
// Earthquakes: scale and radius as float bits, duration in ms.
constexpr int32_t EVENT_WORD_SCALE = 0;
constexpr int32_t EVENT_WORD_RADIUS = 2;
constexpr int32_t EVENT_WORD_DURATION = 3;
// Physics impulses: radii and magnitude as float bits; a jolt's three components; a jitter's
// displacements.
constexpr int32_t EVENT_WORD_OUTER_RADIUS = 0;
constexpr int32_t EVENT_WORD_INNER_RADIUS = 2;
constexpr int32_t EVENT_WORD_MAGNITUDE = 3;
constexpr int32_t EVENT_WORD_JOLT = 4;
constexpr int32_t EVENT_WORD_MIN_DISPLACEMENT = 3;
constexpr int32_t EVENT_WORD_MAX_DISPLACEMENT = 4;
// Sound events carry the alias index in this word.
constexpr int32_t EVENT_WORD_SOUND_ALIAS = 0;

struct gentity;
// The alias played at a point as an event entity; null after a script error (no such sound
// asset, or an alias with no index in the level's sound list).
gentity* G_PlaySoundAtPosition(const float* origin, const char* alias);
