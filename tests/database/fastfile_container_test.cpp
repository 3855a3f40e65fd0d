// The fastfile container: header, magics, versions, compression, the signed stream's checks and
// the raw reads, on fastfiles built by the test builders.
#include <gmock/gmock.h>

#include "database/fastfile_read.h"
#include "database/fastfile_zlib_heap.h"
#include "database/fastfile_test_builder.h"

using namespace fftest;
using ::testing::HasSubstr;

namespace {

// Builds fastfiles in memory, varies or damages them, reads them as zone 1 and checks the loaded
// blobs or the fatal message. BlobZone makes the zone stream, BuildFastFile wraps it in header,
// digests and signature, and SignedLayout tells where each block landed so that a chosen one can
// be hit. Fatal runs the read and returns its message, or an empty string on success. Zone table,
// zone memory and compression choice outlive a read, so tests that read repeatedly reset what they
// depend on. Pattern repeats the same bytes for the same size and seed. The last tests drive the
// zlib heap directly.
Bytes Pattern(size_t size, uint32_t seed) {
  Bytes out(size);
  uint32_t x = seed;
  for (auto& b : out) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return out;
}

class FastFileContainerTest : public FastFileFixture {};

TEST_F(FastFileContainerTest, SignedFilesLoadInBothCompressionModes) {
  for (uint8_t compression : {FASTFILE_COMPRESSION_ZLIB, FASTFILE_COMPRESSION_STORED}) {
    SCOPED_TRACE(compression);
    ResetDatabase();
    AddZone(1, "test_zone", DB_ZONE_CODE);
    // The first pass fixes the compression mode, and a file of the other mode is then fatal, so
    // the choice is forgotten before each pass.
    DB_ResetCompressionTypeForTest();
    Hunk_InitZoneMemory();
    Bytes data = Pattern(20000, compression);
    Bytes file = BuildFastFile(BlobZone({{"first", data}, {"second", Bytes{1, 2, 3}}}), Signed(compression));
    EXPECT_EQ(Fatal([&] { ReadFromFile(file); }), "");
    ASSERT_NE(FindBlob("first"), nullptr);
    EXPECT_EQ(BlobData(FindBlob("first")), data);
    EXPECT_EQ(BlobData(FindBlob("second")), (Bytes{1, 2, 3}));
    EXPECT_EQ(DB_GetCompressionType(), compression);
  }
}

TEST_F(FastFileContainerTest, PlainStreamLoadsFromMemoryOnly) {
  FastFileOptions plain = Signed();
  // The builder then leaves out the signed header and the hash blocks: the compressed zone stream
  // follows the 24-byte file header directly.
  plain.isSigned = false;
  Bytes file = BuildFastFile(BlobZone({{"plain", Bytes{9, 8, 7}}}), plain);
  EXPECT_EQ(Fatal([&] { ReadFromMemory(file); }), "");
  EXPECT_EQ(BlobData(FindBlob("plain")), (Bytes{9, 8, 7}));

  // The first read left its blob in the database. Without this reset the null check below would
  // find that blob instead of showing that the refused file loaded nothing.
  ResetDatabase();
  AddZone(1, "test_zone", DB_ZONE_CODE);
  EXPECT_THAT(Fatal([&] { ReadFromFile(file); }), HasSubstr(DiscReadError()));
  EXPECT_EQ(FindBlob("plain"), nullptr);
}

TEST_F(FastFileContainerTest, SignedStreamAlsoLoadsFromMemory) {
  Bytes file = BuildFastFile(BlobZone({{"mem", Bytes{5}}}), Signed());
  EXPECT_EQ(Fatal([&] { ReadFromMemory(file); }), "");
  EXPECT_EQ(BlobData(FindBlob("mem")), (Bytes{5}));
}

TEST_F(FastFileContainerTest, HeaderErrors) {
  Bytes zone = BlobZone({{"x", Bytes{1}}});
  struct Case {
    const char* what;
    FastFileOptions options;
    std::string expected;
  };
  std::vector<Case> cases;
  {
    FastFileOptions o = Signed();
    // The builder copies exactly eight bytes of the magic, so a replacement must be at least that
    // long.
    o.magic = "QZff0101";
    cases.push_back({"bad magic", o, DiscReadError()});
  }
  {
    FastFileOptions o = Signed();
    o.version = 564;
    cases.push_back({"old", o, "Fastfile for zone 'test_zone' is out of date (version 564, expecting 565)"});
  }
  {
    FastFileOptions o = Signed();
    o.version = 566;
    cases.push_back({"new", o, "Fastfile for zone 'test_zone' is newer than client executable (version 566, expecting 565)"});
  }
  {
    FastFileOptions o = Signed();
    // With the top bit set, this would be negative as a signed 32-bit number and sort below 565.
    // The newer message is expected, so the comparison has to be unsigned.
    o.version = 0x80000000u;
    cases.push_back({"huge", o, "Fastfile for zone 'test_zone' is newer than client executable"});
  }
  {
    FastFileOptions o = Signed();
    // The builder compresses only for the zlib value, so the body is stored as it is and the
    // header byte names a mode the reader doesn't know.
    o.compression = 1;
    cases.push_back({"unknown compression", o, "Unknown compression type"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DB_ResetCompressionTypeForTest();
    EXPECT_THAT(Fatal([&] { ReadFromFile(BuildFastFile(zone, c.options)); }), HasSubstr(c.expected));
    EXPECT_EQ(FindBlob("x"), nullptr);
  }
}

TEST_F(FastFileContainerTest, InMemorySourceOfAnotherVersionIsSkippedSilently) {
  FastFileOptions o = Signed();
  o.version = 564;
  EXPECT_EQ(Fatal([&] { ReadFromMemory(BuildFastFile(BlobZone({{"x", Bytes{1}}}), o)); }), "");
  EXPECT_EQ(FindBlob("x"), nullptr);
  // -1 means that no mode has been chosen yet: the source is passed over without its compression
  // byte being recorded, so a later file can still pick either mode.
  EXPECT_EQ(DB_GetCompressionType(), -1);
}

TEST_F(FastFileContainerTest, CompressionChoiceStaysForTheProcess) {
  Bytes zoneA = BlobZone({{"a", Bytes{1}}});
  EXPECT_EQ(Fatal([&] { ReadFromFile(BuildFastFile(zoneA, Signed(FASTFILE_COMPRESSION_ZLIB))); }), "");
  // There is no reset between these three reads. The refused file must not replace the earlier
  // choice, which the third read shows by loading another zlib file.
  EXPECT_EQ(Fatal([&] { ReadFromFile(BuildFastFile(BlobZone({{"b", Bytes{2}}}), Signed(FASTFILE_COMPRESSION_STORED))); }),
            "Mixed compression types are not supported");
  EXPECT_EQ(FindBlob("b"), nullptr);
  // The same mode again is fine.
  EXPECT_EQ(Fatal([&] { ReadFromFile(BuildFastFile(BlobZone({{"c", Bytes{3}}}), Signed(FASTFILE_COMPRESSION_ZLIB))); }),
            "");
  EXPECT_NE(FindBlob("c"), nullptr);
}

TEST_F(FastFileContainerTest, EmptyFileAndEmptyMemorySource) {
  EXPECT_EQ(Fatal([&] { ReadFromFile(Bytes()); }), "Fastfile for zone 'test_zone' is empty.");
  EXPECT_EQ(Fatal([&] { ReadFromMemory(Bytes()); }), "Fastfile for zone 'test_zone' is empty.");
}

TEST_F(FastFileContainerTest, TruncatedFilesAreReadErrors) {
  Bytes file = BuildFastFile(BlobZone({{"x", Pattern(30000, 3)}}), Signed());
  // The cuts fall inside the 24-byte file header (4 and 20), 100 bytes into the signed header
  // block, 100 bytes into the first data block (24 + 8192 + 8192 + 100 = 16508, past the signed
  // header and the hash block), and right before the last data block, where only whole blocks
  // remain.
  for (size_t keep : {size_t{4}, size_t{20}, size_t{24 + 100}, size_t{24 + 8192 + 8192 + 100}, file.size() - 8192}) {
    SCOPED_TRACE(keep);
    Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(keep));
    EXPECT_THAT(Fatal([&] { ReadFromFile(cut); }), HasSubstr(DiscReadError()));
  }
}

// One flipped byte anywhere in the signed part fails the block it is in.
TEST_F(FastFileContainerTest, FlippedBytesFailVerification) {
  SignedLayout layout;
  Bytes file = BuildFastFile(BlobZone({{"x", Pattern(40000, 4)}}), Signed(), &layout);
  // The cases below index blocks 0, 1 and the last; with three or more these are different blocks.
  ASSERT_GE(layout.dataBlocks.size(), 3u);
  struct Case {
    const char* what;
    size_t offset;
  };
  // Offsets count from the start of the file. The covered end case hits the last byte inside the
  // digest's range, the counterpart of the tail check below. The last data block case hits byte
  // 8191 of the block, so padding after the zone stream has to be verified like data.
  const Case cases[] = {
      {"signed header magic", layout.headerBlock + 2},
      {"signed header digest", layout.headerBlock + FF_SIGNED_DIGEST + 5},
      {"signature", layout.headerBlock + FF_SIGNED_SIGNATURE + 100},
      {"zone name", layout.headerBlock + FF_SIGNED_ZONE_NAME + 1},
      {"hash digest list", layout.headerBlock + FF_SIGNED_HASH_DIGESTS + 3},
      {"covered end", layout.headerBlock + FF_SIGNED_COVERED_END - 1},
      {"hash block", layout.hashBlocks[0] + 77},
      {"first data block", layout.dataBlocks[0] + 1},
      {"middle data block", layout.dataBlocks[1] + 4000},
      {"last data block", layout.dataBlocks.back() + 8191},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetDatabase();
    AddZone(1, "test_zone", DB_ZONE_CODE);
    Bytes damaged = file;
    // XOR with a nonzero mask changes the byte whatever its value, so no case can leave the file
    // intact by chance.
    damaged[c.offset] ^= 0x40;
    EXPECT_EQ(Fatal([&] { ReadFromFile(damaged); }), DiscReadError());
  }
  // Bytes past the digest's range are not covered and not kept.
  Bytes tail = file;
  tail[layout.headerBlock + FF_SIGNED_COVERED_END + 10] ^= 1;
  EXPECT_EQ(Fatal([&] { ReadFromFile(tail); }), "");
}

TEST_F(FastFileContainerTest, SignedHeaderMustNameTheZone) {
  Bytes zone = BlobZone({{"x", Bytes{1}}});
  FastFileOptions other = Signed();
  // The builder hashes and signs the header with this name in it, so digest and signature are
  // right and only the comparison with zone 1's name can refuse the file.
  other.zoneName = "other_zone";
  EXPECT_EQ(Fatal([&] { ReadFromFile(BuildFastFile(zone, other)); }), DiscReadError());

  // A correctly signed header whose name field runs into byte 331.
  FastFileOptions unterminated = Signed();
  // The short name still ends in a zero long before this byte, so the refusal comes from the byte
  // itself being nonzero and not from a different name.
  unterminated.byte331 = 'x';
  EXPECT_EQ(Fatal([&] { ReadFromFile(BuildFastFile(zone, unterminated)); }), DiscReadError());

  // The zone's name is compared on its first 31 characters.
  ResetDatabase();
  AddZone(1, "z123456789012345678901234567890_long", DB_ZONE_CODE);
  // The signed name has exactly 31 characters, z and three runs of ten digits, and fills the
  // field; the byte after it stays zero. The zone's own name goes on with _long, which must not
  // count.
  FastFileOptions longName = Signed();
  longName.zoneName = "z123456789012345678901234567890";
  EXPECT_EQ(Fatal([&] { ReadFromFile(BuildFastFile(zone, longName)); }), "");
}

TEST_F(FastFileContainerTest, SignatureFromAnotherKeyFails) {
  FastFileOptions o = Signed();
  // The signature has the right length but ignores the digest. Every digest in the file is still
  // correct, so the signature check alone has to catch it.
  o.signer = [](const uint8_t*) { return Bytes(256, 0x5a); };
  EXPECT_EQ(Fatal([&] { ReadFromFile(BuildFastFile(BlobZone({{"x", Bytes{1}}}), o)); }), DiscReadError());
  // The built-in key does not accept files signed with the test key.
  Sys_LoadFastFileKey(nullptr);
  // The test key needs no restoring here, because the fixture's SetUp loads it again for each
  // test.
  EXPECT_EQ(Fatal([&] { ReadFromFile(BuildFastFile(BlobZone({{"x", Bytes{1}}}), Signed())); }), DiscReadError());
}

TEST_F(FastFileContainerTest, ASignedStreamLeavesTheCryptoLibrarysSharedTablesAlone) {
  // Other threads read these tables while a zone loads: only start-up sets them.
  DB_InitFastFileCrypto();
  const char* mathName = ltc_mp.name;
  // The marker goes in after start-up has set the table. A read that set the math descriptor again
  // would overwrite the name, and the marker would be gone.
  ltc_mp.name = "set at start-up";
  // Signing inside this call doesn't disturb the marker: GetTestKey runs InitCrypto only once, and
  // the fixture's SetUp has already caused that.
  std::string fatal = Fatal([&] { ReadFromFile(BuildFastFile(BlobZone({{"x", Bytes{1}}}), Signed())); });
  std::string seen = ltc_mp.name;
  // The table is shared by the whole program, so the name is put back before any expectation is
  // checked.
  ltc_mp.name = mathName;
  EXPECT_EQ(fatal, "");
  EXPECT_EQ(seen, "set at start-up");
}

TEST_F(FastFileContainerTest, OnlyADerRsaKeyIsAUsablePublicKey) {
  const uint8_t* key = nullptr;
  uint32_t size = 0;
  Sys_GetFastfilePublicKey(&key, &size);
  EXPECT_TRUE(DB_IsUsableFastFilePublicKey(key, size));
  Bytes garbage = Pattern(300, 3);
  Bytes cut(key, key + size / 2);
  // The three inputs are bytes that are no DER key, a real key cut in half, and a well-formed but
  // empty DER sequence (tag 0x30, length 0), which holds neither modulus nor exponent.
  for (const Bytes& bad : {garbage, cut, Bytes{0x30, 0x00}}) {
    EXPECT_FALSE(DB_IsUsableFastFilePublicKey(bad.data(), static_cast<uint32_t>(bad.size())));
  }
}

// Past 256 data blocks the next block is the next group's hash block.
TEST_F(FastFileContainerTest, GroupsOf256DataBlocks) {
  SignedLayout layout;
  // The zone stream adds 156 bytes to these 2110344, and 2110500 / 8192 rounds up to 258 blocks: a
  // full group of 256 and a second group of two.
  Bytes data = Pattern(257 * 8192 + 5000, 7);
  Bytes file = BuildFastFile(BlobZone({{"big", data}}), Signed(FASTFILE_COMPRESSION_STORED), &layout);
  ASSERT_EQ(layout.hashBlocks.size(), 2u);
  EXPECT_EQ(layout.hashBlocks[1], layout.dataBlocks[255] + 8192);
  EXPECT_EQ(Fatal([&] { ReadFromFile(file); }), "");
  EXPECT_EQ(BlobData(FindBlob("big")), data);

  // Both offsets lie in the second group: one in its hash block, which the signed header's digest
  // list covers, and one in its first data block, which that hash block covers.
  for (size_t offset : {layout.hashBlocks[1] + 31, layout.dataBlocks[256] + 2}) {
    SCOPED_TRACE(offset);
    ResetDatabase();
    AddZone(1, "test_zone", DB_ZONE_CODE);
    Hunk_InitZoneMemory();
    Bytes damaged = file;
    damaged[offset] ^= 0x80;
    EXPECT_EQ(Fatal([&] { ReadFromFile(damaged); }), DiscReadError());
  }
}

// Long stored runs go from the file straight into zone memory and are checked there: every
// block of a run is still checked, whichever chunk of the run it lands in, and a file cut
// inside a run is a read error.
TEST_F(FastFileContainerTest, LongStoredRunsAreCheckedWhereTheyLand) {
  SignedLayout layout;
  // Sizes off the block size, so that runs start and end inside blocks.
  const Bytes first = Pattern(3 * 256 * 8192 + 12345, 21), second = Pattern(700001, 22), third = Pattern(5000, 23);
  Bytes file = BuildFastFile(BlobZone({{"first", first}, {"second", second}, {"third", third}}),
                             Signed(FASTFILE_COMPRESSION_STORED), &layout);
  // The stream comes to 856 data blocks, which makes three full groups and one of 88, so the third
  // and fourth groups used below exist.
  ASSERT_GE(layout.hashBlocks.size(), 4u);
  EXPECT_EQ(Fatal([&] { ReadFromFile(file); }), "");
  EXPECT_EQ(BlobData(FindBlob("first")), first);
  EXPECT_EQ(BlobData(FindBlob("second")), second);
  EXPECT_EQ(BlobData(FindBlob("third")), third);

  struct Case {
    const char* what;
    size_t offset;
  };
  // The first asset ends in data block 769 and the second in block 854, so block 3 * 256 + 40 =
  // 808 is well inside the second run.
  const Case damaged[] = {
      {"early in a run", layout.dataBlocks[40] + 17},
      {"late in a run", layout.dataBlocks[200] + 4096},
      {"last block of a group", layout.dataBlocks[255] + 8191},
      {"hash block between runs", layout.hashBlocks[2] + 5},
      {"run of the second asset", layout.dataBlocks[3 * 256 + 40] + 1},
  };
  for (const Case& c : damaged) {
    SCOPED_TRACE(c.what);
    ResetDatabase();
    AddZone(1, "test_zone", DB_ZONE_CODE);
    Hunk_InitZoneMemory();
    Bytes bad = file;
    bad[c.offset] ^= 0x10;
    EXPECT_EQ(Fatal([&] { ReadFromFile(bad); }), DiscReadError());
  }
  // The file ends three bytes into a block, exactly between two blocks, and 100 bytes into a block
  // of the second asset's run.
  for (size_t keep : {layout.dataBlocks[100] + 3, layout.dataBlocks[256 + 90], layout.dataBlocks[3 * 256 + 60] + 100}) {
    SCOPED_TRACE(keep);
    ResetDatabase();
    AddZone(1, "test_zone", DB_ZONE_CODE);
    Hunk_InitZoneMemory();
    Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(keep));
    EXPECT_EQ(Fatal([&] { ReadFromFile(cut); }), DiscReadError());
  }
}

// A file whose size is a whole number of read buffers ends with a read at the end of the file.
TEST_F(FastFileContainerTest, FileOfWholeReadBuffers) {
  Bytes file = BuildFastFile(BlobZone({{"x", Pattern(300000, 9)}}), Signed(FASTFILE_COMPRESSION_STORED));
  // Dividing and adding one gives a larger size even when the file already fits, so nothing is cut
  // off. The added zeros follow the last signed block and must not disturb the load.
  file.resize((file.size() / FASTFILE_READ_BUFFER_SIZE + 1) * FASTFILE_READ_BUFFER_SIZE, 0);
  EXPECT_EQ(Fatal([&] { ReadFromFile(file); }), "");
  EXPECT_EQ(BlobData(FindBlob("x")), Pattern(300000, 9));
}

TEST_F(FastFileContainerTest, The245thHashBlockIsRefused) {
  FastFileVerifyState* state = DB_GetVerifyState();
  DB_ClearVerifyState();
  // The count includes the block being checked, so block 244 is compared with the digest in slot
  // 243, the last one in the signed header's list.
  state->hashBlockCount = static_cast<int32_t>(FASTFILE_MAX_HASH_BLOCKS);
  DB_Sha256(state->block, FASTFILE_BLOCK_SIZE, state->header + FF_SIGNED_HASH_DIGESTS + 32 * 243);
  EXPECT_TRUE(DB_CheckHashBlock(state));
  // The last group's 256 data blocks, then one more hash block.
  state->dataBlockIndex = 256;
  DB_Sha256(state->block, FASTFILE_BLOCK_SIZE, state->hashBlock + 32 * 255);
  EXPECT_TRUE(DB_CheckDataBlock(state));
  EXPECT_EQ(state->hashBlockCount, 245);
  EXPECT_EQ(state->dataBlockIndex, 0);
  // Slot 244 would lie past the end of the digest list, so the check must refuse instead of
  // comparing with whatever bytes follow. This limits a signed stream to 244 * 256 data blocks.
  EXPECT_FALSE(DB_CheckHashBlock(state));
  DB_ClearVerifyState();
}

TEST_F(FastFileContainerTest, DamagedPlaylistFileIsDeleted) {
  // Under the program's folder, which other test programs share: a name of this run's own.
  std::string folder = "qz_playlist_test_" + TestTempDir().filename().string();
  Sys_SetFastFileFolder(0, folder.c_str());
  std::filesystem::path path = Sys_GetPlaylistFastFilePath();
  std::filesystem::create_directories(path.parent_path());
  Bytes file = BuildFastFile(BlobZone({{"x", Bytes{1}}}), Signed());
  // Byte 5000 falls in digest slot 145, since (5000 - 336) / 32 = 145. This one-group file doesn't
  // use that slot, yet the header's digest still covers it.
  file[24 + 5000] ^= 1;  // inside the signed header's digest range
  WriteFile(path, file);
  ResetDatabase();
  AddZone(1, "mp_playlists", DB_ZONE_UI);
  PlatFileHandle handle = Plat_OpenForRead(path.c_str());
  ASSERT_NE(handle, PLAT_INVALID_FILE);
  XZone& zone = g_zones[1];
  // ReadFromFile isn't used here because it closes the handle itself after the read, while in this
  // case the reader has already closed it in order to delete the file.
  EXPECT_EQ(Fatal([&] { DB_ReadFastFile(&zone, handle, &blocks_); }), "Disc read error 'mp_playlists'");
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(DB_GetFastFileHandle(), PLAT_INVALID_FILE);  // the reader closed it
  std::filesystem::remove_all(path.parent_path());
  Sys_SetFastFileFolder(0, "");
}

TEST_F(FastFileContainerTest, ZoneNamesThatBecomePathsArePlain) {
  struct Case {
    const char* name;
    bool plain;
  };
  const Case cases[] = {
      {"mp_dome", true},       {"eng_patch_mp_dome", true}, {"A9_z", true},        {"", false},
      {"../mp_dome", false},   {"mp/dome", false},          {"mp\\dome", false},   {"mp dome", false},
      {"mp.dome", false},      {"mp:dome", false},          {"caf\xc3\xa9", false}, {nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    EXPECT_EQ(DB_IsPlainZoneName(c.name), c.plain);
    // The buffer is left uninitialised on purpose: comparing it with an empty string after a
    // refused name shows that a terminator is written on failure too.
    char out[80];
    EXPECT_EQ(DB_BuildZoneFileName(c.name, out, sizeof(out)), c.plain);
    EXPECT_EQ(std::string(out), c.plain ? std::string(c.name) + ".ff" : "");
  }
  EXPECT_TRUE(DB_IsPlainZoneName(std::string(63, 'a').c_str()));
  EXPECT_FALSE(DB_IsPlainZoneName(std::string(64, 'a').c_str()));
  // The bare name with its terminator would just fit in eight bytes, but mp_dome.ff needs eleven,
  // so the extension has to be part of the size check.
  char small[8];
  EXPECT_FALSE(DB_BuildZoneFileName("mp_dome", small, sizeof(small)));

  ResetDatabase();
  AddZone(1, "../x", DB_ZONE_CODE);
  // The name is checked for an in-memory source as well, although no path is opened for it.
  EXPECT_THAT(Fatal([&] { ReadFromMemory(BuildFastFile(BlobZone({}), Signed())); }),
              HasSubstr("Zone name '../x' is not a plain name"));
}

TEST(ZlibFixedHeap, TakesBlocksFromTheBufferAndRefusesWhenFull) {
  alignas(16) static uint8_t buffer[4096];
  z_stream stream{};
  Zlib_UseFixedBuffer(&stream, buffer, sizeof(buffer));
  auto* heap = static_cast<ZlibFixedHeap*>(stream.opaque);
  ASSERT_EQ(stream.zalloc, &Zlib_FixedAlloc);
  void* a = Zlib_FixedAlloc(heap, 10, 10);
  void* b = Zlib_FixedAlloc(heap, 1, 1000);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_GE(static_cast<uint8_t*>(a), buffer + sizeof(ZlibFixedHeap));
  EXPECT_GE(static_cast<uint8_t*>(b), static_cast<uint8_t*>(a) + 100);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
  // The request equals the whole buffer, part of which the heap's own header occupies. The refusal
  // must leave the count of live blocks at two.
  EXPECT_EQ(Zlib_FixedAlloc(heap, 1, 4096), nullptr);  // more than is left
  EXPECT_EQ(heap->count, 2u);
  Zlib_FixedFree(heap, b);
  EXPECT_EQ(Zlib_FixedAlloc(heap, 1, 1000), b);  // freed in reverse order, taken again
  Zlib_FixedFree(heap, b);
  Zlib_FixedFree(heap, a);
  // The loop below relies on this: only with an empty table do all its allocations fit.
  EXPECT_EQ(heap->count, 0u);
  // The block table holds at most 127 live blocks.
  for (int i = 0; i < ZLIB_FIXED_HEAP_MAX_BLOCKS - 1; ++i) ASSERT_NE(Zlib_FixedAlloc(heap, 1, 1), nullptr) << i;
  EXPECT_EQ(Zlib_FixedAlloc(heap, 1, 1), nullptr);
  Zlib_ClearAllocator(&stream);
  EXPECT_EQ(stream.zalloc, nullptr);
  EXPECT_EQ(stream.opaque, nullptr);
}

TEST(ZlibFixedHeap, InflateRunsInsideTheWorkBuffer) {
  Bytes data = Pattern(100000, 11);
  Bytes packed = Compress(data, FASTFILE_COMPRESSION_ZLIB);
  alignas(16) static uint8_t work[FASTFILE_ZLIB_WORK_SIZE];
  z_stream stream{};
  Zlib_UseFixedBuffer(&stream, work, sizeof(work));
  ASSERT_EQ(inflateInit(&stream), Z_OK);
  Bytes out(data.size());
  stream.next_in = packed.data();
  stream.avail_in = static_cast<uInt>(packed.size());
  stream.next_out = out.data();
  // The output has room for exactly the unpacked size, so Z_STREAM_END shows that the whole
  // stream, trailer included, was consumed in one call.
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&stream, Z_SYNC_FLUSH), Z_STREAM_END);
  EXPECT_EQ(out, data);
  EXPECT_EQ(inflateEnd(&stream), Z_OK);
  EXPECT_EQ(static_cast<ZlibFixedHeap*>(stream.opaque)->count, 0u);
  // A buffer too small for inflate's window fails cleanly.
  alignas(16) static uint8_t tiny[2048];
  z_stream small{};
  Zlib_UseFixedBuffer(&small, tiny, sizeof(tiny));
  // A null from the allocator comes back from inflateInit as Z_MEM_ERROR, and there is then no
  // state to end.
  EXPECT_EQ(inflateInit(&small), Z_MEM_ERROR);
}

}  // namespace
