#pragma once
// Geometry against the static world: the query one geometry is described by, the contact
// output the shape routines append to, face polygons and clipping, and the routines of each
// shape kind against one world brush and against one triangle group of the collision map.
#include <cstdint>

#include "collision/cm_map.h"
#include "physics/collide/phys_contact.h"

enum PhysQueryKind : int32_t {
  PHYS_QUERY_BOX = 1,
  PHYS_QUERY_BRUSHMODEL = 2,
  PHYS_QUERY_BRUSH = 3,
  PHYS_QUERY_CYLINDER = 5,
  PHYS_QUERY_CAPSULE = 6,
  PHYS_QUERY_SHARD = 7,
};

// A convex brush of a model's collision list, in the shape's own frame.
struct PhysQueryBrush {
  Bounds bounds;
  const ClipBrush* brush;
};

// The shattered-glass outline tables a shard reads: per piece a 32-byte record with the
// piece's size (its diameter) at byte 28, a second 32-byte record with its first outline
// vertex at byte 0, and the outline vertices in 1/32 units.
struct GlassPieceOutlines {
  const uint8_t* pieces;
  const uint8_t* pieceOutlines;
  const int16_t (*verts)[2];
};
struct GlassShardShape {
  const GlassPieceOutlines* outlines;
  int32_t pieceIndex;
  float halfThickness;
  uint32_t vertexMask;  // bit 31 is the piece's first vertex
};
constexpr int32_t PHYS_SHARD_MAX_VERTS = 32;

struct PhysWorldQuery {
  int32_t contents;
  int32_t cylinderAxis;  // 1..3: the row of axis that is a cylinder's or capsule's axis
  int32_t checkStamp;
  int32_t* stampTable;
  float boundsCentre[3];
  float boundsHalf[3];
  float boundsRadius;
  int32_t kind;
  float origin[3];
  float axis[3][3];  // row j: the shape's axis j in world space
  float axisT[3][3];
  union {
    float size[3];  // box half-sizes; radius, radius, half-height
    const ClipModel* model;
    const PhysQueryBrush* brush;
    const GlassShardShape* shard;
  } shape;
  float sweepPoint[3];
  uint8_t thin;
  int32_t world;
};

// The contacts of one query: appended at count, never past max.
struct PhysContactOut {
  PhysContact* contacts;
  int32_t count;
  int32_t max;
  int32_t stride;
};
// The triangle routines address new contacts in whole records.
constexpr int32_t PHYS_WORLD_CONTACT_STRIDE = 32;

struct PhysPlane {
  float normal[3];
  float dist;
};

// A face polygon: points in a caller's buffer.
struct PhysFacePolygon {
  float (*points)[3];
  int32_t count;
};
constexpr int32_t PHYS_POLY_BUFFER = 256;
// Faces addressable through a brush's adjacency bytes: the six axial faces and the sides.
constexpr int32_t PHYS_MAX_BRUSH_FACES = 256;

// ---------------------------------------------------------------- shared records and routing

bool Phys_AddContact(PhysContactOut* out, float depth, const float* normal, const float* position, uint32_t surfaceFlags);
uint32_t Phys_BrushFaceSurfaceFlags(const ClipBrush* brush, int32_t face);
// False for a brush whose sides or adjacency point outside what it can address.
bool Phys_BrushIsSound(const ClipBrush* brush);
void Phys_CollideQueryBrush(const Bounds* bounds, const ClipBrush* brush, const PhysWorldQuery* q, PhysContactOut* out);
void Phys_CollideQueryTriangles(const uint16_t* tris, const float (*verts)[3], int32_t triCount, const PhysWorldQuery* q,
                                uint32_t surfaceFlags, PhysContactOut* out);

// ---------------------------------------------------------------- faces and clipping

void Phys_BrushAxialPlanes(const Bounds* bounds, PhysPlane* planes);
// The plane of a face: axial faces from the six axial planes, sides from their records.
void Phys_BrushFacePlane(const ClipBrush* brush, const PhysPlane* axial, int32_t face, PhysPlane* out);
int32_t Phys_BrushFaceEdgeCount(const ClipBrush* brush, int32_t face);
void Phys_BuildBrushFacePolygon(const ClipBrush* brush, int32_t face, PhysFacePolygon* poly, int32_t capacity,
                                const PhysPlane* axial);
void Phys_BuildFacePolygonFromPlanes(const ClipBrush* brush, const PhysPlane* planes, int32_t face,
                                     PhysFacePolygon* poly, int32_t capacity);
// Every face's polygon into the buffer, the total point count. A brush of the loaded map with
// its own bounds is served from the face cache; any other is built from its planes.
int32_t Phys_BuildBrushFacePolygons(const Bounds* bounds, const ClipBrush* brush, PhysFacePolygon* polys,
                                    int32_t capacity, float (*buffer)[3]);
// One face's polygon, served from the face cache like the above where it can be.
void Phys_BuildCachedBrushFacePolygon(const Bounds* bounds, const ClipBrush* brush, int32_t face, PhysFacePolygon* poly,
                                      int32_t capacity, const PhysPlane* axial);
// The same, always built from the planes.
int32_t Phys_RebuildBrushFacePolygons(const Bounds* bounds, const ClipBrush* brush, PhysFacePolygon* polys,
                                      int32_t capacity, float (*buffer)[3]);
int32_t Phys_ClipPolygonToPlane(float (*points)[3], int32_t count, int32_t capacity, const PhysPlane* plane);
int32_t Phys_PolygonDropRun(float (*points)[3], int32_t count, int32_t first, int32_t last);
int32_t Phys_PolygonWinding(const float* normal, const float (*points)[3], int32_t count);
bool Phys_EdgePlane(const float* normal, const float* start, const float* end, bool reversed, PhysPlane* out);
int32_t Phys_ClipPolygonToFacePrism(const PhysPlane* ref, const float (*refPoints)[3], int32_t refCount,
                                    const float (*incPoints)[3], int32_t incCount, float (*out)[3], int32_t capacity);
int32_t Phys_ClipSegmentToPlane(float* a, float* b, const PhysPlane* plane);
int32_t Phys_ClipSegmentToFacePrism(const PhysPlane* ref, const float (*points)[3], int32_t count, float* a, float* b);
bool Phys_PolygonOverlapsBox(const PhysFacePolygon* poly, const PhysWorldQuery* q);
void Phys_EmitClippedFaceContacts(const PhysPlane* ref, const PhysFacePolygon* refPoly, const PhysFacePolygon* incPoly,
                                  uint32_t surfaceFlags, PhysContactOut* out, const float* normal);
float Phys_PointsMinPlaneDistance(const float (*points)[3], int32_t count, const PhysPlane* plane);
bool Phys_FindLeastSeparatedFace(const float (*points)[3], int32_t count, const ClipBrush* brush,
                                 const PhysPlane* planes, PhysPlane* planeOut, int32_t* faceOut, float* valueOut);
void Phys_TrianglePlane(const float (*tri)[3], PhysPlane* out);
bool Phys_SphereTouchesTriangle(const float* w0, const float* w1, const float* w2, const float* centre, float radius,
                                PhysPlane* out);
float Phys_TriangleFaceSeparation(const PhysPlane* face, const float (*tri)[3]);
int32_t Phys_BrushMostOpposedFace(const float* dir, const Bounds* bounds, const ClipBrush* brush,
                                  const PhysFacePolygon* polys, PhysPlane* planeOut);

// ---------------------------------------------------------------- box

bool Phys_BoxBrushSeparation(const Bounds* bounds, const ClipBrush* brush, const PhysWorldQuery* q, PhysPlane* plane,
                             int32_t* face, float* separation);
void Phys_BoxMostOpposedFace(const PhysWorldQuery* q, const float* dir, int32_t* axis, bool* negative);
void Phys_CollideBoxBrush(const Bounds* bounds, const ClipBrush* brush, const PhysWorldQuery* q, PhysContactOut* out);
void Phys_CollideBoxTriangles(const uint16_t* tris, const float (*verts)[3], int32_t triCount, const PhysWorldQuery* q,
                              uint32_t surfaceFlags, PhysContactOut* out);

// ---------------------------------------------------------------- brush and brush model

void Phys_CollideBrushBrush(const Bounds* placedBounds, const ClipBrush* placed, const Bounds* worldBounds,
                            const ClipBrush* world, const PhysWorldQuery* q, PhysContactOut* out);
void Phys_CollideBrushTriangles(const Bounds* bounds, const ClipBrush* brush, const uint16_t* tris,
                                const float (*verts)[3], int32_t triCount, const PhysWorldQuery* q,
                                uint32_t surfaceFlags, PhysContactOut* out);
void Phys_CollideBrushModelBrush(const Bounds* bounds, const ClipBrush* brush, const PhysWorldQuery* q,
                                 PhysContactOut* out);
void Phys_CollideBrushModelTriangles(const uint16_t* tris, const float (*verts)[3], int32_t triCount,
                                     const PhysWorldQuery* q, uint32_t surfaceFlags, PhysContactOut* out);

// ---------------------------------------------------------------- capsule, cylinder, glass shard

void Phys_CollideCapsuleBrush(const Bounds* bounds, const ClipBrush* brush, const PhysWorldQuery* q, PhysContactOut* out);
void Phys_CollideCapsuleTriangles(const uint16_t* tris, const float (*verts)[3], int32_t triCount,
                                  const PhysWorldQuery* q, uint32_t surfaceFlags, PhysContactOut* out);
float Phys_CylinderPlaneSeparation(const PhysPlane* plane, const PhysWorldQuery* q);
void Phys_CylinderFaceContacts(const PhysPlane* plane, const PhysFacePolygon* poly, const PhysWorldQuery* q,
                               uint32_t surfaceFlags, PhysContactOut* out);
void Phys_CollideCylinderBrush(const Bounds* bounds, const ClipBrush* brush, const PhysWorldQuery* q, PhysContactOut* out);
void Phys_CollideCylinderTriangles(const uint16_t* tris, const float (*verts)[3], int32_t triCount,
                                   const PhysWorldQuery* q, uint32_t surfaceFlags, PhysContactOut* out);
// The plate's vertices in world space; 0 for a shard that has none.
int32_t Phys_ShardVertices(const PhysWorldQuery* q, float (*verts)[3]);
int32_t Phys_BuildShardFacePolygon(int32_t face, const float (*plate)[3], int32_t k, const float* normal,
                                   float halfThickness, float (*out)[3]);
void Phys_CollideShardBrush(const Bounds* bounds, const ClipBrush* brush, const PhysWorldQuery* q, PhysContactOut* out);
void Phys_CollideShardTriangles(const uint16_t* tris, const float (*verts)[3], int32_t triCount,
                                const PhysWorldQuery* q, uint32_t surfaceFlags, PhysContactOut* out);

// ---------------------------------------------------------------- the map walk

using PhysBrushVisitor = void (*)(uint32_t brush, void* context);
void Phys_WalkBrushTree(int32_t world, int32_t node, const float* centre, const float* half, bool checkContents,
                        int32_t contents, PhysBrushVisitor visitor, void* context);
struct PhysGeom;
// A model's collision list, part by part, into the same output: the count.
int32_t Phys_CollideCollmapWithWorld(PhysGeom* geom, PhysWorldQuery* q, PhysContactOut* out);
// Fills the visit stamp, bounds and transposed axes and walks the map's leaves: the count.
int32_t Phys_WorldQueryRun(PhysWorldQuery* q, PhysContactOut* out, const float* boundsCentre, const float* boundsHalf);
