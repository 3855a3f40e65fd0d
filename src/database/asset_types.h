#pragma once
// The asset types and the per-type tables that the asset database dispatches through.
#include <cstdint>

enum XAssetType : uint32_t {
  ASSET_TYPE_PHYSPRESET = 0,
  ASSET_TYPE_PHYS_COLLMAP = 1,
  ASSET_TYPE_XANIM = 2,
  ASSET_TYPE_XMODELSURFS = 3,
  ASSET_TYPE_XMODEL = 4,
  ASSET_TYPE_MATERIAL = 5,
  ASSET_TYPE_COMPUTESHADER = 6,
  ASSET_TYPE_VERTEXSHADER = 7,
  ASSET_TYPE_HULLSHADER = 8,
  ASSET_TYPE_DOMAINSHADER = 9,
  ASSET_TYPE_PIXELSHADER = 10,
  ASSET_TYPE_VERTEXDECL = 11,
  ASSET_TYPE_TECHSET = 12,
  ASSET_TYPE_IMAGE = 13,
  ASSET_TYPE_SOUND = 14,
  ASSET_TYPE_SNDCURVE = 15,
  ASSET_TYPE_LPFCURVE = 16,
  ASSET_TYPE_REVERBSENDCURVE = 17,
  ASSET_TYPE_LOADED_SOUND = 18,
  ASSET_TYPE_COL_MAP_MP = 19,
  ASSET_TYPE_COM_MAP = 20,
  ASSET_TYPE_GLASS_MAP = 21,
  ASSET_TYPE_AIPATHS = 22,
  ASSET_TYPE_VEHICLE_TRACK = 23,
  ASSET_TYPE_MAP_ENTS = 24,
  ASSET_TYPE_FX_MAP = 25,
  ASSET_TYPE_GFX_MAP = 26,
  ASSET_TYPE_LIGHTDEF = 27,
  ASSET_TYPE_UI_MAP = 28,
  ASSET_TYPE_FONT = 29,
  ASSET_TYPE_MENUFILE = 30,
  ASSET_TYPE_MENU = 31,
  ASSET_TYPE_ANIMCLASS = 32,
  ASSET_TYPE_LOCALIZE = 33,
  ASSET_TYPE_ATTACHMENT = 34,
  ASSET_TYPE_WEAPON = 35,
  ASSET_TYPE_SNDDRIVERGLOBALS = 36,
  ASSET_TYPE_FX = 37,
  ASSET_TYPE_IMPACTFX = 38,
  ASSET_TYPE_SURFACEFX = 39,
  ASSET_TYPE_AITYPE = 40,
  ASSET_TYPE_MPTYPE = 41,
  ASSET_TYPE_CHARACTER = 42,
  ASSET_TYPE_XMODELALIAS = 43,
  ASSET_TYPE_RAWFILE = 44,
  ASSET_TYPE_SCRIPTFILE = 45,
  ASSET_TYPE_STRINGTABLE = 46,
  ASSET_TYPE_LEADERBOARDDEF = 47,
  ASSET_TYPE_STRUCTUREDDATADEF = 48,
  ASSET_TYPE_TRACER = 49,
  ASSET_TYPE_VEHICLE = 50,
  ASSET_TYPE_ADDON_MAP_ENTS = 51,
  ASSET_TYPE_NETCONSTSTRINGS = 52,
  ASSET_TYPE_REVERBPRESET = 53,
  ASSET_TYPE_LUAFILE = 54,
  ASSET_TYPE_SCRIPTABLE = 55,
  ASSET_TYPE_COLORIZATION = 56,
  ASSET_TYPE_COLORIZATIONSET = 57,
  ASSET_TYPE_TONEMAPPING = 58,
  ASSET_TYPE_EQUIPSNDTABLE = 59,
  ASSET_TYPE_VECTORFIELD = 60,
  ASSET_TYPE_DOPPLERPRESET = 61,
  ASSET_TYPE_PARTICLESIMANIMATION = 62,
  ASSET_TYPE_COUNT = 63,
};

struct PhysPreset;
struct PhysCollmap;
struct XAnim;
struct XModelSurfs;
struct XModel;
struct Material;
struct ComputeShader;
struct VertexShader;
struct HullShader;
struct DomainShader;
struct PixelShader;
struct VertexDecl;
struct TechniqueSet;
struct GfxImage;
struct SndAliasList;
struct SndCurve;
struct LpfCurve;
struct ReverbSendCurve;
struct LoadedSound;
struct ClipMap;
struct ComWorld;
struct GlassWorld;
struct PathData;
struct VehicleTrack;
struct MapEnts;
struct FxWorld;
struct GfxMap;
struct GfxLightDef;
struct Font;
struct MenuList;
struct menuDef;
struct AnimClass;
struct LocalizeEntry;
struct AttachmentDef;
struct WeaponCompleteDef;
struct SndDriverGlobals;
struct FxEffectDef;
struct FxImpactTable;
struct SurfaceFxTable;
struct RawFile;
struct ScriptFile;
struct StringTable;
struct LeaderboardDef;
struct StructuredDataDefSet;
struct TracerDef;
struct VehicleDef;
struct AddonMapEnts;
struct NetConstStrings;
struct ReverbPreset;
struct LuaFile;
struct ScriptableDef;
struct Colorization;
struct ColorizationSet;
struct ToneMapping;
struct EquipSoundTable;
struct VectorField;
struct DopplerPreset;
struct ParticleSimAnimation;

// Pointer to an asset's header record; the record's layout is fixed per type.
union XAssetHeader {
  void* data;
  PhysPreset* physPreset;
  PhysCollmap* physCollmap;
  XAnim* xanim;
  XModelSurfs* modelSurfs;
  XModel* model;
  Material* material;
  ComputeShader* computeShader;
  VertexShader* vertexShader;
  HullShader* hullShader;
  DomainShader* domainShader;
  PixelShader* pixelShader;
  VertexDecl* vertexDecl;
  TechniqueSet* techniqueSet;
  GfxImage* image;
  SndAliasList* sound;
  SndCurve* sndCurve;
  LpfCurve* lpfCurve;
  ReverbSendCurve* reverbSendCurve;
  LoadedSound* loadedSound;
  ClipMap* clipMap;
  ComWorld* comWorld;
  GlassWorld* glassWorld;
  PathData* pathData;
  VehicleTrack* vehicleTrack;
  MapEnts* mapEnts;
  FxWorld* fxWorld;
  GfxMap* gfxMap;
  GfxLightDef* lightDef;
  Font* font;
  MenuList* menuList;
  menuDef* menu;
  AnimClass* animClass;
  LocalizeEntry* localize;
  AttachmentDef* attachment;
  WeaponCompleteDef* weapon;
  SndDriverGlobals* sndDriverGlobals;
  FxEffectDef* fx;
  FxImpactTable* impactFx;
  SurfaceFxTable* surfaceFx;
  RawFile* rawfile;
  ScriptFile* scriptfile;
  StringTable* stringTable;
  LeaderboardDef* leaderboardDef;
  StructuredDataDefSet* structuredDataDefSet;
  TracerDef* tracerDef;
  VehicleDef* vehDef;
  AddonMapEnts* addonMapEnts;
  NetConstStrings* netConstStrings;
  ReverbPreset* reverbPreset;
  LuaFile* luaFile;
  ScriptableDef* scriptable;
  Colorization* colorization;
  ColorizationSet* colorizationSet;
  ToneMapping* toneMapping;
  EquipSoundTable* equipSndTable;
  VectorField* vectorField;
  DopplerPreset* dopplerPreset;
  ParticleSimAnimation* particleSimAnimation;
};
static_assert(sizeof(XAssetHeader) == 8, "asset header pointer");

struct XAsset {
  XAssetType type;
  XAssetHeader header;
};
static_assert(sizeof(XAsset) == 16, "asset record in the zone stream");

// Why a header is copied over another (the clone handlers' reason argument).
enum XAssetCloneReason : int32_t {
  DB_CLONE_DEFAULT_ON_UNLOAD = 0,   // a default copied back over an asset whose zone unloads
  DB_CLONE_RESTORE_OVERRIDDEN = 1,  // a version kept aside copied back over the live one
  DB_CLONE_SWAP = 2,                // two assets swap their headers
  DB_CLONE_OVERRIDE = 3,            // a newly loaded header copied over the asset it overrides
  DB_CLONE_NEW_DEFAULT = 4,         // a default copied into a new default entry
};

using XAssetGetNameFunc = const char* (*)(const XAssetHeader* header);
using XAssetSetNameFunc = void (*)(XAssetHeader* header, const char* name);
using XAssetSizeFunc = int32_t (*)();
using XAssetAllocFunc = void* (*)(void* pool);
using XAssetFreeFunc = void (*)(void* pool, void* header);
// Non-zero: the caller copies the whole source record over the destination.
using XAssetCloneFunc = int32_t (*)(XAssetHeader source, XAssetHeader destination, int32_t reason);
using XAssetReleaseFunc = void (*)(XAssetHeader header);
using XAssetPoolInitFunc = void (*)(void* pool, int32_t count);

extern const char* const DB_XAssetTypeNames[ASSET_TYPE_COUNT];
// Empty for the types that have no default asset (the map types).
extern const char* const DB_XAssetDefaultNames[ASSET_TYPE_COUNT];
extern const XAssetGetNameFunc DB_XAssetGetNameFuncs[ASSET_TYPE_COUNT];
extern const XAssetSetNameFunc DB_XAssetSetNameFuncs[ASSET_TYPE_COUNT];
extern const XAssetSizeFunc DB_XAssetSizeFuncs[ASSET_TYPE_COUNT];
extern const XAssetAllocFunc DB_XAssetAllocFuncs[ASSET_TYPE_COUNT];
extern const XAssetFreeFunc DB_XAssetFreeFuncs[ASSET_TYPE_COUNT];
extern const int32_t DB_XAssetPoolSizes[ASSET_TYPE_COUNT];
extern void* const DB_XAssetPools[ASSET_TYPE_COUNT];
extern const XAssetCloneFunc DB_XAssetCloneFuncs[ASSET_TYPE_COUNT];
extern const XAssetReleaseFunc DB_XAssetReleaseFuncs[ASSET_TYPE_COUNT];
extern const XAssetPoolInitFunc DB_XAssetPoolInitFuncs[ASSET_TYPE_COUNT];

// Byte offset of the name pointer in each type's header record (what the get-name handlers
// read), for the lookup's inner loop.
extern const uint8_t DB_XAssetNameOffsets[ASSET_TYPE_COUNT];

const char* DB_GetXAssetName(const XAsset* asset);
void DB_SetXAssetName(XAsset* asset, const char* name);
int32_t DB_GetXAssetTypeSize(XAssetType type);
const char* DB_GetXAssetTypeName(XAssetType type);
// Name of the header of a given type (the type's get-name handler).
const char* DB_GetXAssetHeaderName(XAssetType type, XAssetHeader header);
void DB_SetXAssetHeaderName(XAssetType type, XAssetHeader header, const char* name);
