// The vehicle records in the game-state archive: a round trip of every field, and the damaged
// records that are refused without touching the live ones.
#include <cstring>
#include <vector>

#include "common/error_trap.h"
#include "core/memfile.h"
#include "vehicle_fixture.h"
#include "vehicles/veh_drone.h"

namespace {

using vehtest::VehicleFixture;

// Saves the live vehicle records to a byte vector, loads the bytes back and checks what the live
// table holds afterwards. Save packs the records into buffer_ and returns a copy cut to the
// archive's length. Load runs VEH_LoadInstances through Read, which turns a drop error into a
// false result with its text in message_. Damaged archives are made by altering a live record just
// before Save, not by editing the archive's bytes.
class VehicleArchive : public VehicleFixture {
 protected:
  void SetUp() override {
    VehicleFixture::SetUp();
    buffer_.assign(1 << 20, 0);
  }
  // The archive of the live records.
  std::vector<uint8_t> Save() {
    MemFile file;
    MemFile_InitForWriting(&file, buffer_.size(), buffer_.data(), true, false);
    VEH_SaveInstances(&file);
    MemFile_StartSegment(&file, -1);
    EXPECT_FALSE(file.error);
    return std::vector<uint8_t>(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(file.size));
  }
  // Reads with the given step; true when it finished without an error.
  template <class F>
  bool Read(const std::vector<uint8_t>& bytes, F&& step) {
    MemFile file;
    MemFile_InitForReading(&file, bytes.size(), bytes.data(), false);
    const bool unwound = QzTest_Unwound([&] {
      MemFile_BeginSegmentRead(&file, 0);
      step(&file);
    });
    // The coder is process-wide: a read that stops early must not leave it to the next one.
    MemFile_AbortCoding();
    if (unwound) {
      // The text is copied before the error state is reset. A read that succeeds leaves message_
      // as it was, so it describes the last failed read.
      message_ = Com_GetErrorMessage();
      Com_ResetErrorStateForTest();
    }
    return !unwound;
  }
  bool Load(const std::vector<uint8_t>& bytes) {
    return Read(bytes, [](MemFile* f) { VEH_LoadInstances(f); });
  }
  std::vector<uint8_t> buffer_;
  std::string message_;
};

TEST_F(VehicleArchive, EveryFieldOfARecordSurvivesARoundTrip) {
  Spawn("defaultvehicle", "defaultvehicle", 0, -300);
  gentity* jeep = Spawn("jeep", "veh_jeep", 100, 200, 0);
  gentity* target = G_Spawn();
  VehicleInstance* veh = jeep->vehicleInstance;
  // Every plain byte of the record gets a value of its own.
  uint8_t* bytes = reinterpret_cast<uint8_t*>(veh);
  // The values repeat only after 256 bytes, since 7 is odd: byte 8 holds 59, byte 9 holds 66. A
  // field restored a few bytes off would show. The first 8 bytes are skipped here and in the
  // comparison.
  for (size_t i = 8; i < sizeof(VehicleInstance); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  // Fields that the archive codes or the load checks get values that are valid.
  veh->entity = jeep;
  veh->defIndex = 2;
  veh->moveMode = VEH_MOVE_PLAYER;
  veh->speedMode = 1;
  VEH_PathCursorReset(&veh->pathCursor);
  veh->waitNode = -1;
  veh->targetEnt = G_EntityNumber(target);
  veh->physVehicle = nullptr;
  veh->heli.entity = nullptr;
  // The fill left arbitrary numbers in these reference fields; they are emptied so that the
  // setters below do not find them as old values.
  veh->scriptLabel = veh->scriptLabelLocalized = 0;
  veh->targetHandle = {};
  veh->droneTarget = {};
  DroneRouteState* route = VEH_DroneState(veh);
  route->droneNav = DRONE_NAV_ROUTE;
  // Both indices lie below their counts, 3 of 5 and 1 of 3; a route index equal to its count is
  // refused on load.
  route->dronePathCount = 5;
  route->dronePathIndex = 3;
  route->droneRouteCount = 3;
  route->droneRouteIndex = 1;
  ScrStr_SetField(&veh->scriptLabel, ScrStr_FromText("lead", 0));
  EntHandle_Set(&veh->targetHandle, target);
  EntHandle_Set(&veh->droneTarget, jeep);
  // Runs before the snapshot, so the expected image holds the cached tag indices.
  VEH_CacheTagIndices(veh);
  static VehicleInstance before;
  std::memcpy(static_cast<void*>(&before), veh, sizeof(before));

  const std::vector<uint8_t> archive = Save();
  // The live records change; the load brings them back.
  veh->speed = -1.0f;
  veh->moveMode = VEH_MOVE_IDLE;
  ScrStr_SetField(&veh->scriptLabel, 0);
  EntHandle_Set(&veh->targetHandle, nullptr);
  ASSERT_TRUE(Load(archive)) << message_;

  EXPECT_EQ(veh->entity, jeep);
  EXPECT_EQ(veh->defIndex, 2);
  EXPECT_STREQ(ScrStr_ToText(veh->scriptLabel), "lead");
  EXPECT_EQ(EntHandle_Get(&veh->targetHandle), target);
  EXPECT_EQ(EntHandle_Get(&veh->droneTarget), jeep);
  const size_t handles[] = {offsetof(VehicleInstance, targetHandle), offsetof(VehicleInstance, droneTarget)};
  const uint8_t* a = reinterpret_cast<const uint8_t*>(&before);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(veh);
  for (size_t i = 8; i < sizeof(VehicleInstance); ++i) {
    bool handle = false;
    // Handles are left out by their byte range; they were compared above by the entity they
    // resolve to.
    for (size_t h : handles) handle = handle || (i >= h && i < h + sizeof(EntHandle));
    if (handle) continue;
    ASSERT_EQ(a[i], b[i]) << "byte " << i;
  }
}

TEST_F(VehicleArchive, NoHeapAddressIsWritten) {
  gentity* jeep = Spawn("jeep", "veh_jeep");
  // A live pointer is planted, so that the null read back shows that the save strips it.
  jeep->vehicleInstance->heli.entity = jeep;
  const std::vector<uint8_t> archive = Save();
  // Static, so that the lambda below can fill it without a capture.
  static VehicleInstance image;
  ASSERT_TRUE(Read(archive, [](MemFile* f) {
    // Record 0 is decoded by hand: a 32-bit in-use flag, then the raw image of the record. The
    // remaining records are left unread.
    int32_t inUse = 0;
    MemFile_ReadData(f, sizeof(inUse), &inUse);
    EXPECT_EQ(inUse, 1);
    MemFile_ReadData(f, sizeof(image), &image);
  }));
  EXPECT_EQ(image.heli.entity, nullptr);
  EXPECT_EQ(image.physVehicle, nullptr);
}

TEST_F(VehicleArchive, AFreeSlotInTheArchiveLeavesTheLiveRecordAlone) {
  const std::vector<uint8_t> archive = Save();  // nothing spawned: eight free slots
  gentity* jeep = Spawn("jeep", "veh_jeep");
  ASSERT_TRUE(Load(archive));
  EXPECT_EQ(g_vehicleInstances[0].entity, jeep);
  EXPECT_EQ(g_vehicleInstances[0].defIndex, 2);
}

TEST_F(VehicleArchive, DamagedRecordsAreRefusedAndTheLiveRecordStays) {
  gentity* jeep = Spawn("jeep", "veh_jeep");
  VehicleInstance* veh = jeep->vehicleInstance;
  struct Case {
    const char* what;
    void (*damage)(VehicleInstance*);
  };
  const Case cases[] = {
      {"move mode", [](VehicleInstance* v) { v->moveMode = 9; }},
      {"move mode", [](VehicleInstance* v) { v->moveMode = -1; }},
      {"speed mode", [](VehicleInstance* v) { v->speedMode = 3; }},
      {"wait node", [](VehicleInstance* v) { v->waitNode = 7; }},
      {"target entity", [](VehicleInstance* v) { v->targetEnt = 5000; }},
      {"drone route", [](VehicleInstance* v) { VEH_DroneState(v)->droneRouteCount = 40; }},
      {"drone route", [](VehicleInstance* v) { VEH_DroneState(v)->dronePathCount = 1000; }},
      {"drone route", [](VehicleInstance* v) { VEH_DroneState(v)->dronePathIndex = -2; }},
      {"drone route", [](VehicleInstance* v) {
         // Two legs have the indices 0 and 1, so index 2 points past the last one.
         DroneRouteState* r = VEH_DroneState(v);
         r->droneNav = DRONE_NAV_ROUTE;  // a route whose legs are used up
         r->droneRouteCount = r->droneRouteIndex = 2;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    static VehicleInstance good;
    std::memcpy(static_cast<void*>(&good), veh, sizeof(good));
    c.damage(veh);
    const std::vector<uint8_t> archive = Save();
    // The live record is whole again before the load, so a refusal can only come from the archived
    // bytes. A plain memcpy is enough because the damage functions change numbers and no
    // references.
    std::memcpy(static_cast<void*>(veh), &good, sizeof(good));
    veh->speed = 12.5f;
    EXPECT_FALSE(Load(archive));
    EXPECT_NE(message_.find(c.what), std::string::npos) << message_;
    EXPECT_EQ(g_vehicleInstances[0].entity, jeep);
    EXPECT_FLOAT_EQ(g_vehicleInstances[0].speed, 12.5f);
  }
}

// Unlike a bad wait node, a bad cursor does not refuse the record: the load resets the cursor and
// takes the rest. All three fields must read -1, whichever one was damaged.
TEST_F(VehicleArchive, ACursorNamingNodesTheLevelLacksIsCleared) {
  gentity* jeep = Spawn("jeep", "veh_jeep");
  VehicleInstance* veh = jeep->vehicleInstance;
  void (*const damages[])(VehicleInstance*) = {
      [](VehicleInstance* v) { v->pathCursor.node = 12; },
      [](VehicleInstance* v) { v->pathCursor.startNode.next = 40; },
      [](VehicleInstance* v) { v->pathCursor.startNodeBackup.notifyNode = -5; },
  };
  for (auto damage : damages) {
    damage(veh);
    veh->speed = 30.0f;
    const std::vector<uint8_t> archive = Save();
    veh->speed = 12.5f;
    ASSERT_TRUE(Load(archive)) << message_;
    EXPECT_EQ(g_vehicleInstances[0].pathCursor.node, -1);
    EXPECT_EQ(g_vehicleInstances[0].pathCursor.startNode.next, -1);
    EXPECT_EQ(g_vehicleInstances[0].pathCursor.startNodeBackup.notifyNode, -1);
    EXPECT_FLOAT_EQ(g_vehicleInstances[0].speed, 30.0f);  // the rest of the record is taken
  }
}

// Slot n belongs to config string 2124 + n. The load empties slot 9, whose string is empty, and
// fills slot 4, which was null before it, from string 2128, "boat".
TEST_F(VehicleArchive, ALoadRebuildsTheDefinitionTableFromTheConfigstrings) {
  gentity* jeep = Spawn("jeep", "veh_jeep");
  const std::vector<uint8_t> archive = Save();
  VehicleDef stale{};
  g_vehicleDefs[9] = &stale;  // config string 2133 is empty
  ASSERT_EQ(g_vehicleDefs[4], nullptr);
  ASSERT_TRUE(Load(archive)) << message_;
  EXPECT_EQ(g_vehicleDefs[9], nullptr);
  ASSERT_NE(g_vehicleDefs[4], nullptr);
  EXPECT_STREQ(g_vehicleDefs[4]->name, "boat");
  EXPECT_EQ(jeep->vehicleInstance->defIndex, 2);
  ASSERT_NE(VEH_DefOf(jeep->vehicleInstance), nullptr);
  EXPECT_STREQ(VEH_DefOf(jeep->vehicleInstance)->name, "jeep");
}

TEST_F(VehicleArchive, ARecordOfAnUnknownDefinitionIsRefused) {
  gentity* jeep = Spawn("jeep", "veh_jeep");
  VehicleDef renamed = *VEH_GetDefByIndex(2);
  renamed.name = "keep";
  VehicleDef* original = g_vehicleDefs[2];
  // The archive carries a definition's name, not just its slot. With the copy in slot 2 during the
  // save, that name is "keep"; the table is restored before the load, so the name in the error can
  // only come from the archive.
  g_vehicleDefs[2] = &renamed;
  const std::vector<uint8_t> archive = Save();
  g_vehicleDefs[2] = original;
  EXPECT_FALSE(Load(archive));
  EXPECT_EQ(message_, ERR_LITERAL "Non-precached vehicle 'keep' (net const strings are enforced)");
  EXPECT_EQ(jeep->vehicleInstance->defIndex, 2);
}

}  // namespace
