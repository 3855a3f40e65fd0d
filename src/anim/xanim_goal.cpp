// Goal weights: setting and clearing goals, raising ancestors, fading siblings, restarts by
// crossfading a fresh copy in, and the helpers of the fixed script-model trees.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/anim_records.h"
#include "anim/dobj.h"
#include "anim/xanim_play.h"

namespace {

// Index 0 becomes null, which ends the walks up the parent links.
XAnimInfo* Info(uint16_t index) { return index ? XAnimInfo_Get(index) : nullptr; }

const XAnimSetEntry& EntryOf(const XAnimTree* tree, const XAnimInfo* info) {
  return tree->anims->entries[info->animIndex];
}

bool IsPrimitive(const XAnimTree* tree, const XAnimInfo* info) { return EntryOf(tree, info).childCount == 0; }

// Drops the info's own reference to the name. The callback kind and notifyChild are not reset
// here; callers that need it do so themselves.
void ReleaseNotify(XAnimInfo* info) {
  if (info->notifyName) ScrStr_ReleaseReference(info->notifyName);
  info->notifyName = 0;
  info->nextNote = -1;
}

// Moves the weight toward g over b seconds: the blend rule shared by goals and raised ancestors.
void StartBlend(XAnimInfo* info, float g, float b) {
  XAnimState& s = info->state;
  // Callers must store the new goalWeight after this call, because the code below compares the new
  // goal with the old one. With no blend time the weight jumps to g at once.
  if (b == 0.0f) {
    s.weight = g;
    s.goalTime = 0.0f;
    s.instantWeightChange = 1;
    return;
  }
  // Starting from a thousandth of the goal instead of 0 makes the info count in blends right away,
  // as the delta walk skips children of weight 0.
  if (s.weight == 0.0f) s.weight = g * 0.001f;
  const float d = s.weight - g;
  // If the old goal and the current weight lie on the same side of g, or the weight is already at
  // g, the full time applies. Otherwise g is the old goal or a turn back from it, and a shorter
  // remaining time is kept. Weight 0.2, old goal 1 and g = 0.5 give -0.3 * 0.5 < 0, so the minimum
  // is taken.
  if (d == 0.0f || (s.goalWeight - g) * d > 0.0f) {
    s.goalTime = b;
  } else {
    s.goalTime = std::min(s.goalTime, b);
  }
  if (g != 0.0f) {
    // Sets a lower bound in proportion to the distance left, measured against the larger of weight
    // and goal. Rising from 0.2 to 0.5 takes at least 0.6 * b, falling from 0.8 to 0.2 at least
    // 0.75 * b.
    const float m = g >= s.weight ? b * (g - s.weight) / g : b * (s.weight - g) / s.weight;
    s.goalTime = std::max(s.goalTime, m);
  }
}

float ClampGoal(float g, bool notifying) {
  // Tiny and negative goals become 0. With a notify they are held at 0.001 instead, since a goal
  // of 0 counts as a clear and DObj_SetAnimGoalWeight would return without creating an info.
  if (g < 0.001f) return notifying ? 0.001f : 0.0f;
  return g;
}

XAnimInfo* FindInfo(const XAnimTree* tree, uint16_t animIndex) {
  if (!tree || !tree->rootInfo) return nullptr;
  return Info(XAnimInfo_Find(tree, animIndex, tree->rootInfo));
}

// The info of an animation for a setter: found (and restarted when asked) or created.
XAnimInfo* InfoForSetter(DObj* obj, uint16_t animIndex, float blendTime, bool restart) {
  // Callers must go on with the returned pointer: a restart may hand back a fresh copy while the
  // found info fades out. A new info starts with cleared state, so restart does not matter for it.
  XAnimInfo* info = FindInfo(obj->tree, animIndex);
  if (!info) {
    info = XAnimInfo_CreateForAnimRecord(obj, animIndex, false);
    XAnimInfo_ClearState(info);
    return info;
  }
  return restart ? XAnimInfo_RestartSyncRoot(obj->tree, info, blendTime) : info;
}

// Starts at the parent, so info itself is untouched, and the entry at stopIndex is not raised
// either. A stop of -1 matches no entry, so the walk goes to the root.
void RaiseAncestors(XAnimInfo* info, int32_t stopIndex, float blendTime) {
  for (XAnimInfo* a = Info(info->parent); a; a = Info(a->parent)) {
    if (a->animIndex == stopIndex) return;
    // An ancestor that already has a goal keeps it, but the walk goes on above it.
    if (a->state.goalWeight != 0.0f) continue;
    ReleaseNotify(a);
    // Entry 0 jumps to full weight, as it does in XAnimInfo_SetGoal.
    StartBlend(a, 1.0f, a->animIndex == 0 ? 0.0f : blendTime);
    a->state.goalWeight = 1.0f;
    a->state.rate = 1.0f;
    a->noteCallbackKind = 0;
    a->notifyChild = 0;
  }
}

// Clears the children of an info; a child is forced only when the first of its anim index, so
// that the copies of a restart fade at their own pace.
void ClearChildrenSubtree(XAnimTree* tree, XAnimInfo* info, float blendTime, bool forced) {
  // Starting from -1 lets the first child be forced. Children with anim indices 5, 5, 7 are
  // forced, not forced, forced; this relies on copies standing next to each other in the list.
  int32_t previous = -1;
  for (uint16_t c = info->firstChild; c; c = XAnimInfo_Get(c)->next) {
    XAnimInfo* child = XAnimInfo_Get(c);
    XAnimInfo_ClearGoalWeightSubtree(tree, child, blendTime, forced && child->animIndex != previous);
    previous = child->animIndex;
  }
}

bool IsLoopingEntry(const XAnimSetEntry& e) {
  // Blend nodes and animations keep their looping flag in different places, and childCount tells
  // which one to read.
  if (e.childCount) return (e.parts.node.flags & XANIM_NODE_LOOPSYNC) != 0;
  return (e.parts.animation->flags & XANIM_FLAG_LOOPING) != 0;
}

// Seconds into an animation as a normalised time.
float NormalisedTime(const XAnimTree* tree, uint16_t animIndex, float seconds) {
  const XAnimSetEntry& e = tree->anims->entries[animIndex];
  // Nodes have no length of their own here and get time 0, which also avoids a division by zero.
  // For a clip of 2 seconds, 5 seconds gives 0.5 if it loops and 1 if it does not.
  const float length = e.childCount ? 0.0f : XAnim_GetLengthSeconds(tree->anims, animIndex);
  if (length <= 0.0f) return 0.0f;
  if (IsLoopingEntry(e)) return std::fmod(seconds, length) / length;
  return seconds >= length ? 1.0f : seconds / length;
}

// Old and current time are set alike, so the jump does not count as movement when a delta is taken
// between them.
void StoreTime(XAnimInfo* info, float u) {
  info->state.time = u;
  info->state.oldTime = u;
  info->state.cycleCount = 0;
  info->state.oldCycleCount = 0;
  info->nextNote = -1;
}

}  // namespace

uint16_t XAnimInfo_IndexOf(const XAnimInfo* info) {
  // The infos lie in one array, so the distance from element 0 is the index; info must point into
  // that array.
  return static_cast<uint16_t>(info - XAnimInfo_Get(0));
}

int32_t XAnimInfo_SetGoal(XAnimTree* tree, XAnimInfo* info, float goalWeight, float blendTime, float rate,
                          ScrStringId notifyName, uint16_t noteCallbackKind) {
  // The new name's reference is taken first: it may be the one the info already holds.
  if (notifyName) ScrStr_AddUser(notifyName, 0);
  // Taking the new reference first matters when both names are the same: releasing first could
  // drop the last reference to it.
  ReleaseNotify(info);
  // Entry 0 is held at full weight and normal rate, whatever the caller asks.
  if (info->animIndex == 0) {
    goalWeight = 1.0f;
    blendTime = 0.0f;
    rate = 1.0f;
  }
  // Has to precede the store of goalWeight, because the blend rule reads the previous goal.
  StartBlend(info, goalWeight, blendTime);
  info->state.goalWeight = goalWeight;
  info->state.rate = rate;
  info->notifyName = notifyName;
  info->noteCallbackKind = noteCallbackKind;
  info->notifyChild = 0;
  const XAnimSetEntry& e = EntryOf(tree, info);
  // A synchronised node has no notes of its own to follow, so its heaviest animation is recorded.
  // If there is none the call reports that, but the goal, rate and name are already set.
  if (notifyName && e.childCount && (e.parts.node.flags & (XANIM_NODE_LOOPSYNC | XANIM_NODE_NONLOOPSYNC))) {
    info->notifyChild = XAnimInfo_GetHeaviestAnim(tree, info);
    if (!info->notifyChild) return XANIM_GOAL_NO_NOTIFY_CHILD;
  }
  return XANIM_GOAL_DONE;
}

int32_t DObj_SetAnimGoalWeight(DObj* obj, uint16_t animIndex, float goalWeight, float blendTime, float rate,
                               ScrStringId notifyName, uint16_t noteCallbackKind, bool restart) {
  if (!obj->tree) return XANIM_GOAL_DONE;
  goalWeight = ClampGoal(goalWeight, notifyName || noteCallbackKind);
  // Clearing an animation that has no info is done already; going on would create one just to hold
  // a weight of 0.
  if (goalWeight == 0.0f && !FindInfo(obj->tree, animIndex)) return XANIM_GOAL_DONE;
  XAnimInfo* info = InfoForSetter(obj, animIndex, blendTime, restart);
  return XAnimInfo_SetGoal(obj->tree, info, goalWeight, blendTime, rate, notifyName, noteCallbackKind);
}

int32_t DObj_SetAnimGoalWeightRaiseAncestorsUpTo(DObj* obj, uint16_t animIndex, uint16_t stopIndex, float goalWeight,
                                                 float blendTime, float rate, ScrStringId notifyName,
                                                 uint16_t noteCallbackKind, bool restart) {
  if (!obj->tree) return XANIM_GOAL_DONE;
  goalWeight = ClampGoal(goalWeight, notifyName || noteCallbackKind);
  // Unlike the plain setter, this creates the info even for a goal of 0, and the ancestors are
  // raised all the same.
  XAnimInfo* info = InfoForSetter(obj, animIndex, blendTime, restart);
  const int32_t result =
      XAnimInfo_SetGoal(obj->tree, info, goalWeight, blendTime, rate, notifyName, noteCallbackKind);
  RaiseAncestors(info, stopIndex, blendTime);
  return result;
}

int32_t DObj_SetAnimGoalWeightRaiseAncestors(DObj* obj, uint16_t animIndex, float goalWeight, float blendTime,
                                             float rate, ScrStringId notifyName, uint16_t noteCallbackKind,
                                             bool restart) {
  if (!obj->tree) return XANIM_GOAL_DONE;
  goalWeight = ClampGoal(goalWeight, notifyName || noteCallbackKind);
  XAnimInfo* info = InfoForSetter(obj, animIndex, blendTime, restart);
  const int32_t result =
      XAnimInfo_SetGoal(obj->tree, info, goalWeight, blendTime, rate, notifyName, noteCallbackKind);
  // No entry has index -1, so each ancestor up to the root is considered.
  RaiseAncestors(info, -1, blendTime);
  return result;
}

int32_t DObj_SetAnimGoalWeightClearSiblings(DObj* obj, uint16_t animIndex, float goalWeight, float blendTime,
                                            float rate, ScrStringId notifyName, bool restart) {
  if (!obj->tree) return XANIM_GOAL_DONE;
  goalWeight = ClampGoal(goalWeight, notifyName != 0);
  XAnimInfo* info = InfoForSetter(obj, animIndex, blendTime, restart);
  // The siblings come first because their fade time depends on how far this info's weight is from
  // its goal, and XAnimInfo_SetGoal may change that weight.
  XAnimInfo_ClearSiblingGoals(obj->tree, info, goalWeight, blendTime);
  return XAnimInfo_SetGoal(obj->tree, info, goalWeight, blendTime, rate, notifyName, 0);
}

int32_t DObj_SetAnimGoalWeightClearSiblingsUpTo(DObj* obj, uint16_t animIndex, uint16_t stopIndex, float goalWeight,
                                                float blendTime, float rate, ScrStringId notifyName, bool restart) {
  if (!obj->tree) return XANIM_GOAL_DONE;
  const int32_t result =
      DObj_SetAnimGoalWeightClearSiblings(obj, animIndex, goalWeight, blendTime, rate, notifyName, restart);
  // Looked up again because the call above may have created the info or replaced it with a
  // restarted copy.
  XAnimInfo* info = FindInfo(obj->tree, animIndex);
  for (XAnimInfo* a = info ? Info(info->parent) : nullptr; a; a = Info(a->parent)) {
    if (a->animIndex == stopIndex) return result;
    // The loop continues from the returned info, so siblings are cleared around the copy; the old
    // info then counts as one of them.
    if (restart) a = XAnimInfo_RestartSyncRoot(obj->tree, a, blendTime);
    XAnimInfo_ClearSiblingGoals(obj->tree, a, 1.0f, blendTime);
    XAnimInfo_SetGoal(obj->tree, a, 1.0f, blendTime, 1.0f, 0, 0);
  }
  // The root was passed without meeting stopIndex. The goals set on the way stay in place.
  return XANIM_GOAL_STOP_NOT_MET;
}

void XAnimTree_ClearChildGoalWeights(XAnimTree* tree, uint16_t animIndex, float blendTime) {
  const XAnimSetEntry& e = tree->anims->entries[animIndex];
  for (int32_t c = 0; c < e.childCount; ++c) {
    // The children of a node occupy consecutive entries from firstChild. Those without an info
    // have nothing to clear.
    const auto child = static_cast<uint16_t>(e.parts.node.firstChild + c);
    if (XAnimInfo* info = FindInfo(tree, child)) XAnimInfo_ClearGoalWeight(tree, info, blendTime, false);
  }
}

void XAnimTree_ClearChildGoalWeightsDeep(XAnimTree* tree, uint16_t animIndex, float blendTime, DObj*) {
  const XAnimSetEntry& e = tree->anims->entries[animIndex];
  for (int32_t c = 0; c < e.childCount; ++c) {
    const auto child = static_cast<uint16_t>(e.parts.node.firstChild + c);
    XAnimInfo* info = FindInfo(tree, child);
    if (!info) continue;
    // Forced, so a child that is already fading takes the new blend time, and the fade also covers
    // everything below it. The shallow variant does neither.
    XAnimInfo_ClearGoalWeight(tree, info, blendTime, true);
    ClearChildrenSubtree(tree, info, blendTime, true);
  }
}

void XAnimTree_ClearAnimGoalWeight(XAnimTree* tree, uint16_t animIndex, float blendTime, DObj*) {
  XAnimInfo* info = FindInfo(tree, animIndex);
  if (!info) return;
  XAnimInfo_ClearGoalWeight(tree, info, blendTime, true);
  ClearChildrenSubtree(tree, info, blendTime, true);
}

void XAnimInfo_ClearGoalWeight(XAnimTree*, XAnimInfo* info, float blendTime, bool forced) {
  XAnimState& s = info->state;
  // Reads the old goal, so it must run before the goal is zeroed. An unforced clear does not slow
  // a fade under way: with 0.2 seconds left and 0.5 asked, 0.2 stays; forced, it becomes 0.5.
  if (forced || s.goalWeight != 0.0f) {
    s.goalTime = blendTime;
  } else {
    s.goalTime = std::min(s.goalTime, blendTime);
  }
  s.goalWeight = 0.0f;
  if (blendTime == 0.0f) {
    s.weight = 0.0f;
    s.instantWeightChange = 1;
  }
  ReleaseNotify(info);
}

void XAnimInfo_ClearGoalWeightSubtree(XAnimTree* tree, XAnimInfo* info, float blendTime, bool forced) {
  XAnimInfo_ClearGoalWeight(tree, info, blendTime, forced);
  ClearChildrenSubtree(tree, info, blendTime, forced);
}

void XAnimInfo_ClearSiblingGoals(XAnimTree* tree, XAnimInfo* info, float goalWeight, float blendTime) {
  // An info without a parent has its siblings in the list that starts at the tree's root info.
  const uint16_t first = info->parent ? XAnimInfo_Get(info->parent)->firstChild : tree->rootInfo;
  float m = 0.0f;
  for (uint16_t c = first; c; c = XAnimInfo_Get(c)->next) {
    const XAnimInfo* s = XAnimInfo_Get(c);
    // m is the largest weight change in the group: the distance to the goal for info, the whole
    // weight for the others. With info going from 0.4 to 1 and a sibling at 0.3, m is 0.6, and a
    // blend time of 0.5 gives the siblings 0.3 seconds. It needs a full pass first, as clearing
    // can zero weights.
    m = std::max(m, s == info ? std::fabs(goalWeight - s->state.weight) : s->state.weight);
  }
  for (uint16_t c = first; c; c = XAnimInfo_Get(c)->next) {
    XAnimInfo* s = XAnimInfo_Get(c);
    if (s != info) XAnimInfo_ClearGoalWeight(tree, s, m * blendTime, false);
  }
}

XAnimInfo* XAnimInfo_RestartSyncRoot(XAnimTree* tree, XAnimInfo* info, float blendTime) {
  // Looks for the nearest sync root, starting with info itself. Animations under it share their
  // timing, so the whole subtree restarts together.
  for (XAnimInfo* a = info; a; a = Info(a->parent)) {
    const XAnimSetEntry& e = EntryOf(tree, a);
    if (e.childCount && (e.parts.node.flags & XANIM_NODE_SYNC_ROOT)) {
      const uint16_t animIndex = info->animIndex;
      XAnimInfo_Restart(tree, a, blendTime);
      // The restart may have cloned the subtree, so the animation is looked up again by its index.
      XAnimInfo* fresh = FindInfo(tree, animIndex);
      return fresh ? fresh : info;
    }
  }
  // Outside a sync root a plain animation restarts alone, and a node is returned as it was.
  return IsPrimitive(tree, info) ? XAnimInfo_Restart(tree, info, blendTime) : info;
}

XAnimInfo* XAnimInfo_Restart(XAnimTree* tree, XAnimInfo* info, float blendTime) {
  XAnimState& s = info->state;
  // Nothing to do for an info still at its start, or for one whose cycle count changed in the
  // latest step and so has just begun again.
  if ((s.time == 0.0f && s.cycleCount == 0) || s.cycleCount != s.oldCycleCount) return info;
  if (blendTime != 0.0f && s.weight != 0.0f) {
    // The copy must be made before the lines below: it inherits the goal and the notify name,
    // which the old info then loses while it fades out.
    XAnimInfo* copy = XAnimInfo_CloneForRestart(tree, info, info->parent);
    s.goalWeight = 0.0f;
    s.goalTime = blendTime;
    ReleaseNotify(info);
    ClearChildrenSubtree(tree, info, blendTime, true);
    return copy;
  }
  // With no blend time or no weight there is nothing to fade from, so the info is rewound in
  // place.
  XAnimInfo_ResetTime(info);
  return info;
}

XAnimInfo* XAnimInfo_CloneForRestart(XAnimTree* tree, const XAnimInfo* info, uint16_t parent) {
  // The copy is allocated with the same boneMap, so the record is interned once more before a
  // second info holds it.
  if (info->boneMap) {
    const uint8_t* map = Anim_RecordBytes(info->boneMap);
    Anim_InternRecord(map, XAnimBoneMap_Length(map[32]));
  }
  const uint16_t index = XAnimInfo_Alloc(tree, info->boneMap, info->animIndex, parent, false);
  XAnimInfo* copy = XAnimInfo_Get(index);
  copy->notifyChild = info->notifyChild;
  copy->notifyName = info->notifyName;
  // Each info releases its own reference in ReleaseNotify, so the copy takes one of its own.
  if (copy->notifyName) ScrStr_AddUser(copy->notifyName, 0);
  copy->noteCallbackKind = info->noteCallbackKind;
  // Copying the whole state keeps goal, goal time and rate; the lines after it put the clock back
  // to the start and the weight to 0.
  copy->state = info->state;
  copy->state.time = 0.0f;
  copy->state.oldTime = 0.0f;
  copy->state.cycleCount = 0;
  copy->state.oldCycleCount = 0;
  copy->state.weight = 0.0f;
  copy->state.instantWeightChange = 1;
  copy->nextNote = -1;
  // The children are cloned under the new index, so the copy gets a complete subtree of its own.
  for (uint16_t c = info->firstChild; c; c = XAnimInfo_Get(c)->next) {
    XAnimInfo_CloneForRestart(tree, XAnimInfo_Get(c), index);
  }
  return copy;
}

void XAnimInfo_ResetTime(XAnimInfo* info) {
  info->state.time = 0.0f;
  info->state.oldTime = 0.0f;
  info->state.cycleCount = 0;
  info->state.oldCycleCount = 0;
  info->nextNote = -1;
  // The whole subtree is rewound, so children do not stay at times from before the restart.
  for (uint16_t c = info->firstChild; c; c = XAnimInfo_Get(c)->next) XAnimInfo_ResetTime(XAnimInfo_Get(c));
}

uint16_t XAnimInfo_GetHeaviestAnim(const XAnimTree* tree, const XAnimInfo* info) {
  if (IsPrimitive(tree, info)) return info->animIndex;
  uint16_t best = 0;
  float bestGoal = 0.0f;
  for (uint16_t c = info->firstChild; c; c = XAnimInfo_Get(c)->next) {
    const XAnimInfo* child = XAnimInfo_Get(c);
    const uint16_t found = XAnimInfo_GetHeaviestAnim(tree, child);
    // The first animation found is taken even at goal 0, and a tie keeps the earlier child: goals
    // of 0.3, 0.7 and 0.7 choose the second. Goals are compared among direct children, not
    // multiplied down the tree. A result of 0 means none was found.
    if (found && (!best || child->state.goalWeight > bestGoal)) {
      best = found;
      bestGoal = child->state.goalWeight;
    }
  }
  return best;
}

void DObj_SetSingleAnimTime(DObj* obj, float seconds, float rate, uint16_t noteCallbackKind) {
  if (!obj->tree) return;
  DObj_SetAnimGoalWeight(obj, 1, 1.0f, 1.0f, rate, 0, noteCallbackKind, true);
  // The time is stored last and on a fresh lookup, because the restart above sets times to 0 and
  // may put a copy in place.
  if (XAnimInfo* info = FindInfo(obj->tree, 1)) StoreTime(info, NormalisedTime(obj->tree, 1, seconds));
}

void DObj_CrossfadeDoubleAnims(DObj* obj, float time1, float rate1, float time2, float rate2, float blendTime,
                               uint16_t noteCallbackKind) {
  XAnimTree* tree = obj->tree;
  if (!tree) return;
  XAnimInfo* first = FindInfo(tree, 1);
  if (!first) {
    first = XAnimInfo_CreateForAnimRecord(obj, 1, false);
    XAnimInfo_ClearState(first);
  }
  // The first call, with no blend time, puts animation 1 at full weight; the second fades it out
  // from there and drops its callback kind, so the notes come from animation 2.
  XAnimInfo_SetGoal(tree, first, 1.0f, 0.0f, rate1, 0, noteCallbackKind);
  XAnimInfo_SetGoal(tree, first, 0.0f, blendTime, rate1, 0, 0);
  DObj_SetAnimGoalWeight(obj, 2, 1.0f, blendTime, rate2, 0, noteCallbackKind, true);
  // Both times follow the goal calls, since restarting animation 2 may rewind or replace infos; if
  // a sync root lies above both, that includes animation 1.
  if ((first = FindInfo(tree, 1))) StoreTime(first, NormalisedTime(tree, 1, time1));
  if (XAnimInfo* second = FindInfo(tree, 2)) StoreTime(second, NormalisedTime(tree, 2, time2));
}
