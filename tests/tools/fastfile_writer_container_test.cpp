// The fastfile container around a zone stream, checked against the file layout: the
// 24-byte header, the plain and signed forms, the block cut with zero padding, the digest
// chain recomputed with OpenSSL's SHA-256, zone names and the written "%s.ff".
#include <string>
#include <vector>

#include "fastfile_writer/fastfile_container_writer.h"
#include "fastfile_writer/zone_assets_writer.h"
#include "ffw_test_support.h"

namespace {

constexpr size_t kBlock = FFW_STREAM_BLOCK_SIZE;

// Both assets go through the real layout code, and the result stays small enough for one data
// block, which the signed test relies on.
std::vector<uint8_t> SmallZoneStream() {
  FFWZone zone;
  FFW_InitZone(&zone);
  std::string error;
  const std::string text = "exec default_mp.cfg\n";
  EXPECT_TRUE(FFW_AddRawFile(&zone, "startup.cfg", text.data(), text.size(), &error)) << error;
  EXPECT_TRUE(FFW_AddStringTable(&zone, FFWStringTable{"mp/t.csv", 1, 2, {"a", "b"}}, &error)) << error;
  FFWLayout layout;
  EXPECT_TRUE(FFW_LayOutZone(zone, &layout, &error)) << error;
  return layout.stream;
}

// A stream of exactly `size` bytes: the list and one asset whose body is one big record.
std::vector<uint8_t> ZoneStreamOfSize(size_t size) {
  FFWZone zone;
  FFW_InitZone(&zone);
  // The fixed part is 112 bytes of stream header and asset list, 8 for the null script string, 16
  // for the asset entry and 8 for the record, 144 in all; a size of 8192 leaves 8048 bytes of
  // filler. The subtraction is unsigned, so size must not be below 144.
  const size_t fixed = FFW_ZONE_STREAM_HEADER_SIZE + FFW_ASSET_LIST_SIZE + 8 + 16 + 8;
  std::vector<uint8_t> filler(size - fixed);
  // i * 7 alone repeats every 256 bytes and would make the 8192-byte stretches identical. Adding i
  // >> 13 shifts the pattern by one for each stretch, so neighbouring blocks get different digests
  // and a swapped pair shows.
  for (size_t i = 0; i < filler.size(); ++i) filler[i] = static_cast<uint8_t>(i * 7 + (i >> 13));
  FFWPieces body;
  FFW_EnterBlock(&body, FFW_BLOCK_MAIN);
  FFW_AddBytes(&body, filler.data(), filler.size(), 1);
  FFW_LeaveBlock(&body);
  FFW_AddAsset(&zone, ASSET_TYPE_RAWFILE, FFW_AssetReferencePieces(ASSET_TYPE_RAWFILE, FFW_MakeRecord(8), body));
  FFWLayout layout;
  std::string error;
  EXPECT_TRUE(FFW_LayOutZone(zone, &layout, &error)) << error;
  EXPECT_EQ(layout.stream.size(), size);
  return layout.stream;
}

FFWFileOptions Options(bool sign, uint8_t compression) {
  FFWFileOptions o;
  o.sign = sign;
  o.compression = compression;
  if (sign) o.privateKey = FfwTest_Keys().privateDer;
  return o;
}

std::vector<uint8_t> Build(const char* zone, const std::vector<uint8_t>& stream, const FFWFileOptions& options) {
  std::vector<uint8_t> file;
  std::string error;
  EXPECT_TRUE(FFW_BuildFastFile(zone, stream, options, &file, &error)) << error;
  return file;
}

void ExpectFileHeader(const std::vector<uint8_t>& file, const char* magic, uint8_t compression) {
  ASSERT_GE(file.size(), FFW_FILE_HEADER_SIZE);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 8), magic);
  EXPECT_EQ(FfwTest_U32(file, 8), 565u);
  EXPECT_EQ(file[13], compression);
  for (size_t i : {12u, 14u, 15u}) EXPECT_EQ(file[i], 0) << i;
  EXPECT_EQ(FfwTest_U32(file, 16), 0u);
  EXPECT_EQ(FfwTest_U32(file, 20), 0u);
}

// Walks a signed file as a verifier would and returns the concatenated data blocks.
std::vector<uint8_t> CheckSignedStream(const std::vector<uint8_t>& file, const char* zone, size_t* hashBlocksOut = nullptr) {
  std::vector<uint8_t> data;
  // The count includes the signed header as block 0, so hash and data blocks start at 1.
  const size_t blocks = (file.size() - FFW_FILE_HEADER_SIZE) / kBlock;
  EXPECT_EQ((file.size() - FFW_FILE_HEADER_SIZE) % kBlock, 0u);
  const uint8_t* h = file.data() + FFW_FILE_HEADER_SIZE;
  EXPECT_EQ(std::string(h, h + 8), "QZffs100");
  std::vector<uint8_t> name(h + 300, h + 332);
  // The name field is 32 bytes, filled up with zeros; comparing the full width also catches stray
  // bytes behind the name.
  std::vector<uint8_t> expectedName(32, 0);
  std::memcpy(expectedName.data(), zone, std::strlen(zone));
  EXPECT_EQ(name, expectedName);
  // The header digest covers bytes 300 to 8143: the zone name and the table of hash block digests
  // from 336 on. It lies outside that range itself, at 12 to 43, so storing it does not change
  // what it covers.
  const auto headerDigest = FfwTest_Sha256(h + 300, 8144 - 300);
  EXPECT_EQ(std::vector<uint8_t>(h + 12, h + 44), std::vector<uint8_t>(headerDigest.begin(), headerDigest.end()));

  size_t hashBlocks = 0;
  size_t block = 1;
  while (block < blocks) {
    const uint8_t* hashBlock = h + block * kBlock;
    const auto hd = FfwTest_Sha256(hashBlock, kBlock);
    // Hash block n, counted from 0, has its digest at 336 + 32 * n, so the third one is expected
    // at 400.
    EXPECT_EQ(std::vector<uint8_t>(h + 336 + 32 * hashBlocks, h + 368 + 32 * hashBlocks), std::vector<uint8_t>(hd.begin(), hd.end()))
        << "hash block " << hashBlocks;
    ++block;
    size_t k = 0;
    // A hash block holds 8192 / 32 = 256 digests, one for each data block behind it. The group
    // ends there or at the end of the file, whichever comes first.
    for (; k < 256 && block < blocks; ++k, ++block) {
      const uint8_t* dataBlock = h + block * kBlock;
      const auto dd = FfwTest_Sha256(dataBlock, kBlock);
      EXPECT_EQ(std::vector<uint8_t>(hashBlock + 32 * k, hashBlock + 32 * k + 32), std::vector<uint8_t>(dd.begin(), dd.end()))
          << "data block " << k << " of hash block " << hashBlocks;
      data.insert(data.end(), dataBlock, dataBlock + kBlock);
    }
    // Digests of blocks that the group does not have stay zero.
    for (; k < 256; ++k) {
      for (size_t i = 0; i < 32; ++i) EXPECT_EQ(hashBlock[32 * k + i], 0) << "unused entry " << k;
    }
    ++hashBlocks;
  }
  // Whatever follows the last digest in use has to be zero, including the bytes from 8144 on that
  // the header digest leaves out.
  for (size_t i = 336 + 32 * hashBlocks; i < 8192; ++i) {
    if (h[i] != 0) {
      ADD_FAILURE() << "signed header byte " << i << " is not zero";
      break;
    }
  }
  if (hashBlocksOut) *hashBlocksOut = hashBlocks;
  return data;
}

TEST(FastFileWriterContainer, PlainFormCarriesTheCompressedOrStoredStream) {
  const std::vector<uint8_t> stream = SmallZoneStream();
  const std::vector<uint8_t> zlibFile = Build("plain_zone", stream, Options(false, FFW_COMPRESSION_ZLIB));
  ExpectFileHeader(zlibFile, "QZffu100", 0);
  std::vector<uint8_t> inflated;
  size_t used = 0;
  ASSERT_TRUE(FfwTest_Inflate(zlibFile.data() + 24, zlibFile.size() - 24, &inflated, &used));
  // The plain form has no padding, so the compressed stream must end on the last byte of the file.
  EXPECT_EQ(used, zlibFile.size() - 24);
  EXPECT_EQ(inflated, stream);

  const std::vector<uint8_t> storedFile = Build("plain_zone", stream, Options(false, FFW_COMPRESSION_STORED));
  ExpectFileHeader(storedFile, "QZffu100", 2);
  EXPECT_EQ(std::vector<uint8_t>(storedFile.begin() + 24, storedFile.end()), stream);
}

TEST(FastFileWriterContainer, SignedFormChainsBlockDigestsUpToTheHeader) {
  const std::vector<uint8_t> stream = SmallZoneStream();
  const std::vector<uint8_t> file = Build("code_post_gfx_mp", stream, Options(true, FFW_COMPRESSION_ZLIB));
  ExpectFileHeader(file, "QZff0100", 0);
  size_t hashBlocks = 0;
  const std::vector<uint8_t> data = CheckSignedStream(file, "code_post_gfx_mp", &hashBlocks);
  EXPECT_EQ(hashBlocks, 1u);
  ASSERT_EQ(file.size(), 24 + 3 * kBlock);  // header, one hash block, one data block
  std::vector<uint8_t> inflated;
  size_t used = 0;
  ASSERT_TRUE(FfwTest_Inflate(data.data(), data.size(), &inflated, &used));
  EXPECT_EQ(inflated, stream);
  // The zlib stream ended at used; from there the block is filled with zeros, which take part in
  // its digest.
  for (size_t i = used; i < data.size(); ++i) ASSERT_EQ(data[i], 0) << "padding byte " << i;
}

TEST(FastFileWriterContainer, StoredStreamsAreCutIntoGroupsOf256DataBlocks) {
  // For 299 * 8192 + 100 bytes the last data block carries 100 bytes of stream and 8092 of
  // padding. The 300 data blocks need two hash blocks, so with the signed header the file has 303
  // blocks after its first 24 bytes.
  struct Case {
    size_t streamSize;
    size_t dataBlocks;
    size_t hashBlocks;
  } cases[] = {
      {kBlock, 1, 1},                  // exactly one block: no padding
      {256 * kBlock, 256, 1},          // a full group
      {256 * kBlock + 1, 257, 2},      // the 257th block opens the next group
      {299 * kBlock + 100, 300, 2},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> stream = ZoneStreamOfSize(c.streamSize);
    const std::vector<uint8_t> file = Build("big", stream, Options(true, FFW_COMPRESSION_STORED));
    ExpectFileHeader(file, "QZff0100", 2);
    EXPECT_EQ(file.size(), 24 + kBlock * (1 + c.hashBlocks + c.dataBlocks)) << c.streamSize;
    size_t hashBlocks = 0;
    std::vector<uint8_t> data = CheckSignedStream(file, "big", &hashBlocks);
    EXPECT_EQ(hashBlocks, c.hashBlocks) << c.streamSize;
    ASSERT_EQ(data.size(), c.dataBlocks * kBlock);
    for (size_t i = stream.size(); i < data.size(); ++i) ASSERT_EQ(data[i], 0) << "padding byte " << i;
    data.resize(stream.size());
    EXPECT_TRUE(data == stream) << c.streamSize;
  }
}

TEST(FastFileWriterContainer, SignedStreamsEndWhereTheHeaderRunsOutOfHashBlockDigests) {
  // The digest table runs from 336 to 8144, which is 7808 bytes or 244 digests. With 256 data
  // blocks of 8192 bytes behind each, 511,705,088 bytes is the limit, and one byte more would need
  // a 245th hash block.
  struct Case {
    uint64_t payload;
    uint64_t dataBlocks;
    uint64_t hashBlocks;
    bool fits;
  } cases[] = {
      {1, 1, 1, true},
      {kBlock, 1, 1, true},
      {kBlock + 1, 2, 1, true},
      {244ull * 256 * kBlock, 244 * 256, 244, true},  // 511,705,088 bytes
      {244ull * 256 * kBlock + 1, 244 * 256 + 1, 245, false},
  };
  for (const Case& c : cases) {
    uint64_t dataBlocks = 0;
    uint64_t hashBlocks = 0;
    EXPECT_EQ(FFW_SignedBlockCounts(c.payload, &dataBlocks, &hashBlocks), c.fits) << c.payload;
    // The counts are filled in even when the stream does not fit: the last case reports 62465 data
    // blocks and 245 hash blocks.
    EXPECT_EQ(dataBlocks, c.dataBlocks) << c.payload;
    EXPECT_EQ(hashBlocks, c.hashBlocks) << c.payload;
  }
}

TEST(FastFileWriterContainer, ZoneNamesArePlainFileNamesThatFitTheSignedHeader) {
  // A name must leave room for a zero in the 32-byte field, hence 31 characters at most. The
  // refused names with dots, slashes or backslashes show that a name cannot carry a path or an
  // extension of its own.
  struct Case {
    const char* name;
    bool plain;
  } cases[] = {
      {"mp_rust", true},
      {"Zone_09", true},
      {"abcdefghijklmnopqrstuvwxyz01234", true},    // 31 characters
      {"abcdefghijklmnopqrstuvwxyz012345", false},  // 32
      {"", false},
      {"../evil", false},
      {"a/b", false},
      {"a b", false},
      {"zone.ff", false},
      {"a\\b", false},
      {"caf\xc3\xa9", false},
  };
  const std::vector<uint8_t> stream = SmallZoneStream();
  for (const Case& c : cases) {
    EXPECT_EQ(FFW_IsPlainZoneName(c.name), c.plain) << c.name;
    std::vector<uint8_t> file;
    std::string error;
    // The build applies the same rule on its own, even without a signature, so a caller that skips
    // the check still gets a failure.
    EXPECT_EQ(FFW_BuildFastFile(c.name, stream, Options(false, 0), &file, &error), c.plain) << c.name;
  }
  EXPECT_FALSE(FFW_IsPlainZoneName(nullptr));
}

TEST(FastFileWriterContainer, RefusesUnknownCompressionAndUnusableKeys) {
  const std::vector<uint8_t> stream = SmallZoneStream();
  std::vector<uint8_t> file;
  std::string error;
  EXPECT_FALSE(FFW_BuildFastFile("z", stream, Options(false, 1), &file, &error));
  EXPECT_FALSE(error.empty());

  FFWFileOptions noKey = Options(false, 0);
  // Signing is asked for with an empty key, which has to fail instead of falling back to an
  // unsigned file.
  noKey.sign = true;
  EXPECT_FALSE(FFW_BuildFastFile("z", stream, noKey, &file, &error));
  FFWFileOptions publicAsPrivate = noKey;
  publicAsPrivate.privateKey = FfwTest_Keys().publicDer;
  // Emptied so that the word looked for below can only come from this call.
  error.clear();
  EXPECT_FALSE(FFW_BuildFastFile("z", stream, publicAsPrivate, &file, &error));
  EXPECT_NE(error.find("private"), std::string::npos) << error;
  FFWFileOptions garbage = noKey;
  garbage.privateKey.assign(300, 0x30);
  EXPECT_FALSE(FFW_BuildFastFile("z", stream, garbage, &file, &error));
}

TEST(FastFileWriterContainer, DefaultOptionsSignAndCompress) {
  FFWZone zone;  // a fresh zone needs no initialisation
  std::string error;
  ASSERT_TRUE(FFW_AddRawFile(&zone, "x.cfg", "x", 1, &error)) << error;
  FFWFileOptions options;
  // Only the key is set; signing and zlib come from the defaults of the struct.
  options.privateKey = FfwTest_Keys().privateDer;
  std::vector<uint8_t> file;
  ASSERT_TRUE(FFW_BuildZoneFastFile("mp_default", zone, options, &file, &error)) << error;
  ExpectFileHeader(file, "QZff0100", 0);
  const std::vector<uint8_t> data = CheckSignedStream(file, "mp_default");
  // Laying the same zone out a second time must give the stream that the build packed, so the
  // layout has to be repeatable.
  FFWLayout layout;
  ASSERT_TRUE(FFW_LayOutZone(zone, &layout, &error)) << error;
  std::vector<uint8_t> inflated;
  ASSERT_TRUE(FfwTest_Inflate(data.data(), data.size(), &inflated));
  EXPECT_EQ(inflated, layout.stream);
}

TEST(FastFileWriterContainer, WritesTheZoneFileIntoTheFolder) {
  FfwScratchDir dir;
  FFWZone zone;
  FFW_InitZone(&zone);
  std::string error;
  ASSERT_TRUE(FFW_AddRawFile(&zone, "x.cfg", "x", 1, &error)) << error;
  ASSERT_TRUE(FFW_WriteFastFile(dir.path().c_str(), "ui_mp", zone, Options(true, 0), &error)) << error;
  const std::vector<uint8_t> file = FfwTest_ReadFile(dir.path() / "ui_mp.ff");
  ExpectFileHeader(file, "QZff0100", 0);
  CheckSignedStream(file, "ui_mp");

  EXPECT_FALSE(FFW_WriteFastFile(dir.path().c_str(), "../ui_mp", zone, Options(false, 0), &error));
  // Had the name been joined to the folder as it stands, the file would have landed in the parent,
  // so that is where to look.
  EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "ui_mp.ff"));
  EXPECT_FALSE(FFW_WriteFastFile((dir.path() / "missing").c_str(), "ui_mp", zone, Options(false, 0), &error));
}

}  // namespace
