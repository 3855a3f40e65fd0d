/*
 * Declares the playing side of the anim trees: steering goal weights, moving weights and times
 * forward, and reading notes and movement. Calls that take an XAnimInfo work on a pool record the
 * caller already has, while calls with an animIndex name an entry of the tree's set. Links,
 * parents and tree roots are stored as pool indices, so XAnimInfo_IndexOf is the way back from a
 * record pointer to the index that XAnimInfo_Free expects. Note callbacks are collected in a list
 * that is also reset whenever the info pool is initialised. Movement results come back through
 * pointers supplied by the caller.
 */
#pragma once
// Playing trees: goal weights, blends and restarts; the per-frame weight and time passes with
// sync groups and notetracks; note queries; movement deltas read from the delta tracks.
#include <cstdint>

#include "anim/xanim.h"

// Only pointers to the object appear below, so this header does not need dobj.h.
struct DObj;

// ---- Goal weights, blends and restarts ----
enum XAnimGoalResult : int32_t {
  // Success is 0, so a caller can test the result for nonzero before looking at which case it was.
  // The fixed int32_t type lets the values pass through the setters' return type unchanged.
  XANIM_GOAL_DONE = 0,
  XANIM_GOAL_STOP_NOT_MET = 1,    // the walk of an "up to" setter reached the top
  XANIM_GOAL_NO_NOTIFY_CHILD = 2, // a sync node with a notify has no primitive with a goal
};

// notifyName 0 stands for no name, as it does in the info record. noteCallbackKind is 16 bits wide
// because the record's archive keeps two bytes for it.
int32_t XAnimInfo_SetGoal(XAnimTree* tree, XAnimInfo* info, float goalWeight, float blendTime, float rate,
                          ScrStringId notifyName, uint16_t noteCallbackKind);
int32_t DObj_SetAnimGoalWeight(DObj* obj, uint16_t animIndex, float goalWeight, float blendTime, float rate,
                               ScrStringId notifyName, uint16_t noteCallbackKind, bool restart);
int32_t DObj_SetAnimGoalWeightRaiseAncestors(DObj* obj, uint16_t animIndex, float goalWeight, float blendTime,
                                             float rate, ScrStringId notifyName, uint16_t noteCallbackKind,
                                             bool restart);
// animIndex and stopIndex are both entries of the set, not pool indices. They are neighbours of
// the same type, so the compiler does not notice when they are swapped.
int32_t DObj_SetAnimGoalWeightRaiseAncestorsUpTo(DObj* obj, uint16_t animIndex, uint16_t stopIndex, float goalWeight,
                                                 float blendTime, float rate, ScrStringId notifyName,
                                                 uint16_t noteCallbackKind, bool restart);
// There is no noteCallbackKind here: the argument after notifyName is restart, whereas in the
// setters above it is the kind.
int32_t DObj_SetAnimGoalWeightClearSiblings(DObj* obj, uint16_t animIndex, float goalWeight, float blendTime,
                                            float rate, ScrStringId notifyName, bool restart);
int32_t DObj_SetAnimGoalWeightClearSiblingsUpTo(DObj* obj, uint16_t animIndex, uint16_t stopIndex, float goalWeight,
                                                float blendTime, float rate, ScrStringId notifyName, bool restart);
void XAnimTree_ClearChildGoalWeights(XAnimTree* tree, uint16_t animIndex, float blendTime);
void XAnimTree_ClearChildGoalWeightsDeep(XAnimTree* tree, uint16_t animIndex, float blendTime, DObj* obj);
void XAnimTree_ClearAnimGoalWeight(XAnimTree* tree, uint16_t animIndex, float blendTime, DObj* obj);
void XAnimInfo_ClearGoalWeight(XAnimTree* tree, XAnimInfo* info, float blendTime, bool forced);
void XAnimInfo_ClearGoalWeightSubtree(XAnimTree* tree, XAnimInfo* info, float blendTime, bool forced);
void XAnimInfo_ClearSiblingGoals(XAnimTree* tree, XAnimInfo* info, float goalWeight, float blendTime);
XAnimInfo* XAnimInfo_RestartSyncRoot(XAnimTree* tree, XAnimInfo* info, float blendTime);
XAnimInfo* XAnimInfo_Restart(XAnimTree* tree, XAnimInfo* info, float blendTime);
XAnimInfo* XAnimInfo_CloneForRestart(XAnimTree* tree, const XAnimInfo* info, uint16_t parent);
void XAnimInfo_ResetTime(XAnimInfo* info);
uint16_t XAnimInfo_GetHeaviestAnim(const XAnimTree* tree, const XAnimInfo* info);
void DObj_SetSingleAnimTime(DObj* obj, float seconds, float rate, uint16_t noteCallbackKind);
void DObj_CrossfadeDoubleAnims(DObj* obj, float time1, float rate1, float time2, float rate2, float blendTime,
                               uint16_t noteCallbackKind);

// The index of a record of the pool.
uint16_t XAnimInfo_IndexOf(const XAnimInfo* info);

// ---- Time advance, sync and notetracks ----
void DObj_UpdateAnimWeights(DObj* obj, float dt);
int32_t DObj_AdvanceAnimTime(DObj* obj, float dt, bool stopAtNotes);
float XAnimInfo_GetFrequency(const XAnimInfo* info);
void XAnimInfo_FreeFinished(XAnimTree* tree, XAnimInfo* info, bool keep);
float XAnimInfo_GetNoteStepFraction(DObj* obj, XAnimInfo* info, float dt);
void XAnimInfo_SendNoteNotifies(DObj* obj, XAnimInfo* info, float newTime);
void DObj_NotifyNote(const DObj* obj, ScrStringId notifyName, ScrStringId noteName);
void XAnimInfo_QueueNoteCallbacks(const DObj* obj, const XAnimInfo* info, float step);
int32_t XAnim_FindNextNoteIndex(const XAnim* anim, float time);
// Takes the set and an entry index, while the XAnim_GetNoteTime functions below take the animation
// itself.
float XAnim_FindNoteTime(const XAnimSet* set, uint16_t animIndex, ScrStringId name);
float XAnim_FindNoteTimeByText(const XAnimSet* set, uint16_t animIndex, const char* text);
float XAnim_GetNoteTimeByText(const XAnim* anim, const char* text);
float XAnim_GetNoteTimeById(const XAnim* anim, ScrStringId name);
bool XAnim_HasNote(const XAnimSet* set, uint16_t animIndex, ScrStringId name);
// Appends the time of every note of that name, in order, to the array the calling builtin returns.
void XAnim_ReturnNoteTimes(const XAnimSet* set, uint16_t animIndex, ScrStringId name);

// Where note notifies go: by default the script runtime's entity notify (entity number,
// object class, notify name, one argument: the note name); null restores that default.
using XAnimNoteNotifyFn = void (*)(int32_t entityNumber, int32_t objectClass, ScrStringId notifyName,
                                   ScrStringId noteName);
// The handler is a plain function pointer without a context argument, so it has to tell objects
// apart by the entity number and object class it receives.
void XAnim_SetNoteNotifyHandler(XAnimNoteNotifyFn fn);

struct XAnimNoteCallback {
  // A bare pointer that the entry does not own: the text has to outlive the entry.
  const char* name;
  // Wider than the 16-bit kind kept in the info record, so a kind always fits.
  uint32_t noteCallbackKind;
  float fraction;
};
constexpr int32_t XANIM_NOTE_CALLBACK_COUNT = 128;
// The number of entries comes back through count, and the entries themselves are for reading only.
const XAnimNoteCallback* XAnim_GetNoteCallbacks(int32_t* count);
int32_t XAnim_GetDroppedNoteCallbacks();
// XAnimInfo_InitPool calls this too, so callbacks still waiting must be handled before the pool is
// set up again.
void XAnim_ResetNoteCallbacks();

// ---- Movement deltas ----
struct XAnimDelta {
  // The members have no initial values, so a local XAnimDelta must be cleared before anything is
  // added to it.
  float quat[4];
  float weight;
  float trans[3];
};

void XAnim_GetDeltaFull(const XAnim* anim, float time, float* rot, float* trans);
void XAnim_GetDeltaYaw(const XAnim* anim, float time, float* rot, float* trans);
void XAnim_AddDeltaAt(const XAnim* anim, float weight, float time, XAnimDelta* delta);
void XAnim_AddDeltaBetween(const XAnim* anim, float weight, float time1, float time2, XAnimDelta* delta,
                           int32_t frameChoice);
void XAnim_AddYawDeltaBetween(const XAnim* anim, float weight, float time1, float time2, XAnimDelta* delta,
                              int32_t frameChoice);
// xanim_root_delta.h declares an overload that differs in its int32_t index. Where both headers
// are included, the argument's type decides: a uint16_t variable selects this one, a plain literal
// such as 1 the other.
void XAnim_GetDeltaAtTime(const XAnimSet* set, uint16_t animIndex, float* quat, float* trans, float time);
void XAnim_GetDeltaBetween(const XAnimSet* set, uint16_t animIndex, float* quat, float* trans, float time1,
                           float time2);
void XAnim_GetYawDeltaBetween(const XAnimSet* set, uint16_t animIndex, float* yaw, float* trans, float time1,
                              float time2);
// The object is const here and in the two calls below, so reading a delta does not advance its
// animations.
void DObj_CalcAnimDelta(const DObj* obj, uint16_t animIndex, float* quat, float* trans);
void DObj_CalcAnimDeltaBetween(const DObj* obj, uint16_t animIndex, float* quat, float* trans, bool useGoalWeights);
void DObj_CalcAnimYawDeltaBetween(const DObj* obj, uint16_t animIndex, float* yaw, float* trans,
                                  bool useGoalWeights);

// The modes are single bits to be combined with | in the mode argument of XAnimInfo_CalcDelta;
// CLEAR with AT_TIME gives 5. A further mode needs the next free bit, 16.
constexpr uint32_t XANIM_DELTA_CLEAR = 1;
constexpr uint32_t XANIM_DELTA_NESTED = 2;
constexpr uint32_t XANIM_DELTA_AT_TIME = 4;
constexpr uint32_t XANIM_DELTA_GOAL_WEIGHTS = 8;
void XAnimInfo_CalcDelta(const DObj* obj, const XAnimInfo* info, float weight, uint32_t mode, XAnimDelta* delta,
                         bool full);
