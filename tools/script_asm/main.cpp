// qz_script_asm: assembles scripts into a fastfile for tests and sample content.
#include <cstdio>

#include "script_asm/script_zone.h"

int main(int argc, char** argv) { return Scr_RunAssemblerCommandLine(argc, argv, stderr); }
