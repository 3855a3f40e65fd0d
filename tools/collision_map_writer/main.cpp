// qz_collision_map_writer <description> <zone name> <output folder> (--key <private.der> | --unsigned)
//   writes "<output folder>/<zone name>.ff" holding the described collision map.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "collision_map_writer/cm_map_zone.h"

// Returns 0 on success, 2 for wrong arguments and 1 when a file cannot be read or the zone cannot
// be written. Five arguments pass the first check just with --unsigned; with six, the fourth must
// be --key, which is tested after the description has been read.
int main(int argc, char** argv) {
  if (argc != 6 && !(argc == 5 && std::strcmp(argv[4], "--unsigned") == 0)) {
    std::fprintf(stderr, "usage: %s <description> <zone name> <output folder> (--key <private.der> | --unsigned)\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot read\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::vector<uint8_t> key;
  const bool sign = argc == 6;
  if (sign) {
    if (std::strcmp(argv[4], "--key") != 0) {
      std::fprintf(stderr, "expected --key or --unsigned\n");
      return 2;
    }
    std::ifstream keyFile(argv[5], std::ios::binary);
    if (!keyFile) {
      std::fprintf(stderr, "%s: cannot read\n", argv[5]);
      return 1;
    }
    key.assign(std::istreambuf_iterator<char>(keyFile), std::istreambuf_iterator<char>());
  }
  std::string error;
  // The null key pointer is what requests an unsigned file, so an empty vector must not be passed
  // in its place.
  if (!CMS_WriteZoneFile(text.str(), argv[2], argv[3], sign ? &key : nullptr, &error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  return 0;
}
