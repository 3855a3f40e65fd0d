#pragma once
// The surface-list merge: a list's sorted sub-lists each get a cursor, and the loop always draws
// the next batch of the cursor with the smallest key, so that the list comes out in one material
// order across all surface kinds. Also the cut of one list into equal pieces for parallel
// recording, and the sort of 16-byte draw-surface arrays.
#include <cstdint>

#include "renderer/backend/r_technique.h"

constexpr int32_t R_SUBLIST_COUNT = 11;
constexpr int32_t R_MERGE_MAX_CURSORS = 24;
constexpr int32_t R_MERGE_MAX_SETS = 5;
constexpr int32_t R_MERGE_LIGHT_CURSORS = R_MERGE_MAX_SETS * R_SUBLIST_COUNT;

// Sub-list numbers.
enum SubList : int32_t {
  SUBLIST_WORLD_RUNS = 0,
  SUBLIST_SMODELS = 1,
  SUBLIST_SMODELS_INSTANCED = 2,
  SUBLIST_LIGHT_WORLD_RUNS = 3,
  SUBLIST_DRAWSURFS = 4,
  SUBLIST_UNUSED_5 = 5,
  SUBLIST_32_A = 6,
  SUBLIST_232 = 7,
  SUBLIST_32_B = 8,
  SUBLIST_WORDS = 9,
  SUBLIST_PAIRS = 10,
};

struct SubListBounds {
  const uint8_t* next;
  const uint8_t* end;
  const uint8_t* records;  // the static-model streams' group-record area
};

// A draw list's sub-lists: the word lists count words plus a terminator, the static-model
// streams count bytes, the others count entries.
struct SurfaceList {
  const void* data[R_SUBLIST_COUNT];
  uint32_t count[R_SUBLIST_COUNT];
  BatchBlock batch;
  const uint8_t* groupRecords[2];  // of sub-lists 1 and 2
};
SubListBounds R_SubListBounds(const SurfaceList* list, int32_t sub);

// What a sub-list kind's cursor does: the key of its current batch, draw one batch, skip one.
struct SubListOps {
  using KeyFn = uint64_t (*)(const SubListBounds* bounds);
  KeyFn key;
  bool (*draw)(const BatchDrawArgs* args, SubListBounds* bounds);  // true while entries are left
  bool (*skip)(SubListBounds* bounds);
};
using SubListOpsTable = SubListOps[R_SUBLIST_COUNT];

struct MergeCursor {
  uint32_t zero;
  uint32_t id;
  uint64_t key;
  const SubListOps* ops;
  SubListBounds* bounds;
};
// True when a goes first: the smaller key, then the smaller id; equal ones keep their order.
bool R_MergeCursorPrecedes(const MergeCursor* a, const MergeCursor* b);

struct MergeSet {
  uint32_t first;
  uint32_t live;
  SubListBounds bounds[R_MERGE_MAX_SETS][R_SUBLIST_COUNT];
  MergeCursor cursors[R_MERGE_LIGHT_CURSORS];
  CodeRect rects[R_MERGE_MAX_SETS];
  uint32_t wholeView[R_MERGE_MAX_SETS];
  const BatchBlock* blocks[R_MERGE_MAX_SETS];
  uint32_t setCount;
};
void R_MergeSortCursors(MergeSet* set);
void R_MergeReinsertFirst(MergeSet* set);

void R_MergeFull(DrawContext context, const SurfaceList* list, const SubListOpsTable ops);
void R_MergeThree(DrawContext context, const SurfaceList* list, const SubListOpsTable ops);
void R_MergeDepth(DrawContext context, const SurfaceList* list, int32_t techniqueType, const SubListOpsTable ops);
void R_DrawSequentialFull(DrawContext context, const SurfaceList* list, const SubListOpsTable ops);
void R_DrawSequentialWorld(DrawContext context, const SurfaceList* list, const SubListOpsTable ops);
void R_DrawSequentialNonWorld(DrawContext context, const SurfaceList* list, const SubListOpsTable ops);

// What the light-scissored merge needs of the view: its scissor, light lists, and what the
// lights' screen rectangles are computed from.
struct MergeView {
  CodeRect scissor;
  CodeRect viewport;
  uint32_t lightListCount;
  const SurfaceList* lightLists[4];
  const float (*lightSpheres)[4];  // per light index: origin, radius
  uint32_t lightCount;
  float origin[3];
  float axis[3][3];          // forward, side, up
  float sidePlanes[4][4];    // normal, dist: positive side when normal . p + dist > 0
  float projection[4][4];    // rows; a point relative to the view origin times it
};
CodeRect R_LightScreenRect(const MergeView* view, const float* origin, float radius);
void R_MergeLightScissored(DrawContext context, const MergeView* view, const SurfaceList* list, bool includeLightLists,
                           const SubListOpsTable ops);

// Cuts lists[0]'s sub-lists 0..2 into pieces of equal batch counts in lists[0..pieces-1]; the
// batch count.
uint32_t R_SplitSurfaceList(SurfaceList* lists, int32_t pieces, const SubListOpsTable ops);

// 16-byte draw surfaces sorted by draw-data word, then sort key.
void R_SortDrawSurfs(SceneDrawSurf* list, uint32_t count);
bool R_SkipDrawSurfBatch(SubListBounds* bounds);
