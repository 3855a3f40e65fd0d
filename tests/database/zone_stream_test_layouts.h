#pragma once
// Test layouts for the zone stream loader and their writers. They use the field shapes of the
// stream over real header sizes, so that loaded headers go through the hash like real ones.
#include <functional>
#include <string>
#include <vector>

#include "database/fastfile_test_builder.h"

namespace fftest {

// The "sink" (tracer, 120 bytes), one field of each shape:
//   0 name (string)              8 script-string index      12 element count
//  16 always-inline elements (align 8, 16 bytes: string, u64)
//  24 inline-or-offset 32-byte record (align 8)           32 asset reference to a blob
//  40 runtime data (64 bytes in block 2)                  48 embedded record: string at 48,
//     script-string index at 56, u64 at 64               72 16 bytes in block 6 (align 16)
//  80 string                                              88..119 plain bytes
constexpr XAssetType kSinkType = ASSET_TYPE_TRACER;
constexpr uint64_t kSinkSize = 120;

inline void ReadSinkEmbedded(uint8_t* record, bool atStreamStart) {
  DB_StreamRead(atStreamStart, record, 24);
  DB_StreamLoadString(record);
  DB_StreamRemapScriptString(reinterpret_cast<uint32_t*>(record + 8));
}

inline void ReadTestSink(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  DB_StreamRead(atStreamStart, h, kSinkSize);
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  DB_StreamLoadString(h);
  DB_StreamRemapScriptString(reinterpret_cast<uint32_t*>(h + 8));
  if (DB_StreamBeginInline(h + 16, 8)) {
    auto count = static_cast<int32_t>(Get32(h + 12));
    uint8_t* elements = AsPtr(h + 16);
    DB_StreamRead(true, elements, DB_StreamArraySize(count, 16));
    for (int32_t i = 0; i < count; ++i) DB_StreamLoadString(elements + 16 * i);
  }
  if (DB_StreamBeginInlineOrOffset(h + 24, 8, 32)) DB_StreamRead(true, AsPtr(h + 24), 32);
  DB_ReadXAssetRef(kBlobType, reinterpret_cast<XAssetHeader*>(h + 32));
  DB_StreamEnterBlock(ZONE_BLOCK_RUNTIME);
  if (DB_StreamBeginInline(h + 40, 8)) DB_StreamRead(true, AsPtr(h + 40), 64);
  DB_StreamLeaveBlock();
  ReadSinkEmbedded(h + 48, false);
  DB_StreamEnterBlock(ZONE_BLOCK_SCRIPT);
  if (DB_StreamBeginInline(h + 72, 16)) DB_StreamRead(true, AsPtr(h + 72), 16);
  DB_StreamLeaveBlock();
  DB_StreamLoadString(h + 80);
  DB_StreamLeaveBlock();
}

struct SinkElement {
  uint64_t string = 0;
  std::string text;
  uint64_t value = 0;
};

struct SinkPlan {
  uint64_t name = STREAM_FOLLOWS;
  std::string nameText;
  int32_t scriptIndex = 0;
  int32_t count = 0;  // as written; elements holds what follows
  uint64_t array = 0;
  std::vector<SinkElement> elements;
  uint64_t record = 0;
  Bytes recordData = Bytes(32, 0);
  uint64_t blob = 0;
  std::string blobName;
  Bytes blobData;
  uint64_t runtime = 0;
  uint64_t embeddedString = 0;
  std::string embeddedText;
  int32_t embeddedScriptIndex = 0;
  uint64_t embeddedValue = 0;
  uint64_t script = 0;
  Bytes scriptData = Bytes(16, 0);
  uint64_t string80 = 0;
  std::string string80Text;
  Bytes tail = Bytes(32, 0);
};

// Where the writer put things (offsets in their blocks).
struct SinkOffsets {
  uint64_t name = 0;
  uint64_t array = 0;
  std::vector<uint64_t> elementTexts;
  uint64_t record = 0;
  uint64_t aliasSlot = 0;
  uint64_t runtime = 0;
  uint64_t embeddedText = 0;
  uint64_t script = 0;
  uint64_t string80 = 0;
};

inline SinkOffsets WriteTestSink(ZoneStreamWriter& w, const SinkPlan& s) {
  SinkOffsets o;
  w.Align(4);
  Bytes h(kSinkSize, 0);
  Put64(h, 0, s.name);
  Put32(h, 8, static_cast<uint32_t>(s.scriptIndex));
  Put32(h, 12, static_cast<uint32_t>(s.count));
  Put64(h, 16, s.array);
  Put64(h, 24, s.record);
  Put64(h, 32, s.blob);
  Put64(h, 40, s.runtime);
  Put64(h, 48, s.embeddedString);
  Put32(h, 56, static_cast<uint32_t>(s.embeddedScriptIndex));
  Put64(h, 64, s.embeddedValue);
  Put64(h, 72, s.script);
  Put64(h, 80, s.string80);
  std::memcpy(h.data() + 88, s.tail.data(), 32);
  w.Emit(h);
  w.Enter(ZONE_BLOCK_MAIN);
  if (s.name == STREAM_FOLLOWS) o.name = w.EmitString(s.nameText);
  if (s.array) {
    o.array = w.Align(8);
    for (const SinkElement& e : s.elements) {
      w.EmitU64(e.string);
      w.EmitU64(e.value);
    }
    for (const SinkElement& e : s.elements) {
      o.elementTexts.push_back(e.string == STREAM_FOLLOWS ? w.EmitString(e.text) : 0);
    }
  }
  if (s.record == STREAM_FOLLOWS) {
    w.Align(8);
    o.record = w.Emit(s.recordData);
  }
  w.Enter(ZONE_BLOCK_TEMP);
  if (s.blob == STREAM_FOLLOWS || s.blob == STREAM_FOLLOWS_SHARED) {
    if (s.blob == STREAM_FOLLOWS_SHARED) o.aliasSlot = w.ReserveAliasSlot();
    WriteTestBlob(w, s.blobName, s.blobData);
  }
  w.Leave();
  w.Enter(ZONE_BLOCK_RUNTIME);
  if (s.runtime) {
    w.Align(8);
    o.runtime = w.Reserve(64);
  }
  w.Leave();
  if (s.embeddedString == STREAM_FOLLOWS) o.embeddedText = w.EmitString(s.embeddedText);
  w.Enter(ZONE_BLOCK_SCRIPT);
  if (s.script) {
    w.Align(16);
    o.script = w.Emit(s.scriptData);
  }
  w.Leave();
  if (s.string80 == STREAM_FOLLOWS) o.string80 = w.EmitString(s.string80Text);
  w.Leave();
  return o;
}

// A chain (netconststrings, 32 bytes): name at 0, an always-inline child chain at 8 (align 4),
// each level nested one block entry deeper.
constexpr XAssetType kChainType = ASSET_TYPE_NETCONSTSTRINGS;

inline void ReadTestChain(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  DB_StreamRead(atStreamStart, h, 32);
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  DB_StreamLoadString(h);
  if (DB_StreamBeginInline(h + 8, 4)) ReadTestChain(AsPtr(h + 8), true);
  DB_StreamLeaveBlock();
}

inline void WriteTestChain(ZoneStreamWriter& w, const std::string& name, int32_t levels) {
  w.Align(4);
  Bytes h(32, 0);
  Put64(h, 0, STREAM_FOLLOWS);
  Put64(h, 8, levels > 1 ? STREAM_FOLLOWS : 0);
  w.Emit(h);
  w.Enter(ZONE_BLOCK_MAIN);
  w.EmitString(name);
  if (levels > 1) WriteTestChain(w, name + "+", levels - 1);
  w.Leave();
}

struct AssetPlan {
  uint32_t type;
  uint64_t header;  // 0, STREAM_FOLLOWS, STREAM_FOLLOWS_SHARED or a packed alias reference
  std::function<void(ZoneStreamWriter&)> write;  // the header and its data (inline forms)
  uint64_t* aliasSlot = nullptr;                 // receives the slot of a shared header
};

struct StringPlan {
  uint64_t value;  // 0, STREAM_FOLLOWS or anything the test wants to try
  std::string text;
};

struct ResourcePlan {
  int32_t counts[5] = {};  // A .. E
  std::vector<Bytes> data;  // five arrays as they follow inline
  bool present[10] = {true, true, true, true, true, true, true, true, true, true};
};

struct ZonePlan {
  std::vector<StringPlan> strings;
  bool stringList = true;  // a list pointer even without strings
  std::vector<AssetPlan> assets;
  bool assetArray = true;
  ResourcePlan* resources = nullptr;
};

// Writes the asset list and everything the loader reads after it, in its order.
inline Bytes WriteZone(const ZonePlan& z, ZoneStreamWriter* writer = nullptr) {
  ZoneStreamWriter local;
  ZoneStreamWriter& w = writer ? *writer : local;
  w.SetAssetList(static_cast<int32_t>(z.strings.size()), z.stringList ? STREAM_FOLLOWS : 0,
                 static_cast<int32_t>(z.assets.size()), z.assetArray ? STREAM_FOLLOWS : 0,
                 z.resources ? STREAM_FOLLOWS : 0);
  w.Enter(ZONE_BLOCK_MAIN);
  w.Enter(ZONE_BLOCK_MAIN);
  if (z.stringList) {
    w.Align(8);
    for (const StringPlan& s : z.strings) w.EmitU64(s.value);
    for (const StringPlan& s : z.strings) {
      if (s.value == STREAM_FOLLOWS) w.EmitString(s.text);
    }
  }
  w.Leave();
  if (z.resources) {
    const ResourcePlan& r = *z.resources;
    w.Align(4);
    w.EmitU64(STREAM_FOLLOWS);
    w.Align(4);
    Bytes t(104, 0);
    Put32(t, 0, static_cast<uint32_t>(r.counts[0]));
    Put32(t, 4, static_cast<uint32_t>(r.counts[1]));
    Put32(t, 40, static_cast<uint32_t>(r.counts[2]));
    Put32(t, 44, static_cast<uint32_t>(r.counts[3]));
    Put32(t, 48, static_cast<uint32_t>(r.counts[4]));
    const size_t pointerAt[10] = {8, 16, 24, 32, 56, 64, 72, 80, 88, 96};
    for (int i = 0; i < 10; ++i) Put64(t, pointerAt[i], r.present[i] ? STREAM_FOLLOWS : 0);
    w.Emit(t);
    // Data arrays of A and B, slots of A and B, data of C, D, E, slots of C, D, E.
    const int dataIndex[5] = {0, 1, 4, 5, 6};
    const int slotIndex[5] = {2, 3, 7, 8, 9};
    const int32_t elementSize[5] = {8, 4, 4, 4, 4};
    auto data = [&](int g) {
      if (!r.present[dataIndex[g]]) return;
      w.Align(4);
      Bytes bytes = g < static_cast<int>(r.data.size()) ? r.data[g] : Bytes();
      bytes.resize(static_cast<size_t>(std::max(r.counts[g], 0) * elementSize[g]), 0);
      w.Emit(bytes);
    };
    auto slots = [&](int g) {
      if (!r.present[slotIndex[g]]) return;
      w.Enter(ZONE_BLOCK_RUNTIME);
      w.Align(4);
      w.Reserve(static_cast<size_t>(std::max(r.counts[g], 0)) * 8);
      w.Leave();
    };
    data(0);
    data(1);
    slots(0);
    slots(1);
    data(2);
    data(3);
    data(4);
    slots(2);
    slots(3);
    slots(4);
  }
  w.Leave();
  w.Enter(ZONE_BLOCK_MAIN);
  if (z.assetArray) {
    w.Align(4);
    for (const AssetPlan& a : z.assets) {
      Bytes entry(16, 0);
      Put32(entry, 0, a.type);
      Put64(entry, 8, a.header);
      w.Emit(entry);
    }
    for (const AssetPlan& a : z.assets) {
      w.Enter(ZONE_BLOCK_TEMP);
      if ((a.header == STREAM_FOLLOWS || a.header == STREAM_FOLLOWS_SHARED) && a.write) {
        if (a.header == STREAM_FOLLOWS_SHARED) {
          uint64_t slot = w.ReserveAliasSlot();
          if (a.aliasSlot) *a.aliasSlot = slot;
        }
        a.write(w);
      }
      w.Leave();
    }
  }
  w.Leave();
  return w.Finish();
}

}  // namespace fftest
