// qz_fastfile_writer: writes signing keys and fastfiles for tests and sample content.
#include <cstdio>

#include "fastfile_writer/writer_command_line.h"

int main(int argc, char** argv) { return FFW_RunCommandLine(argc, argv, stderr); }
