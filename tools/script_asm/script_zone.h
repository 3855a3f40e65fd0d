#pragma once
// Assembled scripts into zones: each as a "scriptfile" asset, their key types together as the
// raw file "*"; and the command line of qz_script_asm.
#include <cstdio>
#include <string>
#include <vector>

#include "fastfile_writer/zone_stream_writer.h"
#include "script_asm/script_asm.h"

struct ScriptSource {
  std::string name;  // the script's asset name
  std::string text;  // its assembly
};

bool Scr_AddScriptFile(FFWZone* zone, const char* name, const ScriptAssembly& assembly, std::string* error);
// Assembles every source into the zone, followed by the raw file "*" of all their key types.
bool Scr_AddAssembledScripts(FFWZone* zone, const std::vector<ScriptSource>& sources, std::string* error);

// qz_script_asm <zone name> <output folder> (--key <private.der> | --unsigned) [--stored]
//               <script name>=<assembly file>...
// Exit code: 0 done, 1 failed (reason on err), 2 usage.
int Scr_RunAssemblerCommandLine(int argc, const char* const* argv, FILE* err);
