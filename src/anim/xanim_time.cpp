// The per-frame passes over a playing tree: weights blended toward their goals, then times
// advanced with sync groups kept in step, faded-out infos freed and the notes crossed on the
// way sent to the entity's scripts; and the note queries of the builtins.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/xanim_play.h"
#include "core/print.h"
#include "core/strings.h"
#include "script/scr_vm.h"

namespace {

constexpr float kAlmostOne = 0.99999988f;  // a non-looping animation's last step before its end

// The script runtime's delivery: the note name as the one argument of the entity's notify.
void NotifyEntityScripts(int32_t entityNumber, int32_t objectClass, ScrStringId notifyName, ScrStringId noteName) {
  Scr_ReturnStringId(noteName);
  Scr_NotifyEntity(entityNumber, objectClass, notifyName, 1);
}

XAnimNoteNotifyFn s_notify = NotifyEntityScripts;
XAnimNoteCallback s_callbacks[XANIM_NOTE_CALLBACK_COUNT];
int32_t s_callbackCount;
int32_t s_callbacksDropped;

const XAnimSetEntry& EntryOf(const DObj* obj, const XAnimInfo* info) {
  return obj->tree->anims->entries[info->animIndex];
}
bool IsPrimitive(const XAnimInfo* info) { return info->boneMap != 0; }
uint16_t NodeFlags(const DObj* obj, const XAnimInfo* info) {
  const XAnimSetEntry& e = EntryOf(obj, info);
  return e.childCount ? e.parts.node.flags : 0;
}
bool IsSyncNode(const DObj* obj, const XAnimInfo* info) {
  return (NodeFlags(obj, info) & (XANIM_NODE_LOOPSYNC | XANIM_NODE_NONLOOPSYNC)) != 0;
}
bool Notifying(const XAnimInfo* info) { return info->notifyName || info->noteCallbackKind; }

// The animation whose notes an info reports: its own, or a sync node's notify child's.
const XAnim* NoteAnimation(const DObj* obj, const XAnimInfo* info) {
  if (IsPrimitive(info)) return info->animation.animation;
  if (!info->notifyChild || info->notifyChild >= obj->tree->anims->count) return nullptr;
  const XAnimSetEntry& e = obj->tree->anims->entries[info->notifyChild];
  return e.childCount ? nullptr : e.parts.animation;
}

struct Step {
  float time;
  int32_t cycle;
};

// Cycle counts stay far inside int32_t, so that differences with the stored 16-bit counts
// never overflow.
constexpr double kMaxCycles = 1073741824.0;  // 2^30

int32_t AddCycles(int32_t c, float whole) {
  const double sum = std::clamp(static_cast<double>(c) + static_cast<double>(whole), -kMaxCycles, kMaxCycles);
  return static_cast<int32_t>(sum);
}

// A looping time brought toward [0, 1) (a negative one may round up to 1), the whole cycles
// taken off counted in c. Taken off at once rather than one at a time: from 2^24 on, adding 1
// no longer changes a float, and a time that large (a rate or a restored state far out of
// range) would never come back. Below that both ways give the same bits. A time that is no
// number at all starts the cycle again.
float WrapCycles(float t, int32_t* c) {
  if (!std::isfinite(t)) return 0.0f;
  const float whole = std::floor(t);
  *c = AddCycles(*c, whole);
  return t - whole;
}

// The new time of a primitive's step of length x from its frame-start time.
Step PrimitiveStep(const XAnimInfo* info, float x, int32_t cycle, bool lookahead) {
  const bool looping = (info->animation.animation->flags & XANIM_FLAG_LOOPING) != 0;
  float t = info->state.oldTime + x;
  int32_t c = cycle;
  if (x >= 0.0f && t >= 1.0f) {
    if (looping) {
      t = WrapCycles(t, &c);
    } else {
      t = info->state.oldTime >= kAlmostOne ? 1.0f : kAlmostOne;
    }
  } else if (x < 0.0f && t < 0.0f) {
    if (looping) {
      t = WrapCycles(t, &c);
      if (!lookahead) {
        // Played backwards, a cycle's start belongs to the cycle before, and its end is
        // kept just short of 1.
        if (t == 0.0f) {
          t = 1.0f;
          c = AddCycles(c, -1.0f);
        }
        if (t == 1.0f) t = 1.0f - kAlmostOne;
      }
    } else {
      t = 0.0f;
    }
  }
  return {t, c};
}

Step SyncStep(const DObj* obj, const XAnimInfo* info, float x) {
  const bool nonLoop = (NodeFlags(obj, info) & XANIM_NODE_NONLOOPSYNC) != 0;
  float t = info->state.oldTime + x;
  int32_t c = info->state.oldCycleCount;
  if (t >= 1.0f) {
    if (nonLoop) {
      t = info->state.oldTime >= kAlmostOne ? 1.0f : kAlmostOne;
    } else {
      t = WrapCycles(t, &c);
    }
  } else if (t < 0.0f) {
    if (nonLoop) {
      t = 0.0f;
    } else {
      t = WrapCycles(t, &c);
    }
  }
  return {t, c};
}

// A later call in the same frame never moves a notifying info's time back.
bool StepsBack(const XAnimInfo* info, Step to) {
  return Notifying(info) && info->state.time - to.time > static_cast<float>(to.cycle - info->state.cycleCount);
}

float NoteTimeOf(const XAnim* anim, int32_t k) { return anim->notify[k].time; }

// The info's next note, looked up again when it is unknown or names no note of the animation
// (a tree restored from an archive carries its own).
int32_t NextNote(XAnimInfo* info, const XAnim* anim, float time) {
  if (info->nextNote < -1 || info->nextNote >= anim->notifyCount) info->nextNote = -1;
  if (info->nextNote == -1) info->nextNote = static_cast<int16_t>(XAnim_FindNextNoteIndex(anim, time));
  return info->nextNote;
}

// How far into the step of length x a note at time n lies, 1 when it is not in the step.
float FractionOfNote(const XAnimInfo* info, Step s, Step e, float n, float x) {
  if (s.time == 1.0f) return 1.0f;
  const float base = static_cast<float>(s.cycle - info->state.oldCycleCount);
  if (s.time <= e.time) {
    if ((s.time <= n && n < e.time) || (e.time == 1.0f && n >= s.time)) return (base + n - info->state.oldTime) / x;
    return 1.0f;
  }
  if (n < e.time) return (base + 1.0f + n - info->state.oldTime) / x;
  if (n >= s.time) return (base + n - info->state.oldTime) / x;
  return 1.0f;
}

float NoteFraction(const DObj* obj, XAnimInfo* info, Step s, Step e, float x) {
  if (!obj->entityNumberPlusOne || !info->notifyName) return 1.0f;
  const XAnim* anim = NoteAnimation(obj, info);
  float n = 1.0f;
  if (anim) {
    if (info->state.time != 1.0f) NextNote(info, anim, info->state.time);
    if (info->nextNote >= 0 && info->nextNote < anim->notifyCount) n = NoteTimeOf(anim, info->nextNote);
  }
  return FractionOfNote(info, s, e, n, x);
}

float Lookahead(DObj* obj, XAnimInfo* info, float dt);

float SubtreeNoteFraction(DObj* obj, XAnimInfo* info, Step s, Step e, float x) {
  float best = 1.0f;
  for (uint16_t c = info->firstChild; c; c = XAnimInfo_Get(c)->next) {
    XAnimInfo* child = XAnimInfo_Get(c);
    if (child->state.weight == 0.0f || child->state.goalWeight == 0.0f) continue;
    best = std::min(best, NoteFraction(obj, child, s, e, x));
    best = std::min(best, SubtreeNoteFraction(obj, child, s, e, x));
  }
  return best;
}

float Lookahead(DObj* obj, XAnimInfo* info, float dt) {
  const XAnimState& st = info->state;
  if (st.weight == 0.0f || st.goalWeight == 0.0f) return 1.0f;
  const Step start{st.time, st.cycleCount};
  if (IsPrimitive(info)) {
    const float x = dt * info->animation.animation->frequency * st.rate;
    if (x == 0.0f) return 1.0f;
    const Step e = PrimitiveStep(info, x, st.oldCycleCount, true);
    if (StepsBack(info, e)) return 1.0f;
    return NoteFraction(obj, info, start, e, x);
  }
  if (IsSyncNode(obj, info)) {
    const float x = dt * XAnimInfo_GetFrequency(info) * st.rate;
    if (x == 0.0f) return 1.0f;
    const Step e = SyncStep(obj, info, x);
    if (StepsBack(info, e)) return 1.0f;
    return std::min(NoteFraction(obj, info, start, e, x), SubtreeNoteFraction(obj, info, start, e, x));
  }
  const float x = dt * st.rate;
  if (x == 0.0f) return 1.0f;
  float best = 1.0f;
  for (uint16_t c = info->firstChild; c; c = XAnimInfo_Get(c)->next) {
    best = std::min(best, Lookahead(obj, XAnimInfo_Get(c), x));
  }
  return best;
}

void QueueCallback(const char* name, uint32_t kind, float fraction) {
  if (s_callbackCount == XANIM_NOTE_CALLBACK_COUNT) {
    // Nothing empties the queue on the server: past its size a note is counted and dropped.
    if (s_callbacksDropped++ == 0) {
      Com_PrintToChannel(CON_CHANNEL_ANIM, "^3WARNING: note callback queue full, dropping \"%s\"\n", name);
    }
    return;
  }
  int32_t at = s_callbackCount;
  while (at > 0 && s_callbacks[at - 1].fraction > fraction) {
    s_callbacks[at] = s_callbacks[at - 1];
    --at;
  }
  s_callbacks[at] = {name, kind, fraction};
  ++s_callbackCount;
}

void Store(XAnimInfo* info, Step to) {
  info->state.time = to.time;
  info->state.cycleCount = static_cast<int16_t>(to.cycle);
  info->nextNote = -1;
}

void AdvanceTime(DObj* obj, XAnimInfo* info, float dt, bool notify);

void FollowSyncTime(DObj* obj, XAnimInfo* child, bool notify, const XAnimState& node, float x) {
  XAnimTree* tree = obj->tree;
  if (child->state.weight == 0.0f) {
    XAnimInfo_FreeFinished(tree, child, false);
    return;
  }
  if (child->state.goalWeight == 0.0f) notify = false;
  XAnimState& s = child->state;
  if (s.oldTime != node.oldTime || s.oldCycleCount != node.oldCycleCount) {
    s.time = s.oldTime = node.oldTime;
    s.cycleCount = s.oldCycleCount = node.oldCycleCount;
    child->nextNote = -1;
  }
  if (notify) XAnimInfo_SendNoteNotifies(obj, child, node.time);
  Store(child, {node.time, node.cycleCount});
  if (notify) XAnimInfo_QueueNoteCallbacks(obj, child, x);
  for (uint16_t c = child->firstChild; c;) {
    XAnimInfo* grandchild = XAnimInfo_Get(c);
    c = grandchild->next;
    FollowSyncTime(obj, grandchild, notify, node, x);
  }
}

void AdvanceStepped(DObj* obj, XAnimInfo* info, Step to, float x, bool notify) {
  if (StepsBack(info, to)) return;
  if (notify) XAnimInfo_SendNoteNotifies(obj, info, to.time);
  Store(info, to);
  if (notify) XAnimInfo_QueueNoteCallbacks(obj, info, x);
}

void AdvanceTime(DObj* obj, XAnimInfo* info, float dt, bool notify) {
  XAnimTree* tree = obj->tree;
  XAnimState& s = info->state;
  if (s.weight == 0.0f) {
    XAnimInfo_FreeFinished(tree, info, false);
    return;
  }
  if (s.goalWeight == 0.0f) notify = false;
  if (IsPrimitive(info)) {
    const float x = dt * s.rate * info->animation.animation->frequency;
    if (x == 0.0f) return;
    // The cycle starts from the frame's start, so that a second call after a wrap in the same
    // frame does not count the wrap twice.
    AdvanceStepped(obj, info, PrimitiveStep(info, x, s.oldCycleCount, false), x, notify);
    return;
  }
  if (IsSyncNode(obj, info)) {
    const float x = dt * XAnimInfo_GetFrequency(info) * s.rate;
    if (x == 0.0f) {
      XAnimInfo_FreeFinished(tree, info, true);
      return;
    }
    AdvanceStepped(obj, info, SyncStep(obj, info, x), x, notify);
    for (uint16_t c = info->firstChild; c;) {
      XAnimInfo* child = XAnimInfo_Get(c);
      c = child->next;
      FollowSyncTime(obj, child, notify, info->state, x);
    }
    return;
  }
  const float x = dt * s.rate;
  if (x == 0.0f) {
    XAnimInfo_FreeFinished(tree, info, true);
    return;
  }
  for (uint16_t c = info->firstChild; c;) {
    XAnimInfo* child = XAnimInfo_Get(c);
    c = child->next;
    AdvanceTime(obj, child, x, notify);
  }
}

// Returns true when the info is weighted and its subtree advances.
bool UpdateWeights(DObj* obj, XAnimInfo* info, const XAnimState* source, float dt, bool parentWeighted) {
  XAnimState& s = info->state;
  if (parentWeighted && dt < s.goalTime) {
    s.weight += (s.goalWeight - s.weight) * dt / s.goalTime;
    if (s.weight < 0.000001f) s.weight = s.goalWeight * 0.001f;
    s.goalTime -= dt;
  } else {
    s.goalTime = 0.0f;
    s.weight = s.goalWeight;
  }
  const bool weighted = parentWeighted && s.weight != 0.0f;
  s.instantWeightChange = 0;
  bool advancing = false;
  const bool syncRoot = (NodeFlags(obj, info) & XANIM_NODE_SYNC_ROOT) != 0;
  if (IsPrimitive(info)) {
    advancing = info->animation.animation->frequency != 0.0f;
  } else {
    const XAnimState* childSource = syncRoot ? &s : source;
    for (uint16_t c = info->firstChild; c; c = XAnimInfo_Get(c)->next) {
      if (UpdateWeights(obj, XAnimInfo_Get(c), childSource, dt, weighted)) advancing = true;
    }
  }
  const bool reports = weighted && advancing;
  if (!reports) {
    if (syncRoot) {
      XAnimInfo_Restart(obj->tree, info, 0.0f);
    } else if (s.time != source->time || s.cycleCount != source->cycleCount) {
      // What stops playing returns to its source's time: 0, or its sync root's.
      s.time = source->time;
      s.cycleCount = source->cycleCount;
      info->nextNote = -1;
    }
  }
  s.oldTime = s.time;
  s.oldCycleCount = s.cycleCount;
  return reports;
}

void NotifyEnd(const DObj* obj, const XAnimInfo* info) { DObj_NotifyNote(obj, info->notifyName, XAnimInfo_GetEndName()); }

void NotifyNotes(const DObj* obj, const XAnimInfo* info, const XAnim* anim, int32_t from, int32_t to) {
  for (int32_t k = from; k < to; ++k) DObj_NotifyNote(obj, info->notifyName, anim->notify[k].name);
}

// The notes from k on whose time is below x.
void NotifyNotesBelow(const DObj* obj, const XAnimInfo* info, const XAnim* anim, int32_t k, float x) {
  while (k < anim->notifyCount && anim->notify[k].time < x) {
    DObj_NotifyNote(obj, info->notifyName, anim->notify[k].name);
    ++k;
  }
}

}  // namespace

void XAnim_SetNoteNotifyHandler(XAnimNoteNotifyFn fn) { s_notify = fn ? fn : NotifyEntityScripts; }

const XAnimNoteCallback* XAnim_GetNoteCallbacks(int32_t* count) {
  *count = s_callbackCount;
  return s_callbacks;
}
int32_t XAnim_GetDroppedNoteCallbacks() { return s_callbacksDropped; }
void XAnim_ResetNoteCallbacks() {
  s_callbackCount = 0;
  s_callbacksDropped = 0;
}

float XAnimInfo_GetFrequency(const XAnimInfo* info) {
  if (IsPrimitive(info)) return info->animation.animation->frequency;
  float sum = 0.0f;
  float weights = 0.0f;
  for (uint16_t c = info->firstChild; c; c = XAnimInfo_Get(c)->next) {
    const XAnimInfo* child = XAnimInfo_Get(c);
    const float f = XAnimInfo_GetFrequency(child);
    if (child->state.weight == 0.0f || f == 0.0f) continue;
    sum += f * child->state.weight * child->state.rate;
    weights += child->state.weight;
  }
  return weights != 0.0f ? sum / weights : 0.0f;
}

void DObj_UpdateAnimWeights(DObj* obj, float dt) {
  if (!obj->tree || !obj->tree->rootInfo) return;
  static const XAnimState kZero{};
  UpdateWeights(obj, XAnimInfo_Get(obj->tree->rootInfo), &kZero, dt, true);
}

int32_t DObj_AdvanceAnimTime(DObj* obj, float dt, bool stopAtNotes) {
  if (!obj->tree || !obj->tree->rootInfo) return 0;
  XAnimInfo* root = XAnimInfo_Get(obj->tree->rootInfo);
  if (stopAtNotes) {
    const float f = Lookahead(obj, root, dt);
    if (f != 1.0f && dt >= f * dt + 0.001f) {
      AdvanceTime(obj, root, f * dt + 0.001f, true);
      return 1;
    }
  }
  AdvanceTime(obj, root, dt, stopAtNotes);
  return 0;
}

void XAnimInfo_FreeFinished(XAnimTree* tree, XAnimInfo* info, bool keep) {
  if (info->state.weight == 0.0f) keep = false;
  for (uint16_t c = info->firstChild; c;) {
    XAnimInfo* child = XAnimInfo_Get(c);
    c = child->next;
    XAnimInfo_FreeFinished(tree, child, keep);
  }
  if (!info->firstChild && !keep && info->state.goalWeight == 0.0f) XAnimInfo_Free(tree, XAnimInfo_IndexOf(info));
}

float XAnimInfo_GetNoteStepFraction(DObj* obj, XAnimInfo* info, float dt) { return Lookahead(obj, info, dt); }

void DObj_NotifyNote(const DObj* obj, ScrStringId notifyName, ScrStringId noteName) {
  s_notify(obj->entityNumberPlusOne - 1, 0, notifyName, noteName);
}

void XAnimInfo_SendNoteNotifies(DObj* obj, XAnimInfo* info, float x) {
  if (!obj->entityNumberPlusOne || !info->notifyName) return;
  const float a = info->state.time;
  if (a == 1.0f) {
    NotifyEnd(obj, info);
    return;
  }
  const XAnim* anim = NoteAnimation(obj, info);
  int32_t k = -1;
  if (anim) {
    k = NextNote(info, anim, a);
  }
  if (k == -1) {
    if (a > x || x == 1.0f) NotifyEnd(obj, info);
    // A loop that wraps from beyond its last note still crosses the notes of the new cycle.
    if (anim && a > x) NotifyNotesBelow(obj, info, anim, 0, x);
    return;
  }
  const float n = NoteTimeOf(anim, k);
  if (a > x) {
    if (x > n) {
      NotifyNotesBelow(obj, info, anim, k, x);
    } else if (a <= n) {
      NotifyNotes(obj, info, anim, k, anim->notifyCount);
      NotifyNotesBelow(obj, info, anim, 0, x);
    }
  } else if (x == 1.0f) {
    if (a <= n) NotifyNotes(obj, info, anim, k, anim->notifyCount);
  } else if (n < x && a <= n) {
    NotifyNotesBelow(obj, info, anim, k, x);
  }
}

void XAnimInfo_QueueNoteCallbacks(const DObj* obj, const XAnimInfo* info, float x) {
  if (!info->noteCallbackKind) return;
  const XAnimState& s = info->state;
  const char* end = ScrStr_ToText(XAnimInfo_GetEndName());
  if (s.oldTime == 1.0f) {
    QueueCallback(end, info->noteCallbackKind, 1.0f);
    return;
  }
  const Step from{s.oldTime, s.oldCycleCount};
  const Step to{s.time, s.cycleCount};
  if (!IsPrimitive(info)) {
    (void)obj;
    if (s.oldTime > s.time || s.time == 1.0f) QueueCallback(end, info->noteCallbackKind, FractionOfNote(info, from, to, 1.0f, x));
    return;
  }
  const XAnim* anim = info->animation.animation;
  const int32_t k = XAnim_FindNextNoteIndex(anim, s.oldTime);
  if (k == -1) return;
  auto queue = [&](int32_t i) {
    const float n = anim->notify[i].time;
    QueueCallback(ScrStr_ToText(anim->notify[i].name), info->noteCallbackKind, FractionOfNote(info, from, to, n, x));
  };
  const float a = s.oldTime;
  const float t = s.time;
  const float n = anim->notify[k].time;
  if (a > t) {
    if (t > n) {
      for (int32_t i = k; i < anim->notifyCount && anim->notify[i].time < t; ++i) queue(i);
    } else if (a <= n) {
      for (int32_t i = k; i < anim->notifyCount; ++i) queue(i);
      for (int32_t i = 0; i < anim->notifyCount && anim->notify[i].time < t; ++i) queue(i);
    }
  } else if (t == 1.0f) {
    if (a <= n) {
      for (int32_t i = k; i < anim->notifyCount; ++i) queue(i);
    }
  } else if (n < t && a <= n) {
    for (int32_t i = k; i < anim->notifyCount && anim->notify[i].time < t; ++i) queue(i);
  }
}

int32_t XAnim_FindNextNoteIndex(const XAnim* anim, float time) {
  for (int32_t k = 0; k < anim->notifyCount; ++k) {
    if (anim->notify[k].time >= time) return k;
  }
  return -1;
}

float XAnim_GetNoteTimeById(const XAnim* anim, ScrStringId name) {
  for (int32_t k = 0; k < anim->notifyCount; ++k) {
    if (anim->notify[k].name == name) return anim->notify[k].time;
  }
  return -1.0f;
}

float XAnim_GetNoteTimeByText(const XAnim* anim, const char* text) {
  for (int32_t k = 0; k < anim->notifyCount; ++k) {
    const char* name = ScrStr_ToText(static_cast<ScrStringId>(anim->notify[k].name));
    if (name && I_CompareNoCase(name, text) == 0) return anim->notify[k].time;
  }
  return -1.0f;
}

static const XAnim* PrimitiveOf(const XAnimSet* set, uint16_t animIndex) {
  const XAnimSetEntry& e = set->entries[animIndex];
  return e.childCount ? nullptr : e.parts.animation;
}

float XAnim_FindNoteTime(const XAnimSet* set, uint16_t animIndex, ScrStringId name) {
  const XAnim* anim = PrimitiveOf(set, animIndex);
  return anim ? XAnim_GetNoteTimeById(anim, name) : -1.0f;
}

float XAnim_FindNoteTimeByText(const XAnimSet* set, uint16_t animIndex, const char* text) {
  const XAnim* anim = PrimitiveOf(set, animIndex);
  return anim ? XAnim_GetNoteTimeByText(anim, text) : -1.0f;
}

bool XAnim_HasNote(const XAnimSet* set, uint16_t animIndex, ScrStringId name) {
  return XAnim_FindNoteTime(set, animIndex, name) >= 0.0f;
}

void XAnim_ReturnNoteTimes(const XAnimSet* set, uint16_t animIndex, ScrStringId name) {
  const XAnim* anim = PrimitiveOf(set, animIndex);
  if (!anim) return;
  for (int32_t k = 0; k < anim->notifyCount; ++k) {
    if (anim->notify[k].name != name) continue;
    Scr_ReturnFloat(anim->notify[k].time);
    Scr_AppendToReturnedArray();
  }
}
