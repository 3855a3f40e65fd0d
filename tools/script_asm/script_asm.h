#pragma once
// The script assembler: readable assembly text into a compiled script file's bytecode and
// data section.
//
// One instruction per line: the opcode byte as a number, then its operands. "function NAME"
// starts a function, "NAME:" defines a label, ";" starts a comment. Operands by opcode:
// local names, local indices, counts and small integers are numbers; field names are words
// (written to the data section) or #N for a fixed canonical id; jumps, in-file calls and
// function values take a label; far calls take FILE::FUNCTION (a FILE of digits is a
// numbered file); strings are "quoted"; the switch table (59) takes its case count and is
// followed by that many lines "case VALUE LABEL" (VALUE an integer, a "string" or default).
// Builtins take their id; 32 and 174 take the count then the id. "keytype NAME TYPE" gives a
// field's value type (string, vector, float or int) for the raw file "*" (NAME a word or #N).
#include <cstdint>
#include <string>
#include <vector>

struct ScriptAssembly {
  std::vector<uint8_t> bytecode;
  std::vector<uint8_t> data;        // the data section, uncompressed
  std::vector<uint8_t> compressed;  // the data section as a zlib stream
  std::vector<uint8_t> keyTypes;    // records of the raw file "*"
  std::string error;                // empty on success: "line N: ..."
};

ScriptAssembly Scr_Assemble(const std::string& text);
