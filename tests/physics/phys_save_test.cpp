// Physics worlds and bodies through the game-state archive: round trips that keep list
// positions and body state, full worlds, and tampered sections refused with no world changed.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/memfile.h"
#include "phys_object_fixture.h"
#include "physics/phys_save.h"

namespace physobj {
namespace {

// One mebibyte of room for an archive. Save and Pack hand back only the part that was written.
constexpr size_t kArchiveSize = 1 << 20;
// A section's stated count is the number of records given.
constexpr int32_t kAsGiven = INT32_MIN;

// Save archives the live worlds, while Section and Pack build an archive by hand from chosen
// records, so that a test can alter the bytes in between. Load reads either kind and turns a drop
// error into a false result, with its text kept in message_.
class PhysSaveTest : public PhysLayerTest {
 protected:
  void SetUp() override {
    PhysLayerTest::SetUp();
    buffer_.assign(kArchiveSize, 0);
  }

  std::vector<uint8_t> Save() {
    MemFile file;
    MemFile_InitForWriting(&file, buffer_.size(), buffer_.data(), true, false);
    Phys_ArchiveWorlds(&file);
    // The size is read only after this call has ended the segment. The result is a copy, so a
    // later Save or Pack may reuse the buffer.
    MemFile_StartSegment(&file, -1);
    EXPECT_FALSE(file.error);
    return std::vector<uint8_t>(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(file.size));
  }

  // Raw section bytes as the archive holds them: world states, then per world a count and records.
  static std::vector<uint8_t> Section(const std::vector<PhysBodyRecord>& vehicles,
                                      const std::vector<PhysBodyRecord>& entities, int32_t vehicleCount = kAsGiven,
                                      int32_t entityCount = kAsGiven) {
    std::vector<uint8_t> out(5 * sizeof(PhysWorldState));
    // Copies all five world states in one block from world 0, so they must lie next to each other
    // in memory, in index order.
    std::memcpy(out.data(), Phys_GetWorldState(0), out.size());
    auto put = [&](const std::vector<PhysBodyRecord>& bodies, int32_t count) {
      // Stating a count that differs from the number of records lets a test claim records that are
      // not there, or a negative number of them.
      const int32_t n = count != kAsGiven ? count : static_cast<int32_t>(bodies.size());
      const auto* p = reinterpret_cast<const uint8_t*>(&n);
      out.insert(out.end(), p, p + 4);
      for (const PhysBodyRecord& r : bodies) {
        const auto* q = reinterpret_cast<const uint8_t*>(&r);
        out.insert(out.end(), q, q + sizeof(r));
      }
    };
    // Vehicles come before entities, the order in which the archive reads them back.
    put(vehicles, vehicleCount);
    put(entities, entityCount);
    return out;
  }

  // Uses the same writing options as Save, so equal raw content gives equal archive bytes. One
  // test relies on this to compare the two.
  std::vector<uint8_t> Pack(const std::vector<uint8_t>& raw) {
    MemFile file;
    MemFile_InitForWriting(&file, buffer_.size(), buffer_.data(), true, false);
    MemFile_WriteData(&file, static_cast<int32_t>(raw.size()), raw.data());
    MemFile_StartSegment(&file, -1);
    return std::vector<uint8_t>(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(file.size));
  }

  // Empties both server worlds and loads; true when the load finished.
  bool Load(const std::vector<uint8_t>& bytes, bool reset = true) {
    // Tests that check that a refused load changes nothing pass false, because a reset would wipe
    // out the very state they compare.
    if (reset) {
      Phys_ShutdownServerWorlds(false);
      Phys_InitServerWorlds();
    }
    MemFile file;
    MemFile_InitForReading(&file, bytes.size(), bytes.data(), false);
    const bool unwound = QzTest_Unwound([&] {
      MemFile_BeginSegmentRead(&file, 0);
      Phys_ArchiveWorlds(&file);
    });
    if (unwound) {
      // The text is copied before the error state is reset. The coder is aborted because the error
      // left the read half way through.
      message_ = Com_GetErrorMessage();
      MemFile_AbortCoding();
      Com_ResetErrorStateForTest();
    }
    return !unwound;
  }

  static std::vector<PhysBodyRecord> Records(int32_t world) {
    std::vector<PhysBodyRecord> out;
    // Follows the world's own list, so comparing two results also checks the order of the bodies.
    for (const PhysBody* b = Phys_GetWorld(world)->firstBody; b; b = b->next) {
      PhysBodyRecord r;
      Phys_WriteBodyRecord(b, &r);
      out.push_back(r);
    }
    return out;
  }

  // The smallest record that a load accepts: identity rotation with w first, a positive mass and
  // zeros elsewhere. The refusal tests spoil one field of it at a time.
  static PhysBodyRecord SoundRecord(float x) {
    PhysBodyRecord r = {};
    r.position[0] = x;
    r.quaternion[0] = 1.0f;
    r.mass = 5.0f;
    r.enabled = 1;
    return r;
  }

  std::vector<uint8_t> buffer_;
  std::string message_;
};

TEST_F(PhysSaveTest, WorldsAndBodiesComeBackInTheirListOrder) {
  // Each body has its own position and mass, from x = 0 with mass 1 to x = 40 with mass 5, so two
  // swapped bodies cannot compare equal.
  for (int32_t i = 0; i < 5; ++i) ASSERT_NE(CreateBox(PHYSICS_WORLD_ENTITIES, 10.0f * i, 0.0f, 50.0f, 4.0f, 1.0f + i), nullptr);
  PhysBody* moving = Phys_GetObjectByIndex(PHYSICS_WORLD_ENTITIES, 1);
  const float v[3] = {1.0f, -2.0f, 3.0f};
  const float w[3] = {0.25f, 0.0f, -0.5f};
  Phys_SetObjectLinearVelocity(moving, v);
  Phys_SetObjectAngularVelocity(moving, w);
  Phys_SetObjectFriction(moving, 0.75f);
  // One body is put to sleep so that both the enabled and the disabled state make the trip.
  Phys_BodyDisable(Phys_GetObjectByIndex(PHYSICS_WORLD_ENTITIES, 3));
  ASSERT_NE(Create(PHYSICS_WORLD_VEHICLES, 1.0f, 2.0f, 3.0f, 900.0f), nullptr);
  PhysWorldState* state = Phys_GetWorldState(PHYSICS_WORLD_ENTITIES);
  Phys_StoreTimeBase(state, 1200);
  Phys_StoreSimTime(state, 1250);
  Phys_StoreLerpFrac(state, 0.5f);
  // Far from the bodies: a region wakes the bodies inside it.
  const float far[3] = {5000.0f, 5000.0f, 0.0f};
  Phys_AddJitterRegion(PHYSICS_WORLD_ENTITIES, far, 10.0f, 20.0f, 1.0f, 2.0f);

  const std::vector<PhysBodyRecord> entities = Records(PHYSICS_WORLD_ENTITIES);
  const std::vector<PhysBodyRecord> vehicles = Records(PHYSICS_WORLD_VEHICLES);
  const std::vector<uint8_t> bytes = Save();
  // Load empties the server worlds first, so whatever is found afterwards came from the archive.
  ASSERT_TRUE(Load(bytes)) << message_;

  const std::vector<PhysBodyRecord> entitiesBack = Records(PHYSICS_WORLD_ENTITIES);
  const std::vector<PhysBodyRecord> vehiclesBack = Records(PHYSICS_WORLD_VEHICLES);
  ASSERT_EQ(entitiesBack.size(), 5u);
  ASSERT_EQ(vehiclesBack.size(), 1u);
  for (size_t i = 0; i < entities.size(); ++i) {
    SCOPED_TRACE(i);
    // The whole record is compared byte by byte, so a float that comes back slightly changed fails
    // too.
    EXPECT_EQ(std::memcmp(&entities[i], &entitiesBack[i], sizeof(PhysBodyRecord)), 0);
  }
  EXPECT_EQ(std::memcmp(&vehicles[0], &vehiclesBack[0], sizeof(PhysBodyRecord)), 0);
  EXPECT_TRUE(Phys_IsObjectDisabled(Phys_GetObjectByIndex(PHYSICS_WORLD_ENTITIES, 3)));
  EXPECT_FALSE(Phys_IsObjectDisabled(Phys_GetObjectByIndex(PHYSICS_WORLD_ENTITIES, 1)));
  // The pointer taken before the load is still good, because the world states stay in place and
  // are filled again.
  EXPECT_EQ(Phys_LoadTimeBase(state), 1200);
  EXPECT_EQ(Phys_LoadSimTime(state), 1250);
  EXPECT_FLOAT_EQ(Phys_LoadLerpFrac(state), 0.5f);
  EXPECT_EQ(state->jitterRegionCount, 1);
  EXPECT_FLOAT_EQ(state->jitterRegions[0].outerRadius, 20.0f);
}

TEST_F(PhysSaveTest, LoadedHookSlotsAreIgnoredAndTheServerHooksInstalled) {
  std::vector<uint8_t> raw = Section({}, {});
  // Another process's addresses in every hook slot.
  for (int32_t w = 0; w < 5; ++w) {
    auto* s = reinterpret_cast<PhysWorldState*>(raw.data() + w * sizeof(PhysWorldState));
    // Forty bytes are five pointers of eight bytes each. The pattern is not null, so a loaded
    // value left in a slot that should be empty shows up below.
    std::memset(reinterpret_cast<uint8_t*>(s) + offsetof(PhysWorldState, preStepHook), 0x5A, 40);
  }
  ASSERT_TRUE(Load(Pack(raw))) << message_;
  for (int32_t w = 0; w < 5; ++w) {
    SCOPED_TRACE(w);
    const PhysWorldState* s = Phys_GetWorldState(w);
    EXPECT_EQ(s->preStepHook, nullptr);
    EXPECT_EQ(s->postJobHook, nullptr);
    EXPECT_EQ(s->contactPairHook, nullptr);
  }
  EXPECT_NE(Phys_GetWorldState(PHYSICS_WORLD_ENTITIES)->impactHook, nullptr);
  EXPECT_NE(Phys_GetWorldState(PHYSICS_WORLD_ENTITIES)->glassContactHook, nullptr);
  // Unlike plain set-up, a load gives the vehicle world an impact hook as well. The glass hook
  // stays with the entities world.
  EXPECT_NE(Phys_GetWorldState(PHYSICS_WORLD_VEHICLES)->impactHook, nullptr);
  EXPECT_EQ(Phys_GetWorldState(PHYSICS_WORLD_VEHICLES)->glassContactHook, nullptr);
}

TEST_F(PhysSaveTest, AWorldOneBodyShortOfItsPoolTravelsAndAnEmptyWorldWritesACountOfZero) {
  // Seven of eight is the fullest vehicle world that can be saved, since a count equal to the pool
  // size is refused.
  for (int32_t i = 0; i < PHYS_VEHICLE_BODIES - 1; ++i) ASSERT_NE(Create(PHYSICS_WORLD_VEHICLES, 1.0f * i, 0, 0), nullptr);
  const std::vector<uint8_t> bytes = Save();
  // States, the vehicles' count and records, then the entities' count and nothing after it.
  MemFile file;
  MemFile_InitForReading(&file, bytes.size(), bytes.data(), false);
  MemFile_BeginSegmentRead(&file, 0);
  // Five states, a count of four bytes, seven records and a second count of four bytes.
  std::vector<uint8_t> raw(5 * sizeof(PhysWorldState) + 4 + (PHYS_VEHICLE_BODIES - 1) * sizeof(PhysBodyRecord) + 4);
  MemFile_ReadData(&file, static_cast<int32_t>(raw.size()), raw.data());
  ASSERT_FALSE(file.error);
  int32_t entityCount = -1;
  std::memcpy(&entityCount, raw.data() + raw.size() - 4, 4);
  EXPECT_EQ(entityCount, 0);
  // Packing just these bytes again must reproduce the archive, which shows that nothing follows
  // the entities' count.
  EXPECT_EQ(Pack(raw), bytes);

  ASSERT_TRUE(Load(bytes)) << message_;
  EXPECT_EQ(Phys_GetWorld(PHYSICS_WORLD_VEHICLES)->bodyCount, PHYS_VEHICLE_BODIES - 1);
  EXPECT_EQ(Phys_GetWorld(PHYSICS_WORLD_ENTITIES)->bodyCount, 0);
  // New bodies go to the front of the list, so index 0 is the last one created, at x = 6. A loader
  // that created bodies in stored order would turn the list round and give 0 here.
  EXPECT_FLOAT_EQ(Phys_GetObjectByIndex(PHYSICS_WORLD_VEHICLES, 0)->position[0], 6.0f);
}

TEST_F(PhysSaveTest, SavingAWorldWithItsPoolFullIsADropError) {
  struct Case {
    int32_t world;
    int32_t bodies;
    const char* message;
  };
  const Case cases[] = {
      {PHYSICS_WORLD_VEHICLES, PHYS_VEHICLE_BODIES,
       "Invalid physics body count when saving (8) for world 3. Max: 8.  Savegame is invalid."},
      {PHYSICS_WORLD_ENTITIES, PHYS_SHARED_BODIES,
       "Invalid physics body count when saving (504) for world 4. Max: 504.  Savegame is invalid."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.world);
    // Starts each case with empty server worlds, so the bodies of the previous case do not add to
    // the count.
    Phys_ShutdownServerWorlds(false);
    Phys_InitServerWorlds();
    for (int32_t i = 0; i < c.bodies; ++i) ASSERT_NE(Create(c.world, 1.0f * i, 0, 0), nullptr);
    MemFile file;
    MemFile_InitForWriting(&file, buffer_.size(), buffer_.data(), true, false);
    const bool unwound = QzTest_Unwound([&] { Phys_ArchiveWorlds(&file); });
    ASSERT_TRUE(unwound);
    EXPECT_EQ(std::string(Com_GetErrorMessage()), c.message);
    // The error cut the writing short, so the coder has to be ended before the next case opens a
    // file.
    MemFile_AbortCoding();
    Com_ResetErrorStateForTest();
    EXPECT_EQ(Phys_GetWorld(c.world)->bodyCount, c.bodies);
  }
}

TEST_F(PhysSaveTest, TamperedSectionsAreRefusedAndNoWorldChanges) {
  PhysBodyRecord nanPosition = SoundRecord(1.0f);
  nanPosition.position[1] = std::nanf("");
  PhysBodyRecord noMass = SoundRecord(1.0f);
  noMass.mass = 0.0f;
  PhysBodyRecord badSolid = SoundRecord(1.0f);
  badSolid.solidState = 7;
  PhysBodyRecord hugeQuat = SoundRecord(1.0f);
  // The value is finite, but its square, 1e40, is beyond the float range, so a length worked out
  // in floats becomes infinite.
  hugeQuat.quaternion[0] = 1e20f;
  PhysBodyRecord zeroQuat = SoundRecord(1.0f);
  for (float& v : zeroQuat.quaternion) v = 0.0f;
  const PhysBodyRecord good = SoundRecord(3.0f);

  struct Case {
    const char* what;
    std::vector<uint8_t> raw;
    const char* message;  // part of the drop error's text
  };
  std::vector<Case> cases;
  // A count at the pool's size is refused even with every record present.
  cases.push_back({"vehicle count at the pool", Section(std::vector<PhysBodyRecord>(PHYS_VEHICLE_BODIES, good), {}),
                   "Invalid physics body count when loading (8) for world 3. Max: 8.  Savegame is invalid."});
  // No entity records follow this count. The message is about the count and not about missing
  // data, so the count is checked before any record is read.
  cases.push_back({"entity count at the pool", Section({good}, {}, 1, PHYS_SHARED_BODIES),
                   "Invalid physics body count when loading (504) for world 4. Max: 504."});
  cases.push_back({"negative count", Section({}, {}, -1, 0), "Invalid physics body count when loading (-1)"});
  // Three entities are announced but only one is stored, so the data runs out during the read.
  cases.push_back({"records missing", Section({good}, {good}, 1, 3), "corrupted"});
  // The first entity record is good and only the second is bad. The world must still stay
  // unchanged, so no body may be created until all records have passed.
  cases.push_back({"non-finite body", Section({}, {good, nanPosition}), "Invalid physics body 1 for world 4"});
  cases.push_back({"massless body", Section({noMass}, {}), "Invalid physics body 0 for world 3"});
  cases.push_back({"solid state", Section({}, {badSolid}), "Invalid physics body 0 for world 4"});
  cases.push_back({"orientation far from unit length", Section({}, {good, hugeQuat}), "Invalid physics body 1 for world 4"});
  cases.push_back({"no orientation", Section({zeroQuat}, {}), "Invalid physics body 0 for world 3"});
  {
    std::vector<uint8_t> raw = Section({}, {good});
    auto* s = reinterpret_cast<PhysWorldState*>(raw.data() + 4 * sizeof(PhysWorldState));
    s->jitterRegionCount = 6;
    cases.push_back({"jitter regions", raw, "Invalid physics world state 4"});
  }
  {
    std::vector<uint8_t> raw = Section({}, {good});
    // World 1 has no bodies in the archive, but its state is stored and checked like the others.
    auto* s = reinterpret_cast<PhysWorldState*>(raw.data() + 1 * sizeof(PhysWorldState));
    s->lerpFrac = INFINITY;
    cases.push_back({"lerp fraction", raw, "Invalid physics world state 1"});
  }
  {
    std::vector<uint8_t> raw = Section({}, {});
    // The last four bytes are the entities' count, so this cuts that number in half.
    raw.resize(raw.size() - 2);
    cases.push_back({"cut short", raw, "corrupted"});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Phys_ShutdownServerWorlds(false);
    Phys_InitServerWorlds();
    ASSERT_NE(Create(PHYSICS_WORLD_ENTITIES, 42.0f, 0, 0), nullptr);
    PhysWorldState* state = Phys_GetWorldState(PHYSICS_WORLD_ENTITIES);
    // The time and the body at x = 42 mark the state from before the load. None of the sections
    // holds these values together, so a partly applied load would show.
    Phys_StoreSimTime(state, 777);
    PhysWorldState before[5];
    std::memcpy(before, Phys_GetWorldState(0), sizeof(before));
    EXPECT_FALSE(Load(Pack(c.raw), false));
    EXPECT_NE(message_.find(c.message), std::string::npos) << message_;
    // Compares all five states, hooks included, so a load that fails late must not have copied in
    // even one of them.
    EXPECT_EQ(std::memcmp(before, Phys_GetWorldState(0), sizeof(before)), 0);
    EXPECT_EQ(Phys_GetWorld(PHYSICS_WORLD_ENTITIES)->bodyCount, 1);
    EXPECT_EQ(Phys_GetWorld(PHYSICS_WORLD_VEHICLES)->bodyCount, 0);
  }
}

TEST_F(PhysSaveTest, AWorldFullOfOtherWorldsBodiesRefusesTheLoadWhole) {
  // The shared pool is also the other worlds': a load that would not fit is refused whole.
  const std::vector<uint8_t> raw = Section({}, {SoundRecord(1.0f), SoundRecord(2.0f)});
  // Leaves a single free slot in the shared pool for the two bodies in the archive.
  for (int32_t i = 0; i < PHYS_SHARED_BODIES - 1; ++i) ASSERT_NE(Create(PHYSICS_WORLD_DYNAMIC, 0, 0, 0), nullptr);
  EXPECT_FALSE(Load(Pack(raw), false));
  // Two is far below the limit of 504, so here the refusal comes from the free slots and not from
  // the count itself.
  EXPECT_NE(message_.find("Invalid physics body count when loading (2) for world 4"), std::string::npos) << message_;
  // One body would still have fitted, but it must not be created either.
  EXPECT_EQ(Phys_GetWorld(PHYSICS_WORLD_ENTITIES)->bodyCount, 0);
  EXPECT_EQ(Phys_GetWorld(PHYSICS_WORLD_DYNAMIC)->bodyCount, PHYS_SHARED_BODIES - 1);
}

}  // namespace
}  // namespace physobj
