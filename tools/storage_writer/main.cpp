// Writes the sample back end's storage files.
//   storage_writer playlist <out> <playlist text file> [entry text files...]
//   storage_writer titlefile <out> <data size>      (zero data, as fresh player data)
//   storage_writer resetcode <out> <code>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "storage_writer/storage_files.h"

namespace {

// Binary mode keeps line ends as they are in the file, so the text is compressed byte for byte. An
// empty file is read as an empty string and counts as success.
bool ReadText(const char* path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool Write(const char* path, const storage_files::Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

int Usage() {
  std::fprintf(stderr,
               "usage: storage_writer playlist <out> <text> [entries...] | titlefile <out> <size> | resetcode <out> "
               "<code>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Each command needs an output path and at least one argument after it.
  if (argc < 4) return Usage();
  std::string command = argv[1];
  storage_files::Bytes bytes;
  if (command == "playlist") {
    std::string text;
    std::vector<std::string> entries;
    if (!ReadText(argv[3], &text)) return std::fprintf(stderr, "cannot read %s\n", argv[3]), 1;
    // The entries' order on the command line is the order of their rows in the table.
    for (int i = 4; i < argc; ++i) {
      std::string entry;
      if (!ReadText(argv[i], &entry)) return std::fprintf(stderr, "cannot read %s\n", argv[i]), 1;
      entries.push_back(entry);
    }
    if (!storage_files::Aggregate(text, entries, &bytes))
      return std::fprintf(stderr, "the playlist file does not fit its 16-bit table\n"), 1;
  } else if (command == "titlefile") {
    long size = std::strtol(argv[3], nullptr, 10);
    // Text that is not a number parses as 0 and is turned down here too; the largest size accepted
    // is 1048576 bytes.
    if (size <= 0 || size > (1 << 20)) return Usage();
    bytes = storage_files::TitleFile(storage_files::Bytes(static_cast<size_t>(size), 0));
  } else if (command == "resetcode") {
    // Base 0 lets the prefix choose: 16, 0x10 and 020 all give the same code.
    bytes = storage_files::ResetCodeFile(static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 0)));
  } else {
    return Usage();
  }
  // The output is opened only now, so a command that failed above leaves an existing file
  // untouched.
  if (!Write(argv[2], bytes)) return std::fprintf(stderr, "cannot write %s\n", argv[2]), 1;
  return 0;
}
