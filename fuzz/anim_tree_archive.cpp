// Reads arbitrary bytes as the anim-info archive of an entity (the game-state archive a peer
// sends on a host migration) into a tree over animations of a zone the harness writes, then
// plays the restored tree for a few frames: the restored indices, times and weights drive the
// weight and time passes and the note lookups. Whatever the archive holds, the tree must clear
// back to an empty pool.
//
// Input: byte 0 options (bit 0 the archive starts with a single-animation tree's name; bit 1
// the tree's node keeps its children in sync; bits 2-3 frames to play; bit 4 stop at notes; bit 5 deltas by goal weights),
// then the archive.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "anim/xanim_play.h"
#include "core/memfile.h"
#include "fastfile_writer/fastfile_container_writer.h"
#include "fastfile_writer/zone_anim_builder.h"
#include "fastfile_writer/zone_layouts_common.h"
#include "zone_support.h"

namespace {

constexpr int32_t kEntity = 3;

FFWAnimDescription Anim(const char* name, uint16_t frames, bool looping, std::vector<FFWAnimNote> notes) {
  FFWAnimDescription a;
  a.name = name;
  a.frameCount = frames;
  a.flags = looping ? XANIM_FLAG_LOOPING : 0;
  FFWAnimBoneTrack t;
  t.bone = "j_spine";
  t.rotation = FFW_ROT_NONE;
  t.translation = FFW_POS_NONE;
  a.bones = {t};
  a.notes = std::move(notes);
  return a;
}

// A body of three bones and four animations with notes.
std::vector<uint8_t> BuildZone() {
  FFWZone zone;
  std::string error;
  const FFWAnimDescription anims[] = {
      Anim("walk", 30, true, {{"left", 0.01f}, {"mid", 0.5f}, {"right", 0.99f}}),
      Anim("once", 30, false, {{"a", 0.2f}, {"b", 0.5f}, {"done", 1.0f}}),
      Anim("fast", 15, true, {{"tick", 0.5f}}),
      Anim("slow", 60, true, {}),
      Anim(DB_XAssetDefaultNames[ASSET_TYPE_XANIM], 1, false, {}),  // what an unknown name gets
  };
  for (const FFWAnimDescription& a : anims) {
    FFWNode header;
    if (!FFW_BuildXAnim(a, &header, &error) || !FFW_AddDescribedAsset(&zone, ASSET_TYPE_XANIM, header, &error))
      __builtin_trap();
  }
  FFWModelDescription body;
  body.name = "body";
  body.radius = 10.0f;
  FFWModelBone root, spine, head;
  root.name = "tag_origin";
  spine.name = "j_spine";
  spine.parent = 0;
  spine.translation = {0, 0, 10};
  head.name = "j_head";
  head.parent = 1;
  head.translation = {0, 0, 5};
  body.bones = {root, spine, head};
  body.lods.push_back(FFWModelLod{1000.0f, {0, 1, 2}});
  FFWNode header;
  if (!FFW_BuildXModel(body, &header, &error) || !FFW_AddDescribedAsset(&zone, ASSET_TYPE_XMODEL, header, &error))
    __builtin_trap();
  FFWFileOptions options;
  options.sign = false;
  options.compression = FFW_COMPRESSION_STORED;
  std::vector<uint8_t> file;
  if (!FFW_BuildZoneFastFile("fuzz_zone", zone, options, &file, &error)) __builtin_trap();
  return file;
}

// root (0) -> idle primitive (1) and a node (2) over three primitives (3-5).
XAnimSet* BuildSet(bool sync) {
  static std::vector<uint8_t> storage[2] = {std::vector<uint8_t>(XAnimSet_Size(6)), std::vector<uint8_t>(XAnimSet_Size(6))};
  std::vector<uint8_t>& bytes = storage[sync ? 1 : 0];
  std::fill(bytes.begin(), bytes.end(), 0);
  auto* set = reinterpret_cast<XAnimSet*>(bytes.data());
  set->count = 6;
  XAnim_SetBlendNode(set, 0, "root", 1, 2, 0);
  XAnim_SetPrimitive(set, 1, "slow");
  XAnim_SetBlendNode(set, 2, "group", 3, 3, sync ? XANIM_NODE_LOOPSYNC : 0);
  XAnim_SetPrimitive(set, 3, "walk");
  XAnim_SetPrimitive(set, 4, sync ? "slow" : "once");
  XAnim_SetPrimitive(set, 5, "fast");
  XAnim_ValidateSyncFlags(set, 0, "fuzz");
  return set;
}

void IgnoreNote(int32_t, int32_t, ScrStringId, ScrStringId) {}

struct Setup {
  std::vector<uint8_t> file;
  XAnimSet* sets[2] = {};
  XModel* body = nullptr;
  int32_t freeEntries = 0;

  Setup() {
    fuzzzone::Init();
    file = BuildZone();
    XAnimInfo_InitPool();
    DObj_CreateEmptyDuplicateInfo();
    DObj_ResetAll();
    XAnim_SetNoteNotifyHandler(IgnoreNote);
    reload();
  }
  // The zone afresh, after an input that made the database create default entries (an
  // unknown name each), so that they never fill its pool.
  void reload() {
    if (body != nullptr) fuzzzone::Finish();  // the names the last load entered
    if (!fuzzzone::Load(file.data(), file.size())) __builtin_trap();
    sets[0] = BuildSet(false);
    sets[1] = BuildSet(true);
    XAssetEntry* e = DB_FindXAssetEntry(ASSET_TYPE_XMODEL, "body");
    if (e == nullptr) __builtin_trap();
    body = static_cast<XModel*>(e->header.data);
    freeEntries = DB_GetFreeEntryCount();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup* setup = new Setup();
  if (size < 1 || size > 16384) return 0;
  const uint8_t options = data[0];
  if (DB_GetFreeEntryCount() != setup->freeEntries) setup->reload();
  std::vector<uint8_t> archive(data + 1, data + size);
  XAnimTree tree{setup->sets[(options >> 1) & 1], 0};
  DObjModelEntry model{setup->body, 0, 0};
  DObj* obj = DObj_CreateForEntity(&model, 1, &tree, kEntity);
  if (obj == nullptr) __builtin_trap();
  XAnim_ResetNoteCallbacks();
  XAnimTree* single = nullptr;
  // A violation is a drop error (the migration fails); nothing may be read out of range.
  const bool loaded = Com_RunWithRecovery([&] {
    MemFile in;
    MemFile_InitForReading(&in, static_cast<int32_t>(archive.size()), archive.data(), false);
    if (options & 1) {
      DObj_LoadSingleAnimTree(obj, &in);
      single = obj->tree;
    }
    DObj_LoadAnimTreeInfos(obj, &in);
  });
  MemFile_AbortCoding();
  Com_ResetErrorStateForTest();
  if (loaded) {
    const int frames = (options >> 2) & 3;
    const bool stops = (options & 0x10) != 0;
    for (int f = 0; f < frames; ++f) {
      DObj_UpdateAnimWeights(obj, 0.05f);
      // Each call stops at one note; an extreme restored rate crosses thousands of cycles'
      // notes in a frame, which ends but takes long: the harness cuts such frames short.
      for (int calls = 0; calls < 4096 && DObj_AdvanceAnimTime(obj, 0.05f, stops); ++calls) {
      }
    }
    // The movement deltas read the restored times and weights too.
    float quat[4], trans[3], yaw[2];
    DObj_CalcAnimDelta(obj, 0, quat, trans);
    DObj_CalcAnimDeltaBetween(obj, 0, quat, trans, (options & 0x20) != 0);
    DObj_CalcAnimYawDeltaBetween(obj, 0, yaw, trans, (options & 0x20) != 0);
  }
  if (single != nullptr) {
    XAnimTree_FreeSingle(single);
    obj->tree = &tree;
  }
  XAnimTree_Clear(&tree);
  DObj_FreeForEntityNum(kEntity);
  if (XAnimInfo_CountInUse() != 0) __builtin_trap();  // the restored infos leaked
  return 0;
}
