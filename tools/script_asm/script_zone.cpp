// Assembled scripts into zones, and the assembler's command line.
#include "script_asm/script_zone.h"

#include <cstring>

#include "fastfile_writer/fastfile_container_writer.h"
#include "fastfile_writer/fastfile_keys.h"
#include "fastfile_writer/zone_assets_writer.h"
#include "fastfile_writer/zone_layouts_common.h"
#include "fastfile_writer/zone_layouts_gamedata.h"

namespace {

// Copies the value as a 32-bit integer in the machine's byte order. The value must fit in an
// int32_t, and at + 4 must lie within the node's bytes, since neither is checked here.
void PutI32(FFWNode* node, size_t at, size_t value) {
  const auto v = static_cast<int32_t>(value);
  std::memcpy(node->bytes.data() + at, &v, 4);
}

int Usage(FILE* err) {
  std::fprintf(err,
               "usage: qz_script_asm <zone name> <output folder> (--key <private.der> | --unsigned) [--stored]\n"
               "                     <script name>=<assembly file>...\n");
  return 2;
}

int Fail(FILE* err, const std::string& reason) {
  std::fprintf(err, "qz_script_asm: %s\n", reason.c_str());
  return 1;
}

}  // namespace

bool Scr_AddScriptFile(FFWZone* zone, const char* name, const ScriptAssembly& assembly, std::string* error) {
  // name, compressed length, length, bytecode length, padding, data section, bytecode
  FFWNode header = FFW_MakeNode(FFW_SCRIPTFILE_SIZE);
  FFW_NodeString(&header, 0, name);
  // Bytes 20 to 23 after the three counts keep what FFW_MakeNode put there, so the two data fields
  // start on 8-byte boundaries, at 24 and 32.
  PutI32(&header, 8, assembly.compressed.size());
  // Of the uncompressed data section the asset takes just this size; the bytes attached at 24 are
  // the compressed ones.
  PutI32(&header, 12, assembly.data.size());
  PutI32(&header, 16, assembly.bytecode.size());
  FFW_NodeBytes(&header, 24, assembly.compressed);
  FFW_NodeBytes(&header, 32, assembly.bytecode);
  return FFW_AddDescribedAsset(zone, ASSET_TYPE_SCRIPTFILE, header, error);
}

// Stops at the first script that fails, with the scripts before it already added to the zone, so a
// caller should drop the zone on false.
bool Scr_AddAssembledScripts(FFWZone* zone, const std::vector<ScriptSource>& sources, std::string* error) {
  std::vector<uint8_t> keyTypes;
  for (const ScriptSource& s : sources) {
    ScriptAssembly a = Scr_Assemble(s.text);
    if (!a.error.empty()) {
      *error = s.name + ": " + a.error;
      return false;
    }
    if (!Scr_AddScriptFile(zone, s.name.c_str(), a, error)) return false;
    // Key types are joined in source order with no separator: scripts with 3 and 2 bytes of them
    // give a 5-byte "*" file.
    keyTypes.insert(keyTypes.end(), a.keyTypes.begin(), a.keyTypes.end());
  }
  return FFW_AddRawFile(zone, "*", keyTypes.data(), keyTypes.size(), error);
}

int Scr_RunAssemblerCommandLine(int argc, const char* const* argv, FILE* err) {
  if (argc < 4) return Usage(err);
  const char* zoneName = argv[1];
  const char* folder = argv[2];
  if (!FFW_IsPlainZoneName(zoneName)) {
    return Fail(err, std::string("zone name '") + zoneName + "' is not 1 to 31 characters of A-Z, a-z, 0-9 and _");
  }
  FFWFileOptions options;
  options.compression = FFW_COMPRESSION_ZLIB;
  const char* keyPath = nullptr;
  bool unsignedFile = false;
  std::vector<ScriptSource> sources;
  std::string error;
  for (int i = 3; i < argc; ++i) {
    const char* arg = argv[i];
    const char* eq = std::strchr(arg, '=');
    // A --key with nothing after it fails this test and, as it starts with '-', ends in the usage
    // message.
    if (std::strcmp(arg, "--key") == 0 && i + 1 < argc) {
      keyPath = argv[++i];
    } else if (std::strcmp(arg, "--unsigned") == 0) {
      unsignedFile = true;
    } else if (std::strcmp(arg, "--stored") == 0) {
      options.compression = FFW_COMPRESSION_STORED;
    } else if (arg[0] != '-' && eq && eq != arg && eq[1]) {
      std::vector<uint8_t> contents;
      if (!FFW_ReadWholeFile(eq + 1, &contents, &error)) return Fail(err, error);
      // The split is at the first '=', so a=b=c names the script a and reads the file b=c.
      sources.push_back({std::string(arg, eq), std::string(contents.begin(), contents.end())});
    } else {
      return Usage(err);
    }
  }
  // Exactly one of --key and --unsigned must be given: with both or neither, the two sides are
  // equal and this is a usage error.
  if ((keyPath != nullptr) == unsignedFile || sources.empty()) return Usage(err);
  options.sign = !unsignedFile;
  // The key is read once the whole command line has proved valid, while script files are read
  // during parsing.
  if (keyPath && !FFW_ReadWholeFile(keyPath, &options.privateKey, &error)) return Fail(err, error);
  FFWZone zone;
  FFW_InitZone(&zone);
  if (!Scr_AddAssembledScripts(&zone, sources, &error)) return Fail(err, error);
  if (!FFW_WriteFastFile(folder, zoneName, zone, options, &error)) return Fail(err, error);
  return 0;
}
