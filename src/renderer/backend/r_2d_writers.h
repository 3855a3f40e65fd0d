#pragma once
// Screen-space primitive writers into the immediate batch: stretched pictures, rotated quads,
// quads from corners, triangles, 2D and 3D lines and points, polygons and the full-screen
// triangle. Each writer switches the batch to its material and restarts it when its vertices or
// indices would not fit.
#include <cstdint>

struct Material;
struct CodeViewMatrices;

constexpr uint32_t R_2D_NORMAL = 0x3FFE7F7Fu;
constexpr int32_t R_2D_TECHNIQUE = 2;

struct Vertex2D {
  float xyzw[4];
  uint32_t colour;  // red in the low byte, alpha in the high byte
  float st[2];
  uint32_t normal;
};
static_assert(sizeof(Vertex2D) == 32);

// The screen the writers work in.
struct Screen2D {
  int32_t width;
  int32_t height;
  float aspect;  // horizontal aspect factor of rotated quads
};
Screen2D* R_Get2DScreen();

// The renderer's own materials: primitives, 3D lines (depth-tested, not), 3D points.
struct Primitive2DMaterials {
  const Material* primitive;
  const Material* lines3D[2];
  const Material* points3D;
};
Primitive2DMaterials* R_Get2DMaterials();
// The backend's current view, which the projected mode draws with.
void R_SetBackendView(const CodeViewMatrices* view);

void R_Write2DVertex(Vertex2D* vertex, float x, float y, float s, float t, uint32_t colour);
void R_SetProjected2DMode();

void R_Add2DRect(const Material* material, float x, float y, float w, float h, float s0, float t0, float s1, float t1,
                 uint32_t colour);
void R_Add2DRectSwappedST(const Material* material, float x, float y, float w, float h, float s0, float t0, float s1,
                          float t1, uint32_t colour);
// The first vertex of the quad + 3.
uint32_t R_Add2DRotatedQuad(const Material* material, float x, float y, float w, float h, float s0, float t0, float s1,
                            float t1, float cosine, float sine, uint32_t colour);
void R_Add2DQuadCorners(const Material* material, const float corners[4][2], uint32_t colour);
void R_Add2DTriangle(const Material* material, float x, float y, float w, float h, float s0, float t0, float s1,
                     float t1, uint32_t colour);
void R_DrawFullScreenTriangle(const Material* material, float s0, float t0, float s1, float t1, uint32_t colour);

struct LineSegment {
  float p0[3];
  uint32_t colour0;
  float p1[3];
  uint32_t colour1;
};
struct Point2D {
  float xyz[3];
  uint32_t colour;
};
void R_Add2DLines(uint32_t count, const LineSegment* segments);
void R_Add3DLines(uint32_t count, float width, const LineSegment* segments, bool depthTest);
void R_Add2DPoints(uint16_t count, uint8_t size, const Point2D* points);
void R_Add3DPoints(uint32_t count, float size, const Point2D* points);
// More than the batch's 16 vertices or 16 indices draws nothing.
void R_Add2DPolygon(const Material* material, int32_t technique, int32_t mode, uint32_t indexCount,
                    const uint16_t* indices, uint32_t vertexCount, const float (*positions)[4],
                    const float (*normals)[3], const uint32_t* colours, const float* s, const float* t);
uint32_t R_PackNormal1010102(const float* normal);
