#pragma once
// Test support for the asset layout readers: writes a zone of assets field by field in the
// order the loader walks them (over the generic zone stream writer), remembers where the
// fields that accept a packed reference lie in the stream, and checks that every cut and every
// bad reference of such a stream is refused as a damaged stream.
#include <gmock/gmock.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "database/fastfile_test_builder.h"
#include "database/zone_stream_test_layouts.h"
#include "script/scr_string.h"

namespace layouttest {

using fftest::AsPtr;
using fftest::Bytes;
using fftest::Get32;
using fftest::Get64;
using fftest::Put32;
using fftest::Put64;

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The address a pointer field holds (records may be only 4-aligned: read bytewise).
inline const uint8_t* P(const uint8_t* record, size_t at) { return AsPtr<const uint8_t>(record + at); }

// A record being written: its bytes and the offsets of its fields that may hold a reference.
struct Rec {
  explicit Rec(size_t size) : bytes(size, 0) {}
  // A field that accepts a packed reference (string, inline-or-offset, asset, alias).
  Rec& Ref(size_t at, uint64_t value = STREAM_FOLLOWS) {
    Put64(bytes, at, value);
    if (value) refs.push_back(at);
    return *this;
  }
  // An always-inline pointer (any non-zero value means the data follows).
  Rec& Inline(size_t at, bool present = true) {
    Put64(bytes, at, present ? STREAM_FOLLOWS : 0);
    return *this;
  }
  Rec& U8(size_t at, uint8_t v) {
    bytes[at] = v;
    return *this;
  }
  Rec& U16(size_t at, uint16_t v) {
    std::memcpy(bytes.data() + at, &v, 2);
    return *this;
  }
  Rec& U32(size_t at, uint32_t v) {
    Put32(bytes, at, v);
    return *this;
  }
  Rec& Fill(size_t at, size_t count, uint8_t v) {
    std::memset(bytes.data() + at, v, count);
    return *this;
  }
  Bytes bytes;
  std::vector<size_t> refs;
};

// Bytes 1, 2, 3, ... (a recognisable pattern for data arrays).
inline Bytes Pattern(size_t size, uint8_t first = 1) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(first + i);
  return b;
}

class LayoutWriter {
 public:
  void Enter(int32_t block) { w_.Enter(block); }
  void Leave() { w_.Leave(); }
  void Align(uint64_t alignment) { w_.Align(alignment); }

  void Emit(const Rec& rec) {
    if (w_.Block() != ZONE_BLOCK_RUNTIME) {
      for (size_t at : rec.refs) refs_.push_back(streamAt_ + at);
      streamAt_ += rec.bytes.size();
    }
    w_.Emit(rec.bytes);
  }
  void Emit(const Bytes& bytes) {
    Rec r(0);
    r.bytes = bytes;
    Emit(r);
  }
  void Data(uint64_t alignment, const Bytes& bytes) {
    Align(alignment);
    Emit(bytes);
  }
  void Text(const std::string& text) {
    Bytes b(text.begin(), text.end());
    b.push_back(0);
    Emit(b);
  }
  // The block-0 entry of an inline asset reference: aligned, then the header and its data.
  void InlineAsset(XAssetType type, const std::function<void()>& write) {
    Enter(ZONE_BLOCK_TEMP);
    Align(DB_GetXAssetHeaderAlignment(type));
    write();
    Leave();
  }

  fftest::ZoneStreamWriter& Raw() { return w_; }
  const std::vector<size_t>& Refs() const { return refs_; }

 private:
  fftest::ZoneStreamWriter w_;
  size_t streamAt_ = 112;  // after the stream header and the asset list
  std::vector<size_t> refs_;
};

// One listed asset: its type and the writer of its header and data (inside its block-0 entry).
struct ListedAsset {
  XAssetType type;
  std::function<void(LayoutWriter&)> write;
};

// A zone: its script strings, then the listed assets written inline in order.
inline Bytes WriteLayoutZone(LayoutWriter& lw, const std::vector<std::string>& strings,
                             const std::vector<ListedAsset>& assets, std::vector<size_t>* refs = nullptr) {
  auto& w = lw.Raw();
  w.SetAssetList(static_cast<int32_t>(strings.size()), strings.empty() ? 0 : STREAM_FOLLOWS,
                 static_cast<int32_t>(assets.size()), STREAM_FOLLOWS, 0);
  lw.Enter(ZONE_BLOCK_MAIN);
  lw.Enter(ZONE_BLOCK_MAIN);
  if (!strings.empty()) {
    lw.Align(8);
    for (size_t i = 0; i < strings.size(); ++i) lw.Emit(Rec(8).Inline(0));
    for (const std::string& s : strings) lw.Text(s);
  }
  lw.Leave();
  lw.Leave();
  lw.Enter(ZONE_BLOCK_MAIN);
  lw.Align(4);
  for (const ListedAsset& a : assets) lw.Emit(Rec(16).U32(0, a.type).Ref(8));
  for (const ListedAsset& a : assets) lw.InlineAsset(a.type, [&] { a.write(lw); });
  lw.Leave();
  if (refs) *refs = lw.Refs();
  return w.Finish();
}

// A material with one technique group (3 bytes at +32, 2 shorts at +72); other layouts refer
// to materials.
inline void WriteTestMaterial(LayoutWriter& lw, const std::string& name) {
  lw.Emit(Rec(720).Ref(0).Ref(704).U8(712, 1));
  lw.Enter(ZONE_BLOCK_MAIN);
  lw.Text(name);
  lw.Align(4);
  lw.Emit(Rec(128).U32(0, 3).Inline(32).U32(20, 2).Inline(72));
  lw.Data(16, Pattern(3, 0x31));
  lw.Data(2, Pattern(4, 0x41));
  lw.Leave();
}

// One case of a layout table: a zone and the checks of what it loads into.
struct LayoutCase {
  const char* name;
  std::vector<std::string> strings;
  std::vector<ListedAsset> assets;
  // Checks the last listed asset's header (as the asset list's entry holds it after loading).
  std::function<void(const uint8_t* header)> check;
};

// The reading and refusal checks shared by the layout tests.
class LayoutTest : public fftest::FastFileFixture {
 protected:
  void SetUp() override {
    FastFileFixture::SetUp();
    // Lookups by name (sound aliases, effects) find or make their default without waiting.
    Sys_SetDatabaseIdle(true);
  }

  // A fresh database and zone memory for the next load of the same test.
  void Fresh() {
    ResetDatabase();
    AddZone(1, "test_zone", DB_ZONE_CODE);
    g_loadingZoneIndex = 1;
    Hunk_InitZoneMemory();
  }

  std::string Load(const Bytes& stream) {
    return Fatal([&] { ReadFromMemory(fftest::PlainStored(stream)); });
  }

  // The header that the asset list's entry i holds after loading.
  static const uint8_t* ListedHeader(size_t i) {
    const XAssetList* list = DB_GetZoneAssetList();
    const auto* entries = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(list->assets));
    return AsPtr(entries + sizeof(XAsset) * i + offsetof(XAsset, header));
  }

  static std::string Text(const uint8_t* record, size_t at) {
    const char* p = AsPtr<const char>(record + at);
    return p ? std::string(p) : std::string("(null)");
  }
  static std::string ScriptText(const uint8_t* record, size_t at) {
    uint32_t id = Get32(record + at);
    const char* text = id ? ScrStr_ToText(id) : nullptr;
    return text ? text : "(none)";
  }
  static Bytes Data(const uint8_t* record, size_t at, size_t size) {
    const uint8_t* p = AsPtr(record + at);
    return p ? Bytes(p, p + size) : Bytes();
  }
  static std::string NameOf(XAssetType type, const uint8_t* header) {
    return header ? Text(header, static_cast<size_t>(DB_XAssetNameOffsets[type])) : "(null)";
  }

  // Loads the case and runs its checks.
  void ExpectLoads(const LayoutCase& c) {
    SCOPED_TRACE(c.name);
    Fresh();
    LayoutWriter lw;
    Bytes stream = WriteLayoutZone(lw, c.strings, c.assets);
    ASSERT_EQ(Load(stream), "");
    if (c.check) c.check(ListedHeader(c.assets.size() - 1));
  }

  // Every cut of the stream and every bad reference in a field that accepts one is refused.
  void ExpectRefused(const LayoutCase& c) {
    SCOPED_TRACE(c.name);
    LayoutWriter lw;
    std::vector<size_t> refs;
    Bytes stream = WriteLayoutZone(lw, c.strings, c.assets, &refs);
    ASSERT_FALSE(refs.empty());
    size_t step = std::max<size_t>(1, (stream.size() - 112) / 160);
    for (size_t cut = 112; cut < stream.size(); cut += step) {
      Fresh();
      Bytes shorter(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut));
      ASSERT_EQ(Load(shorter), DiscReadError()) << "cut at " << cut << " of " << stream.size();
    }
    // Block 7 does not exist; an offset past the main block's end does not fit.
    const uint64_t bad[] = {(uint64_t{7} << 32) | 1, (uint64_t{3} << 32) | 0xFFFFFFF0u};
    for (size_t at : refs) {
      for (uint64_t value : bad) {
        Fresh();
        Bytes damaged = stream;
        Put64(damaged, at, value);
        ASSERT_EQ(Load(damaged), DiscReadError()) << "reference at " << at;
      }
    }
  }

  // Streams with a few bytes changed at random load or fail with an error; none of them may
  // reach memory outside the zone (the sanitizers watch that).
  void ExpectMutationsHandled(const LayoutCase& c, uint32_t seed) {
    SCOPED_TRACE(c.name);
    LayoutWriter lw;
    Bytes stream = WriteLayoutZone(lw, c.strings, c.assets);
    std::mt19937 random(seed);
    for (int round = 0; round < 60; ++round) {
      Fresh();
      Bytes mutated = stream;
      int changes = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < changes; ++i) {
        size_t at = 112 + random() % (mutated.size() - 112);
        mutated[at] = static_cast<uint8_t>(random());
      }
      Load(mutated);
    }
  }
};

}  // namespace layouttest
