#pragma once
// Header records of the map's world, collision and entity assets. Only the size and the name's place are
// fixed so far; the remaining bytes are filled in with the record layouts.
#include <cstddef>
#include <cstdint>

// col_map_mp header: the collision model's record.
#include "collision/cm_map.h"

// com_map header.
struct ComWorld {
  const char* name;
  int32_t isInUse;  // cleared when the map's world is released
  uint32_t primaryLightCount;
  PrimaryLight* primaryLights;
  uint32_t lightSetCount;
  uint8_t* lightSets;  // 10 bytes each: four 16-bit light indexes, a count and a pad byte
};
static_assert(offsetof(ComWorld, isInUse) == 8, "com_map in-use word");
static_assert(offsetof(ComWorld, primaryLightCount) == 12 && offsetof(ComWorld, primaryLights) == 16 &&
                  offsetof(ComWorld, lightSetCount) == 24 && offsetof(ComWorld, lightSets) == 32,
              "com_map light lists");
static_assert(sizeof(ComWorld) == 40, "com_map header size");
static_assert(offsetof(ComWorld, name) == 0, "com_map name place");

// The glass map's records lie in the zone at 4-byte alignment.
#pragma pack(push, 4)

// The server's state of one glass piece: the damage it took (0xffff gone), a crack timer in
// 100 ms units after the last change, and where the breaking hit struck.
struct GlassPieceState {
  uint16_t damage;
  uint16_t crackTimer;
  int32_t lastChange;
  uint8_t impactDir;  // 255 none
  uint8_t impactX;    // 6 bits each, in the piece's plane
  uint8_t impactY;
  uint8_t reserved;
};
static_assert(sizeof(GlassPieceState) == 12, "glass piece state");

// A named group of glass pieces.
struct GlassGroup {
  const char* name;
  uint32_t nameString;  // a script string of the name, made at level start
  uint16_t pieceCount;
  uint16_t pad14;
  uint16_t* pieces;
};
static_assert(sizeof(GlassGroup) == 24, "glass group");
static_assert(offsetof(GlassGroup, nameString) == 8 && offsetof(GlassGroup, pieceCount) == 12 &&
                  offsetof(GlassGroup, pieces) == 16,
              "glass group fields");

struct GlassData {
  GlassPieceState* pieceStates;
  uint32_t pieceCount;
  uint32_t pad12;
  uint32_t groupCount;
  uint32_t pad20;
  GlassGroup* groups;
  uint8_t layoutPending[112];
};
static_assert(sizeof(GlassData) == 144, "glass data");
static_assert(offsetof(GlassData, pieceCount) == 8 && offsetof(GlassData, groupCount) == 16 &&
                  offsetof(GlassData, groups) == 24,
              "glass data fields");

// glass_map header.
struct GlassWorld {
  const char* name;
  GlassData* data;
};
static_assert(sizeof(GlassWorld) == 16, "glass_map header size");
static_assert(offsetof(GlassWorld, name) == 0 && offsetof(GlassWorld, data) == 8, "glass_map fields");

#pragma pack(pop)

// aipaths header: the navigation graph's own records.
#include "ai/nav/path_data.h"

// vehicle_track header.
struct VehicleTrack {
  const char* name;
  uint8_t layoutPending[16];
};
static_assert(sizeof(VehicleTrack) == 24, "vehicle_track header size");
static_assert(offsetof(VehicleTrack, name) == 0, "vehicle_track name place");

// map_ents header.
struct MapEnts {
  const char* name;
  uint8_t layoutPending[248];
};
static_assert(sizeof(MapEnts) == 256, "map_ents header size");
static_assert(offsetof(MapEnts, name) == 0, "map_ents name place");

// One intact pane of breakable glass; the game's glass piece id is its index.
struct GlassPane {
  float quat[4];
  float origin[3];
  uint8_t data28[28];  // texture mapping of the mesh builder
};
static_assert(sizeof(GlassPane) == 56, "glass pane");

struct Material;
struct PhysPreset;
struct FxEffectDef;
struct PhysBody;

// The glass records lie in the zone at 4-byte alignment.
#pragma pack(push, 4)

// One kind of glass.
struct GlassDef {
  float thickness;
  uint8_t data4[4];
  float* textureMatrix;  // 4 floats
  uint32_t color;
  uint8_t data20[4];
  Material* material;
  Material* shatteredMaterial;
  PhysPreset* physPreset;
  FxEffectDef* groundEffect;
  uint8_t data56[48];  // further effects and sounds
  uint8_t opaque;  // drawn in the opaque glass list
  uint8_t data105[7];
};
static_assert(sizeof(GlassDef) == 112, "glass kind");
static_assert(offsetof(GlassDef, material) == 24 && offsetof(GlassDef, physPreset) == 40 &&
                  offsetof(GlassDef, groundEffect) == 48,
              "glass kind fields");

struct GlassPiecePose {
  float quat[4];
  float origin[3];
  float radius;
};
static_assert(sizeof(GlassPiecePose) == 32, "glass piece pose");

// GlassPiece::flags
constexpr uint16_t GLASS_PIECE_SHATTERED = 0x1;
constexpr uint16_t GLASS_PIECE_NO_PHYSICS = 0x4;
constexpr uint16_t GLASS_PIECE_MOVED = 0x8;
constexpr uint16_t GLASS_PIECE_ALWAYS_GROUND_FX = 0x10;
constexpr uint16_t GLASS_PIECE_RESTING = 0x20;
constexpr uint16_t GLASS_PIECE_FALLING = 0x40;

struct GlassPiece {
  float texCoord[2];
  uint32_t edgeMask;  // bit 31 - k: the edge from outline point k is held by the frame
  uint16_t pane;
  uint16_t firstOutlinePoint;
  uint16_t lightingPane;
  uint8_t defIndex;
  uint8_t outlinePointCount;
  uint8_t innerLoopCount;
  uint8_t crackCount;
  uint8_t triListCount;
  uint8_t pad23;
  uint16_t flags;
  uint8_t pad26[6];
};
static_assert(sizeof(GlassPiece) == 32, "glass piece");

constexpr int32_t GLASS_PHYSICS_START = 2147483647;

struct GlassPieceMotion {
  int32_t startTime;  // GLASS_PHYSICS_START while physics drives it; 0 after a failed start
  uint8_t pad4[4];
  PhysBody* physObject;
  void* joint;
  float linearVel[3];
  float angularVel[3];
};
static_assert(sizeof(GlassPieceMotion) == 48, "glass piece motion");

// x and y in 1/32 units of the piece's plane.
struct GlassOutlinePoint {
  int16_t x;
  int16_t y;
};

#pragma pack(pop)

// The level's breakable glass, embedded in its fx_map.
struct GlassSystem {
  int32_t time;
  int32_t prevTime;
  uint32_t defCount;
  uint32_t pieceLimit;
  uint32_t pieceWordCount;  // 32-bit words of the active mask
  uint32_t paneCount;
  uint32_t cellCount;
  int32_t activePieceCount;
  uint32_t firstFreePiece;
  uint32_t lightingPaneCount;
  uint8_t data40[4];
  uint32_t outlinePointCount;
  GlassDef* defs;
  GlassPiecePose* poses;  // a free piece's first word holds the next free piece
  GlassPiece* pieces;
  GlassPieceMotion* motions;
  uint8_t* lightingHandles;
  uint32_t* activeMask;  // bit 31 - (k mod 32) of word k / 32
  uint32_t* cellMasks;  // per cell, pieceWordCount words
  uint8_t* visClasses;
  float* linkedPositions;
  float* thickness;
  uint16_t* panePieces;
  GlassPane* panes;
  GlassOutlinePoint* outlinePoints;
  uint8_t dirty;
  uint8_t pad153[3];
  float groundFxAccumulator;
  uint8_t data160[8];
};
static_assert(sizeof(GlassSystem) == 168, "glass system");
static_assert(offsetof(GlassSystem, paneCount) == 20 && offsetof(GlassSystem, defs) == 48 &&
                  offsetof(GlassSystem, activeMask) == 88 && offsetof(GlassSystem, panes) == 128 + 8 &&
                  offsetof(GlassSystem, lightingPaneCount) == 36 && offsetof(GlassSystem, outlinePointCount) == 44 &&
                  offsetof(GlassSystem, outlinePoints) == 144 && offsetof(GlassSystem, thickness) == 120,
              "glass system fields");

// fx_map header.
struct FxWorld {
  const char* name;
  GlassSystem glassSys;
};
static_assert(sizeof(FxWorld) == 176, "fx_map header size");
static_assert(offsetof(FxWorld, name) == 0, "fx_map name place");

// gfx_map header.
struct Material;
struct GfxImage;

// The light grid's records inside gfx_map. A grid point: which baked colour lights it (0 none),
// which light set reaches it, and which sample corners must trace before it may light them.
struct LightGridEntry {
  uint32_t colorIndex;
  uint16_t lightSet;
  uint8_t pad;
  uint8_t traceMask;
};
static_assert(sizeof(LightGridEntry) == 8, "light grid entry");

// The tree form: blocks of 4 x 4 x 1 cells under nodes whose top byte is the child mask.
struct LightGridTree {
  uint8_t depth;
  uint8_t pad1[11];
  int32_t minCell[3];
  int32_t maxCell[3];  // inclusive
  uint8_t pad36[12];
  uint32_t colorBits;
  uint32_t lightSetBits;
  const uint32_t* nodes;
  uint32_t leafDataSize;
  uint8_t pad68[4];
  const uint8_t* leafData;
  uint8_t pad80[8];
};
static_assert(sizeof(LightGridTree) == 88, "light grid tree");
static_assert(offsetof(LightGridTree, minCell) == 12 && offsetof(LightGridTree, maxCell) == 24 &&
                  offsetof(LightGridTree, colorBits) == 48 && offsetof(LightGridTree, lightSetBits) == 52 &&
                  offsetof(LightGridTree, nodes) == 56 && offsetof(LightGridTree, leafDataSize) == 64 &&
                  offsetof(LightGridTree, leafData) == 72,
              "light grid tree fields");

struct LightGrid {
  uint8_t fallbackFlag;  // a sample whose corners give light set 0 takes the caller's fallback
  uint8_t openBelow;     // 0: below a column's stored z range is outside
  uint8_t pad2[6];
  uint16_t minCell[3];  // row-and-column form
  uint16_t maxCell[3];
  uint32_t rowAxis;     // 0 x, 1 y
  uint32_t columnAxis;  // the other one; z is always the third
  uint8_t pad28[4];
  const uint16_t* rowTable;  // per row: 0xFFFF empty, else the row's offset in 4-byte units
  uint8_t pad40[8];
  const uint8_t* rowData;
  uint8_t pad56[8];
  const LightGridEntry* entries;
  uint32_t colorCount;
  uint8_t pad76[4];
  const uint8_t* colors;  // 168 bytes each: 56 RGB triplets
  uint32_t defaultColorIndex;
  uint32_t treeForm;
  uint32_t shColors;      // non-zero: compressed spherical-harmonic colours
  int8_t shThreshold8;    // exponents at or below use 8 bits per coefficient
  int8_t shThreshold16;   // exponents above use 16 bits
  uint8_t shSetting;      // carried, not read
  uint8_t pad103[9];
  uint32_t shColorCount;
  uint8_t pad116[4];
  const uint32_t* shOffsets;  // byte offset of each compressed colour in shData
  uint8_t pad128[8];
  const uint8_t* shData;
  uint8_t fixedColor1[672];
  uint8_t fixedColor0[672];
  LightGridTree tree;
};
static_assert(sizeof(LightGrid) == 1576, "light grid record");
static_assert(offsetof(LightGrid, minCell) == 8 && offsetof(LightGrid, maxCell) == 14 &&
                  offsetof(LightGrid, rowAxis) == 20 && offsetof(LightGrid, columnAxis) == 24 &&
                  offsetof(LightGrid, rowTable) == 32 && offsetof(LightGrid, rowData) == 48 &&
                  offsetof(LightGrid, entries) == 64 && offsetof(LightGrid, colorCount) == 72 &&
                  offsetof(LightGrid, colors) == 80 && offsetof(LightGrid, defaultColorIndex) == 88 &&
                  offsetof(LightGrid, treeForm) == 92 && offsetof(LightGrid, shColors) == 96 &&
                  offsetof(LightGrid, shThreshold8) == 100 && offsetof(LightGrid, shThreshold16) == 101 &&
                  offsetof(LightGrid, shColorCount) == 112 && offsetof(LightGrid, shOffsets) == 120 &&
                  offsetof(LightGrid, shData) == 136 && offsetof(LightGrid, fixedColor1) == 144 &&
                  offsetof(LightGrid, fixedColor0) == 816 && offsetof(LightGrid, tree) == 1488,
              "light grid fields");

// gfx_map header as the renderer reads it. Row 0 of the dynamic entities are models, row 1
// brush models. Unnamed bytes are carried but never read through the world pointer.
struct GfxMap {
  const char* name;
  const char* baseName;
  uint8_t data16[32];
  int32_t leadingLightIndex;   // non-sun primary lights: this + 1 .. primaryLightCount - 1
  int32_t primaryLightCount;   // frame light indexes from here on are dynamic lights
  int32_t finalListValue;
  uint8_t data60[4];
  int32_t markSortBand;
  uint8_t data68[4];
  int32_t codeMeshSortBand;
  int32_t referenceLightIndex;
  int32_t cellCount;
  uint8_t data84[4];
  void* cells;
  uint16_t* cellIndexes;
  uint32_t* sceneEntCellBits;
  uint8_t data112[16];
  void* cullRecords;
  uint8_t data136[176];
  LightGrid lightGrid;
  void* brushModels;           // 60-byte records, box first
  uint8_t data1896[28];
  int32_t elementCount;
  void* elements;
  uint8_t data1936[8];         // the 112-byte inline record starts here
  Material* material1944;
  Material* material1952;
  uint8_t data1960[88];
  uint8_t data2048[64];
  GfxImage* image;
  uint8_t data2120[16];
  void* row0DrawEntries;       // 6-byte entries, entity index at byte 4
  void* row1DrawEntries;       // 4-byte entries, entity index at byte 2
  uint32_t* entityPrimaryLightBits;
  uint32_t* dynEntPrimaryLightBits[2];
  uint16_t* lightSetIndexes;   // lightSetIndexCount entries
  void* viewAddArray0;
  void* viewAddArray1;
  void* primaryLightInfluence; // 16 bytes per primary light
  // From here on the second world pointer reads the same fields at offset - 2208.
  int32_t staticModelCount;
  int32_t surfaceCount;
  int32_t entCollectPair0[2];
  int32_t entCollectPair1[2];
  int32_t entCollectPair2[2];
  uint8_t data2240[8];
  int32_t entCollectPair3[2];
  uint8_t data2256[8];
  uint32_t* dlightStaticModelBits;
  uint8_t data2272[16];
  uint32_t* dlightSurfaceBits;
  uint8_t data2296[40];
  void* surfaceIndexes;
  void* staticModels;          // 36-byte records: box, then the lighting position
  void* surfaces;              // 40-byte records
  void* surfaceBounds;         // 28-byte records, box first
  void* staticModelInsts;      // 144-byte records
  uint8_t data2376[32];
  void* smodelConstantBuffers[2];
  uint8_t data2424[8];
  int32_t dynEntCount[2];
  int32_t lightSetIndexCount;
  uint8_t data2444[4];
  uint8_t* dynEntVisibility[6];  // three per row
  uint8_t data2496[20];
  int32_t heroLightCount;
  void* heroLights;            // 68-byte records
  uint8_t data2528[8];
};
static_assert(sizeof(GfxMap) == 2536, "gfx_map header size");
static_assert(offsetof(GfxMap, name) == 0 && offsetof(GfxMap, baseName) == 8, "gfx_map names");
static_assert(offsetof(GfxMap, leadingLightIndex) == 48 && offsetof(GfxMap, primaryLightCount) == 52 &&
                  offsetof(GfxMap, finalListValue) == 56 && offsetof(GfxMap, markSortBand) == 64 &&
                  offsetof(GfxMap, codeMeshSortBand) == 72 && offsetof(GfxMap, referenceLightIndex) == 76,
              "gfx_map lights and sort bands");
static_assert(offsetof(GfxMap, cellCount) == 80 && offsetof(GfxMap, cells) == 88 && offsetof(GfxMap, cellIndexes) == 96 &&
                  offsetof(GfxMap, sceneEntCellBits) == 104 && offsetof(GfxMap, cullRecords) == 128,
              "gfx_map cells");
static_assert(offsetof(GfxMap, lightGrid) == 312 && offsetof(GfxMap, brushModels) == 1888 &&
                  offsetof(GfxMap, elementCount) == 1924 && offsetof(GfxMap, elements) == 1928 &&
                  offsetof(GfxMap, material1944) == 1944 && offsetof(GfxMap, material1952) == 1952 &&
                  offsetof(GfxMap, image) == 2112,
              "gfx_map loaded references");
static_assert(offsetof(GfxMap, row0DrawEntries) == 2136 && offsetof(GfxMap, row1DrawEntries) == 2144 &&
                  offsetof(GfxMap, entityPrimaryLightBits) == 2152 && offsetof(GfxMap, dynEntPrimaryLightBits) == 2160 &&
                  offsetof(GfxMap, lightSetIndexes) == 2176 && offsetof(GfxMap, viewAddArray0) == 2184 &&
                  offsetof(GfxMap, viewAddArray1) == 2192 && offsetof(GfxMap, primaryLightInfluence) == 2200,
              "gfx_map entity and light links");
static_assert(offsetof(GfxMap, staticModelCount) == 2208 && offsetof(GfxMap, surfaceCount) == 2212 &&
                  offsetof(GfxMap, entCollectPair0) == 2216 && offsetof(GfxMap, entCollectPair1) == 2224 &&
                  offsetof(GfxMap, entCollectPair2) == 2232 && offsetof(GfxMap, entCollectPair3) == 2248 &&
                  offsetof(GfxMap, dlightStaticModelBits) == 2264 && offsetof(GfxMap, dlightSurfaceBits) == 2288 &&
                  offsetof(GfxMap, surfaceIndexes) == 2336 && offsetof(GfxMap, staticModels) == 2344 &&
                  offsetof(GfxMap, surfaces) == 2352 && offsetof(GfxMap, surfaceBounds) == 2360 &&
                  offsetof(GfxMap, staticModelInsts) == 2368 && offsetof(GfxMap, smodelConstantBuffers) == 2408,
              "gfx_map static models and surfaces");
static_assert(offsetof(GfxMap, dynEntCount) == 2432 && offsetof(GfxMap, lightSetIndexCount) == 2440 &&
                  offsetof(GfxMap, dynEntVisibility) == 2448 && offsetof(GfxMap, heroLightCount) == 2516 &&
                  offsetof(GfxMap, heroLights) == 2520,
              "gfx_map counts and hero lights");

// addon_map_ents header.
struct AddonMapEnts {
  const char* name;
  uint8_t layoutPending[96];
};
static_assert(sizeof(AddonMapEnts) == 104, "addon_map_ents header size");
static_assert(offsetof(AddonMapEnts, name) == 0, "addon_map_ents name place");
