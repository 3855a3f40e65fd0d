#pragma once
// Header records of effects, impact tables, tracers and vector fields, as the zone stream lays
// them out. Pointer fields hold addresses once loaded; bytes the loader does not treat are kept
// as data.
#include <cstddef>
#include <cstdint>

// The stream places these records (and the arrays of them) on 4-byte boundaries only: their
// declared alignment is 4, so that every access through them is well defined.
#pragma pack(push, 4)

struct Material;

// Element types that change how an element's visuals and extension are laid out.
enum FxElemType : uint8_t {
  FX_ELEM_TYPE_TRAIL = 3,                   // extension: a 48-byte trail record
  FX_ELEM_TYPE_FLARE = 4,                   // extension: a 112-byte record of four curves
  FX_ELEM_TYPE_PARTICLE_SIM_ANIMATION = 5,  // visual: a particlesimanimation asset
  FX_ELEM_TYPE_SPARK_FOUNTAIN = 8,          // extension: 52 bytes
  FX_ELEM_TYPE_MODEL = 9,                   // visual: an xmodel asset
  FX_ELEM_TYPE_OMNI_LIGHT = 10,             // no visual
  FX_ELEM_TYPE_SPOT_LIGHT = 11,             // visual: a lightdef asset; extension: 24 bytes
  FX_ELEM_TYPE_SOUND = 12,                  // visual: a text
  FX_ELEM_TYPE_DECAL = 13,                  // visuals: always an array of three materials each
  FX_ELEM_TYPE_RUNNER = 14,                 // visual: an effect named by text
  FX_ELEM_TYPE_NAMED = 15,                  // visual: a text
};

// A base value and the amplitude of its random part.
struct FxIntRange {
  int32_t base;
  int32_t amplitude;
};
struct FxFloatRange {
  float base;
  float amplitude;
};

// Texture-atlas animation of an element's quads.
struct FxElemAtlas {
  uint8_t behavior;  // bits 0-1 start mode; 0x4 over the life; 0x8 stop after the loops; 0x10 blend; 0x20 index only
  uint8_t index;  // start frame
  uint8_t fps;
  uint8_t loopCount;
  uint8_t colIndexBits;
  uint8_t rowIndexBits;
  uint16_t entryCount;
};
static_assert(sizeof(FxElemAtlas) == 8, "fx atlas");

// fx/1: one element definition.
struct FxElemDef {
  uint32_t flags;
  uint8_t childFlags;
  uint8_t data5[3];
  int32_t spawn[2];  // looping: period and limit; one-shot: the count range
  FxFloatRange spawnRange;
  float fadeRanges[4];  // fade-out start and range, fade-in start and range (world units)
  float spawnFrustumCullRadius;
  FxIntRange spawnDelayMsec;
  FxIntRange lifeSpanMsec;
  FxFloatRange spawnOrigin[3];
  FxFloatRange spawnOffsetRadius;
  FxFloatRange spawnOffsetHeight;
  FxFloatRange spawnAngles[3];
  FxFloatRange angularVelocity[3];  // degrees per millisecond
  FxFloatRange initialRotation;
  FxFloatRange gravity;  // in units of 800 per second squared
  FxFloatRange reflectionFactor;
  FxElemAtlas atlas;
  uint8_t elemType;  // the element kind
  uint8_t lightingMode;
  uint8_t visualCount;
  uint8_t velIntervalCount;   // 96-byte samples at +192 (count + 1)
  uint8_t visStateIntervalCount;  // 80-byte samples at +200 (count + 1)
  uint8_t data185[7];
  uint8_t* velSamples;
  uint8_t* visSamples;
  uint64_t visuals;           // one visual entry, or an array of them (see FxElemType)
  float collisionBounds[6];  // mins, then maxs
  struct FxEffectDef* effectOnImpact;  // effects named by text, resolved at load
  struct FxEffectDef* effectOnDeath;
  struct FxEffectDef* effectEmitted;
  FxFloatRange emitDist;
  float emitDistExtra;
  float emitDistVariance;
  uint8_t* extended;          // by element type
  uint8_t sortOrder;
  uint8_t data289;
  uint8_t traceSelect;
  uint8_t markFade;  // decal kind: the fade-in, in 125 mark-time steps
  uint32_t randomSeedOffset;
  float lightingSmoothStep;
  float lightSampleRate;  // per-vertex light samples per second
  float lightingIntensity;
  float lightingFraction;
};
static_assert(sizeof(FxElemDef) == 312, "fx element");
static_assert(offsetof(FxElemDef, elemType) == 180 && offsetof(FxElemDef, visualCount) == 182 &&
                  offsetof(FxElemDef, velSamples) == 192 && offsetof(FxElemDef, visuals) == 208 &&
                  offsetof(FxElemDef, effectOnImpact) == 240 && offsetof(FxElemDef, extended) == 280,
              "fx element fields");
static_assert(offsetof(FxElemDef, spawn) == 8 && offsetof(FxElemDef, spawnDelayMsec) == 44 &&
                  offsetof(FxElemDef, lifeSpanMsec) == 52 && offsetof(FxElemDef, reflectionFactor) == 164 &&
                  offsetof(FxElemDef, emitDist) == 264 && offsetof(FxElemDef, sortOrder) == 288 &&
                  offsetof(FxElemDef, randomSeedOffset) == 292 && offsetof(FxElemDef, lightingFraction) == 308,
              "fx element spawn fields");

// The extension of a trail element: its cross-section and how its texture runs.
struct FxTrailVertex {
  float pos[2];  // scaled by the width and the height
  float normal[2];  // weights along the two basis vectors
  float texCoord[2];
};
static_assert(sizeof(FxTrailVertex) == 24, "trail vertex");

struct FxTrailDef {
  int32_t scrollTimeMsec;  // 0: no scroll
  float repeatDist;  // world units per texture repeat
  float spawnRates[3];
  int32_t vertCount;
  FxTrailVertex* verts;
  int32_t indCount;  // 16-bit vertex numbers, in pairs
  uint8_t pad36[4];
  uint16_t* inds;
};
static_assert(sizeof(FxTrailDef) == 48 && offsetof(FxTrailDef, verts) == 24 && offsetof(FxTrailDef, inds) == 40,
              "trail extension");

// The extension of a spark-fountain element.
struct FxSparkFountainDef {
  float gravity;  // along z, units per ms squared
  float bounceFactor;
  float bounceSpread;
  float emitInterval;  // ms between consecutive sparks
  float streakLength;  // ms of flight the streak shows
  int32_t particleCount;
  float loopPeriod;  // 0: none
  float minSpeed;  // units per ms
  float maxSpeed;
  float launchSpread;  // 1: any direction
  uint8_t data40[4];
  float timeWarpDuration;  // ms
  float timeWarpStrength;
};
static_assert(sizeof(FxSparkFountainDef) == 52, "spark fountain extension");

// fx header.
struct FxEffectDef {
  const char* name;
  uint32_t flags;
  int32_t msecLoopingLife;  // non-zero: a looping effect
  uint8_t data16[4];
  uint32_t elemDefCountLooping;   // the three counts add up to the element count
  uint32_t elemDefCountOneShot;
  uint32_t elemDefCountEmission;
  float vectorFieldRadius;
  float lightingParam;
  float visibilitySizeBias;
  float visibilitySizeScale;
  int32_t visibilityFadeInMsec;
  int32_t visibilityFadeOutMsec;
  FxElemDef* elemDefs;  // looping, then one-shot, then emission definitions
};
static_assert(sizeof(FxEffectDef) == 64, "fx header size");
static_assert(offsetof(FxEffectDef, name) == 0, "fx name place");
static_assert(offsetof(FxEffectDef, elemDefCountLooping) == 20 && offsetof(FxEffectDef, elemDefs) == 56,
              "fx elements");
static_assert(offsetof(FxEffectDef, flags) == 8 && offsetof(FxEffectDef, msecLoopingLife) == 12 &&
                  offsetof(FxEffectDef, vectorFieldRadius) == 32 && offsetof(FxEffectDef, lightingParam) == 36,
              "fx header fields");

constexpr int64_t FX_IMPACT_TABLE_REFERENCES = 15 * 38;  // 15 records of 38 effects
constexpr int64_t FX_SURFACE_TABLE_REFERENCES = 6 * 31;  // 6 records of 31 effects

// impactfx header.
struct FxImpactTable {
  const char* name;
  FxEffectDef** table;  // FX_IMPACT_TABLE_REFERENCES effects (4,560 bytes)
};
static_assert(sizeof(FxImpactTable) == 16, "impactfx header size");
static_assert(offsetof(FxImpactTable, name) == 0, "impactfx name place");

// surfacefx header.
struct SurfaceFxTable {
  const char* name;
  FxEffectDef** table;  // FX_SURFACE_TABLE_REFERENCES effects (1,488 bytes)
};
static_assert(sizeof(SurfaceFxTable) == 16, "surfacefx header size");
static_assert(offsetof(SurfaceFxTable, name) == 0, "surfacefx name place");

// tracer header.
struct TracerDef {
  const char* name;
  Material* material;
  uint8_t data16[104];
};
static_assert(sizeof(TracerDef) == 120, "tracer header size");
static_assert(offsetof(TracerDef, name) == 0, "tracer name place");
static_assert(offsetof(TracerDef, material) == 8, "tracer material");

// vectorfield header.
struct alignas(16) VectorField {
  const char* name;
  uint8_t* cells;  // 16 bytes each (a vector and a spare word), x fastest, then y, then z
  float boxMin[3];  // relative to an instance's origin
  float boxMax[3];
  float cellSize[3];
  uint32_t sizeX;
  uint32_t sizeY;
  uint32_t sizeZ;
  uint8_t flags;  // bit 0: the whole box carries the first vector
  uint8_t data65[3];
  uint32_t fieldKind;  // 1 force, 2 velocity
  uint8_t data72[8];
};
static_assert(sizeof(VectorField) == 80, "vectorfield header size");
static_assert(offsetof(VectorField, name) == 0, "vectorfield name place");
static_assert(offsetof(VectorField, sizeX) == 52, "vectorfield sizes");
static_assert(offsetof(VectorField, boxMin) == 16 && offsetof(VectorField, cellSize) == 40 &&
                  offsetof(VectorField, flags) == 64 && offsetof(VectorField, fieldKind) == 68,
              "vectorfield fields");

// particlesimanimation header.
struct ParticleSimAnimation {
  const char* name;
  Material* material;
  float frameRate;  // frames per second
  float duration;  // seconds
  uint32_t frameCount;      // 8-byte frames at +80
  float positionBias[3];
  float positionScale[3];
  float sizeScale;
  float size2Scale;
  uint32_t stateCount;      // 16-byte states at +88
  uint32_t particleCount;   // 32-byte particles at +72
  uint8_t sampleVisualsPerParticle;
  uint8_t sortBackToFront;
  uint8_t data70[2];
  uint8_t* particles;
  uint8_t* frames;
  uint8_t* states;
};
static_assert(sizeof(ParticleSimAnimation) == 96, "particlesimanimation header size");
static_assert(offsetof(ParticleSimAnimation, name) == 0, "particlesimanimation name place");
static_assert(offsetof(ParticleSimAnimation, frameCount) == 24 && offsetof(ParticleSimAnimation, stateCount) == 60 &&
                  offsetof(ParticleSimAnimation, particleCount) == 64 && offsetof(ParticleSimAnimation, states) == 88,
              "particlesimanimation arrays");

// One particle of a baked simulation frame.
struct ParticleSimParticle {
  uint16_t position[3];
  uint16_t size;
  uint16_t size2;
  uint16_t rotation;  // fraction of a turn
  uint16_t startTime;  // fraction of the duration
  uint16_t id;
  uint16_t nextPosition[3];
  uint16_t nextSize;
  uint16_t nextSize2;
  int16_t rotationRate;  // 32767: pi per frame
  uint16_t colorA;
  uint16_t colorB;
};
static_assert(sizeof(ParticleSimParticle) == 32, "particle simulation particle");

struct ParticleSimFrame {
  uint32_t firstParticle;
  uint32_t particleCount;
};

// The extension of a flare element.
struct FxFlareDef {
  float screenScale;
  int32_t rotationMultiplier;
  int32_t flags;  // 0x1 own height; 0x2 view-angle fade; 0x4 screen curves; 0x8 own direction; 0x10 not 0x8
  float distStart;
  float distRange;
  float sizeBias;
  float sizeScale;
  float rotationBias;
  float rotationRate;
  float widthBias;
  float widthRate;
  float heightBias;
  float heightRate;
  float direction[3];
  int32_t curveCounts[4];  // screen x, screen y, direction alpha, direction size
  float* curves[4];  // count + 1 values each
};
static_assert(sizeof(FxFlareDef) == 112 && offsetof(FxFlareDef, curveCounts) == 64 && offsetof(FxFlareDef, curves) == 80,
              "flare extension");

#pragma pack(pop)
