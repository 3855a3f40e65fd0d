#pragma once
// Drawing the glass pieces: classification per visible cell, the lit and sorted draw list,
// piece meshes, and the face mesh the decal code asks for.
#include <cstdint>

#include "database/assets/world.h"

constexpr int32_t GLASS_DRAW_LIST_LIMIT = 2048;
constexpr int32_t GLASS_SURF_LIMIT = 16;
constexpr int32_t GLASS_WARNING_SURF_LIMIT = 25;
constexpr int32_t GLASS_SCRATCH_POINTS = 128;

// Visibility classes
constexpr uint8_t GLASS_VIS_NONE = 0;
constexpr uint8_t GLASS_VIS_FACES = 1;
constexpr uint8_t GLASS_VIS_EDGES = 2;
constexpr uint8_t GLASS_VIS_BOTH = 3;

struct GlassDrawEntry {
  uint16_t piece;
  uint8_t visClass;
  uint8_t zero;
  float distanceSq;
};

struct GlassDrawList {
  GlassDrawEntry entries[GLASS_DRAW_LIST_LIMIT];
  int32_t count;
  uint32_t* lighting;  // one record per lighting pane
};

struct GlassCellCmd {
  const float (*planes)[4];
  uint32_t planeCount;
  uint16_t cell;
  float viewOrigin[3];
};
static_assert(sizeof(GlassCellCmd) == 32, "cell glass command");

struct GlassLightCmd {
  float viewOrigin[3];
  GlassDrawList* list;
};
static_assert(sizeof(GlassLightCmd) == 24, "glass light command");

struct GlassView {
  float origin[3];
  int32_t alternateMaterial;
  float shatteredTextureScale;
};

struct GlassVertsCmd {
  GlassDrawList* list;
  GlassSystem* system;
  GlassView view;
  uint8_t spare[68];
};
static_assert(sizeof(GlassVertsCmd) == 104, "glass verts command");

struct GlassVertex {
  float position[3];
  float bitangentSign;
  uint32_t color;
  uint16_t texCoord[2];
  uint32_t normal;
  uint32_t tangent;
};
static_assert(sizeof(GlassVertex) == 32, "glass vertex");

uint16_t Glass_FloatToHalf(float f);
uint8_t Glass_ClassifyPiece(const GlassPiecePose* pose, float thickness, const float* viewOrigin, uint32_t planeCount,
                            const float (*planes)[4]);
void Glass_CellVisibilityJob(const void* cmd);
void Glass_LightAndSortJob(const void* cmd);
void Glass_VertsJob(const void* cmd);
void Glass_GenerateMeshes(GlassSystem* system, GlassDrawList* list, const GlassVertsCmd* job);
struct GlassGeometryCount {
  uint32_t verts;
  uint32_t indices;
};
GlassGeometryCount Glass_CountPieceGeometry(const GlassPiece* piece, const GlassOutlinePoint* outline, uint8_t visClass);
const Material* Glass_GetPieceMaterial(uint32_t piece);
// The piece's face as triangles for decals; false when a capacity would be exceeded (counts
// restored).
bool Glass_BuildMarkGeometry(uint32_t piece, const float* side, uint16_t* indices, uint32_t indexCapacity,
                             float (*positions)[3], uint32_t positionCapacity, uint32_t* indexCount,
                             uint32_t* positionCount, float* normal);
// The glass the drawing reads: the loaded level's, or a test's.
GlassSystem* Glass_GetDrawSystem();
void Glass_SetDrawSystemForTest(GlassSystem* system);
