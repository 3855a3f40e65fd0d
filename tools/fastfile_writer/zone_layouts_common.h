#pragma once
// Described assets: a caller gives an asset as its header record (plain fields and counts set
// in the bytes) and, per pointer or script-string field, what that field designates. The
// typed layouts (zone_layouts_<group>.cpp) walk the header in the loader's order and lay the
// described targets out as pieces; counts are taken from the record bytes and checked against
// the described targets, and a described field that the layout does not visit is an error.
//
// An xanim name and one script string:
//   FFWNode header = FFW_MakeNode(136);
//   FFW_NodeString(&header, 0, "walk");
//   header.bytes[30] = 1;  FFW_NodeField(&header, 56).scriptStrings = {"tag_origin"};
//   FFW_AddDescribedAsset(&zone, ASSET_TYPE_XANIM, header, &error);
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fastfile_writer/zone_stream_writer.h"

enum FFWFieldKind : uint8_t {
  FFW_FIELD_NULL,    // 0: nothing follows
  FFW_FIELD_INLINE,  // the target follows (STREAM_FOLLOWS)
  FFW_FIELD_SHARED,  // aliasing fields only: follows, its address also goes to the alias slot `label`
  FFW_FIELD_REF,     // a packed reference to label `ref` (data placed earlier, or an alias slot)
};

struct FFWNode;

// What one field designates. Which members count depends on the field's shape in the layout:
// texts (strings, sound alias and effect names) in `text`; plain bytes in `bytes`; nested
// records, arrays of them and asset headers in `records`; script-string arrays in `scriptStrings`.
struct FFWField {
  FFWFieldKind kind = FFW_FIELD_NULL;
  std::string text;
  std::vector<uint8_t> bytes;
  std::vector<FFWNode> records;
  std::vector<std::string> scriptStrings;
  FFWLabel label = FFW_NO_LABEL;  // inline: names the target's place; shared: the alias slot
  FFWLabel ref = FFW_NO_LABEL;    // packed reference target
  uint32_t refAddend = 0;         // bytes past the target's place (an element of an array)
};

// One record: its bytes and its pointer and script-string fields by offset. An embedded
// record's fields are given at their offsets in the record that holds it.
struct FFWNode {
  std::vector<uint8_t> bytes;
  std::map<uint32_t, FFWField> fields;
  std::map<uint32_t, std::string> scriptStrings;
};

FFWNode FFW_MakeNode(size_t size);
FFWField& FFW_NodeField(FFWNode* node, uint32_t offset, FFWFieldKind kind = FFW_FIELD_INLINE);
// Shorthands for common targets.
void FFW_NodeString(FFWNode* node, uint32_t offset, const char* text, FFWLabel label = FFW_NO_LABEL);
void FFW_NodeBytes(FFWNode* node, uint32_t offset, std::vector<uint8_t> bytes, FFWLabel label = FFW_NO_LABEL);
void FFW_NodeRecord(FFWNode* node, uint32_t offset, FFWNode record, FFWLabel label = FFW_NO_LABEL);
void FFW_NodeRef(FFWNode* node, uint32_t offset, FFWLabel ref, uint32_t addend = 0);

// The shape a layout gave to a visited field: round-trip checks compare loaded fields by it.
enum FFWShape : uint8_t {
  FFW_SHAPE_STRING,        // text
  FFW_SHAPE_BYTES,         // plain bytes
  FFW_SHAPE_RECORDS,       // one record or an array of them
  FFW_SHAPE_SCRIPTS,       // 4-byte script string ids
  FFW_SHAPE_ASSET,         // an asset reference: records[0] is the header
  FFW_SHAPE_SOUND_ALIAS,   // a sound looked up by the name in text
  FFW_SHAPE_FX_NAME,       // an effect looked up by the name in text
  FFW_SHAPE_TEMPORARY,     // read into block 0 and given up when it is left
};
struct FFWShapeInfo {
  FFWShape shape;
  XAssetType assetType;  // asset references
};
using FFWShapeMap = std::map<const FFWField*, FFWShapeInfo>;

// The pieces of an asset reference to `header` of `type` (for FFW_AddAsset). With shapes
// given, every visited field's shape is recorded there.
bool FFW_DescribedAssetPieces(FFWZone* zone, XAssetType type, const FFWNode& header, FFWPieces* pieces,
                              std::string* error, FFWLabel aliasSlot = FFW_NO_LABEL, FFWShapeMap* shapes = nullptr);
bool FFW_AddDescribedAsset(FFWZone* zone, XAssetType type, const FFWNode& header, std::string* error,
                           FFWLabel aliasSlot = FFW_NO_LABEL, FFWShapeMap* shapes = nullptr);
// True for the types whose layout is known to the described-asset writer.
bool FFW_HasDescribedLayout(XAssetType type);

// ---- For the typed layouts ----

class FFWLayoutWalk;
using FFWHeaderLayout = bool (*)(FFWLayoutWalk& w, const FFWNode& header);
using FFWRecordLayout = bool (*)(FFWLayoutWalk& w, const FFWNode& record);

// Registered per group (zone_layouts_<group>.cpp): the header layout of a type and its size.
struct FFWTypeLayout {
  XAssetType type;
  size_t headerSize;
  FFWHeaderLayout layout;
};
const FFWTypeLayout* FFW_ModelLayouts(size_t* count);
const FFWTypeLayout* FFW_MaterialLayouts(size_t* count);
const FFWTypeLayout* FFW_SoundLayouts(size_t* count);
const FFWTypeLayout* FFW_EffectLayouts(size_t* count);
const FFWTypeLayout* FFW_GameDataLayouts(size_t* count);
const FFWTypeLayout* FFW_UiLayouts(size_t* count);
const FFWTypeLayout* FFW_WeaponLayouts(size_t* count);
const FFWTypeLayout* FFW_WorldLayouts(size_t* count);

// Walks one asset: pieces go to the current output; each shape call handles one field.
class FFWLayoutWalk {
 public:
  FFWLayoutWalk(FFWZone* zone, std::string* error, FFWShapeMap* shapes);

  // Values of the asset being walked that nested records need (counts of the header).
  int64_t vars[4] = {};

  FFWZone* zone() { return zone_; }
  FFWPieces* out() { return out_; }
  bool Fail(const std::string& text);
  bool failed() const { return failed_; }

  // Plain values of a record (0 with an error beyond its end).
  uint32_t U8(const FFWNode& n, size_t at);
  uint32_t U16(const FFWNode& n, size_t at);
  int32_t I16(const FFWNode& n, size_t at);
  uint32_t U32(const FFWNode& n, size_t at);
  int32_t I32(const FFWNode& n, size_t at);

  void Enter(int block) { FFW_EnterBlock(out_, block); }
  void Leave() { FFW_LeaveBlock(out_); }
  // The record with its pointer and script-string fields set from the description.
  bool Prepare(const FFWNode& node, size_t size, FFWRecord* record);
  // Emits a record or an array of records (one read) at the alignment.
  bool EmitRecords(const std::vector<FFWNode>& nodes, size_t size, uint32_t align, FFWLabel label);

  // The field's description, null when none is given (the bytes must then hold 0).
  const FFWField* Field(const FFWNode& n, uint32_t at, FFWShape shape, XAssetType type = ASSET_TYPE_COUNT);

  // Field shapes. alwaysInline refuses packed references.
  bool String(const FFWNode& n, uint32_t at);
  bool Bytes(const FFWNode& n, uint32_t at, uint64_t count, size_t elementSize, uint32_t align, bool alwaysInline);
  bool Records(const FFWNode& n, uint32_t at, uint64_t count, size_t size, uint32_t align, bool alwaysInline,
               FFWRecordLayout each);
  bool Scripts(const FFWNode& n, uint32_t at, uint64_t count, uint32_t align, bool alwaysInline);
  bool Asset(const FFWNode& n, uint32_t at, XAssetType type);
  bool SoundAlias(const FFWNode& n, uint32_t at);
  bool FxByName(const FFWNode& n, uint32_t at);
  // Walks the record's fields with `each` (a record whose bytes came with its holder).
  bool Embedded(const FFWNode& n, FFWRecordLayout each) { return each(*this, n); }

  // Swaps the output (for pieces that are built apart, such as nested assets).
  FFWPieces* SetOut(FFWPieces* out) {
    FFWPieces* previous = out_;
    out_ = out;
    return previous;
  }
  // Marks a field as visited with the shape (for fields a layout handles by hand).
  void Visit(const FFWField* field, FFWShape shape, XAssetType type = ASSET_TYPE_COUNT);
  // Every field of the description was visited.
  bool CheckVisited(const FFWNode& node, const std::string& where);
  // Nested asset: its pieces appended to the current output.
  bool AssetPieces(XAssetType type, const FFWNode& header, FFWLabel aliasSlot, FFWPieces* pieces);

 private:
  FFWZone* zone_;
  std::string* error_;
  FFWShapeMap* shapes_;
  FFWShapeMap visited_;
  FFWPieces* out_ = nullptr;
  bool failed_ = false;
  int depth_ = 0;
};
