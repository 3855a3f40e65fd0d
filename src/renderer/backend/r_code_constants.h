#pragma once
// The code-constant source: the four-float registers and 4x4 matrices that the code (not the
// material) hands to shaders for one drawing, each with a 16-bit version so that argument set-up
// writes a register only when its value changed. Matrix variants (inverse, transpose, inverse
// transpose and the products) are computed lazily, only when asked for and stale.
#include <cstdint>

constexpr int32_t R_CODE_CONSTANT_COUNT = 276;
constexpr int32_t R_CODE_MATRIX_GROUPS = 18;
constexpr int32_t R_CODE_MATRIX_COUNT = 4 * R_CODE_MATRIX_GROUPS;
constexpr int32_t R_CODE_MATRIX_FIRST = R_CODE_CONSTANT_COUNT;  // 276..347
constexpr int32_t R_CODE_CONSTANT_EXTRA_BYTES = 96;

// Matrix groups.
enum CodeMatrixGroup : int32_t {
  CODE_MATRIX_VIEW = 0,
  CODE_MATRIX_PROJECTION = 1,
  CODE_MATRIX_VIEW_PROJECTION = 2,
  CODE_MATRIX_INPUT_0 = 3,  // 3..6: view-relative input matrices
  CODE_MATRIX_REFERENCE = 7,
  CODE_MATRIX_PLACEMENT = 8,
  CODE_MATRIX_WORLD_0 = 9,  // 9, 12, 15 world; +1 world-view; +2 world-view-projection
};
// Variants within a group.
enum CodeMatrixVariant : int32_t {
  CODE_MATRIX_PLAIN = 0,
  CODE_MATRIX_INVERSE = 1,
  CODE_MATRIX_TRANSPOSE = 2,
  CODE_MATRIX_INVERSE_TRANSPOSE = 3,
};
constexpr int32_t R_CodeMatrixIndex(int32_t group, int32_t variant) { return R_CODE_MATRIX_FIRST + 4 * group + variant; }

constexpr int32_t R_CODE_CONSTANT_PROJECTION_SIGN = 273;  // its fourth part follows the projection override

constexpr int32_t R_CODE_TEXTURE_COUNT = 64;

struct CodeMatrix {
  alignas(16) float m[4][4];
};

// The matrix block of a view as the scene keeps it.
struct CodeViewMatrices {
  CodeMatrix view;
  CodeMatrix projection;
  CodeMatrix viewProjection;
  CodeMatrix reference;  // the draw-list set-up's reference matrix (group 7)
  float origin[3];
  float projectionOverride;  // replaces the projection's row 3, column 2 under the override
};

// The scene record a drawing is prepared from.
struct CodeSourceScene {
  CodeViewMatrices view;
};

// The view information copied into the source for each drawing.
struct CodeViewInfo {
  uint64_t words[7];  // floats 2..4 and 5..7 are the origins of the two offset placements
  int32_t values[6];
};

// A rotation (unit quaternion), an origin and a scale.
struct ScaledPlacement {
  float quat[4];
  float origin[3];
  float scale;
};

struct CodeRect {
  int32_t x, y, width, height;
};

// Source flags byte.
constexpr uint8_t CODE_SOURCE_VIEWPORT_DIRTY = 1;
constexpr uint8_t CODE_SOURCE_WORLD_SURFACES = 4;
constexpr uint8_t CODE_SOURCE_EARLY_DEPTH = 16;

// Viewport modes.
constexpr int32_t CODE_VIEWPORT_NOT_APPLIED = 0;
constexpr int32_t CODE_VIEWPORT_3D = 1;
constexpr int32_t CODE_VIEWPORT_2D = 2;
constexpr int32_t CODE_VIEWPORT_PROJECTED = 3;

struct CodeConstantSource {
  CodeMatrix matrices[R_CODE_MATRIX_COUNT];
  alignas(16) float constants[R_CODE_CONSTANT_COUNT][4];
  uint8_t extraBase[R_CODE_CONSTANT_EXTRA_BYTES];
  CodeViewMatrices input;
  float originInUse[4];
  CodeMatrix inputMatrices[4];  // groups 3..6
  uint16_t constantVersions[R_CODE_CONSTANT_COUNT];
  uint16_t matrixVersions[R_CODE_MATRIX_COUNT];  // computed versions of each variant
  uint16_t groupVersions[R_CODE_MATRIX_GROUPS];  // source versions
  const ScaledPlacement* lastWorldPlacement[3];
  const ScaledPlacement* lastPlacement;
  ScaledPlacement offsetPlacements[2];
  const CodeSourceScene* scene;
  CodeViewInfo viewInfo;
  uint8_t maxSamplerFilter;
  uint8_t sceneFlag;
  uint32_t flags;  // bit 0: projection override
  int32_t viewportMode;
  CodeRect viewport;
  int32_t depthStencilVariant;
  int32_t renderTargetMode;
  int32_t renderTargetWidth;
  int32_t renderTargetHeight;
  float renderTargetScale;
  int32_t renderTargetPairs[4][2];
  uint8_t stateFlags;  // CODE_SOURCE_*
  // The code textures and samplers that shader arguments name by key (below the count).
  struct RenderImage* codeTextures[R_CODE_TEXTURE_COUNT];
  uint8_t codeSamplers[R_CODE_TEXTURE_COUNT];
  float viewTime;  // seconds, for animated textures
  // The light set bound last: its id, light count, the two light-scale flags (bits 1 and 3), its
  // lights, and the light whose shadow matrix each of the four slots holds.
  uint32_t lastLightSet;
  uint32_t lastLightCount;
  uint8_t lightFlags;
  uint16_t lastLights[4];
  int32_t boundShadowLight[4];
  float modelLightingValue;
  int32_t modelLightingId;
  const struct ViewLightData* viewLights;
};

// The constants every fresh source starts from (zero here: no shader set supplies defaults).
const float* R_GetDefaultCodeConstants();

void R_InitCodeConstantSource(CodeConstantSource* source, const float* base, uint32_t flags);
void R_PrepareSourceForView(CodeConstantSource* source, const CodeViewInfo* viewInfo, const CodeSourceScene* scene);
void R_SetSource3D(CodeConstantSource* source);
void R_SetSource2D(CodeConstantSource* source);
// The row of a matrix constant (276..347), computed first when stale.
const float* R_GetCodeMatrix(CodeConstantSource* source, int32_t index, int32_t row);
float* R_GetWorldMatrixForWrite(CodeConstantSource* source, int32_t set);
void R_SetWorldFromPlacement(CodeConstantSource* source, const ScaledPlacement* placement, float scale, int32_t set);
void R_SetWorldFromPlacement(CodeConstantSource* source, const ScaledPlacement* placement);
void R_SetWorldFromScaledPlacement(CodeConstantSource* source, const ScaledPlacement* placement, int32_t set);
void R_SetPlacementMatrix(CodeConstantSource* source, const ScaledPlacement* placement);
float* R_GetPlacementMatrixForWrite(CodeConstantSource* source);
void R_SetInputMatrix(CodeConstantSource* source, const CodeMatrix* matrix, int32_t slot);
void R_SetIdentityWorld(CodeConstantSource* source);
void R_SetProjectionOverride(CodeConstantSource* source, bool on);
// Sets one code constant register and raises its version.
void R_SetCodeConstant(CodeConstantSource* source, int32_t index, float x, float y, float z, float w);
void R_SetSourceRenderTarget(CodeConstantSource* source, int32_t renderTarget);
void R_SetSourceViewport(CodeConstantSource* source, const CodeRect* rect);
void R_SetSourceViewport(CodeConstantSource* source, int32_t x, int32_t y, int32_t width, int32_t height);
void R_ClearSourceViewportDirty(CodeConstantSource* source);
CodeRect R_ComputeSourceViewport(const CodeConstantSource* source);
// The class of a code constant: 0, 1 or 2.
int32_t R_CodeConstantClass(int32_t index);

// The renderer's viewport scale (1 draws the whole viewport).
void R_SetViewportScale(float scale);
float R_GetViewportScale();
