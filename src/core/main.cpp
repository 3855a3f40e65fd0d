// The server's entry point: the words of the command line are joined back into one text,
// as the system hands it to the program.
#include <cstring>
#include <string>

#include "core/startup.h"

int main(int argc, char** argv) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  if (commandLine.size() >= COMMAND_LINE_SIZE) commandLine.resize(COMMAND_LINE_SIZE - 1);
  return Sys_Main(commandLine.c_str());
}
