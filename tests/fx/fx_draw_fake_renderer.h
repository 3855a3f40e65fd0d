/*
 * Stands in for the renderer with fixed buffers and lists that a test can read after drawing.
 * Services returns a table of functions without captures, so they all reach their state through
 * the one instance from Get. Geometry follows a set path: a region or build state is claimed,
 * space is reserved, the caller writes into the returned memory, and a surface is then recorded as
 * offsets into it. Reservations that exceed a limit are refused without moving the counters. State
 * lasts from test to test until Reset, which also restores the default limits.
 */
#pragma once
// A renderer that records what the effects drawing hands it: code-mesh geometry and surfaces,
// flare quads, reactive-motion sources, with limits a test can lower.
#include <cstring>
#include <string>
#include <vector>

#include "fx/fx_marks.h"
#include "fx/fx_renderer.h"
#include "fx/fx_sprites.h"

struct FakeFxRenderer {
  struct Surf {
    const Material* material;
    uint32_t vertBase;
    // Kept as an offset into the index buffer rather than a pointer, so tests can look the indices
    // up directly.
    int32_t firstIndex;
    uint32_t indexCount;
    int32_t reactiveSource;
    std::string name;
    uint16_t argIndex, argCount;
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

  // Room for 1024 vertices of 48 bytes, the stride used by the address lookups and by Vertex.
  alignas(16) uint8_t verts[1024 * 48];
  uint16_t indices[2048];
  alignas(16) float args[256][4];
  alignas(16) uint8_t flareVerts[256 * 48];
  uint16_t flareIndices[512];
  // The reservations compare against these, not against the array sizes, so a test may lower them
  // but must not raise them above 1024 and 2048.
  uint32_t vertLimit = 1024, indexLimit = 2048;
  // 0 means the code mesh is free.
  uint32_t owner = 0;
  int32_t begins = 0, ends = 0, refusedClaims = 0;
  CodeMeshRegion region{};
  FlareBuildState flareState{};
  int32_t flareBegins = 0, flareEnds = 0;
  std::vector<Surf> surfs;
  std::vector<Flare> flares;
  std::vector<Reactive> reactive;
  int32_t nextSource = 0;
  // Returned for every query, whatever the arguments.
  float probe = 1.0f;
  // The limit applies to probes open at the same time, not to the number ever opened.
  int32_t probesOpen = 0, probeLimit = 32, nextProbe = 3;
  std::vector<int32_t> closedProbes;
  // Sized for 8192 vertices of 20 bytes. The caller supplies the stride, so a larger one would
  // need a larger buffer.
  alignas(16) uint8_t dynamicVerts[16 * 512 * 20];
  uint32_t dynamicUsed = 0, dynamicLimit = 16 * 512;
  struct Sparks {
    const Material* material;
    uint32_t firstVertex, sparkCount;
  };
  std::vector<Sparks> sparkSurfs;
  GfxParticleCloud clouds[32];
  int32_t cloudsUsed = 0;
  struct Cloud {
    const Material* material;
    int32_t count, kind, first;
  };
  std::vector<Cloud> cloudReservations;
  struct Model {
    const XModel* model;
    float quat[4], position[3], scale;
    uint32_t flags;
    // Only the address is stored; what it points to may have changed by the time a test reads it.
    uint16_t* slot;
  };
  std::vector<Model> models;
  struct Light {
    float position[3], radius, color[3];
    bool spot;
    const void* def;
    const void* extension;
  };
  std::vector<Light> lights;
  int32_t lightPreparations = 0;
  // Optional hook that plays the clipper for a test; when null, the pass numbers are still
  // recorded.
  void (*clip)(const FxMarkQuery* query, int32_t pass, const Material* material) = nullptr;
  std::vector<int32_t> clipPasses;
  // Counted in bytes as well as vertices, because each reservation brings its own stride.
  alignas(16) uint8_t markVerts[64 * 1024];
  uint16_t markIndices[4096];
  uint32_t markVertCount = 0, markVertBytes = 0, markIndexCount = 0, markIndexLimit = 4096;
  bool markSurfsAvailable = true;
  struct MarkSurf {
    const Material* material;
    FxMarkKey key;
    int32_t firstIndex;
    uint32_t count;
    float origin[3];
    float radius;
  };
  std::vector<MarkSurf> markSurfs;
  alignas(16) uint8_t glassVerts[176 * 32];
  uint16_t glassIndices[384];
  uint32_t glassVertCount = 0, glassIndexCount = 0, glassReleasedVerts = 0, glassReleasedIndices = 0;
  int32_t glassBegins = 0;
  struct GlassSurf {
    const Material* material;
    uint8_t handle;
    uint32_t record;
    int32_t firstIndex;
    uint32_t count;
    uint32_t piece;
    bool isStatic, opaque;
  };
  std::vector<GlassSurf> glassSurfs;
  uint8_t lightingHandle = 0;
  bool glassPieceActive = true;

  // The instance is built on first use and shared by the whole test program.
  static FakeFxRenderer& Get() {
    static FakeFxRenderer fake;
    return fake;
  }
  // The args, flare, dynamic and glass buffers keep their old bytes. Their counters start again,
  // so only what lies below the current counts belongs to the current test.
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
    probesOpen = 0, probeLimit = 32, nextProbe = 3;
    closedProbes.clear();
    flareState = {};
    dynamicUsed = 0, dynamicLimit = 16 * 512;
    sparkSurfs.clear();
    std::memset(static_cast<void*>(clouds), 0, sizeof(clouds));
    cloudsUsed = 0;
    cloudReservations.clear();
    models.clear();
    lights.clear();
    lightPreparations = 0;
    clip = nullptr;
    clipPasses.clear();
    std::memset(markVerts, 0, sizeof(markVerts));
    // An index slot that was reserved but not written reads as 0xEEEE, which cannot be mistaken
    // for a real index 0.
    std::memset(markIndices, 0xee, sizeof(markIndices));
    markVertCount = markVertBytes = markIndexCount = 0;
    markIndexLimit = 4096;
    markSurfsAvailable = true;
    markSurfs.clear();
    glassVertCount = glassIndexCount = glassReleasedVerts = glassReleasedIndices = 0;
    glassBegins = 0;
    glassSurfs.clear();
    lightingHandle = 0;
    glassPieceActive = true;
  }
  // Steps by sizeof(CodeMeshVertex), so that has to stay at 48 to agree with the addresses handed
  // out. n is not checked against what was reserved.
  const CodeMeshVertex& Vertex(uint32_t n) const { return reinterpret_cast<const CodeMeshVertex*>(verts)[n]; }
  const CodeMeshVertex& FlareVertex(uint32_t n) const {
    return reinterpret_cast<const CodeMeshVertex*>(flareVerts)[n];
  }

  static const FxRendererServices* Services() {
    // The table is filled by position, so the entries must keep the order of the members of
    // FxRendererServices. Entries with the same signature, such as the vertex and argument
    // lookups, could change places without a compile error.
    static const FxRendererServices s = {
        [](uint32_t owner, int32_t region, CodeMeshRegion* rec) {
          FakeFxRenderer& f = Get();
          // One claim at a time, and only for the emissive region. A refused claim is counted and
          // leaves rec untouched.
          if (f.owner || region != CODE_MESH_EMISSIVE) {
            ++f.refusedClaims;
            return false;
          }
          f.owner = owner;
          ++f.begins;
          // Zeroing the counts makes each claim start at the front of the buffers, so a second
          // frame overwrites the first one's geometry while surfs goes on growing until Reset.
          std::memset(static_cast<void*>(rec), 0, sizeof(*rec));
          rec->verts = f.verts;
          rec->indices = f.indices;
          rec->args = reinterpret_cast<uint8_t*>(f.args);
          rec->argLimit = 256;
          rec->vertLimit = f.vertLimit;
          rec->indexLimit = f.indexLimit;
          rec->region = region;
          return true;
        },
        [](CodeMeshPlacement* out, CodeMeshRegion* rec, uint32_t verts, uint32_t indices, uint32_t args) {
          FakeFxRenderer& f = Get();
          if (rec->vertCount + verts > f.vertLimit || rec->indexCount + indices > f.indexLimit) return false;
          out->vertBase = rec->vertBase;
          // Vertices are numbered from the base: after one quad of 4 the offset is 4, and the next
          // quad's indices run 4, 5, 6, 6, 7, 4. With at most 1024 vertices the value fits 16
          // bits.
          out->indexOffset = static_cast<uint16_t>(rec->vertCount - rec->vertBase);
          out->indices = rec->indices + rec->indexCount;
          // This check comes after part of out is filled but before any counter moves, so a
          // refusal leaves the region as it was, and out must then be ignored.
          if (rec->argCount + args > rec->argLimit) return false;
          out->argOffset = rec->argCount;
          rec->vertCount += verts;
          rec->indexCount += indices;
          rec->argCount += args;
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
          // The entry after this one gives vertices back by lowering the count, so only the latest
          // reserved can be returned.
          rec->vertCount += count;
          return true;
        },
        [](CodeMeshRegion* rec, uint32_t count) { rec->vertCount -= count; },
        [](CodeMeshRegion* rec, uint32_t vertex) { return rec->verts + vertex * 48; },
        [](CodeMeshRegion* rec, uint32_t arg) { return rec->args + arg * 16; },
        [](CodeMeshRegion*, const CodeMeshRequest& req) {
          FakeFxRenderer& f = Get();
          // The subtraction is valid only for indices reserved from this buffer. A null name
          // becomes an empty one, since a std::string must not be built from null.
          f.surfs.push_back({req.material, req.vertBase, static_cast<int32_t>(req.indices - f.indices), req.indexCount,
                             req.reactiveSource, req.name ? req.name : "", req.argIndex, req.argCount});
        },
        [](CodeMeshRegion*) {
          FakeFxRenderer& f = Get();
          // Frees the mesh for the next claim; the buffers and surfaces stay readable.
          f.owner = 0;
          ++f.ends;
        },
        []() -> FlareBuildState* {
          FakeFxRenderer& f = Get();
          ++f.flareBegins;
          // There is a single build state, so a new begin discards the counts of the one before.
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
          // The components are copied, so the record does not depend on the caller's arrays
          // staying alive.
          Get().reactive.push_back({source, {c[0], c[1], c[2]}, radius, {v[0], v[1], v[2]}});
        },
        [](int32_t, const float*) { return Get().probe; },
        [](uint32_t count, uint32_t stride, uint32_t* base) -> uint8_t* {
          FakeFxRenderer& f = Get();
          if (f.dynamicUsed + count > f.dynamicLimit) return nullptr;
          *base = f.dynamicUsed;
          // The offset assumes that earlier reservations used the same stride; base and
          // dynamicUsed count vertices, not bytes.
          uint8_t* p = f.dynamicVerts + f.dynamicUsed * stride;
          f.dynamicUsed += count;
          return p;
        },
        [](const Material* m, uint32_t first, uint32_t sparks) { Get().sparkSurfs.push_back({m, first, sparks}); },
        [](int32_t count, const Material* m, int32_t kind) -> GfxParticleCloud* {
          FakeFxRenderer& f = Get();
          if (f.cloudsUsed + count > 32) return nullptr;  // refused: nothing kept
          // Recorded before cloudsUsed moves, so first is the index of this reservation's first
          // record.
          f.cloudReservations.push_back({m, count, kind, f.cloudsUsed});
          GfxParticleCloud* r = &f.clouds[f.cloudsUsed];
          f.cloudsUsed += count;
          return r;
        },
        [](const XModel* model, const float* q, const float* p, float scale, uint32_t flags, uint16_t* slot) {
          Get().models.push_back({model, {q[0], q[1], q[2], q[3]}, {p[0], p[1], p[2]}, scale, flags, slot});
        },
        [](const float* p, float radius, float r, float g, float b) {
          Get().lights.push_back({{p[0], p[1], p[2]}, radius, {r, g, b}, false, nullptr, nullptr});
        },
        [](const float* p, const float (*)[3], const float*, float radius, float r, float g, float b, const void* def,
           const void* extension) {
          // The axes and the argument after them are not recorded, so a test cannot check the
          // light's direction here.
          Get().lights.push_back({{p[0], p[1], p[2]}, radius, {r, g, b}, true, def, extension});
        },
        []() { ++Get().lightPreparations; },
        [](const FxMarkQuery* query, int32_t pass, const Material* material) {
          // The pass is recorded before the hook runs, so the hook finds its own pass at the back
          // of clipPasses.
          Get().clipPasses.push_back(pass);
          if (Get().clip) Get().clip(query, pass, material);
        },
        []() { return Get().markSurfsAvailable; },
        [](uint32_t verts, uint32_t stride, uint32_t slots, uint32_t* first, uint8_t** data, uint16_t** indices) {
          FakeFxRenderer& f = Get();
          // Indices are held to the limit a test can lower, vertices to the real size of the
          // buffer in bytes.
          if (f.markIndexCount + slots > f.markIndexLimit || f.markVertBytes + verts * stride > sizeof(f.markVerts))
            return false;
          *first = f.markVertCount;
          *data = f.markVerts + f.markVertBytes;
          *indices = f.markIndices + f.markIndexCount;
          // first and data advance separately: after 4 vertices of stride s the next caller gets
          // first = 4 and data 4 * s bytes in.
          f.markVertCount += verts;
          f.markVertBytes += verts * stride;
          f.markIndexCount += slots;
          return true;
        },
        [](const Material* material, const FxMarkKey* key, const uint16_t* indices, uint32_t count,
           const float* origin, float radius) {
          FakeFxRenderer& f = Get();
          f.markSurfs.push_back({material, *key, static_cast<int32_t>(indices - f.markIndices), count,
                                 {origin[0], origin[1], origin[2]}, radius});
        },
        []() {},
        []() {
          ++Get().glassBegins;
          return true;
        },
        [](uint32_t count, uint32_t* first) -> uint8_t* {
          FakeFxRenderer& f = Get();
          // 176 vertices of 32 bytes fill glassVerts exactly.
          if (f.glassVertCount + count > 176) return nullptr;
          *first = f.glassVertCount;
          uint8_t* p = f.glassVerts + f.glassVertCount * 32;
          f.glassVertCount += count;
          return p;
        },
        [](uint32_t count) -> uint16_t* {
          FakeFxRenderer& f = Get();
          if (f.glassIndexCount + count > 384) return nullptr;
          uint16_t* p = f.glassIndices + f.glassIndexCount;
          f.glassIndexCount += count;
          return p;
        },
        [](uint32_t verts, uint32_t indices) {
          FakeFxRenderer& f = Get();
          // Space comes back from the end: reserving 10 vertices and releasing 4 leaves a count of
          // 6, and the next reservation starts at 6. The released totals are kept apart so a test
          // can see that it happened.
          f.glassReleasedVerts += verts, f.glassReleasedIndices += indices;
          f.glassVertCount -= verts, f.glassIndexCount -= indices;
        },
        [](const Material* m, uint8_t handle, uint32_t record, const uint16_t* indices, uint32_t count, uint32_t piece,
           bool isStatic, bool opaque) {
          FakeFxRenderer& f = Get();
          f.glassSurfs.push_back({m, handle, record, static_cast<int32_t>(indices - f.glassIndices), count, piece,
                                  isStatic, opaque});
        },
        []() {},
        [](const float*, uint8_t* handle, uint32_t* record) {
          *handle = Get().lightingHandle;
          *record = 0x1234u;
        },
        [](uint32_t, uint8_t* keyByte, uint16_t* keyValue) {
          *keyByte = 9;
          *keyValue = 0x77;
          // The key parts are written even when the piece is reported inactive, and are the same
          // for every piece.
          return Get().glassPieceActive;
        },
        [](int32_t, float) {
          FakeFxRenderer& f = Get();
          // With the default limit of 32 the handles run from 3 to 34 and the next open gets -1.
          // After one close a new open succeeds with handle 35, as numbers are not reused.
          if (f.probesOpen >= f.probeLimit) return -1;
          ++f.probesOpen;
          return f.nextProbe++;
        },
        [](int32_t probe) {
          FakeFxRenderer& f = Get();
          f.closedProbes.push_back(probe);
          --f.probesOpen;
        },
    };
    // The table is static, so the pointer stays valid after a test has removed it from the effects
    // code.
    return &s;
  }
};
