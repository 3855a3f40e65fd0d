// The game-state archive coding: records through field lists and back, tampered archives
// refused without touching the record, the length-prefixed strings and the header.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai/bots/agent.h"
#include "ai/nav/ai_ent_handle.h"
#include "ai/nav/sentient.h"
#include "common/fixture_resets.h"
#include "core/build_info.h"
#include "core/memfile.h"
#include "entity_pool_fixture.h"
#include "game/players/p_game_client.h"
#include "game/world/g_save.h"
#include "game/world/g_tag_link.h"
#include "game/world/g_turret.h"
#include "script/scr_memory_tree.h"

namespace {

// Exercises the save coding in layers: records through field lists, length-prefixed strings, the
// checksum, then the archive header. A write turns a scratch copy of the record into an image with
// indices and markers in place of pointers, followed by the data that does not fit in the image,
// such as string text. A read takes the image, resolves the listed fields in order and must leave
// the target untouched on failure. The fixture's Write and Read share one buffer and one stored
// error message, so each test can alter bytes between the two halves. The tests depend on fresh
// entity, string and handle pools for each run.
constexpr int32_t kBufferSize = 1 << 16;

// One field of every kind that needs no loaded assets.
struct Sample {
  // The marker and the tail have no entry in the field list, so they travel as plain image bytes.
  // They frame the coded fields and show that the parts around them arrive unchanged.
  uint32_t marker;
  ScrStringId name;
  gentity* entity;
  EntHandle handle;
  GameClient* client;
  Agent* agent;
  TurretInfo* turret;
  Sentient* sentient;
  TagLink* link;
  uint32_t weapon;
  void* vehicle;
  void* node;
  void* tree;
  void* body;
  uint32_t tail;
};

// Entry order matters as well as offsets: data stored behind the image is consumed in this order,
// so the string's text comes before the weapon's bytes. The SF_END entry ends the list; its offset
// has no meaning.
const SaveField kSampleFields[] = {
    {offsetof(Sample, name), SF_STRING},      {offsetof(Sample, entity), SF_ENTITY},
    {offsetof(Sample, handle), SF_ENTHANDLE}, {offsetof(Sample, client), SF_CLIENT},
    {offsetof(Sample, agent), SF_AGENT},      {offsetof(Sample, turret), SF_TURRET},
    {offsetof(Sample, sentient), SF_SENTIENT}, {offsetof(Sample, link), SF_TAGLINK},
    {offsetof(Sample, weapon), SF_WEAPON},    {offsetof(Sample, vehicle), SF_VEHICLE},
    {offsetof(Sample, node), SF_PATHNODE},    {offsetof(Sample, tree), SF_ANIMTREE},
    {offsetof(Sample, body), SF_PHYSOBJECT},  {0, SF_END},
};

class SaveArchiveTest : public EntityPoolFixture {
 protected:
  // The pools come first, then the script memory and strings, then the handle table, so no test
  // sees a string or handle slot left by an earlier one. The buffer is zeroed to its full size
  // because Write takes its capacity from buffer_.size().
  void SetUp() override {
    EntityPoolFixture::SetUp();
    MT_Init();
    QzTest_FreshScriptStrings();
    EntHandle_Init();
    buffer_.assign(kBufferSize, 0);
  }
  void TearDown() override {
    // Handles that a test left set are dropped here, before the base fixture takes down the
    // entities they refer to.
    EntHandle_Init();
    EntityPoolFixture::TearDown();
  }

  // Writes with the given step, then returns the bytes of the finished memory file.
  template <class F>
  std::vector<uint8_t> Write(F&& step) {
    MemFile file;
    MemFile_InitForWriting(&file, buffer_.size(), buffer_.data(), true, false);
    step(&file);
    // Finishes the file. The size is read only after this call, since the bytes returned must
    // cover the closed segment.
    MemFile_StartSegment(&file, -1);
    EXPECT_FALSE(file.error);
    // Returns a copy, so a later Write can reuse the buffer without changing what an earlier one
    // produced.
    return std::vector<uint8_t>(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(file.size));
  }

  // Reads with the given step; true when it finished without an error.
  template <class F>
  bool Read(const std::vector<uint8_t>& bytes, F&& step) {
    // Each call opens the bytes afresh from segment 0, so the same archive can be read several
    // times, by different steps.
    MemFile file;
    MemFile_InitForReading(&file, bytes.size(), bytes.data(), false);
    const bool unwound = QzTest_Unwound([&] {
      MemFile_BeginSegmentRead(&file, 0);
      step(&file);
    });
    if (unwound) {
      // An error leaves the step midway, so the open coding has to be abandoned before the next
      // file is started. The message is saved before the reset so that tests can still compare it;
      // a successful read leaves the previous message in place.
      MemFile_AbortCoding();
      message_ = Com_GetErrorMessage();
      Com_ResetErrorStateForTest();
    }
    return !unwound;
  }

  static std::vector<uint8_t> WriteRecord(SaveArchiveTest* self, const Sample& record) {
    return self->Write([&](MemFile* f) {
      // WriteField1 works on two records: it reads references from the first and overwrites the
      // second with the image. Starting the copy as an exact duplicate carries over the bytes that
      // no field entry covers.
      Sample copy = record;
      WriteField1(kSampleFields, &record, &copy, sizeof(Sample), f);
    });
  }

  std::vector<uint8_t> buffer_;
  std::string message_;
};

TEST_F(SaveArchiveTest, RecordOfEveryKindComesBackWithItsReferences) {
  // The link lives in script memory and is cleared first, so members the test does not set are
  // zero. It is the one reference here whose contents are archived, not just an index into a
  // table.
  auto* link = static_cast<TagLink*>(MT_AllocBlock(128, 18));
  std::memset(link, 0, sizeof(TagLink));
  link->parent = &g_entities[2046];
  link->tagName = ScrStr_FromText("tag_origin", 0);
  link->tagIndex = 7;
  link->nextSibling = &g_entities[12];
  link->offset[3][2] = 4.5f;

  Sample record = {};
  record.marker = 0xA5A5A5A5u;
  record.name = ScrStr_FromText("crate_01", 0);
  // The last slot of each table gives the largest index the reader has to accept, the edge next to
  // the refused values tested further down.
  record.entity = &g_entities[ENTITY_COUNT - 1];
  G_InitEntityState(&g_entities[100]);
  EntHandle_Set(&record.handle, &g_entities[100]);
  record.client = &g_clients[GAME_CLIENT_COUNT - 1];
  record.agent = &g_agents[AGENT_COUNT - 1];
  record.turret = &g_turrets[TURRET_SLOT_COUNT - 1];
  record.sentient = &g_sentients[SENTIENT_COUNT - 1];
  record.link = link;
  record.tail = 77;
  const std::vector<uint8_t> bytes = WriteRecord(this, record);

  Sample back = {};
  ASSERT_TRUE(Read(bytes, [&](MemFile* f) { ReadField(kSampleFields, &back, sizeof(Sample), f); })) << message_;
  EXPECT_EQ(back.marker, 0xA5A5A5A5u);
  EXPECT_EQ(back.tail, 77u);
  EXPECT_STREQ(ScrStr_ToText(back.name), "crate_01");
  EXPECT_EQ(back.entity, &g_entities[ENTITY_COUNT - 1]);
  EXPECT_EQ(EntHandle_Get(&back.handle), &g_entities[100]);
  EXPECT_EQ(back.client, &g_clients[GAME_CLIENT_COUNT - 1]);
  EXPECT_EQ(back.agent, &g_agents[AGENT_COUNT - 1]);
  EXPECT_EQ(back.turret, &g_turrets[TURRET_SLOT_COUNT - 1]);
  EXPECT_EQ(back.sentient, &g_sentients[SENTIENT_COUNT - 1]);
  EXPECT_EQ(back.weapon, 0u);
  EXPECT_EQ(back.vehicle, nullptr);
  EXPECT_EQ(back.node, nullptr);
  EXPECT_EQ(back.tree, nullptr);
  EXPECT_EQ(back.body, nullptr);
  ASSERT_NE(back.link, nullptr);
  // A different address shows that the reader built its own link instead of restoring the old
  // pointer. The checks below then follow the link's own entity and string references.
  EXPECT_NE(back.link, link);
  EXPECT_EQ(back.link->parent, &g_entities[2046]);
  EXPECT_STREQ(ScrStr_ToText(back.link->tagName), "tag_origin");
  EXPECT_EQ(back.link->tagIndex, 7);
  EXPECT_EQ(back.link->nextSibling, &g_entities[12]);
  EXPECT_FLOAT_EQ(back.link->offset[3][2], 4.5f);
  // The write left the source record alone.
  EXPECT_EQ(record.entity, &g_entities[ENTITY_COUNT - 1]);
  EXPECT_EQ(EntHandle_Get(&record.handle), &g_entities[100]);
}

TEST_F(SaveArchiveTest, ImageCarriesIndicesAndMarkersNotPointers) {
  Sample record = {};
  record.client = &g_clients[17];
  record.name = ScrStr_FromText("x", 0);
  Sample copy = record;
  // The returned bytes are ignored; what is examined is the copy, which now holds the image.
  Write([&](MemFile* f) { WriteField1(kSampleFields, &record, &copy, sizeof(Sample), f); });
  uint64_t client = 0;
  // All eight bytes of the pointer slot are compared, so a leftover upper half of the address
  // would fail the test. References are stored as index plus one, leaving 0 for null: client 17
  // becomes 18.
  std::memcpy(&client, reinterpret_cast<uint8_t*>(&copy) + offsetof(Sample, client), 8);
  EXPECT_EQ(client, 18u);
  // The string's slot holds only a marker that text follows. The string id itself is not stored,
  // as it would mean nothing in another string table.
  EXPECT_EQ(copy.name, 1u);
  EXPECT_EQ(copy.link, nullptr);
}

TEST_F(SaveArchiveTest, NullsAndAnEmptyWeaponWriteNothingAfterTheImage) {
  Sample record = {};
  // The record is all null, so this is the shortest archive the field list can give: the image and
  // the weapon's length byte.
  const std::vector<uint8_t> nulls = WriteRecord(this, record);
  record.name = ScrStr_FromText("n", 0);
  const std::vector<uint8_t> named = WriteRecord(this, record);
  // Only the string adds bytes; the weapon's single zero length byte is in both.
  EXPECT_GT(named.size(), nulls.size());
  Sample back = {};
  ASSERT_TRUE(Read(nulls, [&](MemFile* f) { ReadField(kSampleFields, &back, sizeof(Sample), f); })) << message_;
  EXPECT_EQ(back.name, 0u);
  EXPECT_EQ(back.link, nullptr);
  EXPECT_EQ(back.weapon, 0u);
}

// Patches one 32-bit index of an otherwise sound image.
struct Tamper {
  // Shown in the trace, so a failure names the field that was altered.
  const char* what;
  size_t offset;
  // Stored as index plus one. Client 19 would therefore mean client 18, one past the last. For the
  // node, tree and body even 1, the first value that is not null, is refused because the test sets
  // up none of them.
  uint32_t value;
  const char* message;
};

TEST_F(SaveArchiveTest, OutOfRangeIndicesAreRefusedAndTheRecordStaysAsItWas) {
  const Tamper cases[] = {
      {"entity", offsetof(Sample, entity), 2049, "ReadField: entity out of range (2049)"},
      {"handle", offsetof(Sample, handle), 2049, "ReadField: entity out of range (2049)"},
      {"client", offsetof(Sample, client), 19, "ReadField: client out of range (19)"},
      {"agent", offsetof(Sample, agent), 25, "ReadField: agent out of range (25)"},
      {"turret", offsetof(Sample, turret), 33, "ReadField: turret out of range (33)"},
      {"sentient", offsetof(Sample, sentient), 67, "ReadField: sentient out of range (67)"},
      {"vehicle", offsetof(Sample, vehicle), 9, "ReadField: vehicle out of range (9)"},
      {"node", offsetof(Sample, node), 1, "ReadField: node out of range (1)"},
      {"tree", offsetof(Sample, tree), 1, "ReadField: anim tree out of range (1)"},
      {"body", offsetof(Sample, body), 1, "ReadField: physics object out of range (1)"},
  };
  for (const Tamper& c : cases) {
    SCOPED_TRACE(c.what);
    Sample record = {};
    Sample copy = record;
    // The image is written by hand so the tampered value sits where the field is.
    const std::vector<uint8_t> bytes = Write([&](MemFile* f) {
      // Run for its effect on the copy, which becomes a valid image of an all-null record for the
      // next step to alter.
      WriteField1(kSampleFields, &record, &copy, sizeof(Sample), f);
    });
    std::vector<uint8_t> tampered = Write([&](MemFile* f) {
      // Four bytes are enough: the record was null, so the upper half of a pointer slot is already
      // zero and the slot reads as the plain value on a little-endian machine.
      std::memcpy(reinterpret_cast<uint8_t*>(&copy) + c.offset, &c.value, 4);
      MemFile_WriteData(f, sizeof(Sample), &copy);
      // Stands for the empty weapon name that the reader expects behind the image. Without it, the
      // fields listed after the weapon would run out of data before their own range check.
      const uint8_t noWeapon = 0;
      MemFile_WriteData(f, 1, &noWeapon);
    });
    Sample target = {};
    target.marker = 0x1234;
    G_InitEntityState(&g_entities[90]);
    // The target already holds a live handle, so the test can tell whether a refused read drops
    // the old reference or leaves an extra slot in use. The slot count is taken after this call
    // for that reason.
    EntHandle_Set(&target.handle, &g_entities[90]);
    const int32_t slotsBefore = EntHandle_UsedSlotCount();
    EXPECT_FALSE(Read(tampered, [&](MemFile* f) { ReadField(kSampleFields, &target, sizeof(Sample), f); }));
    EXPECT_EQ(message_, c.message);
    EXPECT_EQ(target.marker, 0x1234u);
    EXPECT_EQ(EntHandle_Get(&target.handle), &g_entities[90]);
    EXPECT_EQ(EntHandle_UsedSlotCount(), slotsBefore);
    // Gives the slot back before the target goes out of scope, so the cases do not pile up used
    // slots.
    EntHandle_Set(&target.handle, nullptr);
    (void)bytes;
  }
}

TEST_F(SaveArchiveTest, AFailureAfterAStringReleasesWhatWasReadFirst) {
  // A record whose string decodes before an out-of-range client.
  const SaveField fields[] = {{offsetof(Sample, name), SF_STRING}, {offsetof(Sample, client), SF_CLIENT}, {0, SF_END}};
  Sample record = {};
  record.name = ScrStr_FromText("only_in_the_archive", 0);
  Sample copy = record;
  std::vector<uint8_t> bytes = Write([&](MemFile* f) { WriteField1(fields, &record, &copy, sizeof(Sample), f); });
  // Drops the test's own reference. From here the text exists only in the archive, so finding it
  // in the table after the failed read would mean the reader kept a reference.
  ScrStr_Release(record.name);
  ASSERT_EQ(ScrStr_FindText("only_in_the_archive"), 0u);
  // Same image with client 19.
  bytes = Write([&](MemFile* f) {
    const uint32_t bad = 19;
    std::memcpy(reinterpret_cast<uint8_t*>(&copy) + offsetof(Sample, client), &bad, 4);
    // Written by hand in the reader's order, image first and then the string's text. The name slot
    // still holds its marker from the first write, so the string is decoded before the client is
    // refused.
    MemFile_WriteData(f, sizeof(Sample), &copy);
    MemFile_WriteString(f, "only_in_the_archive");
  });
  Sample target = {};
  EXPECT_FALSE(Read(bytes, [&](MemFile* f) { ReadField(fields, &target, sizeof(Sample), f); }));
  EXPECT_EQ(message_, "ReadField: client out of range (19)");
  // The record must not receive the string either: its id would name a string already released.
  EXPECT_EQ(target.name, 0u);
  EXPECT_EQ(ScrStr_FindText("only_in_the_archive"), 0u);
}

TEST_F(SaveArchiveTest, WritingAPointerOutsideItsTableIsADropError) {
  const SaveField fields[] = {{offsetof(Sample, client), SF_CLIENT}, {0, SF_END}};
  Sample record = {};
  // Only the address is used. It lies outside the client table, so it has no valid index and the
  // writer reports -1.
  GameClient stray;
  record.client = &stray;
  Sample copy = record;
  MemFile file;
  // Opened directly instead of through Write, whose closing steps assume that the coding finished.
  // The abort at the end discards the half-written file.
  MemFile_InitForWriting(&file, buffer_.size(), buffer_.data(), true, false);
  EXPECT_TRUE(QzTest_Unwound([&] { WriteField1(fields, &record, &copy, sizeof(Sample), &file); }));
  EXPECT_STREQ(Com_GetErrorMessage(), "WriteField1: client out of range (-1)");
  MemFile_AbortCoding();
}

TEST_F(SaveArchiveTest, UnknownFieldTypeIsADropErrorBothWays) {
  const SaveField fields[] = {{0, 17}, {0, SF_END}};
  Sample record = {};
  Sample copy = record;
  MemFile file;
  MemFile_InitForWriting(&file, buffer_.size(), buffer_.data(), true, false);
  EXPECT_TRUE(QzTest_Unwound([&] { WriteField1(fields, &record, &copy, sizeof(Sample), &file); }));
  EXPECT_STREQ(Com_GetErrorMessage(), "WriteField1: unknown field type");
  MemFile_AbortCoding();
  // The second half expects an error of its own, so the state of the first one is cleared before
  // it.
  Com_ResetErrorStateForTest();
  // Writes the image without the field list, since WriteField1 would refuse the type again. The
  // reader gets a full-size image and fails on the type alone.
  const std::vector<uint8_t> bytes = Write([&](MemFile* f) { MemFile_WriteData(f, sizeof(Sample), &copy); });
  EXPECT_FALSE(Read(bytes, [&](MemFile* f) { ReadField(fields, &record, sizeof(Sample), f); }));
  EXPECT_EQ(message_, "ReadField: unknown field type");
}

TEST_F(SaveArchiveTest, ShortImageIsADropError) {
  const std::vector<uint8_t> bytes = Write([&](MemFile* f) {
    // Eight bytes are far fewer than a Sample, so the read fails on the image itself, before any
    // field is decoded, and the target's marker must survive.
    const uint8_t half[8] = {};
    MemFile_WriteData(f, sizeof(half), half);
  });
  Sample target = {};
  target.marker = 9;
  EXPECT_FALSE(Read(bytes, [&](MemFile* f) { ReadField(kSampleFields, &target, sizeof(Sample), f); }));
  EXPECT_EQ(target.marker, 9u);
}

TEST_F(SaveArchiveTest, EntityRecordRoundTripsWithItsClient) {
  gentity* ent = &g_entities[5];
  G_InitEntityState(ent);
  ent->gameClient = &g_clients[5];
  ent->classname = ScrStr_FromText("player", 0);
  ent->attachTags[18] = ScrStr_FromText("j_head", 0);
  ent->health = 73;
  G_InitEntityState(&g_entities[60]);
  EntHandle_Set(&ent->ownerHandle, &g_entities[60]);
  // Static storage keeps these entity-sized records off the stack. The copy must equal the entity
  // before the write, which turns it into the image.
  static gentity copy;
  copy = *ent;
  const std::vector<uint8_t> bytes = Write([&](MemFile* f) {
    WriteField1(g_entitySaveFields, ent, &copy, sizeof(gentity), f);
  });
  static gentity back;
  back = {};
  ASSERT_TRUE(Read(bytes, [&](MemFile* f) { ReadField(g_entitySaveFields, &back, sizeof(gentity), f); })) << message_;
  EXPECT_EQ(back.gameClient, &g_clients[5]);
  EXPECT_STREQ(ScrStr_ToText(back.classname), "player");
  EXPECT_STREQ(ScrStr_ToText(back.attachTags[18]), "j_head");
  EXPECT_EQ(back.health, 73);
  EXPECT_EQ(EntHandle_Get(&back.ownerHandle), &g_entities[60]);
  // The read gave this record its own string references and handle slot. It is not part of the
  // entity pool, so they have to be released explicitly; the fields are then checked to be empty.
  G_ReleaseSaveFields(g_entitySaveFields, &back);
  EXPECT_EQ(back.classname, 0u);
  EXPECT_FALSE(EntHandle_IsSet(&back.ownerHandle));
}

TEST_F(SaveArchiveTest, SaveStringLengthWidthFollowsTheBufferSize) {
  struct Case {
    int32_t bufferSize;
    size_t lengthBytes;
  } cases[] = {{257, 2}, {256, 1}, {16, 1}, {1024, 2}};
  // The prefix is one byte while the longest string that fits, the buffer size less its
  // terminator, is at most 255. A buffer of 256 holds 255 characters and needs one byte; 257 holds
  // 256 and needs two.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bufferSize);
    const std::vector<uint8_t> empty = Write([](MemFile*) {});
    const std::vector<uint8_t> bytes = Write([&](MemFile* f) { G_SaveWriteString("abc", c.bufferSize, f); });
    char out[1024] = {};
    ASSERT_TRUE(Read(bytes, [&](MemFile* f) {
      uint8_t raw[8] = {};
      // Looks at the raw bytes first: with a buffer of 257 they are 3, 0, 'a', 'b', 'c', low
      // length byte first. The second read then checks that the string reader agrees.
      MemFile_ReadData(f, static_cast<int32_t>(c.lengthBytes + 3), raw);
      EXPECT_EQ(raw[0], 3);
      if (c.lengthBytes == 2) {
        EXPECT_EQ(raw[1], 0);
      }
      EXPECT_EQ(raw[c.lengthBytes], 'a');
    })) << message_;
    ASSERT_TRUE(Read(bytes, [&](MemFile* f) { G_SaveReadString(out, c.bufferSize, f); })) << message_;
    EXPECT_STREQ(out, "abc");
    (void)empty;
  }
}

TEST_F(SaveArchiveTest, StoredStringLongerThanTheBufferIsADropErrorNotAnExit) {
  // Both sizes, 64 and 10, use a one-byte length, so the reader decodes the length correctly and
  // fails only because ten characters and a terminator need 11 bytes.
  const std::vector<uint8_t> bytes = Write([&](MemFile* f) { G_SaveWriteString("0123456789", 64, f); });
  char out[10];
  std::string fatal = QzTest_FatalMessage([&] {
    EXPECT_FALSE(Read(bytes, [&](MemFile* f) { G_SaveReadString(out, sizeof(out), f); }));
  });
  // An empty text means nothing fatal was raised: a bad archive must unwind as an ordinary error
  // that the caller survives.
  EXPECT_EQ(fatal, "");
  EXPECT_EQ(message_, "GAME_ERR_SAVEGAME_BAD");
}

TEST_F(SaveArchiveTest, Adler32MatchesKnownValues) {
  EXPECT_EQ(G_SaveAdler32(reinterpret_cast<const uint8_t*>("Wikipedia"), 9), 0x11E60398u);
  // With no input the sums keep their starting values, a = 1 and b = 0, which gives 1; the null
  // pointer must not be read.
  EXPECT_EQ(G_SaveAdler32(nullptr, 0), 1u);
  // Long runs of 0xFF stress the deferred reduction.
  std::vector<uint8_t> ff(100000, 0xFF);
  // The plain form of the checksum, reduced at every byte, serves as the reference. With 0xFF
  // bytes an unreduced 32-bit b would overflow before 6,000 bytes, so 100,000 catches reductions
  // that come too rarely.
  uint32_t a = 1, b = 0;
  for (uint8_t x : ff) {
    a = (a + x) % 65521u;
    b = (b + a) % 65521u;
  }
  EXPECT_EQ(G_SaveAdler32(ff.data(), ff.size()), b << 16 | a);
}

class SaveHeaderTest : public SaveArchiveTest {};

TEST_F(SaveHeaderTest, HeaderHoldsItsFieldsAndTheBodyChecks) {
  SaveArchive* archive = G_GetSaveBuffer(false);
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(G_GetSaveBuffer(true), nullptr);
  MemFile* file = G_SaveMemFile(archive);
  MemFile_InitForWriting(file, SAVE_BODY_CAPACITY, G_SaveBodyBuffer(), true, false);
  const uint8_t payload[5] = {1, 2, 3, 4, 5};
  MemFile_WriteData(file, 5, payload);
  // The body is finished before the header is written, because the header records the body's size
  // and checksum.
  MemFile_StartSegment(file, -1);
  // Longer than its header slot: 300 characters must be cut to 255 plus a terminator. The null
  // third text must come out empty.
  const std::string longText(300, 'x');
  G_WriteSaveHeader("one", longText.c_str(), nullptr, 4, 956, 12, archive->header, file);
  auto u32 = [&](int32_t at) {
    // Copied byte by byte, so a value can be read at any header offset whatever its alignment.
    uint32_t v;
    std::memcpy(&v, archive->header + at, 4);
    return v;
  };
  EXPECT_EQ(u32(SAVE_OFS_VERSION), 41u);
  EXPECT_EQ(u32(SAVE_OFS_VALUE4), 4u);
  EXPECT_EQ(u32(SAVE_OFS_VALUE12), 12u);
  EXPECT_EQ(u32(SAVE_OFS_VALUE956), 956u);
  EXPECT_EQ(u32(SAVE_OFS_BODY_SIZE), file->size);
  EXPECT_EQ(u32(SAVE_OFS_CHECKSUM), G_SaveChecksum(archive));
  EXPECT_EQ(u32(SAVE_OFS_PROTOCOL), (0x7FFFu << 16) + 15215u);
  EXPECT_STREQ(reinterpret_cast<const char*>(archive->header + SAVE_OFS_TEXT1), "one");
  EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(archive->header + SAVE_OFS_TEXT2)), 255u);
  EXPECT_EQ(archive->header[SAVE_OFS_TEXT3], 0);
  EXPECT_EQ(archive->header[SAVE_OFS_EMPTY], 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(archive->header + SAVE_OFS_BUILD), Com_GetBuildString());

  const uint64_t size = file->size;
  // The untouched archive has to pass first; otherwise the refusals below would prove nothing
  // about the change each case makes.
  EXPECT_FALSE(QzTest_Unwound([&] { G_CheckReceivedSave(archive->header, file->data, size); }));
  struct Case {
    const char* what;
    uint64_t received;
    int32_t flipAt;  // body byte to change, -1 none
    const char* message;
  } cases[] = {
      {"short", size - 1, -1, "states"},
      {"long", size + 1, -1, "states"},
      {"checksum", size, 6, "checksum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Flipping one bit keeps the size right, so only the checksum can object. The same XOR after
    // the check restores the byte for the cases that follow.
    if (c.flipAt >= 0) file->data[c.flipAt] ^= 0x40;
    EXPECT_TRUE(QzTest_Unwound([&] { G_CheckReceivedSave(archive->header, file->data, c.received); }));
    EXPECT_NE(std::string(Com_GetErrorMessage()).find(c.message), std::string::npos) << Com_GetErrorMessage();
    Com_ResetErrorStateForTest();
    if (c.flipAt >= 0) file->data[c.flipAt] ^= 0x40;
  }
  // The stored version 41 fits in its lowest byte, so changing that byte alone makes it 40.
  archive->header[SAVE_OFS_VERSION] = 40;
  EXPECT_TRUE(QzTest_Unwound([&] { G_CheckReceivedSave(archive->header, file->data, size); }));
}

}  // namespace

namespace {

TEST_F(SaveArchiveTest, TurretRecordRoundTripsWithItsTargets) {
  TurretInfo* turret = &g_turrets[4];
  *turret = {};
  turret->inUse = 1;
  turret->turretFlags = TURRET_AUTOMATIC | TURRET_SENTRY;
  turret->heat = 0.25f;
  turret->fireEndSound = 31;
  G_InitEntityState(&g_entities[80]);
  EntHandle_Set(&turret->scriptTarget, &g_entities[80]);
  TurretInfo copy = *turret;
  const std::vector<uint8_t> bytes = Write([&](MemFile* f) {
    WriteField1(g_turretSaveFields, turret, &copy, sizeof(TurretInfo), f);
  });
  TurretInfo back = {};
  ASSERT_TRUE(Read(bytes, [&](MemFile* f) { ReadField(g_turretSaveFields, &back, sizeof(TurretInfo), f); }))
      << message_;
  EXPECT_EQ(back.turretFlags, TURRET_AUTOMATIC | TURRET_SENTRY);
  EXPECT_FLOAT_EQ(back.heat, 0.25f);
  EXPECT_EQ(back.fireEndSound, 31);
  EXPECT_EQ(EntHandle_Get(&back.scriptTarget), &g_entities[80]);
  // A handle that was never set must come back unset, not pointing at some entity.
  EXPECT_FALSE(EntHandle_IsSet(&back.currentTarget));
  // The record read back and the original each hold their own reference to entity 80, so both are
  // released. The original sits in the shared turret table, which outlives this test's local
  // variables.
  G_ReleaseSaveFields(g_turretSaveFields, &back);
  G_ReleaseSaveFields(g_turretSaveFields, turret);
}

}  // namespace
