// Skeleton calculation of 18 player-sized models, each blending two keyed animations, once per
// server frame: the time of one frame's calculations as a fraction of the 50 ms frame
// ("of_frame", printed with an SI prefix: 2.4m is 0.24 % of the frame), against the same
// skeletons in their base pose (no animation) in the same run. Before timing, the blended
// frame is checked to move every bone away from its base pose.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "anim/anim.h"
#include "anim/dobj.h"
#include "anim/skeleton.h"
#include "anim/xanim.h"
#include "core/threads.h"

namespace {

constexpr int32_t kBones = 80;
constexpr int32_t kPlayers = 18;

// A model and two animations built in memory as the asset loader would leave them.
struct Assets {
  std::vector<uint32_t> names;
  std::vector<uint8_t> parents;
  std::vector<int16_t> quats;
  std::vector<float> trans;
  std::vector<uint8_t> classes;
  std::vector<DObjBoneMatrix> base;
  std::vector<uint8_t> hits;
  XModel model{};

  struct Anim {
    std::vector<uint8_t> bytes;
    std::vector<int16_t> shorts;
    std::vector<float> floats;
    std::vector<int16_t> keyShorts;
    std::vector<uint8_t> keyBytes;
    XAnim header{};
  } anims[2];

  Assets() {
    for (int32_t i = 0; i < kBones; ++i) names.push_back(ScrStr_FromText(("bone" + std::to_string(i)).c_str(), 0));
    for (int32_t i = 1; i < kBones; ++i) {
      parents.push_back(static_cast<uint8_t>(i - (i - 1) / 2));
      for (int16_t q : {0, 0, 0, 32767}) quats.push_back(q);
      for (float t : {1.0f, 0.5f, 0.25f}) trans.push_back(t);
    }
    classes.assign(kBones, 0);
    base.assign(kBones, DObjBoneMatrix{{0, 0, 0, 1}, {0, 0, 0}, 2});
    hits.assign(28 * kBones, 0);
    model.name = "bench_body";
    model.numBones = kBones;
    model.numRootBones = 1;
    model.scale = 1.0f;
    model.boneNames = names.data();
    model.parentList = parents.data();
    model.quats = quats.data();
    model.trans = trans.data();
    model.partClassification = classes.data();
    model.baseMat = reinterpret_cast<uint8_t*>(base.data());
    model.boneInfo = hits.data();
    model.collLod = -1;
    for (int a = 0; a < 2; ++a) BuildAnim(&anims[a], a);
  }

  // Every bone a full keyed rotation (keys at 0, 10, 20, 30), the root a keyed translation.
  void BuildAnim(Anim* a, int which) {
    for (int32_t b = 0; b < kBones; ++b) {
      a->shorts.push_back(3);
      for (uint8_t f : {0, 10, 20, 30}) a->bytes.push_back(f);
      for (int k = 0; k < 4; ++k) {
        const int16_t z = static_cast<int16_t>((which + 1) * 1000 * k + b);
        for (int16_t v : {int16_t{0}, int16_t{0}, z, int16_t{32000}}) a->keyShorts.push_back(v);
      }
    }
    a->shorts.push_back(1);
    a->bytes.push_back(0);
    for (uint8_t f : {0, 30}) a->bytes.push_back(f);
    for (float f : {0.0f, 0.0f, 0.0f, 0.1f, 0.1f, 0.0f}) a->floats.push_back(f);
    for (uint8_t v : {0, 0, 0, 200, 100, 0}) a->keyBytes.push_back(v);
    XAnim& h = a->header;
    h.name = which ? "bench_run" : "bench_walk";
    // The decoder reads no further into a stream than its stated length.
    h.dataByteCount = static_cast<uint16_t>(a->bytes.size());
    h.dataShortCount = static_cast<uint16_t>(a->shorts.size());
    h.dataIntCount = static_cast<uint16_t>(a->floats.size());
    h.randomDataShortCount = static_cast<uint32_t>(a->keyShorts.size());
    h.randomDataByteCount = static_cast<uint16_t>(a->keyBytes.size());
    h.numframes = 30;
    h.rotFullKeyCount = kBones;
    h.posByteKeyCount = 1;
    h.boneCount = kBones;
    h.frameRate = 30.0f;
    h.frequency = 1.0f;
    h.names = names.data();
    h.dataByte = a->bytes.data();
    h.dataShort = a->shorts.data();
    h.dataInt = reinterpret_cast<int32_t*>(a->floats.data());
    h.randomDataShort = a->keyShorts.data();
    h.randomDataByte = a->keyBytes.data();
  }
};

struct Players {
  Assets assets;
  std::vector<uint8_t> setBytes;
  XAnimTree trees[kPlayers];
  DObj* objs[kPlayers];
  std::vector<DObjBoneMatrix> buffers[kPlayers];
  int32_t stamp = 1;

  Players() {
    Sys_InitMainThread();
    XAnimInfo_InitPool();
    DObj_HoldEmptyName();
    DObj_ResetAll();
    setBytes.assign(XAnimSet_Size(3), 0);
    auto* set = reinterpret_cast<XAnimSet*>(setBytes.data());
    set->count = 3;
    set->entries[0].childCount = 2;
    set->entries[0].parts.node.firstChild = 1;
    for (int i = 0; i < 2; ++i) {
      set->entries[1 + i].parent = 0;
      set->entries[1 + i].parts.animation = &assets.anims[i].header;
    }
    DObjModelEntry entry{&assets.model, 0, 0};
    for (int32_t p = 0; p < kPlayers; ++p) {
      trees[p] = {set, 0};
      objs[p] = DObj_CreateForEntity(&entry, 1, &trees[p], p);
      for (uint16_t a = 1; a <= 2; ++a) {
        XAnimInfo* info = XAnimInfo_CreateForAnimRecord(objs[p], a, false);
        std::memset(&info->state, 0, sizeof info->state);
        info->state.weight = a == 1 ? 0.7f : 0.3f;
        info->state.rate = 1.0f;
      }
      buffers[p].resize(kBones);
    }
  }

  void Frame(bool animated) {
    ++stamp;
    uint32_t mask[8] = {};
    for (uint32_t b = 0; b < kBones; ++b) BoneMask_Set(mask, b);
    for (int32_t p = 0; p < kPlayers; ++p) {
      DObj* obj = objs[p];
      if (animated) {
        // The animations move on between frames.
        for (uint16_t c = XAnimInfo_Get(obj->tree->rootInfo)->firstChild; c; c = XAnimInfo_Get(c)->next) {
          XAnimInfo* info = XAnimInfo_Get(c);
          info->state.time += 0.0173f;
          if (info->state.time >= 1.0f) info->state.time -= 1.0f;
        }
      }
      DObj_IsSkeletonCurrent(obj, stamp);
      DObj_SetSkeleton(obj, buffers[p].data(), stamp);
      uint32_t m[8];
      std::memcpy(m, mask, sizeof m);
      if (animated) {
        DObj_CalcSkeleton(obj, m);
      } else {
        DObj_CalcSkeletonBasePose(obj, m);
      }
    }
  }
};

// A blended frame that leaves a bone's rotation as the base pose has it means the
// animations were not decoded: the timings would measure nothing.
void CheckAnimated(Players& w) {
  w.Frame(false);
  const std::vector<DObjBoneMatrix> base = w.buffers[0];
  w.Frame(true);
  for (int32_t b = 0; b < kBones; ++b) {
    if (std::memcmp(base[b].quat, w.buffers[0][b].quat, sizeof base[b].quat) == 0) {
      std::fprintf(stderr, "bone %d keeps its base-pose rotation after a blended frame\n", b);
      std::abort();
    }
  }
}

Players& World() {
  static Players& players = [] () -> Players& {
    static Players p;
    CheckAnimated(p);
    return p;
  }();
  return players;
}

void Report(benchmark::State& state) {
  // Seconds per frame divided by the 50 ms frame.
  state.counters["of_frame"] =
      benchmark::Counter(0.05, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_EighteenBlendedSkeletons(benchmark::State& state) {
  Players& w = World();
  for (auto _ : state) {
    w.Frame(true);
    benchmark::DoNotOptimize(w.buffers[0][kBones - 1]);
  }
  Report(state);
}
BENCHMARK(BM_EighteenBlendedSkeletons);

void BM_EighteenBasePoseSkeletons(benchmark::State& state) {
  Players& w = World();
  for (auto _ : state) {
    w.Frame(false);
    benchmark::DoNotOptimize(w.buffers[0][kBones - 1]);
  }
  Report(state);
}
BENCHMARK(BM_EighteenBasePoseSkeletons);

}  // namespace
