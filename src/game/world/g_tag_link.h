#pragma once
// The record of an entity linked to a tag of a parent entity: where the child sits relative to
// the tag (or to the parent's origin when it names no tag).
#include <cstdint>

#include "script/scr_string.h"

struct gentity;

struct TagLink {
  gentity* parent;
  ScrStringId tagName;  // 0: linked to the parent's origin
  int32_t tagIndex;     // bone index of the tag in the parent's model
  float originOffset[3];
  float axis[3][3];  // the child's axis relative to the tag
};
