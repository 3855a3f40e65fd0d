#pragma once
// Builders of animation and model descriptions from plain tracks and bone lists: the key
// streams of an xanim in every layout (byte and word frame indices, the large-index stream
// with its coarse table, 8- and 16-bit translation keys, fixed and empty tracks, delta
// tracks), and a small skinned xmodel with its bind pose, hit volumes and a collision level.
// The results go to FFW_AddDescribedAsset like any described asset.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fastfile_writer/zone_collmap_builder.h"
#include "fastfile_writer/zone_layouts_common.h"

enum FFWRotationKind : uint8_t { FFW_ROT_NONE, FFW_ROT_YAW_KEYED, FFW_ROT_FULL_KEYED, FFW_ROT_YAW_FIXED, FFW_ROT_FULL_FIXED };
enum FFWTranslationKind : uint8_t { FFW_POS_ABSENT, FFW_POS_BYTE_KEYED, FFW_POS_WORD_KEYED, FFW_POS_FIXED, FFW_POS_NONE };

// A track of an animated bone. Keyed tracks give one value per frame index (frames start at 0
// and end at the animation's frame count); fixed tracks give one value. Rotations are raw
// (32767 stands for 1; yaw tracks use z and w only).
struct FFWAnimBoneTrack {
  std::string bone;
  FFWRotationKind rotation = FFW_ROT_NONE;
  std::vector<uint16_t> rotationFrames;
  std::vector<std::array<int16_t, 4>> rotations;
  FFWTranslationKind translation = FFW_POS_ABSENT;  // absent: the bone has no translation record
  std::vector<uint16_t> translationFrames;
  std::vector<std::array<float, 3>> translations;
};

struct FFWAnimNote {
  std::string name;
  float time;
};

// A delta track: frames and keys as above; an empty frame list with one key is a constant.
struct FFWAnimDeltaTrack {
  std::vector<uint16_t> frames;
  std::vector<std::array<float, 3>> translations;  // translation track
  std::vector<std::array<int16_t, 4>> rotations;   // yaw (z, w) or full rotation track
  bool smallKeys = false;                          // translation keys of 8 bits
};

struct FFWAnimDescription {
  std::string name;
  uint16_t frameCount = 0;
  float frameRate = 30.0f;
  float frequency = 0.0f;  // 0: frameRate / frameCount (or 0 for one frame)
  uint8_t flags = 0;
  uint8_t ikFlags = 0;
  std::vector<FFWAnimBoneTrack> bones;
  std::vector<FFWAnimNote> notes;
  bool hasDelta = false;
  bool deltaTranslation = false;
  FFWAnimDeltaTrack deltaTrans;
  bool deltaYaw = false;
  FFWAnimDeltaTrack deltaYawTrack;
  bool deltaFull = false;
  FFWAnimDeltaTrack deltaFullTrack;
};

// The xanim header with its streams; false with a reason for a description that cannot be
// laid out (more than 255 bones, frames that do not start at 0 or end at the frame count).
bool FFW_BuildXAnim(const FFWAnimDescription& anim, FFWNode* header, std::string* error);

struct FFWModelBone {
  std::string name;
  int32_t parent = -1;  // an earlier bone, -1 for a root (roots come first)
  std::array<float, 4> rotation = {0.0f, 0.0f, 0.0f, 1.0f};  // bind rotation relative to the parent
  std::array<float, 3> translation = {0.0f, 0.0f, 0.0f};     // bind translation relative to the parent
  uint8_t partClass = 0;
  bool hitBox = false;
  std::array<float, 3> hitMid = {0.0f, 0.0f, 0.0f};
  std::array<float, 3> hitHalf = {0.0f, 0.0f, 0.0f};
  bool unscaledTranslation = false;
};

// A run of collision triangles bound to one bone (bind-space positions).
struct FFWModelCollisionGroup {
  int32_t bone = 0;
  uint32_t contents = 1;
  uint32_t surfaceFlags = 0;
  std::vector<std::array<float, 3>> vertices;
  std::vector<std::array<uint16_t, 3>> triangles;
  bool tree = true;  // a quantised tree over the run
};

struct FFWModelLod {
  float distance = 1000.0f;
  std::vector<int32_t> bones;  // bones its surfaces use (its mask)
};

struct FFWModelDescription {
  std::string name;
  std::vector<FFWModelBone> bones;
  float translationScale = 1.0f;
  std::vector<FFWModelLod> lods;  // at most 6; the collision level is an extra one when groups exist
  int8_t firstLod = 0;
  std::vector<FFWModelCollisionGroup> collision;
  uint32_t contents = 0;
  float radius = 0.0f;
  std::array<float, 3> boundsMid = {0.0f, 0.0f, 0.0f};
  std::array<float, 3> boundsHalf = {0.0f, 0.0f, 0.0f};
  // Written inline with the model when it has parts.
  FFWCollmapDescription physCollmap;
};

// The xmodel header; its levels refer to xmodelsurfs assets named "<model>_lod<i>" that are
// written inline with it.
bool FFW_BuildXModel(const FFWModelDescription& model, FFWNode* header, std::string* error);

// A standing player body for the sample zones: feet at the origin, a hit volume on each of the
// hips, chest, head and both legs (hit locations lower and upper torso, head, upper legs), so
// that bullets traced through its hit volumes hurt the player that wears it.
FFWModelDescription FFW_SamplePlayerModel(const std::string& name);
