#pragma once
// Draw-list recording: each "draw" worker job records one of a view's 64 list kinds into the
// deferred context of its slot (render target, viewport, scene flag and depth-stencil variant
// from the kind's row, then one of the merges) and finishes it into a command list.
#include <cstdint>

#include "renderer/backend/r_merge.h"

constexpr int32_t R_DRAW_LIST_KINDS = 64;
constexpr int32_t R_VIEW_SURFACE_LISTS = 48;
constexpr int32_t R_FIXED_TARGET = 62;

struct DrawListSlot {
  RenderContext* context;   // the slot's deferred context
  DeviceObject* commandList;  // what the finished recording left
  uint32_t pending;
};
// The part of the renderer's shared frame data the recordings write: one slot per kind, and
// which kinds the frame queued.
struct DrawFrameShared {
  DrawListSlot slots[R_DRAW_LIST_KINDS];
  uint32_t queued[R_DRAW_LIST_KINDS];
};

// What a view hands its recordings.
struct ViewDrawData {
  CodeRect viewport;
  CodeRect scissor;
  CodeViewInfo viewInfo;           // the view parameters every recording prepares its source from
  const CodeSourceScene* scene;
  const float* baseConstants;      // what each recording's code-constant source starts from
  uint8_t skipDepthA;              // no depth pre-pass of lists 0, 13, 14 and 15
  uint8_t skipDepthB;              // no depth pre-pass of lists 1 to 12
  uint8_t fixedTarget;
  int32_t mainRenderTarget;
  const MergeView* mergeView;      // the light-scissored lists' view
  SurfaceList lists[R_VIEW_SURFACE_LISTS];
};

// The "draw" job record.
struct DrawListJob {
  DrawFrameShared* frame;
  const ViewDrawData* view;
  int32_t kind;
  int32_t pad;
};
static_assert(sizeof(DrawListJob) == 24);

// Marks a kind queued and pending, as the queuer does before the job runs.
void R_MarkDrawListQueued(DrawFrameShared* frame, int32_t kind);
void R_RecordDrawList(const void* job);
// FinishCommandList on the slot's deferred context, without restoring state; the list goes
// into the slot.
void R_FinishDeferredCommandList(DrawListSlot* slot);

// Tests: called in every recording once its targets, viewport and scissor are set.
void R_SetDrawListObserverForTest(void (*observer)(int32_t kind, DrawContext context));

// The recording set-ups of the scene and depth pre-pass kinds.
void R_RecordMainList(const ViewDrawData* view, const SurfaceList* list, DrawListSlot* slot, int32_t kind);
