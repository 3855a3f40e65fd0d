// The message-of-the-day text as the back end's storage hands it over: any bytes, of any
// length. A text of at most 1,024 bytes is published in motd without its trailing line ends
// (up to its first zero byte); a longer one is refused and leaves motd as it was.
// QZ_WRITE_SEEDS=<folder> writes the seed corpus: the texts the back end's operators write.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/dvar.h"
#include "fuzz_support.h"
#include "live/live_motd.h"
#include "wire_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::StartDvars();
  if (!fuzzsupport::SeedFolder()) return 0;
  using fuzzsupport::WriteSeed;
  auto Text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  WriteSeed("plain", Text("Double XP weekend"));
  WriteSeed("line_ends", Text("Double XP weekend\r\n\r\n"));
  WriteSeed("lines", Text("Welcome!\nServers restart at 04:00 UTC.\r\nHave fun\n"));
  WriteSeed("only_line_ends", Text("\r\n\n\r"));
  WriteSeed("exactly_1024", Text(std::string(1024, 'b')));
  WriteSeed("1025", Text(std::string(1025, 'b')));
  WriteSeed("1023_and_line_end", Text(std::string(1023, 'c') + "\n"));
  WriteSeed("zero_inside", Text(std::string("first\0second\n", 13)));
  WriteSeed("escapes_and_utf8", Text("\x1b[31mred\x1b[0m \xc3\xa9t\xc3\xa9 ^1colour ^7\t\"quoted\" %s %n\n"));
  exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  // The download's buffer: the text, and room for its terminator.
  std::vector<uint8_t> text(data, data + size);
  text.resize((size > LIVE_MOTD_CAPACITY ? size : LIVE_MOTD_CAPACITY) + 1, 0xEE);
  const char* before = Dvar_Find("motd") ? Dvar_GetStringByName("motd") : "";
  std::string was = before;
  bool published = Live_PublishMotd(text.data(), static_cast<uint32_t>(size));
  if (published != (size <= LIVE_MOTD_CAPACITY)) abort();
  const char* now = Dvar_Find("motd") ? Dvar_GetStringByName("motd") : "";
  if (!published) {
    if (was != now) abort();
    return 0;
  }
  size_t end = size;
  while (end > 0 && (data[end - 1] == '\n' || data[end - 1] == '\r')) --end;
  std::string expected(reinterpret_cast<const char*>(data), end);
  expected = expected.c_str();  // up to the first zero byte
  if (expected != now) abort();
  return 0;
}
