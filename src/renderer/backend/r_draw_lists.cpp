/*
 * Records a view's surface lists into deferred contexts and leaves one finished command list per
 * kind. R_RecordDrawList picks the slot of its job's kind, and RecordKind maps the kind number
 * either to a recorder of its own or to Record with a target and a merge. Record prepares the
 * constant source and passes DrawList as the callback that binds, sets the viewport and merges.
 * The slots are shared by all jobs, but a job touches only the slot of its kind, so two jobs of
 * one kind must not overlap.
 */
#include "renderer/backend/r_draw_lists.h"

#include "core/dvar.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/backend/r_mesh_setup.h"
#include "renderer/backend/r_sublist_ops.h"

namespace {
// How a kind's callback binds its targets and which merge it runs.
enum class Targets { Pair0, Pair1, Fixed, SecondPair, Main };
// The two light-scissored values differ only in the flag that DrawList passes to
// R_MergeLightScissored.
enum class Merge { Full, Three, LightScissored, LightScissoredAlone, Depth };
struct KindRow {
  Targets targets;
  Merge merge;
};

// Lives on Record's stack, so the pointer given to DrawList is good only until Record returns.
struct CallbackData {
  const ViewDrawData* view;
  const SurfaceList* list;
  KindRow row;
  int32_t kind;
};

void (*g_observer)(int32_t kind, DrawContext context);

void DrawList(const void* user, DrawContext c) {
  const auto* d = static_cast<const CallbackData*>(user);
  switch (d->row.targets) {
    case Targets::Pair0:
      R_BindRenderTargetPair(c, 0);
      break;
    case Targets::Pair1:
      R_BindRenderTargetPair(c, 1);
      break;
    case Targets::SecondPair:
      R_BindRenderTargetPair(c, 1);
      R_SetSource3D(c.source);
      break;
    case Targets::Fixed:
      R_BindRenderTarget(c, R_FIXED_TARGET);
      break;
    case Targets::Main:
      R_BindRenderTarget(c, d->view->mainRenderTarget);
      break;
  }
  R_CommitViewportAndScissor(c, &d->view->scissor);
  if (g_observer) g_observer(d->kind, c);
  switch (d->row.merge) {
    case Merge::Full:
      R_MergeFull(c, d->list, R_SimpleMergeOps());
      break;
    case Merge::Three:
      R_MergeThree(c, d->list, R_SimpleMergeOps());
      break;
    case Merge::LightScissored:
    case Merge::LightScissoredAlone:
      // Without the view's light data there is nothing to scissor by: the list is merged whole.
      if (d->view->mergeView)
        R_MergeLightScissored(c, d->view->mergeView, d->list, d->row.merge == Merge::LightScissored,
                              R_LightScissoredMergeOps());
      else
        R_MergeFull(c, d->list, R_SimpleMergeOps());
      break;
    case Merge::Depth:
      R_MergeDepth(c, d->list, 0, R_DepthMergeOps());
      break;
  }
  R_ResetScissor(c.state);
}

bool Set(uint8_t flag) { return flag != 0; }

void Record(const ViewDrawData* view, const SurfaceList* list, DrawListSlot* slot, int32_t kind, int32_t renderTarget,
            int32_t variant, bool earlyDepth, KindRow row) {
  thread_local CodeConstantSource source;  // one recording per worker thread at a time
  // The source is thread_local and still holds the previous recording's values, so it is set up
  // afresh before the fields below are written.
  R_InitCodeConstantSource(&source, view->baseConstants ? view->baseConstants : R_GetDefaultCodeConstants(), 1);
  R_SetSourceRenderTarget(&source, renderTarget);
  R_SetSourceViewport(&source, &view->viewport);
  source.depthStencilVariant = variant;
  if (earlyDepth) source.stateFlags |= CODE_SOURCE_EARLY_DEPTH;
  const CallbackData data{view, list, row, kind};
  R_RunDrawWithState(DrawList, &data, &source, &view->viewInfo, view->scene, &slot->context);
}

void RecordKind(const ViewDrawData* view, DrawListSlot* slot, int32_t kind) {
  if (kind < 0 || kind >= R_DRAW_LIST_KINDS) return;
  // Kinds 48 to 63 are the depth passes of lists 0 to 15: kind 61 reads list 13.
  const SurfaceList* list = &view->lists[kind < R_VIEW_SURFACE_LISTS ? kind : kind - 48];
  const int32_t main = view->mainRenderTarget;
  if (kind == 0 || kind == 13 || kind == 18) {
    R_RecordMainList(view, list, slot, kind);
  } else if (kind >= 1 && kind <= 12) {
    // The flag that turns on early depth here also makes kinds 49 to 60 record nothing, so the two
    // uses have to change together. Kinds 14 and 15 pair with 62 and 63 in the same way through
    // skipDepthA.
    Record(view, list, slot, kind, main, 0, view->skipDepthB & 1, {Targets::Pair0, Merge::Three});
  } else if (kind == 14 || kind == 15) {
    Record(view, list, slot, kind, main, 0, view->skipDepthA & 1,
           {kind == 14 ? Targets::Pair0 : Targets::Pair1,
            kind == 14 ? Merge::LightScissored : Merge::LightScissoredAlone});
  } else if (kind == 16) {
    Record(view, list, slot, kind, main, 4, false, {Targets::Pair0, Merge::Full});
  } else if (kind == 17) {
    // Returning leaves the context without draws; R_RecordDrawList still finishes the list.
    if (r_multiGPU && r_multiGPU->current.enabled) return;
    Record(view, list, slot, kind, R_FIXED_TARGET, 3, false, {Targets::Fixed, Merge::Full});
  } else if (kind == 19 || kind == 20) {
    R_RecordShadowPartitionList(view, list, kind - 19, slot);
  } else if (kind >= 22 && kind <= 29) {
    // Four slots per group: kind 27 is slot 1 of group 1.
    R_RecordCachedShadowSlot(view, list, (kind - 22) % 4, slot, kind >= 26 ? 1 : 0);
  } else if (kind >= 30 && kind <= 47) {
    // Nine tiles per cascade: kind 41 is tile 2 of cascade 1.
    R_RecordPartitionList(view, list, kind >= 39 ? 1 : 0, (kind - 30) % 9, slot);
  } else if (kind == 21) {
    Record(view, list, slot, kind, main, 0, false, {Targets::SecondPair, Merge::Full});
  } else if (kind == 48 || kind == 61 || kind == 62 || kind == 63) {
    if (Set(view->skipDepthA)) return;
    Record(view, list, slot, kind, main, 0, false, {Targets::Main, Merge::Depth});
  } else if (kind >= 49 && kind <= 60) {
    if (Set(view->skipDepthB)) return;
    Record(view, list, slot, kind, main, 0, false, {Targets::Main, Merge::Depth});
  }
}
}  // namespace

DrawListSlot* R_GetDrawListSlots() {
  // Static storage starts zeroed, so each context is null until the first job of its kind fetches
  // one.
  static DrawListSlot slots[R_DRAW_LIST_KINDS];
  return slots;
}

void R_FinishDeferredCommandList(DrawListSlot* slot) {
  if (!slot->context) return;
  slot->context->functions->finishCommandList(slot->context, 0, &slot->commandList);
}

void R_SetDrawListObserverForTest(void (*observer)(int32_t kind, DrawContext context)) { g_observer = observer; }

void R_RecordMainList(const ViewDrawData* view, const SurfaceList* list, DrawListSlot* slot, int32_t kind) {
  // Variant 5 replaces 0 when skipDepthA is set, the case in which kinds 48 and 61 have laid down
  // no depth for lists 0 and 13.
  Record(view, list, slot, kind, view->mainRenderTarget, Set(view->skipDepthA) ? 5 : 0, false,
         {Targets::Pair0, Merge::Full});
}

void R_RecordDrawList(const void* cmd) {
  const auto* job = static_cast<const DrawJobCmd*>(cmd);
  const int32_t kind = job->list;
  if (kind < 0 || kind >= R_DRAW_LIST_KINDS) return;
  DrawListSlot* slot = &R_GetDrawListSlots()[kind];
  if (!slot->context) slot->context = R_GetDeferredContext(kind);
  const ViewDrawData* view = job->scene ? job->scene->drawData : nullptr;
  if (view) RecordKind(view, slot, kind);
  // A skipped kind still leaves an (empty) finished command list.
  R_FinishDeferredCommandList(slot);
  // Cleared only after the command list is stored, since a cleared flag says that the list is
  // finished.
  slot->pending = 0;
  if (job->scene) job->scene->lists[kind].pending = 0;
}
