#pragma once
// A renderer that records what the effects drawing hands it: code-mesh geometry and surfaces,
// flare quads, reactive-motion sources, with limits a test can lower.
#include <cstring>
#include <string>
#include <vector>

#include "fx/fx_renderer.h"
#include "fx/fx_sprites.h"

struct FakeFxRenderer {
  struct Surf {
    const Material* material;
    uint32_t vertBase;
    int32_t firstIndex;
    uint32_t indexCount;
    int32_t reactiveSource;
    std::string name;
  };
  struct Flare {
    const Material* material;
    uint32_t firstIndex, indexCount, vertBase;
  };
  struct Reactive {
    int32_t source;
    float centre[3];
    float radius;
    float velocity[3];
  };

  alignas(16) uint8_t verts[1024 * 48];
  uint16_t indices[2048];
  alignas(16) uint8_t flareVerts[256 * 48];
  uint16_t flareIndices[512];
  uint32_t vertLimit = 1024, indexLimit = 2048;
  uint32_t owner = 0;
  int32_t begins = 0, ends = 0, refusedClaims = 0;
  CodeMeshRegion region{};
  FlareBuildState flareState{};
  int32_t flareBegins = 0, flareEnds = 0;
  std::vector<Surf> surfs;
  std::vector<Flare> flares;
  std::vector<Reactive> reactive;
  int32_t nextSource = 0;
  float probe = 1.0f;
  alignas(16) uint8_t dynamicVerts[16 * 512 * 20];
  uint32_t dynamicUsed = 0, dynamicLimit = 16 * 512;
  struct Sparks {
    const Material* material;
    uint32_t firstVertex, sparkCount;
  };
  std::vector<Sparks> sparkSurfs;

  static FakeFxRenderer& Get() {
    static FakeFxRenderer fake;
    return fake;
  }
  void Reset() {
    std::memset(verts, 0, sizeof(verts));
    std::memset(indices, 0, sizeof(indices));
    vertLimit = 1024, indexLimit = 2048;
    owner = 0, begins = ends = refusedClaims = 0;
    flareBegins = flareEnds = 0;
    surfs.clear();
    flares.clear();
    reactive.clear();
    nextSource = 0;
    probe = 1.0f;
    flareState = {};
    dynamicUsed = 0, dynamicLimit = 16 * 512;
    sparkSurfs.clear();
  }
  const CodeMeshVertex& Vertex(uint32_t n) const { return reinterpret_cast<const CodeMeshVertex*>(verts)[n]; }
  const CodeMeshVertex& FlareVertex(uint32_t n) const {
    return reinterpret_cast<const CodeMeshVertex*>(flareVerts)[n];
  }

  static const FxRendererServices* Services() {
    static const FxRendererServices s = {
        [](uint32_t owner, int32_t region, CodeMeshRegion* rec) {
          FakeFxRenderer& f = Get();
          if (f.owner || region != CODE_MESH_EMISSIVE) {
            ++f.refusedClaims;
            return false;
          }
          f.owner = owner;
          ++f.begins;
          std::memset(static_cast<void*>(rec), 0, sizeof(*rec));
          rec->verts = f.verts;
          rec->indices = f.indices;
          rec->vertLimit = f.vertLimit;
          rec->indexLimit = f.indexLimit;
          rec->region = region;
          return true;
        },
        [](CodeMeshPlacement* out, CodeMeshRegion* rec, uint32_t verts, uint32_t indices, uint32_t) {
          FakeFxRenderer& f = Get();
          if (rec->vertCount + verts > f.vertLimit || rec->indexCount + indices > f.indexLimit) return false;
          out->vertBase = rec->vertBase;
          out->indexOffset = static_cast<uint16_t>(rec->vertCount - rec->vertBase);
          out->indices = rec->indices + rec->indexCount;
          out->argOffset = 0;
          rec->vertCount += verts;
          rec->indexCount += indices;
          return true;
        },
        [](CodeMeshRegion* rec, uint32_t count, uint16_t** out) {
          if (rec->indexCount + count > Get().indexLimit) return false;
          *out = rec->indices + rec->indexCount;
          rec->indexCount += count;
          return true;
        },
        [](CodeMeshRegion* rec, uint32_t count, uint32_t* base, uint16_t* offset) {
          if (rec->vertCount + count > Get().vertLimit) return false;
          *base = rec->vertBase;
          *offset = static_cast<uint16_t>(rec->vertCount - rec->vertBase);
          rec->vertCount += count;
          return true;
        },
        [](CodeMeshRegion* rec, uint32_t count) { rec->vertCount -= count; },
        [](CodeMeshRegion* rec, uint32_t vertex) { return rec->verts + vertex * 48; },
        [](CodeMeshRegion*, const CodeMeshRequest& req) {
          FakeFxRenderer& f = Get();
          f.surfs.push_back({req.material, req.vertBase, static_cast<int32_t>(req.indices - f.indices), req.indexCount,
                             req.reactiveSource, req.name ? req.name : ""});
        },
        [](CodeMeshRegion*) {
          FakeFxRenderer& f = Get();
          f.owner = 0;
          ++f.ends;
        },
        []() -> FlareBuildState* {
          FakeFxRenderer& f = Get();
          ++f.flareBegins;
          f.flareState = {};
          f.flareState.verts = f.flareVerts;
          f.flareState.indices = f.flareIndices;
          f.flareState.maxVerts = 256;
          f.flareState.maxIndices = 512;
          f.flareState.vertStride = 48;
          return &f.flareState;
        },
        [](FlarePlacement* out, FlareBuildState* s, uint32_t verts, uint32_t indices) {
          if (s->vertCount + verts > s->maxVerts || s->indexCount + indices > s->maxIndices) return false;
          out->vertBase = s->vertBase;
          out->indexOffset = static_cast<uint16_t>(s->vertCount - s->vertBase);
          out->indices = s->indices + s->indexCount;
          s->vertCount += verts;
          s->indexCount += indices;
          return true;
        },
        [](FlareBuildState* s, uint32_t vertex) { return s->verts + vertex * 48; },
        [](const Material* m, uint32_t first, uint32_t count, uint32_t base) {
          Get().flares.push_back({m, first, count, base});
        },
        [](FlareBuildState*) { ++Get().flareEnds; },
        []() { return Get().nextSource++; },
        [](int32_t source, const float* c, float radius, const float* v) {
          Get().reactive.push_back({source, {c[0], c[1], c[2]}, radius, {v[0], v[1], v[2]}});
        },
        [](int32_t, const float*) { return Get().probe; },
        [](uint32_t count, uint32_t stride, uint32_t* base) -> uint8_t* {
          FakeFxRenderer& f = Get();
          if (f.dynamicUsed + count > f.dynamicLimit) return nullptr;
          *base = f.dynamicUsed;
          uint8_t* p = f.dynamicVerts + f.dynamicUsed * stride;
          f.dynamicUsed += count;
          return p;
        },
        [](const Material* m, uint32_t first, uint32_t sparks) { Get().sparkSurfs.push_back({m, first, sparks}); },
    };
    return &s;
  }
};
