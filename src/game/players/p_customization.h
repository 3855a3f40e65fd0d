#pragma once
// Character customisation: the head, body and view-hands packages built once at start-up from
// the customisation string tables, the 12-byte selection each client carries, model names
// with the camo suffix of the map and team, and the selection helpers.
#include <cstddef>
#include <cstdint>

struct NetMsg;
struct StringTable;

enum CustPartType : int32_t { CUST_PART_HEAD = 0, CUST_PART_BODY = 1, CUST_PART_VIEWHANDS = 2, CUST_PART_TYPES = 3 };

constexpr int32_t CUST_HEAD_PACKAGES = 6143;
constexpr int32_t CUST_BODY_PACKAGES = 127;
constexpr int32_t CUST_VIEWHANDS_PACKAGES = 15;
constexpr int32_t CUST_PACKAGE_COUNT = CUST_HEAD_PACKAGES + CUST_BODY_PACKAGES + CUST_VIEWHANDS_PACKAGES;
constexpr int32_t CUST_HASH_BUCKETS = 193;
constexpr int32_t CUST_MAX_CAMOS = 10;
constexpr uint16_t CUST_NONE = 0xFFFF;

// Relative package numbers of the three part types; all zero names each type's first package.
struct CustomizationSelection {
  uint32_t head;
  uint32_t body;
  uint32_t viewHands;
};
static_assert(sizeof(CustomizationSelection) == 12);

struct CustPackage {
  const char* modelName;       // the table cell; the tables stay loaded
  const char* attachmentName;  // the helmet of a head-and-helmet package, else ""
  uint32_t nameHash;
  uint16_t nextInBucket;
  uint16_t primaryIndex;
  uint16_t secondaryIndex;
  int32_t category;
  uint16_t viewHandsPackage;  // absolute number, bodies only
  uint8_t hasCamoVariants;
  uint8_t counted;
};

struct CustTypeRecord {
  uint16_t firstPackage;
  uint32_t packageCount;
  uint32_t categoryCounts[3];
};

struct CustCamo {
  char camoName[12];
  char headCamoName[12];
  uint32_t camoNameLength;
  uint32_t headCamoNameLength;
};

// Start-up and map changes.
void Cust_Init();
void Cust_Reset();
void Cust_SetEnabled(uint32_t flag);
bool Cust_IsEnabled();
void Cust_RefreshForMap(const char* mapName);
void Cust_SelectMapCamos(const char* mapName);
void Cust_SetCamoSlot(const char* name, int32_t slot);

// Selections.
void Cust_ClearSelection(CustomizationSelection* selection);
bool Cust_SetHead(CustomizationSelection* selection, uint32_t index);
bool Cust_SetBody(CustomizationSelection* selection, uint32_t index);
void Cust_ApplyPreset(int32_t clientNum, CustomizationSelection* selection);
void Cust_ResolveSelection(CustomizationSelection* selection, uint32_t headPrimary, uint32_t helmet,
                           uint32_t bodyPrimary);
bool Cust_IsValidCombination(uint32_t headPrimary, uint32_t helmet, uint32_t bodyPrimary);
void Cust_PickRandomSelection(CustomizationSelection* selection, uint32_t* seed);
void Cust_ReadSelection(NetMsg* msg, CustomizationSelection* selection);
uint32_t Cust_GetSelectionPart(int32_t type, const CustomizationSelection* selection);

// Names and tests.
int32_t Cust_GetPartModelName(int32_t type, const CustomizationSelection* selection, int32_t camoSlot, char* buffer,
                              size_t size);
int32_t Cust_GetPackageModelName(int32_t package, int32_t type, int32_t camoSlot, char* buffer, size_t size);
bool Cust_SplitCamoSuffix(int32_t type, const char* name, char* buffer, size_t size, int32_t* camo);
bool Cust_IsCustomizationModel(int32_t type, const char* name);
bool Cust_IsBodyCategoryOne(const CustomizationSelection* selection);
uint32_t Cust_HashName(const char* text);
uint16_t Cust_FindPackageByHash(uint32_t hash);
uint16_t Cust_FindPackageByIndices(int32_t type, uint32_t primary, uint32_t secondary);
int32_t Cust_GetTypeBits(int32_t type);
int32_t Cust_GetTypeLimit(int32_t type);
bool Cust_IsAxisTeam(int32_t team);
bool Cust_IsThirdPartKind(int32_t type);
uint32_t Cust_TablesChecksum(uint32_t crc);

// Read access for callers and tests.
const CustPackage* Cust_GetPackage(int32_t package);
const CustTypeRecord* Cust_GetTypeRecord(int32_t type);
uint32_t Cust_GetCamoCount();
const CustCamo* Cust_GetCamo(uint32_t camo);
const CustCamo* Cust_GetCamoSlot(int32_t slot);
