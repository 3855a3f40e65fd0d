#pragma once
// Round trips of described assets: the fastfile writer lays a small zone out, the real zone
// stream loader reads it on the test thread, and every loaded field is compared with its
// description; every cut of the stream and every packed reference made bad is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "database/asset_lookup.h"
#include "database/fastfile_test_builder.h"
#include "fastfile_writer/zone_layouts_common.h"
#include "fastfile_writer/zone_stream_writer.h"
#include "script/scr_string.h"

namespace roundtrip {

using fftest::Bytes;
using fftest::Get32;
using fftest::Get64;

struct Asset {
  XAssetType type;
  FFWNode header;
  FFWLabel aliasSlot = FFW_NO_LABEL;
};

struct RoundTripCase {
  std::string name;
  // The zone's assets; the last one is the one compared.
  std::function<std::vector<Asset>(FFWZone*)> build;
  // Checks through the record structs, on the loaded header of the last asset.
  std::function<void(const uint8_t*)> check;
};

// Byte ranges of a header that its type's link step rewrites, or (type ASSET_TYPE_COUNT and a
// record size) of every nested record of that size that the loader rewrites.
struct Rewritten {
  XAssetType type;
  size_t begin;
  size_t end;
  size_t recordSize = 0;
};

inline Bytes Pattern(size_t size, uint8_t seed) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

inline void Set8(FFWNode* n, size_t at, uint8_t v) { n->bytes.at(at) = v; }
inline void Set16(FFWNode* n, size_t at, uint16_t v) {
  n->bytes.at(at + 1);
  std::memcpy(n->bytes.data() + at, &v, 2);
}
inline void Set32(FFWNode* n, size_t at, uint32_t v) {
  n->bytes.at(at + 3);
  std::memcpy(n->bytes.data() + at, &v, 4);
}
// Fills the record's plain bytes from `from` to its end with a pattern (fields come later).
inline void Fill(FFWNode* n, size_t from, size_t to, uint8_t seed) {
  for (size_t i = from; i < to && i < n->bytes.size(); ++i) n->bytes[i] = static_cast<uint8_t>(seed + i * 13);
}

// A header with only its name.
inline FFWNode Named(size_t size, uint32_t nameAt, const char* name) {
  FFWNode n = FFW_MakeNode(size);
  FFW_NodeString(&n, nameAt, name);
  return n;
}
inline FFWField& AssetField(FFWNode* n, uint32_t at, FFWNode header) {
  FFWField& f = FFW_NodeField(n, at);
  f.records.push_back(std::move(header));
  return f;
}

inline bool HasNoLinkStep(XAssetType type) {
  switch (type) {
    case ASSET_TYPE_MATERIAL:
    case ASSET_TYPE_COMPUTESHADER:
    case ASSET_TYPE_VERTEXSHADER:
    case ASSET_TYPE_HULLSHADER:
    case ASSET_TYPE_DOMAINSHADER:
    case ASSET_TYPE_PIXELSHADER:
    case ASSET_TYPE_VERTEXDECL:
    case ASSET_TYPE_TECHSET:
    case ASSET_TYPE_COLORIZATION:
    case ASSET_TYPE_COLORIZATIONSET:
    case ASSET_TYPE_TONEMAPPING:
      return true;
    default:
      return false;
  }
}

class RoundTripTest : public fftest::FastFileFixture {
 protected:
  void SetUp() override {
    FastFileFixture::SetUp();
    // Lookups by name (sound aliases, effects) find or make their default without waiting.
    Sys_SetDatabaseIdle(true);
  }

  void Fresh() {
    ResetDatabase();
    AddZone(1, "test_zone", DB_ZONE_CODE);
    g_loadingZoneIndex = 1;
    Hunk_InitZoneMemory();
  }

  std::string Load(const Bytes& stream) {
    return Fatal([&] { ReadFromMemory(fftest::PlainStored(stream)); });
  }

  // The header that entry i of the asset list holds after loading.
  static const uint8_t* ListedHeader(size_t i) {
    const auto* list = reinterpret_cast<const uint8_t*>(DB_GetZoneAssetList());
    const auto* entries = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(Get64(list + 24)));
    return reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(Get64(entries + 16 * i + 8)));
  }

  static const uint8_t* Ptr(const uint8_t* at) {
    return reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(Get64(at)));
  }
  static const uint8_t* Found(XAssetType type, const std::string& name) {
    XAssetEntry* entry = DB_FindXAssetEntry(type, name.c_str());
    return entry ? static_cast<const uint8_t*>(entry->header.data) : nullptr;
  }

  // Lays the case out; assets_ keeps the descriptions that shapes_ points into.
  void Write(const RoundTripCase& c, FFWZone* zone, FFWLayout* layout) {
    assets_ = c.build(zone);
    shapes_.clear();
    std::string error;
    for (const Asset& a : assets_) {
      ASSERT_TRUE(FFW_AddDescribedAsset(zone, a.type, a.header, &error, a.aliasSlot, &shapes_)) << error;
    }
    ASSERT_TRUE(FFW_LayOutZone(*zone, layout, &error)) << error;
  }

  const uint8_t* PlaceOf(const FFWLayout& layout, FFWLabel label) {
    const FFWPlace& place = layout.places.at(static_cast<size_t>(label));
    return blocks_.blocks[place.block].data + place.offset;
  }

  // Compares a loaded record with its description.
  void Compare(const FFWNode& node, const uint8_t* mem, XAssetType type, const FFWLayout& layout, const std::string& where) {
    ASSERT_NE(mem, nullptr) << where;
    std::vector<bool> skip(node.bytes.size(), false);
    for (const auto& [at, field] : node.fields) std::fill_n(skip.begin() + at, 8, true);
    for (const auto& [at, text] : node.scriptStrings) std::fill_n(skip.begin() + at, 4, true);
    for (const Rewritten& r : rewritten_) {
      if (r.type == type && (r.recordSize == 0 || r.recordSize == node.bytes.size()))
        std::fill(skip.begin() + r.begin, skip.begin() + r.end, true);
    }
    for (size_t i = 0; i < node.bytes.size(); ++i) {
      if (!skip[i]) {
        ASSERT_EQ(mem[i], node.bytes[i]) << where << " byte +" << i;
      }
    }
    for (const auto& [at, text] : node.scriptStrings) {
      const uint32_t id = Get32(mem + at);
      ASSERT_NE(id, 0u) << where << " script string +" << at;
      EXPECT_STREQ(ScrStr_ToText(id), text.c_str()) << where << " script string +" << at;
    }
    for (const auto& [at, field] : node.fields) {
      const std::string here = where + " +" + std::to_string(at);
      const uint8_t* p = Ptr(mem + at);
      auto shape = shapes_.find(&field);
      ASSERT_NE(shape, shapes_.end()) << here << " was not visited by the writer";
      const FFWShapeInfo info = shape->second;
      if (field.kind == FFW_FIELD_NULL) {
        EXPECT_EQ(p, nullptr) << here;
        continue;
      }
      ASSERT_NE(p, nullptr) << here;
      if (field.kind == FFW_FIELD_REF) {
        const uint8_t* target = PlaceOf(layout, field.ref);
        if (info.shape == FFW_SHAPE_ASSET || info.shape == FFW_SHAPE_TEMPORARY) {
          EXPECT_EQ(p, Ptr(target)) << here << " (through its alias slot)";
        } else if (info.shape == FFW_SHAPE_SOUND_ALIAS) {
          EXPECT_EQ(p, Found(ASSET_TYPE_SOUND, reinterpret_cast<const char*>(Ptr(target)))) << here;
        } else {
          EXPECT_EQ(p, target) << here;
        }
        continue;
      }
      if (field.kind == FFW_FIELD_SHARED) {
        EXPECT_EQ(Ptr(PlaceOf(layout, field.label)), p) << here << " alias slot";
      }
      switch (info.shape) {
        case FFW_SHAPE_STRING:
          EXPECT_STREQ(reinterpret_cast<const char*>(p), field.text.c_str()) << here;
          break;
        case FFW_SHAPE_BYTES:
          EXPECT_EQ(Bytes(p, p + field.bytes.size()), field.bytes) << here;
          break;
        case FFW_SHAPE_RECORDS: {
          size_t offset = 0;
          for (size_t i = 0; i < field.records.size(); ++i) {
            Compare(field.records[i], p + offset, ASSET_TYPE_COUNT, layout, here + "[" + std::to_string(i) + "]");
            offset += field.records[i].bytes.size();
          }
          break;
        }
        case FFW_SHAPE_SCRIPTS:
          for (size_t i = 0; i < field.scriptStrings.size(); ++i) {
            const uint32_t id = Get32(p + 4 * i);
            if (field.scriptStrings[i].empty()) {
              EXPECT_EQ(id, 0u) << here << "[" << i << "]";
            } else {
              EXPECT_STREQ(id ? ScrStr_ToText(id) : "", field.scriptStrings[i].c_str()) << here << "[" << i << "]";
            }
          }
          break;
        case FFW_SHAPE_ASSET:
          // Headers without a link step stay in the temporary block, which later reads reuse.
          if (!HasNoLinkStep(info.assetType)) Compare(field.records[0], p, info.assetType, layout, here);
          break;
        case FFW_SHAPE_SOUND_ALIAS:
          EXPECT_EQ(p, Found(ASSET_TYPE_SOUND, field.text)) << here;
          break;
        case FFW_SHAPE_FX_NAME:
          EXPECT_EQ(p, Found(ASSET_TYPE_FX, field.text)) << here;
          break;
        case FFW_SHAPE_TEMPORARY:
          break;
      }
    }
  }

  void ExpectRoundTrip(const RoundTripCase& c) {
    SCOPED_TRACE(c.name);
    Fresh();
    FFWZone zone;
    FFWLayout layout;
    Write(c, &zone, &layout);
    if (HasFatalFailure()) return;
    WriteSeed(c.name, layout.stream);
    ASSERT_EQ(Load(layout.stream), "");
    const Asset& last = assets_.back();
    const uint8_t* header = ListedHeader(assets_.size() - 1);
    Compare(last.header, header, last.type, layout, c.name);
    if (c.check) c.check(header);
  }

  // Every cut of the stream and every packed reference made bad is refused as a damaged stream.
  void ExpectRefused(const RoundTripCase& c) {
    SCOPED_TRACE(c.name);
    FFWZone zone;
    FFWLayout layout;
    Write(c, &zone, &layout);
    if (HasFatalFailure()) return;
    const Bytes& stream = layout.stream;
    const size_t start = FFW_ZONE_STREAM_HEADER_SIZE + FFW_ASSET_LIST_SIZE;
    const size_t step = std::max<size_t>(1, (stream.size() - start) / 120);
    for (size_t cut = start; cut < stream.size(); cut += step) {
      Fresh();
      Bytes shorter(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut));
      ASSERT_EQ(Load(shorter), DiscReadError()) << "cut at " << cut << " of " << stream.size();
    }
    Fresh();
    Bytes last(stream.begin(), stream.end() - 1);
    ASSERT_EQ(Load(last), DiscReadError()) << "last byte cut";
    // Block 7 does not exist; an offset past the main block's end does not fit.
    const uint64_t bad[] = {(uint64_t{7} << 32) | 1, (uint64_t{3} << 32) | 0xFFFFFFF0u};
    for (size_t at : layout.referenceFields) {
      for (uint64_t value : bad) {
        Fresh();
        Bytes damaged = stream;
        std::memcpy(damaged.data() + at, &value, 8);
        ASSERT_EQ(Load(damaged), DiscReadError()) << "reference at " << at;
      }
    }
  }

  // With QZ_WRITE_ZONE_SEEDS set to a folder, each case's stream is also written there: the
  // seeds of the zone asset fuzzer (scripts/make-zone-seeds.sh).
  static void WriteSeed(const std::string& name, const Bytes& stream) {
    const char* dir = std::getenv("QZ_WRITE_ZONE_SEEDS");
    if (!dir || !*dir) return;
    std::string file = name;
    for (char& ch : file) {
      if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    std::ofstream out(std::string(dir) + "/" + file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
  }

  std::vector<Asset> assets_;
  FFWShapeMap shapes_;
  std::vector<Rewritten> rewritten_;
};

}  // namespace roundtrip
