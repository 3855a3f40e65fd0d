// Command line of the fastfile writer.
#include "fastfile_writer/writer_command_line.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fastfile_writer/fastfile_container_writer.h"
#include "fastfile_writer/fastfile_keys.h"
#include "fastfile_writer/zone_anim_builder.h"
#include "fastfile_writer/zone_assets_writer.h"
#include "fastfile_writer/zone_const_strings.h"
#include "fastfile_writer/zone_vehicle_builder.h"
#include "fastfile_writer/zone_font_builder.h"
#include "fastfile_writer/zone_layouts_common.h"
#include "fastfile_writer/zone_layouts_gamedata.h"
#include "fastfile_writer/zone_layouts_world.h"
#include "fastfile_writer/zone_menu_builder.h"
#include "fastfile_writer/zone_path_map.h"
#include "fastfile_writer/zone_structured_data.h"
#include "fastfile_writer/zone_layouts_sounds.h"
#include "fastfile_writer/zone_layouts_ui.h"
#include "fastfile_writer/zone_sample_anim_class.h"
#include "fastfile_writer/zone_sample_weapons.h"
#include "fastfile_writer/zone_weapon_builder.h"

namespace {

// Bit 0 of an xanim header's flag byte: the animation loops.
constexpr uint8_t kAnimLooping = 1;
// Bit 1 of the same byte: the animation has a yaw track for its root motion. --movinganim sets it
// together with deltaYaw.
constexpr uint8_t kAnimDeltaYaw = 2;

// Returns 2 where Fail returns 1, so a calling script can tell a malformed command line from work
// that failed.
int Usage(FILE* err) {
  std::fprintf(err,
               "usage: qz_fastfile_writer keys <private.der> <public.der>\n"
               "       qz_fastfile_writer zone <zone name> <output folder> (--key <private.der> | --unsigned) [--stored]\n"
               "                          [--rawfile <asset name> <file>]... [--stringtable <asset name> <csv file>]...\n"
               "                          [--clipmap <map path>]... [--stillanim <name> <frames> <looping 0|1>]...\n"
               "                          [--structureddata <asset name> <description>]...\n"
               "                          [--databuffer <rawfile name> <description> <values>]...\n"
               "                          [--localize <key> <text>]... [--samplefont <font name>]...\n"
               "                          [--menu <name> <open script> <item,item,...|->]...\n"
               "                          [--vehicle <description file>]... [--vehiclemodel <name>]...\n"
               "                          [--emptyscript <name>]... [--model <name>]... [--playermodel <name>]... [--sampleanimclass <name>]...\n"
               "                          [--aipaths <asset name> <node description> <map description>]...\n"
               "                          [--levelconststrings] [--levelconststring <category> <name,name,...>]...\n");
  return 2;
}

// Prints one line with the program's name in front and returns the exit code, so callers can write
// "return Fail(...)".
int Fail(FILE* err, const std::string& reason) {
  std::fprintf(err, "qz_fastfile_writer: %s\n", reason.c_str());
  return 1;
}

// Reads and parses a structured data description. After true the caller owns the result and must
// release it with FFW_FreeStructuredDataDescription; after false the callers leave without freeing
// anything.
bool ReadDescription(const char* path, FFWDataDescription** description, std::string* error) {
  std::vector<uint8_t> text;
  if (!FFW_ReadWholeFile(path, &text, error)) return false;
  // Only a parse error gets the path put in front; a read error is passed on as FFW_ReadWholeFile
  // worded it.
  if (FFW_ParseStructuredDataDescription(std::string(text.begin(), text.end()), description, error)) return true;
  *error = std::string(path) + ": " + *error;
  return false;
}

// Collects assets in memory in the order of the options and writes the fastfile as the very last
// step, so an error in any option ends the run before output is written. argv[2] and argv[3] are
// the zone name and the folder; options start at argv[4].
int WriteZone(int argc, const char* const* argv, FILE* err) {
  if (argc < 4) return Usage(err);
  const char* zoneName = argv[2];
  const char* folder = argv[3];
  if (!FFW_IsPlainZoneName(zoneName)) {
    return Fail(err, std::string("zone name '") + zoneName + "' is not 1 to 31 characters of A-Z, a-z, 0-9 and _");
  }
  FFWFileOptions options;
  options.sign = true;
  options.compression = FFW_COMPRESSION_ZLIB;
  const char* keyPath = nullptr;
  bool unsignedFile = false;
  FFWZone zone;
  FFW_InitZone(&zone);
  std::string error;
  // The const string options only gather their data here; the lists are added once, after the
  // loop, because one category may be spread over several options.
  bool levelConstStrings = false;
  std::map<std::string, std::vector<std::string>> constStrings;
  // Each branch steps i over its own values, and its "i + N < argc" test makes sure that they
  // exist. An option with too few values therefore matches no branch and reaches the usage text at
  // the end of the chain. The order of the ++i reads is the order of the values on the command
  // line.
  for (int i = 4; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--key") == 0 && i + 1 < argc) {
      // A repeated --key replaces the earlier path. The file itself is read only after the loop.
      keyPath = argv[++i];
    } else if (std::strcmp(arg, "--unsigned") == 0) {
      unsignedFile = true;
    } else if (std::strcmp(arg, "--stored") == 0) {
      options.compression = FFW_COMPRESSION_STORED;
    } else if (std::strcmp(arg, "--rawfile") == 0 && i + 2 < argc) {
      const char* name = argv[++i];
      const char* path = argv[++i];
      std::vector<uint8_t> contents;
      if (!FFW_ReadWholeFile(path, &contents, &error)) return Fail(err, error);
      if (!FFW_AddRawFile(&zone, name, contents.data(), contents.size(), &error)) return Fail(err, error);
    } else if (std::strcmp(arg, "--aipaths") == 0 && i + 3 < argc) {
      // The map's navigation graph, computed through the collision map of its description.
      const char* name = argv[++i];
      const char* nodesPath = argv[++i];
      const char* mapPath = argv[++i];
      std::vector<uint8_t> nodes, map;
      // The map description is read only if the node description could be read, so the error
      // belongs to the first file that failed.
      if (!FFW_ReadWholeFile(nodesPath, &nodes, &error) || !FFW_ReadWholeFile(mapPath, &map, &error)) return Fail(err, error);
      if (!FFW_AddMapPathData(&zone, name, std::string(nodes.begin(), nodes.end()), std::string(map.begin(), map.end()), &error))
        return Fail(err, std::string(nodesPath) + ": " + error);
    } else if (std::strcmp(arg, "--stringtable") == 0 && i + 2 < argc) {
      const char* name = argv[++i];
      const char* path = argv[++i];
      std::vector<uint8_t> contents;
      if (!FFW_ReadWholeFile(path, &contents, &error)) return Fail(err, error);
      FFWStringTable table;
      if (!FFW_ParseCsv(std::string(contents.begin(), contents.end()), name, &table, &error)) return Fail(err, error);
      if (!FFW_AddStringTable(&zone, table, &error)) return Fail(err, error);
    } else if (std::strcmp(arg, "--clipmap") == 0 && i + 1 < argc) {
      // A collision map without geometry: the sample maps need one to spawn.
      FFWNode header = FFW_MakeNode(FFW_COL_MAP_MP_SIZE);
      // Only the name at offset 0 is filled in; everything else stays as FFW_MakeNode made it.
      FFW_NodeString(&header, 0, argv[++i]);
      if (!FFW_AddDescribedAsset(&zone, ASSET_TYPE_COL_MAP_MP, header, &error)) return Fail(err, error);
    } else if (std::strcmp(arg, "--stillanim") == 0 && i + 3 < argc) {
      // An animation that holds one pose: anim trees of sample content name these.
      FFWAnimDescription anim;
      anim.name = argv[++i];
      // atoi gives 0 for text that is not a number, which the range check below then refuses. That
      // check also makes the cast to uint16_t lossless.
      const int frames = std::atoi(argv[++i]);
      const char* looping = argv[++i];
      if (frames < 1 || frames > 65535) return Fail(err, std::string("frame count of '") + anim.name + "' is not 1 to 65535");
      anim.frameCount = static_cast<uint16_t>(frames);
      anim.frameRate = 30.0f;
      // Only the exact text "1" makes the animation loop; any other value counts as not looping.
      anim.flags = std::strcmp(looping, "1") == 0 ? kAnimLooping : 0;
      // The one bone track has neither rotation nor translation, so nothing in the animation
      // moves.
      FFWAnimBoneTrack track;
      track.bone = "j_spine";
      track.rotation = FFW_ROT_NONE;
      track.translation = FFW_POS_NONE;
      anim.bones = {track};
      FFWNode header;
      if (!FFW_BuildXAnim(anim, &header, &error)) return Fail(err, error);
      if (!FFW_AddDescribedAsset(&zone, ASSET_TYPE_XANIM, header, &error)) return Fail(err, error);
    } else if (std::strcmp(arg, "--movinganim") == 0 && i + 5 < argc) {
      // An animation whose root moves evenly by a translation over its length (mantles).
      FFWAnimDescription anim;
      anim.name = argv[++i];
      const int frames = std::atoi(argv[++i]);
      if (frames < 1 || frames > 65535) return Fail(err, std::string("frame count of '") + anim.name + "' is not 1 to 65535");
      std::array<float, 3> move{};
      // Reads the next three values as x, y and z; the "i + 5" test above covers them together
      // with the name and the frame count.
      for (float& v : move) v = static_cast<float>(std::atof(argv[++i]));
      anim.frameCount = static_cast<uint16_t>(frames);
      anim.frameRate = 30.0f;
      anim.hasDelta = true;
      anim.deltaTranslation = true;
      // Two keys describe the whole move: the zero offset at frame 0 and the full translation at
      // the last frame. Frames and translations are parallel lists and need the same length. With
      // 30 frames and a move of 60 0 0 the root is at 0 on frame 0 and at 60 on frame 30, one
      // second later at 30 frames per second.
      anim.deltaTrans.frames = {0, static_cast<uint16_t>(frames)};
      anim.deltaTrans.translations = {{0.0f, 0.0f, 0.0f}, move};
      // Root motion counts only beside a rotation track: a constant yaw of none.
      anim.flags = kAnimDeltaYaw;
      anim.deltaYaw = true;
      anim.deltaYawTrack.rotations = {{0, 0, 0, 32767}};
      FFWAnimBoneTrack track;
      track.bone = "j_spine";
      track.rotation = FFW_ROT_NONE;
      track.translation = FFW_POS_NONE;
      anim.bones = {track};
      FFWNode header;
      if (!FFW_BuildXAnim(anim, &header, &error)) return Fail(err, error);
      if (!FFW_AddDescribedAsset(&zone, ASSET_TYPE_XANIM, header, &error)) return Fail(err, error);
    } else if (std::strcmp(arg, "--structureddata") == 0 && i + 2 < argc) {
      const char* name = argv[++i];
      FFWDataDescription* description = nullptr;
      if (!ReadDescription(argv[++i], &description, &error)) return Fail(err, error);
      bool added = FFW_AddStructuredDataDef(&zone, name, *description, &error);
      // Freed before the result is looked at, so that success and failure both release it. The
      // error text lives in its own string and is still there for the message.
      FFW_FreeStructuredDataDescription(description);
      if (!added) return Fail(err, error);
    } else if (std::strcmp(arg, "--databuffer") == 0 && i + 3 < argc) {
      // A raw file holding a buffer laid out by a definition (a default recipe, for one).
      const char* name = argv[++i];
      FFWDataDescription* description = nullptr;
      if (!ReadDescription(argv[++i], &description, &error)) return Fail(err, error);
      std::vector<uint8_t> values;
      std::vector<uint8_t> buffer;
      // The values are read first and the buffer is built only if that worked. The result is kept
      // in a flag rather than returned on, because the description has to be freed on both paths.
      bool built = FFW_ReadWholeFile(argv[++i], &values, &error) &&
                   FFW_BuildStructuredDataBuffer(*description, std::string(values.begin(), values.end()), &buffer, &error);
      FFW_FreeStructuredDataDescription(description);
      // The buffer is stored as an ordinary raw file, so nothing in the asset itself refers to the
      // definition that shaped it.
      if (!built || !FFW_AddRawFile(&zone, name, buffer.data(), buffer.size(), &error)) return Fail(err, error);
    } else if (std::strcmp(arg, "--vehicle") == 0 && i + 1 < argc) {
      // A vehicle definition from its text description (zone_vehicle_builder.h).
      std::vector<uint8_t> text;
      if (!FFW_ReadWholeFile(argv[++i], &text, &error)) return Fail(err, error);
      FFWVehicleDescription vehicle;
      // The text passes through three stages, each of which can fail with its own reason: parsed
      // into a description, built into a node, and added to the zone.
      if (!FFW_ParseVehicleDescription(std::string(text.begin(), text.end()), &vehicle, &error)) return Fail(err, error);
      FFWNode header;
      if (!FFW_BuildVehicleDef(vehicle, &header, &error)) return Fail(err, error);
      if (!FFW_AddDescribedAsset(&zone, ASSET_TYPE_VEHICLE, header, &error)) return Fail(err, error);
    } else if (std::strcmp(arg, "--vehiclemodel") == 0 && i + 1 < argc) {
      // A model with the vehicle tags: seat, exit, body, turret, barrel, flashes and four wheels.
      FFWNode header;
      // The option's value goes to FFW_VehicleModel, which returns the whole description; from
      // there the model takes the same build and add steps as --model.
      if (!FFW_BuildXModel(FFW_VehicleModel(argv[++i]), &header, &error)) return Fail(err, error);
      if (!FFW_AddDescribedAsset(&zone, ASSET_TYPE_XMODEL, header, &error)) return Fail(err, error);
    } else if (std::strcmp(arg, "--emptyscript") == 0 && i + 1 < argc) {
      // A script file without code or data (the default script is such a one): all lengths 0.
      FFWNode header = FFW_MakeNode(FFW_SCRIPTFILE_SIZE);
      FFW_NodeString(&header, 0, argv[++i]);
      if (!FFW_AddDescribedAsset(&zone, ASSET_TYPE_SCRIPTFILE, header, &error)) return Fail(err, error);
    } else if (std::strcmp(arg, "--model") == 0 && i + 1 < argc) {
      // A bare model: its one bone at the origin (a type's default model is such a one).
      FFWModelDescription model;
      model.name = argv[++i];
      FFWModelBone origin;
      origin.name = "tag_origin";
      // The bone list is replaced as a whole, so the model has exactly this one bone.
      model.bones = {origin};
      FFWNode header;
      if (!FFW_BuildXModel(model, &header, &error)) return Fail(err, error);
      if (!FFW_AddDescribedAsset(&zone, ASSET_TYPE_XMODEL, header, &error)) return Fail(err, error);
    } else if (std::strcmp(arg, "--playermodel") == 0 && i + 1 < argc) {
      // A player body with hit volumes.
      FFWNode header;
      if (!FFW_BuildXModel(FFW_SamplePlayerModel(argv[++i]), &header, &error)) return Fail(err, error);
      if (!FFW_AddDescribedAsset(&zone, ASSET_TYPE_XMODEL, header, &error)) return Fail(err, error);
    } else if (std::strcmp(arg, "--sampleanimclass") == 0 && i + 1 < argc) {
      // The sample agents' animation class over the player tree.
      if (!FFW_AddDescribedAsset(&zone, ASSET_TYPE_ANIMCLASS, FFW_SampleAgentAnimClass(argv[++i]), &error))
        return Fail(err, error);
    } else if (std::strcmp(arg, "--weapon") == 0 && i + 1 < argc) {
      // A sample weapon by name; other names get the builder's defaults with fire-time and
      // range scales 1.
      FFWWeaponDescription weapon = FFW_SampleWeapon(argv[++i]);
      FFWNode header;
      if (!FFW_BuildWeapon(weapon, &header, &error)) return Fail(err, error);
      // The model is attached to the finished weapon header before that header is added to the
      // zone. The weapon named "none" is left without one.
      if (weapon.name != "none" && !FFW_AddSampleWeaponModel(&header, weapon.name, &error)) return Fail(err, error);
      if (!FFW_AddDescribedAsset(&zone, ASSET_TYPE_WEAPON, header, &error)) return Fail(err, error);
    } else if (std::strcmp(arg, "--equipsounds") == 0 && i + 2 < argc) {
      // An equipment sound table of named types with their loudness ("name:loudness,..."),
      // without surface rows or sounds.
      FFWNode header = FFW_MakeNode(FFW_EQUIPSNDTABLE_SIZE);
      FFW_NodeString(&header, 0, argv[++i]);
      std::vector<FFWNode> entries;
      // Runs parallel to entries: each sound type adds one element to both, so the same index
      // refers to the same type.
      std::vector<FFWNode> lists;
      std::string list = argv[++i];
      // Splits the list at commas. A trailing comma is accepted, because the position then equals
      // the size and the loop ends, but an empty item in the middle has no colon and is refused
      // below.
      for (size_t at = 0; at < list.size();) {
        size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        const std::string item = list.substr(at, end - at);
        const size_t colon = item.find(':');
        // A colon in first place would mean an empty type name, so it is refused like a missing
        // one.
        if (colon == std::string::npos || colon == 0) return Fail(err, "equipment sound type '" + item + "' is not name:loudness");
        // An entry is 16 bytes with the type's name at 0 and its loudness as a float at 8. For
        // "step:0.5" the name is "step" and atof starts right behind the colon, giving 0.5.
        FFWNode entry = FFW_MakeNode(16);
        FFW_NodeString(&entry, 0, item.substr(0, colon).c_str());
        FFW_PutF32(&entry.bytes, 8, static_cast<float>(std::atof(item.c_str() + colon + 1)));
        entries.push_back(entry);
        lists.push_back(FFW_MakeNode(8));
        // Steps over the comma. After the last item this lands one past the size, which ends the
        // loop.
        at = end + 1;
      }
      // The count at offset 12 covers both record arrays, at 32 and 64, so the two must stay
      // equally long.
      FFW_PutI32(&header.bytes, 12, static_cast<int32_t>(entries.size()));
      // With an empty list the count is 0 and neither record field is touched.
      if (!entries.empty()) {
        FFW_NodeField(&header, 32).records = entries;
        FFW_NodeField(&header, 64).records = lists;
      }
      if (!FFW_AddDescribedAsset(&zone, ASSET_TYPE_EQUIPSNDTABLE, header, &error)) return Fail(err, error);
    } else if (std::strcmp(arg, "--levelconststrings") == 0) {
      // The map's lists of every category, empty unless named below.
      levelConstStrings = true;
    } else if (std::strcmp(arg, "--levelconststring") == 0 && i + 2 < argc) {
      // Naming a category implies --levelconststrings, so the plain option is needed only when all
      // lists are to stay empty.
      levelConstStrings = true;
      // Indexing creates the category on first use and finds it again later, so repeated options
      // for one category append to its names.
      std::vector<std::string>& names = constStrings[argv[++i]];
      const std::string list = argv[++i];
      // The <= keeps empty names, unlike the splitting for --equipsounds and --menu: "a,,b" gives
      // three names, "a," gives "a" and an empty one, and an empty list gives a single empty name.
      for (size_t at = 0; at <= list.size();) {
        size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        names.push_back(list.substr(at, end - at));
        at = end + 1;
      }
    } else if (std::strcmp(arg, "--samplefont") == 0 && i + 1 < argc) {
      if (!FFW_AddSampleFont(&zone, argv[++i], &error)) return Fail(err, error);
    } else if (std::strcmp(arg, "--localize") == 0 && i + 2 < argc) {
      FFWNode header = FFW_MakeNode(FFW_LOCALIZE_SIZE);
      const char* key = argv[++i];
      FFW_NodeString(&header, 0, argv[++i]);
      // The key comes first on the command line but is stored second: the text is at offset 0 and
      // the key at 8.
      FFW_NodeString(&header, 8, key);
      if (!FFW_AddDescribedAsset(&zone, ASSET_TYPE_LOCALIZE, header, &error)) return Fail(err, error);
    } else if (std::strcmp(arg, "--menu") == 0 && i + 3 < argc) {
      const char* name = argv[++i];
      const char* script = argv[++i];
      const std::string list = argv[++i];
      std::vector<std::string> items;
      // A lone "-" stands for a menu without items, which keeps the number of values fixed at
      // three.
      if (list != "-") {
        size_t start = 0;
        while (start <= list.size()) {
          size_t comma = list.find(',', start);
          if (comma == std::string::npos) comma = list.size();
          // Empty names are dropped, so "a,,b" gives just "a" and "b".
          if (comma > start) items.push_back(list.substr(start, comma - start));
          start = comma + 1;
        }
      }
      FFWNode header;
      if (!FFW_BuildMenu(name, script, items, &header, &error)) return Fail(err, error);
      if (!FFW_AddDescribedAsset(&zone, ASSET_TYPE_MENU, header, &error)) return Fail(err, error);
    } else {
      // Reached by unknown options and by known ones that lack some of their values.
      return Usage(err);
    }
  }
  // True when both options are given (true == true) and when neither is (false == false), so a
  // file is left unsigned only on explicit request. This can be judged only after the loop, since
  // the options may come in any order.
  if ((keyPath != nullptr) == unsignedFile) {
    std::fprintf(err, "qz_fastfile_writer: give exactly one of --key and --unsigned\n");
    return Usage(err);
  }
  // Runs after all options, so these lists are added behind every asset named on the command line.
  if (levelConstStrings && !FFW_AddLevelConstStrings(&zone, constStrings, &error)) return Fail(err, error);
  // Replaces the initial value with the actual choice; the check above guarantees that a key path
  // exists whenever this is true.
  options.sign = !unsignedFile;
  // For an unsigned file no key is read and options.privateKey stays as it was constructed.
  if (keyPath && !FFW_ReadWholeFile(keyPath, &options.privateKey, &error)) return Fail(err, error);
  if (!FFW_WriteFastFile(folder, zoneName, zone, options, &error)) return Fail(err, error);
  return 0;
}

}  // namespace

// Picks the command by argv[1] and returns the process exit code: 0 for success, 1 for work that
// failed and 2 for a wrong command line. Messages go to the given stream. The count is tested
// first because argv[1] exists only from two arguments on.
int FFW_RunCommandLine(int argc, const char* const* argv, FILE* err) {
  if (argc < 2) return Usage(err);
  if (std::strcmp(argv[1], "keys") == 0) {
    // Exactly four: the program, "keys", and the paths of the private and the public key file.
    // Extra words are refused before any key is written.
    if (argc != 4) return Usage(err);
    std::string error;
    if (!FFW_WriteKeyPair(argv[2], argv[3], &error)) return Fail(err, error);
    return 0;
  }
  // WriteZone gets the full argument list and checks for itself that a zone name and a folder are
  // present.
  if (std::strcmp(argv[1], "zone") == 0) return WriteZone(argc, argv, err);
  return Usage(err);
}
