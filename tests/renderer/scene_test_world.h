/*
 * Builds the arrays the scene code reads and links them by raw pointers, so a test only sets bits
 * and key fields and then calls the renderer. The constructor sizes the vectors, points the dpvs,
 * the visibility table and the world at them, and installs the world, frame, material table and
 * switches globally. Setters then write through to that same storage, with no commit step except
 * Root for the cull tree. The destructor clears the global pointers before the storage goes.
 */
#pragma once
// A renderer world built in memory for the scene commands: surfaces with keys and materials,
// static models with bounds and flags, a cull tree, light sets and shadow caster rows. It puts
// itself in use with a fresh frame and takes itself out again.
#include <cstring>
#include <memory>
#include <vector>

#include "database/assets/materials.h"
#include "renderer/scene/r_light_sets.h"
#include "renderer/scene/r_material_fields.h"
#include "renderer/scene/r_scene.h"

// Keep one instance alive at a time, because the installed pointers and s_current are global. The
// vectors sized by the constructor must not be resized later, since the dpvs and the table hold
// their data pointers.
class SceneTestWorld {
 public:
  static constexpr int kMaterials = 16;

  SceneTestWorld(uint32_t surfaceCount, uint32_t smodelCount) {
    surfaces.resize(surfaceCount);
    keys.resize(surfaceCount);
    surfaceBounds.resize(surfaceCount);
    smodelBounds.resize(smodelCount);
    insts.resize(smodelCount);
    // One word more than the rounded-up count: 40 surfaces give 71 / 32 + 1 = 3 words, and even an
    // empty world has a word to point at.
    const uint32_t surfWords = (surfaceCount + 31) / 32 + 1;
    const uint32_t smWords = (smodelCount + 31) / 32 + 1;
    for (int i = 0; i < R_VIS_SET_TABLE_SIZE; ++i) {
      // The first R_VIS_SET_COUNT sets hold static model bits and the rest hold surface bits, so
      // the two halves differ in length.
      vis[i].assign(i < R_VIS_SET_COUNT ? smWords : surfWords, 0);
      table.sets[i] = vis[i].data();
    }
    classBits.assign(surfWords, 0);
    casterBits.assign(surfWords, 0);
    dpvs.smodelCount = smodelCount;
    dpvs.litEnd = surfaceCount;
    dpvs.sunCasterEnd = surfaceCount;
    dpvs.smodelWords = smWords;
    for (int s = 0; s < 3; ++s) {
      // These alias the table's sets, so a bit set through the helpers is seen by either route.
      dpvs.smodelVis[s] = table.sets[s];
      dpvs.surfaceVis[s] = table.sets[R_VIS_SET_COUNT + s];
    }
    dpvs.surfaceClassBits = classBits.data();
    dpvs.smodelBounds = smodelBounds.data();
    dpvs.surfaces = surfaces.data();
    dpvs.surfaceBounds = surfaceBounds.data();
    dpvs.smodelInsts = insts.data();
    dpvs.sortKeys = keys.data();
    dpvs.sunCasterBits = casterBits.data();
    world.dpvs = &dpvs;
    world.visSets = &table;
    frame = std::make_unique<FrameData>();
    R_ResetFramePools(frame.get());
    // The setters below write material fields by byte offset, so every byte they leave alone must
    // start as zero.
    std::memset(materials, 0, sizeof materials);
    // Slot and sort index agree, so a surface given material 5 leads to slot 5 when its key's
    // index is looked up.
    for (int i = 0; i < kMaterials; ++i) SetMaterialSortIndex(i, static_cast<uint32_t>(i));
    s_current = this;
    R_SetMaterialTableForTest([](uint32_t index) -> const Material* {
      // The lambda captures nothing and reaches the object through s_current, which is why that is
      // set first. Indexes wrap: 17 gives material 1.
      return &s_current->materials[index % kMaterials];
    });
    R_SetSceneWorld(&world);
    R_SetFrameData(frame.get());
    R_ResetSceneWarningCounts();
    // The settings' defaults, whatever earlier tests left registered, with the fast sun off.
    SetSwitches({true, false, true, 2});
  }
  void SetSwitches(const SceneSwitches& s) {
    // Callers pass temporaries, so the member keeps a copy whose address stays valid while it is
    // installed.
    switches = s;
    R_SetSceneSwitchesForTest(&switches);
  }
  ~SceneTestWorld() {
    R_SetSceneWorld(nullptr);
    R_SetFrameData(nullptr);
    R_SetMaterialTableForTest(nullptr);
    R_SetLightSetTable(0, nullptr);
    R_SetSceneSwitchesForTest(nullptr);
    s_current = nullptr;
  }
  // A copy would still point into the source's vectors, and its destructor would uninstall the
  // source's world.
  SceneTestWorld(const SceneTestWorld&) = delete;
  SceneTestWorld& operator=(const SceneTestWorld&) = delete;

  // A surface: material sort index, a compared key byte (bits 16-23), class, light set, its
  // triangles in the index buffer and its vertex buffer.
  void SetSurface(uint32_t s, uint32_t material, uint32_t firstIndex, uint16_t tris, uint32_t cls = 0,
                  uint16_t lightSet = 0, uint32_t vb = 1, uint32_t keyByte = 0, uint32_t shadowField = 1) {
    // The fields are joined without masks, so each must fit its gap: the shadow field has bits
    // 25-29 and the material bits 30-42, below the class. Surface 6 with material 2, shadow field
    // 1 and the other fields zero gives 0x82000006.
    keys[s].low = (static_cast<uint64_t>(material) << 30) | (static_cast<uint64_t>(cls) << 43) |
                  (static_cast<uint64_t>(keyByte) << 16) | (static_cast<uint64_t>(shadowField) << 25) | (s & 0xFFFF);
    keys[s].high = lightSet;
    surfaces[s].firstIndex = firstIndex;
    surfaces[s].triCount = tris;
    surfaces[s].vertexBuffer = vb;
    surfaces[s].vertexLayout = 3;
  }
  // Consecutive surfaces of one material with contiguous triangles.
  void SetSurfaceRun(uint32_t first, uint32_t count, uint32_t material, uint32_t firstIndex) {
    // Two triangles use 6 indices, so each surface starts where the last one ends: four surfaces
    // from 0 start at 0, 6, 12 and 18, and a run at 24 continues them.
    for (uint32_t i = 0; i < count; ++i) SetSurface(first + i, material, firstIndex + 6 * i, 2);
  }
  static void SetBit(std::vector<uint32_t>& bits, uint32_t n) { bits[n >> 5] |= R_VisBit(n); }
  // The set number counts from the first surface set, so it is offset past the static model sets.
  void SetSurfaceVisible(int set, uint32_t s) { SetBit(vis[R_VIS_SET_COUNT + set], s); }
  void SetSmodelVisible(int set, uint32_t n) { SetBit(vis[set], n); }
  bool SmodelVisible(int set, uint32_t n) const { return R_VisTest(vis[set].data(), n); }
  bool SurfaceVisible(int set, uint32_t s) const { return R_VisTest(vis[R_VIS_SET_COUNT + set].data(), s); }
  // Caster bits count from the least significant bit: surface 37 is bit 5 of word 1. The
  // visibility sets take their bit order from R_VisBit instead.
  void SetCaster(uint32_t s) { casterBits[s >> 5] |= 1u << (s & 31); }

  uint8_t* MaterialBytes(int i) { return reinterpret_cast<uint8_t*>(&materials[i]); }
  void SetMaterialSortIndex(int i, uint32_t sortIndex) {
    const uint64_t key = static_cast<uint64_t>(sortIndex) << 30;
    // Replaces the whole 64-bit key, with the index at bit 30 as in the surface keys.
    std::memcpy(MaterialBytes(i) + MATERIAL_SORT_KEY_OFFSET, &key, sizeof key);
  }
  // Overwrites the whole byte, so other bits set there before are lost.
  void SetMaterialShadowCached(int i, bool on) { MaterialBytes(i)[MATERIAL_SHADOW_CACHE_OFFSET] = on ? 2 : 0; }
  void SetMaterialDrawList(int i, uint8_t kind) { MaterialBytes(i)[MATERIAL_DRAW_LIST_OFFSET] = kind; }
  void SetMaterialShadow(int i, uint8_t bits) { MaterialBytes(i)[MATERIAL_SHADOW_OFFSET] = bits; }
  Material* MaterialAt(int i) { return &materials[i]; }

  void SetLightSets(std::vector<LightSetRecord> records, uint32_t firstSingleLight) {
    // The world and the light set table both point into this member, so a second call has to hand
    // out both pointers again.
    lightSets = std::move(records);
    world.lightSets = lightSets.data();
    world.lightSetCount = static_cast<uint32_t>(lightSets.size());
    world.firstSingleLight = firstSingleLight;
    R_SetLightSetTable(world.lightSetCount, lightSets.data());
  }

  // Cull tree nodes: add nodes in order; children of a node must be added contiguously.
  int AddNode(const float centre[3], const float half[3], std::vector<uint16_t> smodels, std::vector<uint32_t> surfs) {
    CullTreeNode n{};
    std::memcpy(n.centre, centre, sizeof n.centre);
    std::memcpy(n.halfSize, half, sizeof n.halfSize);
    // Taken before the insert, so it is the start of this node's range: after a first node with 3
    // surfaces, the second starts at 3.
    n.firstSurface = static_cast<uint32_t>(treeSurfaces.size());
    n.surfaceCount = static_cast<uint16_t>(surfs.size());
    treeSurfaces.insert(treeSurfaces.end(), surfs.begin(), surfs.end());
    // The node stores a raw pointer to this list. Giving each list its own allocation keeps that
    // pointer valid when nodeSmodels grows.
    nodeSmodels.push_back(std::make_unique<std::vector<uint16_t>>(std::move(smodels)));
    n.smodelCount = static_cast<uint16_t>(nodeSmodels.back()->size());
    n.smodels = nodeSmodels.back()->data();
    nodes.push_back(n);
    return static_cast<int>(nodes.size() - 1);
  }
  void SetChildren(int node, int firstChild, int count) {
    nodes[node].childCount = static_cast<uint16_t>(count);
    // The offset is in bytes and relative to the node itself: node 1 with first child 3 stores 2 *
    // sizeof(CullTreeNode).
    nodes[node].childOffset = (firstChild - node) * static_cast<int32_t>(sizeof(CullTreeNode));
  }
  // Call after the nodes are complete (the vectors no longer move).
  const CullTreeNode* Root() {
    // Nodes refer to surfaces by index, so the array's address can wait until here, after its last
    // reallocation.
    dpvs.cullTreeSurfaces = treeSurfaces.data();
    return nodes.data();
  }

  std::vector<WorldSurface> surfaces;
  std::vector<SurfSortKey> keys;
  std::vector<SurfaceBounds> surfaceBounds;
  std::vector<StaticModelBounds> smodelBounds;
  std::vector<StaticModelInst> insts;
  std::vector<uint32_t> vis[R_VIS_SET_TABLE_SIZE];
  std::vector<uint32_t> classBits, casterBits;
  std::vector<CullTreeNode> nodes;
  std::vector<uint32_t> treeSurfaces;
  std::vector<std::unique_ptr<std::vector<uint16_t>>> nodeSmodels;
  std::vector<LightSetRecord> lightSets;
  VisSetTable table{};
  WorldDpvs dpvs{};
  SceneWorld world{};
  std::unique_ptr<FrameData> frame;
  SceneView view{};
  SceneSwitches switches{};
  Material materials[kMaterials];

 private:
  // A second world would take this over, and its destructor would leave the first with null.
  static inline SceneTestWorld* s_current = nullptr;
};
