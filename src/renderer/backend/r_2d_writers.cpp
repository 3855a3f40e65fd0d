// 2D primitive writers into the immediate batch.
#include "renderer/backend/r_2d_writers.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "renderer/backend/r_code_constants.h"
#include "renderer/backend/r_immediate.h"

namespace {
// The 3D writers divide by width and height and the rotated quad divides by aspect, so none of the
// three may be zero.
Screen2D s_screen = {640, 480, 1.0f};
Primitive2DMaterials s_materials;
CodeViewMatrices s_backendView;

// Switches to the material and makes room; the first vertex the writer fills.
uint32_t Begin(const Material* material, int32_t technique, uint32_t vertices, uint32_t indices) {
  // The room test follows the material switch, and the vertex count is read last because a restart
  // can change it. Writers number their indices from the returned value, so they call this before
  // touching the batch.
  RB_BeginImmediateBatch(material, technique);
  if (!RB_ImmediateBatchHasRoom(vertices, indices)) RB_RestartImmediateBatch();
  return R_GetImmediateBatch()->vertexCount;
}
Vertex2D* VertexAt(uint32_t n) { return reinterpret_cast<Vertex2D*>(R_GetImmediateBatch()->vertices[n]); }
void Indices(std::initializer_list<uint32_t> list) {
  ImmediateBatch* b = R_GetImmediateBatch();
  for (uint32_t i : list) b->indices[b->indexCount++] = static_cast<uint16_t>(i);
}
// Comes last in a writer: until then the new vertices sit past the counted end, and another Begin
// could hand out the same slots.
void Commit(uint32_t vertices) { R_GetImmediateBatch()->vertexCount += vertices; }
// The usual quad: (n+3, n, n+2), (n+2, n, n+1).
void QuadIndices(uint32_t n) { Indices({n + 3, n, n + 2, n + 2, n, n + 1}); }
// Lines and 2D points: (n+1, n, n+2), (n+2, n, n+3).
void StripIndices(uint32_t n) { Indices({n + 1, n, n + 2, n + 2, n, n + 3}); }

void Set(Vertex2D* v, float x, float y, float z, float w, float s, float t, uint32_t colour) {
  v->xyzw[0] = x;
  v->xyzw[1] = y;
  v->xyzw[2] = z;
  v->xyzw[3] = w;
  v->colour = colour;
  v->st[0] = s;
  v->st[1] = t;
  v->normal = R_2D_NORMAL;
}

// Normalised, a zero vector stays zero.
void Normalize2(float* v) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1]);
  if (length == 0.0f) return;
  v[0] /= length;
  v[1] /= length;
}

// Row vector times matrix: the view origin is subtracted first and m[3] is added as the
// translation. There is no divide by w, so callers scale their screen offsets by out[3].
void ToClip(const CodeConstantSource* source, const float* p, float* out) {
  const float relative[3] = {p[0] - source->input.origin[0], p[1] - source->input.origin[1],
                             p[2] - source->input.origin[2]};
  const float(&m)[4][4] = source->input.viewProjection.m;
  for (int32_t c = 0; c < 4; ++c) out[c] = relative[0] * m[0][c] + relative[1] * m[1][c] + relative[2] * m[2][c] + m[3][c];
}

void Rect(const Material* material, float x, float y, float w, float h, const float st[4][2], uint32_t colour) {
  const uint32_t n = Begin(material, R_2D_TECHNIQUE, 4, 6);
  const float corners[4][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
  for (uint32_t i = 0; i < 4; ++i) R_Write2DVertex(VertexAt(n + i), corners[i][0], corners[i][1], st[i][0], st[i][1], colour);
  QuadIndices(n);
  Commit(4);
}
}  // namespace

Screen2D* R_Get2DScreen() { return &s_screen; }
Primitive2DMaterials* R_Get2DMaterials() { return &s_materials; }
void R_SetBackendView(const CodeViewMatrices* view) { s_backendView = *view; }

void R_Write2DVertex(Vertex2D* v, float x, float y, float s, float t, uint32_t colour) {
  Set(v, x, y, 0.0f, 1.0f, s, t, colour);
}

void R_SetProjected2DMode() {
  CodeConstantSource* source = R_GetImmediateDrawContext().source;
  // A projected mode that is already active is left as it is, so a view set since then is taken up
  // only after another mode has been set.
  if (source->viewportMode == CODE_VIEWPORT_PROJECTED) return;
  const ImmediateBatch* batch = R_GetImmediateBatch();
  // Queued geometry belongs to the old mode and view, so it has to be drawn before the source
  // changes under it.
  if (batch->vertexCount || batch->indexCount) RB_FlushImmediateBatch();
  source->viewportMode = CODE_VIEWPORT_PROJECTED;
  source->input = s_backendView;
  source->originInUse[0] = source->originInUse[1] = source->originInUse[2] = 0.0f;
  source->originInUse[3] = 1.0f;
  R_SetIdentityWorld(source);
}

void R_Add2DRect(const Material* material, float x, float y, float w, float h, float s0, float t0, float s1, float t1,
                 uint32_t colour) {
  const float st[4][2] = {{s0, t0}, {s1, t0}, {s1, t1}, {s0, t1}};
  Rect(material, x, y, w, h, st, colour);
}

void R_Add2DRectSwappedST(const Material* material, float x, float y, float w, float h, float s0, float t0, float s1,
                          float t1, uint32_t colour) {
  const float st[4][2] = {{s0, t0}, {s0, t1}, {s1, t1}, {s1, t0}};
  Rect(material, x, y, w, h, st, colour);
}

uint32_t R_Add2DRotatedQuad(const Material* material, float x, float y, float w, float h, float s0, float t0, float s1,
                            float t1, float c, float s, uint32_t colour) {
  const uint32_t n = Begin(material, R_2D_TECHNIQUE, 4, 6);
  const float a = s_screen.aspect;
  // The quad turns about its corner (x, y), not its centre. Offsets turned from x into y are
  // multiplied by the aspect, those from y into x divided by it. With w = 40, h = 20, c = 0, s = 1
  // and aspect 1 the second corner is (x, y + 40) and the fourth (x - 20, y).
  R_Write2DVertex(VertexAt(n), x, y, s0, t0, colour);
  R_Write2DVertex(VertexAt(n + 1), x + w * c, y + w * s * a, s1, t0, colour);
  R_Write2DVertex(VertexAt(n + 2), x + w * c - h * s / a, y + w * s * a + h * c, s1, t1, colour);
  R_Write2DVertex(VertexAt(n + 3), x - h * s / a, y + h * c, s0, t1, colour);
  QuadIndices(n);
  Commit(4);
  return n + 3;
}

void R_Add2DQuadCorners(const Material* material, const float corners[4][2], uint32_t colour) {
  const uint32_t n = Begin(material, R_2D_TECHNIQUE, 4, 6);
  // Corners must run round the edge in this order, starting at the one that gets st (0, 0); a
  // crossed order would fold the quad.
  const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (uint32_t i = 0; i < 4; ++i) R_Write2DVertex(VertexAt(n + i), corners[i][0], corners[i][1], st[i][0], st[i][1], colour);
  QuadIndices(n);
  Commit(4);
}

void R_Add2DTriangle(const Material* material, float x, float y, float w, float h, float s0, float t0, float s1,
                     float t1, uint32_t colour) {
  const uint32_t n = Begin(material, R_2D_TECHNIQUE, 3, 3);
  // Legs of twice the size make one triangle cover the whole w by h rectangle, its long edge
  // passing through (x + w, y + h). For 640 by 480 at the origin the vertices are (0, 0), (1280,
  // 0) and (0, 960); with s0 = 0 and s1 = 1, s is 1 at x = 640.
  R_Write2DVertex(VertexAt(n), x, y, s0, t0, colour);
  R_Write2DVertex(VertexAt(n + 1), x + 2 * w, y, 2 * s1, t0, colour);
  R_Write2DVertex(VertexAt(n + 2), x, y + 2 * h, s0, 2 * t1, colour);
  Indices({n, n + 1, n + 2});
  Commit(3);
}

void R_DrawFullScreenTriangle(const Material* material, float s0, float t0, float s1, float t1, uint32_t colour) {
  RB_FlushImmediateBatch();
  R_SetSource2D(R_GetImmediateDrawContext().source);
  R_Add2DTriangle(material, 0, 0, static_cast<float>(s_screen.width), static_cast<float>(s_screen.height), s0, t0, s1,
                  t1, colour);
  RB_FlushImmediateBatch();
}

void R_Add2DLines(uint32_t count, const LineSegment* segments) {
  for (uint32_t i = 0; i < count; ++i) {
    const LineSegment& l = segments[i];
    // Perpendicular of the segment, normalised and halved below, so the line is one unit thick.
    // From (10, 20) to (30, 20) it is (0, -20), then (0, -0.5), and the quad spans y 19.5 to 20.5.
    // A segment without length gives a quad without area.
    float p[2] = {l.p1[1] - l.p0[1], l.p0[0] - l.p1[0]};
    Normalize2(p);
    p[0] *= 0.5f;
    p[1] *= 0.5f;
    const uint32_t n = Begin(s_materials.primitive, R_2D_TECHNIQUE, 4, 6);
    Set(VertexAt(n), l.p0[0] - p[0], l.p0[1] - p[1], l.p0[2], 1, 0, 0, l.colour0);
    Set(VertexAt(n + 1), l.p1[0] - p[0], l.p1[1] - p[1], l.p1[2], 1, 0, 1, l.colour1);
    Set(VertexAt(n + 2), l.p1[0] + p[0], l.p1[1] + p[1], l.p1[2], 1, 1, 1, l.colour1);
    Set(VertexAt(n + 3), l.p0[0] + p[0], l.p0[1] + p[1], l.p0[2], 1, 1, 0, l.colour0);
    StripIndices(n);
    Commit(4);
  }
}

void R_Add3DLines(uint32_t count, float width, const LineSegment* segments, bool depthTest) {
  R_SetProjected2DMode();
  const CodeConstantSource* source = R_GetImmediateDrawContext().source;
  // Clip space is two units across after the divide by w, so this offset on both sides adds up to
  // width pixels: width 4 on a 640 screen gives 0.00625, two pixels each way.
  const float sx = width / static_cast<float>(s_screen.width), sy = width / static_cast<float>(s_screen.height);
  for (uint32_t i = 0; i < count; ++i) {
    const LineSegment& l = segments[i];
    float a[4], b[4];
    ToClip(source, l.p0, a);
    ToClip(source, l.p1, b);
    // Perpendicular of the projected segment with the divides by w multiplied out: it is the one
    // between the divided points times a[3] * b[3], so nothing is divided here.
    float p[2] = {b[1] * a[3] - b[3] * a[1], b[3] * a[0] - b[0] * a[3]};
    Normalize2(p);
    p[0] *= sx;
    p[1] *= sy;
    const uint32_t n = Begin(s_materials.lines3D[depthTest ? 1 : 0], R_2D_TECHNIQUE, 4, 6);
    // Each end scales the offset by its own w, which the perspective divide cancels, so near and
    // far ends come out equally thick on screen.
    Set(VertexAt(n), a[0] - p[0] * a[3], a[1] - p[1] * a[3], a[2], a[3], 0, 0, l.colour0);
    Set(VertexAt(n + 1), b[0] - p[0] * b[3], b[1] - p[1] * b[3], b[2], b[3], 0, 1, l.colour1);
    Set(VertexAt(n + 2), b[0] + p[0] * b[3], b[1] + p[1] * b[3], b[2], b[3], 1, 1, l.colour1);
    Set(VertexAt(n + 3), a[0] + p[0] * a[3], a[1] + p[1] * a[3], a[2], a[3], 1, 0, l.colour0);
    QuadIndices(n);
    Commit(4);
  }
  RB_FlushImmediateBatch();
}

void R_Add2DPoints(uint16_t count, uint8_t size, const Point2D* points) {
  const float b = static_cast<float>(size) * 0.5f;
  for (uint32_t i = 0; i < count; ++i) {
    const Point2D& p = points[i];
    const uint32_t n = Begin(s_materials.primitive, R_2D_TECHNIQUE, 4, 6);
    const float x = p.xyz[0], y = p.xyz[1];
    R_Write2DVertex(VertexAt(n), x - b, y - b, 0, 0, p.colour);
    R_Write2DVertex(VertexAt(n + 1), x - b, y + b, 0, 1, p.colour);
    R_Write2DVertex(VertexAt(n + 2), x + b, y + b, 1, 1, p.colour);
    R_Write2DVertex(VertexAt(n + 3), x + b, y - b, 1, 0, p.colour);
    // These corners run the opposite way round from those of Rect, and the other index pattern
    // makes up for it: both give triangles of the same winding.
    StripIndices(n);
    Commit(4);
  }
}

void R_Add3DPoints(uint32_t count, float size, const Point2D* points) {
  R_SetProjected2DMode();
  const CodeConstantSource* source = R_GetImmediateDrawContext().source;
  for (uint32_t i = 0; i < count; ++i) {
    float c[4];
    ToClip(source, points[i].xyz, c);
    // After the divide by w this shifts the depth by a constant 0.001 at any distance.
    const float z = c[2] + 0.001f * c[3];
    const float u = c[3] * size / static_cast<float>(s_screen.width), v = c[3] * size / static_cast<float>(s_screen.height);
    const uint32_t n = Begin(s_materials.points3D, R_2D_TECHNIQUE, 4, 6);
    const uint32_t colour = points[i].colour;
    Set(VertexAt(n), c[0] - u, c[1] - v, z, c[3], 0, 0, colour);
    Set(VertexAt(n + 1), c[0] - u, c[1] + v, z, c[3], 0, 1, colour);
    Set(VertexAt(n + 2), c[0] + u, c[1] + v, z, c[3], 1, 1, colour);
    Set(VertexAt(n + 3), c[0] + u, c[1] - v, z, c[3], 1, 0, colour);
    QuadIndices(n);
    Commit(4);
  }
  RB_FlushImmediateBatch();
}

uint32_t R_PackNormal1010102(const float* normal) {
  uint32_t packed = 0xC0000000u;
  for (int32_t i = 0; i < 3; ++i) {
    float n = normal[i];
    n = n < -1.0f ? -1.0f : n > 1.0f ? 1.0f : n;
    // Maps -1 to 0, 0 to 511 and 1 to 1023, cutting the fraction; the clamp above keeps the result
    // within ten bits. With the top two bits set from the start, (0, 0, 1) packs to 0xFFF7FDFF.
    const uint32_t field = static_cast<uint32_t>(std::trunc((n + 1.0f) * 511.5f));
    packed |= (field & 0x3FF) << (10 * i);
  }
  return packed;
}

void R_Add2DPolygon(const Material* material, int32_t technique, int32_t mode, uint32_t indexCount,
                    const uint16_t* indices, uint32_t vertexCount, const float (*positions)[4],
                    const float (*normals)[3], const uint32_t* colours, const float* s, const float* t) {
  // A polygon larger than the batch would write past it.
  if (vertexCount > R_IMMEDIATE_VERTEX_CAPACITY || indexCount > R_IMMEDIATE_INDEX_CAPACITY) return;
  // The size test compares with the full capacity, so it counts on an empty batch here. The flush
  // also draws queued vertices before the source mode changes.
  RB_FlushImmediateBatch();
  CodeConstantSource* source = R_GetImmediateDrawContext().source;
  if (mode != 2)
    R_SetSource3D(source);
  else
    R_SetSource2D(source);
  RB_BeginImmediateBatch(material, technique);
  ImmediateBatch* batch = R_GetImmediateBatch();
  const uint32_t base = batch->vertexCount;
  for (uint32_t i = 0; i < vertexCount; ++i) {
    Vertex2D* v = VertexAt(base + i);
    Set(v, positions[i][0], positions[i][1], positions[i][2], positions[i][3], s[i], t[i], colours[i]);
    v->normal = R_PackNormal1010102(normals[i]);
  }
  for (uint32_t i = 0; i < indexCount; ++i) batch->indices[batch->indexCount++] = static_cast<uint16_t>(indices[i] + base);
  batch->vertexCount += vertexCount;
  RB_FlushImmediateBatch();
}
