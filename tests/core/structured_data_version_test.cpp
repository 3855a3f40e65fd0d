// Structured data versions: stamping, upgrading a stored buffer from an older version of a
// small two-version definition, clearing unknown versions and refusing buffers that do not fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/error_trap.h"
#include "core/scratch.h"
#include "core/structured_data_version.h"
#include "structured_data_builder.h"

namespace {

constexpr uint32_t kSize = 112;

// Version 3 (old):                          Version 4 (current):
//   kills int @8                              kills int @96 (moved)
//   name string[8] @12                        name string[4] @8 (shrunk)
//   gone int @20                              fresh int @12 (new)
//   rank enum {private,captain,major} @24     rank enum {captain,private,general} @16
//   list int[4] @28                           list int[2] @20 (shrunk)
//   grown int[2] @44                          grown int[4] @28 (grew)
//   small int @52                             small byte @44
//   flag bool @bit 449                        flag bool @bit 362
//   perRank int[rank] @60                     perRank int[rank] @48 (4 slots)
//   ratio float @72, sh short @76             ratio float @64, sh short @68
//   nested {a int @0, b int @4} @80           nested {b int @0, c int @4} @72
//   mixed float @88                           mixed int @84 (other category)
//   title string[12] @92                      title enum @88 (text to enum)
class StructuredDataVersionTest : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    Hunk_ScratchInit();

    uint32_t rankOld = oldB.AddEnum({{"private", 0}, {"captain", 1}, {"major", 2}}, 3);
    uint32_t listOld = oldB.AddIndexedArray(4, sdtype::Int(), 4);
    uint32_t grownOld = oldB.AddIndexedArray(2, sdtype::Int(), 4);
    uint32_t perRankOld = oldB.AddEnumArray(static_cast<int32_t>(rankOld), sdtype::Int(), 4);
    oldB.AddStruct({{"kills", sdtype::Int(), 8},
                    {"name", sdtype::Str(8), 12},
                    {"gone", sdtype::Int(), 20},
                    {"rank", sdtype::Enum(rankOld), 24},
                    {"list", sdtype::Indexed(listOld), 28},
                    {"grown", sdtype::Indexed(grownOld), 44},
                    {"small", sdtype::Int(), 52},
                    {"flag", sdtype::Bool(), 449},
                    {"perRank", sdtype::EnumArray(perRankOld), 60},
                    {"ratio", sdtype::Float(), 72},
                    {"sh", sdtype::Short(), 76},
                    {"nested", sdtype::Struct(1), 80},
                    {"mixed", sdtype::Float(), 88},
                    {"title", sdtype::Str(12), 92}},
                   kSize);
    oldB.AddStruct({{"a", sdtype::Int(), 0}, {"b", sdtype::Int(), 4}}, 8);

    uint32_t rankNew = newB.AddEnum({{"captain", 0}, {"private", 1}, {"general", 2}}, 4);
    uint32_t listNew = newB.AddIndexedArray(2, sdtype::Int(), 4);
    uint32_t grownNew = newB.AddIndexedArray(4, sdtype::Int(), 4);
    uint32_t perRankNew = newB.AddEnumArray(static_cast<int32_t>(rankNew), sdtype::Int(), 4);
    newB.AddStruct({{"kills", sdtype::Int(), 96},
                    {"name", sdtype::Str(4), 8},
                    {"fresh", sdtype::Int(), 12},
                    {"rank", sdtype::Enum(rankNew), 16},
                    {"list", sdtype::Indexed(listNew), 20},
                    {"grown", sdtype::Indexed(grownNew), 28},
                    {"small", sdtype::Byte(), 44},
                    {"flag", sdtype::Bool(), 362},
                    {"perRank", sdtype::EnumArray(perRankNew), 48},
                    {"ratio", sdtype::Float(), 64},
                    {"sh", sdtype::Short(), 68},
                    {"nested", sdtype::Struct(1), 72},
                    {"mixed", sdtype::Int(), 84},
                    {"title", sdtype::Enum(rankNew), 88}},
                   kSize);
    newB.AddStruct({{"b", sdtype::Int(), 0}, {"c", sdtype::Int(), 4}}, 8);

    set = std::make_unique<SdDefSet>(
        "mp/versions.def", std::vector<StructuredDataDef>{newB.Build(4, 0x2222, sdtype::Struct(0), kSize),
                                                          oldB.Build(3, 0x1111, sdtype::Struct(0), kSize)});
  }
  void TearDown() override {
    Hunk_ScratchReset();
    ErrorTrapFixture::TearDown();
  }

  const StructuredDataDef* Current() const { return &set->defs[0]; }
  const StructuredDataDef* Old() const { return &set->defs[1]; }

  template <class Write>
  void Put(const StructuredDataDef* def, std::vector<const char*> path, Write write) {
    StructuredDataCursor cursor = SdWalk(def, path);
    ASSERT_EQ(cursor.error, 0);
    uint8_t* data = bytes.data();
    write(&cursor, &data);
  }
  StructuredDataCursor At(std::vector<const char*> path) {
    StructuredDataCursor cursor = SdWalk(Current(), path);
    EXPECT_EQ(cursor.error, 0);
    return cursor;
  }
  int32_t Int(std::vector<const char*> path) {
    StructuredDataCursor c = At(path);
    const uint8_t* data = bytes.data();
    return StructuredData_ReadInt(&c, &data);
  }
  std::string Text(std::vector<const char*> path) {
    StructuredDataCursor c = At(path);
    const uint8_t* data = bytes.data();
    return StructuredData_ReadString(&c, &data);
  }

  void FillOldBuffer() {
    bytes.assign(kSize, 0);
    StructuredData_StampVersion(Old(), bytes.data());
    auto setInt = [this](std::vector<const char*> path, int32_t v) {
      Put(Old(), path, [v](auto* c, auto* d) { StructuredData_SetInt(c, d, v); });
    };
    auto setText = [this](std::vector<const char*> path, const char* t) {
      Put(Old(), path, [t](auto* c, auto* d) { EXPECT_LE(StructuredData_SetString(c, d, t), SD_WRITE_UNCHANGED); });
    };
    setInt({"kills"}, 1234);
    setText({"name"}, "abc");
    setInt({"gone"}, 77);
    setText({"rank"}, "private");
    for (int i = 0; i < 4; ++i) setInt({"list", std::to_string(i).c_str()}, 10 + i);
    setInt({"grown", "0"}, 20);
    setInt({"grown", "1"}, 21);
    setInt({"small"}, 300);  // does not fit the new byte
    Put(Old(), {"flag"}, [](auto* c, auto* d) { StructuredData_SetBool(c, d, true); });
    setInt({"perRank", "private"}, 31);
    setInt({"perRank", "captain"}, 32);
    setInt({"perRank", "major"}, 33);
    Put(Old(), {"ratio"}, [](auto* c, auto* d) { StructuredData_SetFloat(c, d, 0.75f); });
    Put(Old(), {"sh"}, [](auto* c, auto* d) { StructuredData_SetShort(c, d, -12); });
    setInt({"nested", "a"}, 41);
    setInt({"nested", "b"}, 42);
    Put(Old(), {"mixed"}, [](auto* c, auto* d) { StructuredData_SetFloat(c, d, 2.0f); });
    setText({"title"}, "general");
  }

  SdDefBuilder oldB;
  SdDefBuilder newB;
  std::unique_ptr<SdDefSet> set;
  std::vector<uint8_t> bytes;
};

TEST_F(StructuredDataVersionTest, StampCopiesVersionAndChecksum) {
  bytes.assign(kSize, 0xAA);
  StructuredData_StampVersion(Current(), bytes.data());
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 9),
            (std::vector<uint8_t>{4, 0, 0, 0, 0x22, 0x22, 0, 0, 0xAA}));
  const uint8_t* data = bytes.data();
  EXPECT_EQ(StructuredData_ReadBufferVersion(&data), 4);
}

TEST_F(StructuredDataVersionTest, CurrentBufferIsLeftAsItIs) {
  bytes.assign(kSize, 0);
  for (uint32_t i = 8; i < kSize; ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  StructuredData_StampVersion(Current(), bytes.data());
  std::vector<uint8_t> before = bytes;
  StructuredDataBuffer buffer{bytes.data(), kSize};
  EXPECT_TRUE(StructuredData_UpgradeBuffer(&set->set, &buffer));
  EXPECT_EQ(bytes, before);
}

TEST_F(StructuredDataVersionTest, OldBufferIsTranslatedByNameAndStamped) {
  FillOldBuffer();
  StructuredDataBuffer buffer{bytes.data(), kSize};
  testing::internal::CaptureStdout();
  bool upgraded = StructuredData_UpgradeBuffer(&set->set, &buffer);
  std::string output = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(upgraded);
  EXPECT_NE(output.find("Translating structured data from version 3 to 4...\n"), std::string::npos) << output;
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8), (std::vector<uint8_t>{4, 0, 0, 0, 0x22, 0x22, 0, 0}));

  EXPECT_EQ(Int({"kills"}), 1234);       // moved
  EXPECT_EQ(Text({"name"}), "abc");      // still fits
  EXPECT_EQ(Int({"fresh"}), 0);          // new
  EXPECT_EQ(Text({"rank"}), "private");  // by name: index 0 became 1
  EXPECT_EQ(bytes[16], 1);
  EXPECT_EQ(Int({"list", "0"}), 10);     // shrunk: the first elements stay
  EXPECT_EQ(Int({"list", "1"}), 11);
  EXPECT_EQ(Int({"grown", "1"}), 21);    // grew: zeros in the tail
  EXPECT_EQ(Int({"grown", "2"}), 0);
  EXPECT_EQ(Int({"grown", "3"}), 0);
  EXPECT_EQ(Int({"small"}), 0);          // 300 does not fit a byte
  StructuredDataCursor flag = At({"flag"});
  const uint8_t* data = bytes.data();
  EXPECT_TRUE(StructuredData_ReadBool(&flag, &data));
  EXPECT_EQ(Int({"perRank", "private"}), 31);  // enum array elements follow their entry names
  EXPECT_EQ(Int({"perRank", "captain"}), 32);
  EXPECT_EQ(Int({"perRank", "general"}), 0);   // "major" is gone
  StructuredDataCursor ratio = At({"ratio"});
  EXPECT_EQ(StructuredData_ReadFloat(&ratio, &data), 0.75f);
  StructuredDataCursor sh = At({"sh"});
  EXPECT_EQ(StructuredData_ReadShort(&sh, &data), -12);
  EXPECT_EQ(Int({"nested", "b"}), 42);
  EXPECT_EQ(Int({"nested", "c"}), 0);
  EXPECT_EQ(Int({"mixed"}), 0);             // float into int: another category, dropped
  EXPECT_EQ(Text({"title"}), "general");    // a string becomes the enum entry of that name
  // The bytes of members that are gone do not survive: "gone" (77) was at 20, now list[0].
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 77), 0);
}

TEST_F(StructuredDataVersionTest, UnknownVersionIsClearedAndStamped) {
  FillOldBuffer();
  bytes[0] = 99;
  StructuredDataBuffer buffer{bytes.data(), kSize};
  EXPECT_FALSE(StructuredData_UpgradeBuffer(&set->set, &buffer));
  std::vector<uint8_t> expected(kSize, 0);
  StructuredData_StampVersion(Current(), expected.data());
  EXPECT_EQ(bytes, expected);
}

TEST_F(StructuredDataVersionTest, BufferTooLargeToTranslateIsClearedWithAWarning) {
  FillOldBuffer();
  bytes.resize(SD_TRANSLATION_BUFFER_BYTES + 1, 0x55);
  StructuredDataBuffer buffer{bytes.data(), static_cast<uint32_t>(bytes.size())};

  // Translating directly leaves it untouched.
  std::vector<uint8_t> before = bytes;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(StructuredData_Translate(Old(), Current(), &buffer));
  std::string output = testing::internal::GetCapturedStdout();
  EXPECT_NE(output.find("Warning: Unable to translate structured data between different versions because the "
                        "buffer is size 37885 and we only have room for sizeof(StructuredDataTranslationBuffer) = "
                        "37884.\n"),
            std::string::npos)
      << output;
  EXPECT_EQ(bytes, before);

  // Upgrading clears it and stamps the current header.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(StructuredData_UpgradeBuffer(&set->set, &buffer));
  testing::internal::GetCapturedStdout();
  std::vector<uint8_t> expected(bytes.size(), 0);
  StructuredData_StampVersion(Current(), expected.data());
  EXPECT_EQ(bytes, expected);
}

TEST_F(StructuredDataVersionTest, LayoutsLargerThanTheBufferAreNotTranslated) {
  FillOldBuffer();
  set->defs[1].size = kSize + 8;  // the old layout would be read past the buffer
  StructuredDataBuffer buffer{bytes.data(), kSize};
  std::vector<uint8_t> before = bytes;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(StructuredData_Translate(Old(), Current(), &buffer));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(bytes, before);
}

TEST_F(StructuredDataVersionTest, BufferSmallerThanTheCurrentVersionIsADropError) {
  FillOldBuffer();
  StructuredDataBuffer buffer{bytes.data(), kSize - 1};
  EXPECT_TRUE(QzTest_Unwound([&] { StructuredData_UpgradeBuffer(&set->set, &buffer); }));
  EXPECT_STREQ(Com_GetErrorMessage(), "Structured data (mp/versions.def) requires 112 bytes but only 111 are available.");
}

TEST_F(StructuredDataVersionTest, TranslationIntoAReducedLayoutAndBackKeepsOnlyWhatItDefines) {
  // The reduced layout keeps kills and nested.b only.
  SdDefBuilder reducedB;
  reducedB.AddStruct({{"kills", sdtype::Int(), 100}, {"nested", sdtype::Struct(1), 8}}, kSize);
  reducedB.AddStruct({{"b", sdtype::Int(), 0}}, 4);
  SdDefSet reduced("mp/reduced.def", {reducedB.Build(1, 1, sdtype::Struct(0), kSize)});

  FillOldBuffer();
  StructuredDataBuffer buffer{bytes.data(), kSize};
  testing::internal::CaptureStdout();
  ASSERT_TRUE(StructuredData_Translate(Old(), Current(), &buffer));
  ASSERT_TRUE(StructuredData_Translate(Current(), &reduced.defs[0], &buffer));
  ASSERT_TRUE(StructuredData_Translate(&reduced.defs[0], Current(), &buffer));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Int({"kills"}), 1234);
  EXPECT_EQ(Int({"nested", "b"}), 42);
  EXPECT_EQ(Text({"name"}), "");
  EXPECT_EQ(Int({"list", "0"}), 0);
  // The header bytes are not stamped by a translation.
  EXPECT_EQ(bytes[0], 0);
}

}  // namespace
