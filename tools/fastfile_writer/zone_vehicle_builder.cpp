// Vehicle definitions and the vehicle model for test and sample zones.
#include "fastfile_writer/zone_vehicle_builder.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "database/asset_types.h"
#include "fastfile_writer/zone_weapon_builder.h"

namespace {

// Turns a text description of a vehicle into a described header node, and makes a model to go with
// it. FFW_ParseVehicleDescription looks numeric keys up in one table, which gives offset and
// number kind, and stores the values in a plain byte image, while four string keys are kept apart
// as names. FFW_BuildVehicleDef takes the filled description, copies the byte image into the node,
// then adds the names and an optional turret weapon made by the weapon builder. FFW_VehicleModel
// shares no state with the other two.
enum Kind { F32, I32, VEC3 };
// One numeric key: its place is a byte offset from the start of the definition, and the kind
// decides how many numbers the line must give and how they are stored.
struct Key {
  const char* name;
  uint32_t at;
  Kind kind;
};

// The values of the definition that the vehicle code reads, at their offsets.
const Key kKeys[] = {
    {"type", 8, I32},
    {"maxHealth", 24, I32},
    {"quadBarrel", 28, I32},
    {"topSpeed", 40, F32},
    {"maxAccel", 44, F32},
    {"maxYawRate", 48, F32},
    {"maxYawAccel", 52, F32},
    {"maxBodyPitch", 56, F32},
    {"maxBodyRoll", 60, F32},
    {"pitchFromAccel", 64, F32},
    {"rollFromSideAccel", 68, F32},
    {"pitchFromSpeed", 72, F32},
    {"rollFromSideSpeed", 76, F32},
    {"pitchFromSideSpeed", 80, F32},
    {"pitchSpring", 84, F32},
    {"rollSpring", 88, F32},
    {"pitchDamping", 92, F32},
    {"rollDamping", 96, F32},
    {"bobAmplitude", 100, F32},
    {"bobPeriod", 104, F32},
    {"bobSpinPeriod", 108, F32},
    {"bobMaxSpeed", 112, F32},
    {"bounceMin", 116, F32},
    {"bounceMax", 120, F32},
    {"bounceRate", 124, F32},
    {"bounceFullSpeed", 128, F32},
    {"bounceMaxSteer", 132, F32},
    {"touchDamage", 136, F32},
    {"touchDamageSpeed", 140, F32},
    {"driverImmune", 156, I32},
    {"takeBulletDamage", 160, I32},
    {"takePiercingDamage", 164, I32},
    {"takeGrenadeDamage", 168, I32},
    {"takeProjectileDamage", 172, I32},
    {"takeProjectileSplashDamage", 176, I32},
    {"takeSpecialGrenadeDamage", 180, I32},
    {"physicsEnabled", 184, I32},
    {"driveAxles", 184 + 32, I32},
    {"boostDuration", 384, F32},
    {"boostRecharge", 388, F32},
    {"boostSpeedOverride", 392, F32},
    {"suspensionTravel", 396, F32},
    {"maxSteerAngle", 400, F32},
    {"steerSpeed", 404, F32},
    {"highSpeedSteerScale", 408, F32},
    {"highSpeedSteerSpeed", 412, F32},
    {"cameraRelativeControl", 692, I32},
    {"viewFromCameraTag", 696, I32},
    {"viewFollowScale", 712, VEC3},
    {"viewFov", 724, F32},
    {"cameraLookahead", 728, F32},
    {"cameraLookaheadSpeed", 732, F32},
    {"seatViewAngleOffset", 760, VEC3},
    {"eyeOffset", 772, VEC3},
    {"viewYawRate", 792, F32},
    {"viewYawClamp", 796, F32},
    {"viewPitchRate", 800, F32},
    {"viewPitchClamp", 804, F32},
    {"chaseCamera", 808, I32},
    {"cameraOffset", 824, VEC3},
    {"chaseDistance", 836, F32},
    {"cameraOffsetMode", 860, I32},
    {"turretLeftArc", 880, F32},
    {"turretRightArc", 884, F32},
    {"turretTopArc", 888, F32},
    {"turretBottomArc", 892, F32},
    {"turretRotateRate", 912, F32},
    {"dualFireMode", 916, I32},
    {"interceptEnabled", 936, I32},
    {"interceptRange", 940, F32},
    {"interceptMinDist", 944, F32},
    {"interceptCount", 948, I32},
    {"interceptDelay", 952, F32},
};

// Linear search with an exact, case-sensitive match; null means the key is not a numeric one.
const Key* FindKey(const std::string& name) {
  for (const Key& k : kKeys)
    if (name == k.name) return &k;
  return nullptr;
}

// Reads one word and accepts it only if strtod uses it up, so "12.5" passes while "12x" and a
// missing word both return false.
bool ParseNumber(std::istringstream& in, double* out) {
  std::string word;
  if (!(in >> word)) return false;
  char* end = nullptr;
  *out = std::strtod(word.c_str(), &end);
  return end && *end == 0;
}

}  // namespace

// Fills the description line by line and stops at the first error, leaving the values of earlier
// lines in place. A key given twice keeps the later value.
bool FFW_ParseVehicleDescription(const std::string& text, FFWVehicleDescription* out, std::string* error) {
  std::istringstream lines(text);
  std::string line;
  int32_t number = 0;
  while (std::getline(lines, line)) {
    // Blank and comment lines are counted too, so the number in an error matches the text's own
    // line.
    ++number;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream in(line);
    std::string key;
    if (!(in >> key)) continue;
    auto bad = [&](const char* what) {
      *error = "vehicle description line " + std::to_string(number) + ": " + what + " (" + key + ")";
      return false;
    };
    // String keys take a single word, so a value cannot contain spaces. They stay out of the byte
    // image because the builder writes them as string references.
    if (key == "name" || key == "useHintString" || key == "curveName" || key == "turretWeapon") {
      std::string value;
      if (!(in >> value)) return bad("a value is missing");
      if (key == "name") out->name = value;
      if (key == "useHintString") out->useHintString = value;
      if (key == "curveName") out->curveName = value;
      if (key == "turretWeapon") out->turretWeapon = value;
      continue;
    }
    const Key* k = FindKey(key);
    if (!k) return bad("unknown key");
    // A VEC3 takes three floats 4 bytes apart: viewFollowScale at 712 fills 712, 716 and 720, and
    // viewFov follows at 724.
    const int32_t count = k->kind == VEC3 ? 3 : 1;
    for (int32_t i = 0; i < count; ++i) {
      double v = 0;
      if (!ParseNumber(in, &v)) return bad("a number is missing or malformed");
      // Integers are also read as doubles and lose their fraction in the cast, so "2.7" is stored
      // as 2.
      if (k->kind == I32)
        FFW_PutI32(&out->bytes, k->at, static_cast<int32_t>(v));
      else
        FFW_PutF32(&out->bytes, k->at + 4 * static_cast<uint32_t>(i), static_cast<float>(v));
    }
  }
  // Checked after the loop because the name may stand on any line.
  if (out->name.empty()) {
    *error = "vehicle description has no name";
    return false;
  }
  return true;
}

// Builds the 1552-byte header from the plain values and attaches the strings at their reference
// places. The name is set even when empty; the other strings are attached only when given. On
// false the header may already be partly filled.
bool FFW_BuildVehicleDef(const FFWVehicleDescription& vehicle, FFWNode* header, std::string* error) {
  *header = FFW_MakeNode(1552);
  header->bytes = vehicle.bytes;
  header->bytes.resize(1552);
  FFW_NodeString(header, 0, vehicle.name.c_str());
  if (!vehicle.useHintString.empty()) FFW_NodeString(header, 16, vehicle.useHintString.c_str());
  if (!vehicle.curveName.empty()) FFW_NodeString(header, 184 + 24, vehicle.curveName.c_str());
  // The turret weapon is written as a full weapon nested in this header, not as a name to look up.
  if (!vehicle.turretWeapon.empty()) {
    FFWWeaponDescription weapon;
    weapon.name = vehicle.turretWeapon;
    // The weapon's definition bytes start as zeros, so scales of 1 have to be set explicitly.
    FFW_PutF32(&weapon.def, FFW_WEAPDEF_FIRE_TIME_SCALE, 1.0f);
    FFW_PutF32(&weapon.def, FFW_WEAPDEF_RANGE_SCALE, 1.0f);
    FFWNode weaponHeader;
    if (!FFW_BuildWeapon(weapon, &weaponHeader, error)) return false;
    FFWField& f = FFW_NodeField(header, 872, FFW_FIELD_INLINE);
    f.records.push_back(weaponHeader);
  }
  return true;
}

// Makes a fixed skeleton with four wheel tags, or six when wheels is exactly 6; other counts give
// four.
FFWModelDescription FFW_VehicleModel(const char* name, int32_t wheels) {
  FFWModelDescription m;
  m.name = name;
  auto bone = [](const char* n, int32_t parent, float x, float y, float z) {
    FFWModelBone b;
    b.name = n;
    b.parent = parent;
    b.translation = {x, y, z};
    return b;
  };
  // Parents are positions in this list: tag_barrel names 8, which is tag_turret, and both flash
  // tags name 9, which is tag_barrel. A bone inserted earlier shifts these numbers.
  m.bones = {
      bone("tag_origin", -1, 0, 0, 0),
      bone("tag_body", 0, 0, 0, 20),
      bone("tag_player", 1, 0, 10, 20),
      bone("tag_detach", 0, 0, 70, 10),
      bone("tag_wheel_front_left", 0, 40, 30, 0),
      bone("tag_wheel_front_right", 0, 40, -30, 0),
      bone("tag_wheel_back_left", 0, -40, 30, 0),
      bone("tag_wheel_back_right", 0, -40, -30, 0),
      bone("tag_turret", 1, 0, 0, 30),
      bone("tag_barrel", 8, 10, 0, 0),
      bone("tag_flash", 9, 30, 0, 0),
      bone("tag_flash_2", 9, 30, 5, 0),
  };
  // The middle wheels go at the end, as 12 and 13, so the parent numbers above stay right.
  if (wheels == 6) {
    m.bones.push_back(bone("tag_wheel_middle_left", 0, 0, 30, 0));
    m.bones.push_back(bone("tag_wheel_middle_right", 0, 0, -30, 0));
  }
  FFWModelLod lod;
  // The one detail level uses every bone, so it has to be filled after the optional wheels are
  // added.
  for (size_t i = 0; i < m.bones.size(); ++i) lod.bones.push_back(static_cast<int32_t>(i));
  m.lods.push_back(lod);
  // Half sizes 60, 40 and 30 give a half diagonal of about 78.1, which the radius of 80 just
  // covers.
  m.radius = 80.0f;
  m.boundsMid = {0.0f, 0.0f, 30.0f};
  m.boundsHalf = {60.0f, 40.0f, 30.0f};
  return m;
}
