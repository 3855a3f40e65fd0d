#pragma once
// Described layouts of physics presets, collision maps, animations, model surfaces, models
// and anim classes (see zone_layouts_common.h for descriptions). Record sizes:
#include <cstddef>

constexpr size_t FFW_PHYSPRESET_SIZE = 88;
constexpr size_t FFW_PHYS_COLLMAP_SIZE = 88;
constexpr size_t FFW_COLLMAP_PART_SIZE = 72;
constexpr size_t FFW_COLLMAP_GEOMETRY_SIZE = 88;  // its brush record embedded at +24
constexpr size_t FFW_COLLMAP_SIDE_SIZE = 16;
constexpr size_t FFW_XANIM_SIZE = 136;
constexpr size_t FFW_XANIM_NOTIFY_SIZE = 8;
constexpr size_t FFW_XANIM_DELTA_SIZE = 24;
constexpr size_t FFW_XMODELSURFS_SIZE = 56;
constexpr size_t FFW_XSURFACE_SIZE = 200;
constexpr size_t FFW_XSURFACE_TREE_SIZE = 16;
constexpr size_t FFW_XSURFACE_LEAF_SIZE = 56;
constexpr size_t FFW_XMODEL_SIZE = 552;
constexpr size_t FFW_XMODEL_LOD_OFFSET = 120;  // six level-of-detail records of 56 bytes
constexpr size_t FFW_XMODEL_LOD_SIZE = 56;
constexpr size_t FFW_ANIMCLASS_SIZE = 88;
constexpr size_t FFW_ANIMCLASS_SET_SIZE = 24;
constexpr size_t FFW_ANIMCLASS_STATE_SIZE = 40;
constexpr size_t FFW_ANIMCLASS_ENTRY_SIZE = 112;

// xanim delta parts (records of the delta record's fields +0, +8, +16): the part's bytes
// are its head, body or single frame and frame index list as one record; the key data is
// the part's field at FFW_XANIM_TRANSLATION_KEYS (translation) or FFW_XANIM_ROTATION_KEYS.
constexpr unsigned FFW_XANIM_TRANSLATION_KEYS = 32;
constexpr unsigned FFW_XANIM_ROTATION_KEYS = 8;
// Size of a part record for key count k: kind 0 translation, 1 two-component, 2 four-component
// rotation; frames is the animation's frame count.
size_t FFW_XAnimPartSize(int kind, unsigned keyCount, unsigned frames);
