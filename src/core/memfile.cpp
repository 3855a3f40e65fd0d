// Memory files: the zero-run coder, the optional deflate of segments and the string codes.
#include "core/memfile.h"

#include <zlib.h>

#include <climits>
#include <cstring>

#include "core/error.h"
#include "core/memfile_coder.h"
#include "script/scr_string.h"

namespace {
// Writes and reads an archive of consecutive segments in a buffer supplied by the caller. Each
// segment starts with its own length, followed by bytes coded as groups of literals and zero runs,
// which may pass through zlib as well. One static coder holds the group, the stream and the string
// table for whichever file is active, so two files cannot be coded in turns within a segment.
// Writing opens segment 0 at once, closes a segment when the next one starts, and is finished by
// starting segment -1. Reading can jump to any segment by walking the lengths, and an error flag
// on the file stops further transfers.
constexpr uint64_t SEGMENT_MIN_ROOM = 69;  // length field, one control byte, 64 literals
constexpr uint64_t GROUP_ROOM = 65;        // control byte and 64 literals
constexpr int32_t DEFLATE_INPUT_SIZE = 8192;
constexpr int32_t STRING_INDEX_SIZE = 262144;
constexpr int32_t FIRST_STRING_CODE = 4;
// Codes are stored in two bytes, so this is the largest that fits.
constexpr int32_t MAX_STRING_CODE = 65535;
constexpr int32_t READ_STRING_SIZE = 8192;

// MemFile_WriteData and MemFile_ReadData transfer nothing unless the coder is in their own state.
enum CoderState { CODER_IDLE = 0, CODER_READING = 1, CODER_WRITING = 2 };
enum StreamKind { STREAM_NONE, STREAM_DEFLATE, STREAM_INFLATE };

struct Coder {
  int32_t state;
  // Kept here because MemFile_AbortCoding gets no file to ask.
  bool compressed;
  MemFileGroupCoder groups;  // the group being built (writing)
  int32_t readLiterals;       // what is left of the group being handed out (reading)
  int32_t readZeros;
  z_stream stream;
  // Tells EndStream which zlib end call the stream needs, so that it is released once.
  StreamKind streamKind;
  uint8_t deflateInput[DEFLATE_INPUT_SIZE];
  int32_t deflateInputUsed;
};

Coder s_coder;
// Used in both directions: writing maps a string id to its code, reading maps a code to its string
// id. Zero means no code yet, which works because assigned codes start at 4.
int32_t s_stringIndex[STRING_INDEX_SIZE];
int32_t s_nextStringCode = FIRST_STRING_CODE;
char s_readString[READ_STRING_SIZE];

// Both wrappers share one signature, so code that calls file->io can serve saving and loading
// alike. The pointer also tells MemFile_IsWriting the direction.
void WriteIo(MemFile* file, int32_t size, void* bytes) { MemFile_WriteData(file, size, bytes); }
void ReadIo(MemFile* file, int32_t size, void* bytes) { MemFile_ReadData(file, size, bytes); }

// zlib counts in uInt. Capping keeps a large size large: with a 32-bit uInt, 4294967301 becomes
// 4294967295, where a plain cast would leave 5.
uInt ClampToUInt(uint64_t n) { return n > UINT_MAX ? UINT_MAX : static_cast<uInt>(n); }

void EndStream() {
  if (s_coder.streamKind == STREAM_DEFLATE) deflateEnd(&s_coder.stream);
  if (s_coder.streamKind == STREAM_INFLATE) inflateEnd(&s_coder.stream);
  s_coder.streamKind = STREAM_NONE;
}

// Runs for each opened segment, so codes never refer to strings of an earlier segment and a reader
// may skip segments.
void ClearStringIndex() {
  std::memset(s_stringIndex, 0, sizeof(s_stringIndex));
  s_nextStringCode = FIRST_STRING_CODE;
}

// Assembles the value lowest byte first, independent of host byte order and alignment: 05 01 00 00
// is 261.
uint32_t ReadLength(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The length of the segment at start, 0 when it does not fit the archive.
uint32_t SegmentLengthAt(const MemFile* file, uint64_t start) {
  // The first test must precede the subtraction, which would wrap for a start beyond the end.
  if (start > file->size || file->size - start < 4) return 0;
  uint32_t length = ReadLength(file->data + start);
  // The length counts its own four bytes, so less than 4 is invalid, and the upper limit lets it
  // fit the signed segmentLength.
  if (length < 4 || length > file->size - start || length > INT32_MAX) return 0;
  return length;
}

// The stream is released and the coder set idle before the error is raised, so this is done even
// if the raise does not come back.
void WriteFailure(MemFile* file, const char* message) {
  file->error = true;
  EndStream();
  s_coder.state = CODER_IDLE;
  if (file->reportErrors) Com_RaiseError(ERR_DROP, ERR_LITERAL "%s", message);
}

// Raises whatever reportErrors says. The stream stays open here; MemFile_EndInflate,
// MemFile_AbortCoding or the next compressed Begin call releases it.
void ReadFailure(MemFile* file, const char* message) {
  file->error = true;
  Com_RaiseError(ERR_DROP, "%s", message);
}

void FlushDeflateInput(MemFile* file) {
  z_stream& z = s_coder.stream;
  z.next_in = s_coder.deflateInput;
  z.avail_in = static_cast<uInt>(s_coder.deflateInputUsed);
  // A sync flush pushes out all pending output, so next_out gives the true write position
  // afterwards.
  deflate(&z, Z_SYNC_FLUSH);
  s_coder.deflateInputUsed = 0;
  file->pos = static_cast<uint64_t>(z.next_out - file->data);
  // With no room left zlib may still hold output, so a completely filled buffer counts as out of
  // memory.
  if (z.avail_out == 0) WriteFailure(file, "MemFile_EndSegment: Out of memory");
}

void EmitCodedByte(MemFile* file, uint8_t b) {
  s_coder.deflateInput[s_coder.deflateInputUsed++] = b;
  // Flushing as soon as the buffer is full keeps the next store within its bounds.
  if (s_coder.deflateInputUsed == DEFLATE_INPUT_SIZE) FlushDeflateInput(file);
}

// Writes a finished group. Uncompressed, the group goes in place, and room for a whole next
// group must remain behind it (the room for this one was checked when the previous closed).
void EmitGroup(MemFile* file, const uint8_t* bytes, int32_t count, bool lastOfSegment) {
  if (count == 0) return;
  if (!file->compressed) {
    std::memcpy(file->data + file->pos, bytes, static_cast<size_t>(count));
    file->pos += static_cast<uint64_t>(count);
    // The last group needs no room behind it, because MemFile_StartSegment makes its own check for
    // the next segment.
    if (!lastOfSegment && file->capacity - file->pos < GROUP_ROOM)
      WriteFailure(file, "MemFile_EndSegment: Out of memory");
    return;
  }
  for (int32_t i = 0; i < count && !file->error; ++i) EmitCodedByte(file, bytes[i]);
}

void PutByte(MemFile* file, uint8_t b) {
  uint8_t group[MEMFILE_GROUP_MAX_BYTES];
  // A count of 0 means that the group is still being built, and EmitGroup then does nothing.
  int32_t n = MemFile_CoderPut(&s_coder.groups, b, group);
  EmitGroup(file, group, n, false);
}

uint8_t ReadCodedByte(MemFile* file) {
  if (file->compressed) {
    uint8_t b = 0;
    z_stream& z = s_coder.stream;
    // The output pointer refers to a local and must be set again for each call; the input position
    // persists in the stream.
    z.next_out = &b;
    z.avail_out = 1;
    if (s_coder.streamKind == STREAM_INFLATE) inflate(&z, Z_SYNC_FLUSH);
    // Success is judged by whether the byte arrived, since inflate may report the end of the
    // stream together with the last byte.
    if (s_coder.streamKind != STREAM_INFLATE || z.avail_out != 0) {
      ReadFailure(file, ERR_LITERAL "Trying to read corrupted file");
      return 0;
    }
    return b;
  }
  uint64_t end = file->segmentStart + static_cast<uint64_t>(file->segmentLength);
  // Both limits apply: a read may not run into the next segment nor past the archive.
  if (file->pos >= end || file->pos >= file->size) {
    ReadFailure(file, ERR_LITERAL "Trying to read corrupted file");
    return 0;
  }
  return file->data[file->pos++];
}

void OpenReadSegment(MemFile* file, int32_t index, uint64_t start) {
  uint32_t length = SegmentLengthAt(file, start);
  if (!length) {
    ReadFailure(file, ERR_LITERAL "Trying to read corrupted file");
    return;
  }
  ClearStringIndex();
  file->segment = index;
  file->segmentStart = start;
  file->segmentLength = static_cast<int32_t>(length);
  file->pos = start + 4;
  // Counts left over from a partly read group of the previous segment would otherwise be handed
  // out first.
  s_coder.readLiterals = 0;
  s_coder.readZeros = 0;
  s_coder.state = CODER_READING;
  s_coder.compressed = file->compressed;
  // The deflated data begins after the length field, which is stored uncompressed, hence length -
  // 4.
  if (file->compressed) MemFile_BeginInflate(file->data + file->pos, length - 4, true);
  uint8_t marker[5];
  // The marker passes through the group coder like other data, so the coder must be in the reading
  // state by now. Byte 2 carries the low byte of the index and is not compared.
  MemFile_ReadData(file, 5, marker);
  if (file->error) return;
  if (marker[0] != 'X' || marker[1] != 'X' || marker[3] != 'X' || marker[4] != 'X')
    ReadFailure(file, "MENU_SAVEDATA_CORRUPTED");
}

void WriteCode(MemFile* file, int32_t code) {
  // Low byte first: code 300 is stored as 2C 01.
  uint8_t bytes[2] = {static_cast<uint8_t>(code & 0xff), static_cast<uint8_t>(code >> 8)};
  MemFile_WriteData(file, 2, bytes);
}
}  // namespace

void MemFile_BeginDeflate(void* output, uint64_t outputSize, bool compressed) {
  if (compressed) {
    EndStream();
    // Cleared fields make zlib use its default allocators.
    std::memset(&s_coder.stream, 0, sizeof(s_coder.stream));
    deflateInit(&s_coder.stream, 1);
    s_coder.streamKind = STREAM_DEFLATE;
    s_coder.stream.next_out = static_cast<Bytef*>(output);
    s_coder.stream.avail_out = ClampToUInt(outputSize);
  }
  s_coder.state = CODER_WRITING;
  s_coder.compressed = compressed;
}

// Returns the zlib result, or 0 when there was no deflate stream to end. The coder goes idle in
// either case.
int32_t MemFile_EndDeflate(bool compressed) {
  int32_t result = 0;
  if (compressed && s_coder.streamKind == STREAM_DEFLATE) {
    result = deflateEnd(&s_coder.stream);
    s_coder.streamKind = STREAM_NONE;
  }
  s_coder.state = CODER_IDLE;
  return result;
}

void MemFile_BeginInflate(const void* input, uint64_t inputSize, bool compressed) {
  if (compressed) {
    EndStream();
    std::memset(&s_coder.stream, 0, sizeof(s_coder.stream));
    // The input fields are set before inflateInit, which expects them to be filled in.
    s_coder.stream.next_in = static_cast<Bytef*>(const_cast<void*>(input));
    s_coder.stream.avail_in = ClampToUInt(inputSize);
    inflateInit(&s_coder.stream);
    s_coder.streamKind = STREAM_INFLATE;
  }
  s_coder.state = CODER_READING;
  s_coder.compressed = compressed;
}

int32_t MemFile_EndInflate(bool compressed) {
  int32_t result = 0;
  if (compressed && s_coder.streamKind == STREAM_INFLATE) {
    result = inflateEnd(&s_coder.stream);
    s_coder.streamKind = STREAM_NONE;
  }
  s_coder.state = CODER_IDLE;
  return result;
}

void MemFile_InitForWriting(MemFile* file, uint64_t size, void* buffer, bool reportErrors, bool compressed) {
  file->data = static_cast<uint8_t*>(buffer);
  file->size = size;
  file->capacity = size;
  file->pos = 0;
  // No segment is open yet, so the MemFile_EndSegment inside MemFile_StartSegment has nothing to
  // close.
  file->segment = -1;
  file->segmentStart = 0;
  file->segmentLength = 0;
  file->reportErrors = reportErrors;
  file->error = false;
  file->compressed = compressed;
  file->io = WriteIo;
  MemFile_StartSegment(file, 0);
}

void MemFile_EndSegment(MemFile* file) {
  if (file->error || file->segment < 0) return;
  uint8_t group[MEMFILE_GROUP_MAX_BYTES];
  // The coder may still hold an unfinished group; without this flush the last bytes of the segment
  // would be lost.
  EmitGroup(file, group, MemFile_CoderFlush(&s_coder.groups, group), true);
  if (file->error) return;
  if (file->compressed) {
    z_stream& z = s_coder.stream;
    z.next_in = s_coder.deflateInput;
    z.avail_in = static_cast<uInt>(s_coder.deflateInputUsed);
    s_coder.deflateInputUsed = 0;
    // Finishing must write the remaining output in one call; a result other than Z_STREAM_END
    // means that it did not fit or that no stream was open.
    int result = s_coder.streamKind == STREAM_DEFLATE ? deflate(&z, Z_FINISH) : Z_STREAM_ERROR;
    if (result != Z_STREAM_END) {
      WriteFailure(file, "MemFile_EndSegment: Out of memory");
      return;
    }
    file->pos = static_cast<uint64_t>(z.next_out - file->data);
  }
  MemFile_EndDeflate(file->compressed);
  // Known only now, so the field left blank by MemFile_StartSegment is filled in here, low byte
  // first. The length includes those four bytes: 20 coded bytes give 24.
  uint64_t length = file->pos - file->segmentStart;
  uint8_t* field = file->data + file->segmentStart;
  for (int32_t i = 0; i < 4; ++i) field[i] = static_cast<uint8_t>(length >> (8 * i));
  // Makes a second call harmless and lets MemFile_WriteData ignore writes until a segment opens.
  file->segment = -1;
}

void MemFile_StartSegment(MemFile* file, int32_t index) {
  if (file->error) return;
  MemFile_EndSegment(file);
  if (file->error) return;
  file->segment = index;
  if (index == -1) {
    // Index -1 ends the archive: size shrinks from the buffer size to the bytes used.
    file->size = file->pos;
    return;
  }
  ClearStringIndex();
  file->segmentStart = file->pos;
  if (file->capacity < file->pos || file->capacity - file->pos < SEGMENT_MIN_ROOM) {
    // Cleared first, so the failed segment does not count as open.
    file->segment = -1;
    WriteFailure(file, "MemFile_StartSegment: Out of memory");
    return;
  }
  // Reserves the length field, which must stay outside the coded data.
  file->pos += 4;
  MemFile_CoderReset(&s_coder.groups);
  s_coder.deflateInputUsed = 0;
  MemFile_BeginDeflate(file->data + file->pos, file->capacity - file->pos, file->compressed);
  uint8_t marker[5] = {'X', 'X', static_cast<uint8_t>(index & 0xff), 'X', 'X'};
  MemFile_WriteData(file, 5, marker);
}

void MemFile_WriteData(MemFile* file, int32_t size, const void* bytes) {
  // Nothing is written while no segment is open (or the coder was aborted under it).
  if (file->error || size <= 0 || file->segment < 0 || s_coder.state != CODER_WRITING) return;
  const uint8_t* in = static_cast<const uint8_t*>(bytes);
  for (int32_t i = 0; i < size && !file->error; ++i) PutByte(file, in[i]);
}

void MemFile_WriteString(MemFile* file, const char* text) {
  if (!text) {
    WriteCode(file, 0);
    return;
  }
  if (!*text) {
    WriteCode(file, 1);
    return;
  }
  ScrStringId id = ScrStr_IdOfText(text);
  // A string already written in this segment costs two bytes. The first "abc" known to the string
  // table is written as 2 plus its text and can get code 4; the next "abc" is just 4.
  if (id && id < static_cast<ScrStringId>(STRING_INDEX_SIZE) && s_stringIndex[id]) {
    WriteCode(file, s_stringIndex[id]);
    return;
  }
  // Code 2 tells the reader to intern the text, code 3 to return it as plain characters.
  WriteCode(file, id ? 2 : 3);
  // The terminator is written too, because the reader finds the end by it.
  MemFile_WriteData(file, static_cast<int32_t>(std::strlen(text) + 1), text);
  // Strings beyond the index or the codes are written in full each time; the reader keeps
  // the same count and assigns nothing to them either.
  if (id && id < static_cast<ScrStringId>(STRING_INDEX_SIZE) && s_nextStringCode <= MAX_STRING_CODE)
    s_stringIndex[id] = s_nextStringCode++;
}

void MemFile_InitForReading(MemFile* file, uint64_t size, const void* buffer, bool compressed) {
  // The cast only fits the shared field type; the read functions here do not write through it.
  file->data = static_cast<uint8_t*>(const_cast<void*>(buffer));
  file->size = size;
  file->capacity = size;
  file->pos = 0;
  file->segment = -1;
  file->segmentStart = 0;
  file->segmentLength = 0;
  file->reportErrors = true;
  file->error = false;
  file->compressed = compressed;
  file->io = ReadIo;
  ClearStringIndex();
  OpenReadSegment(file, 0, 0);
}

// A negative index ends reading and releases the strings that MemFile_ReadString interned.
void MemFile_BeginSegmentRead(MemFile* file, int32_t index) {
  if (file->error) return;
  MemFile_EndInflate(file->compressed);
  file->segment = -1;
  if (index < 0) {
    ScrStr_ReleaseUser(MEMFILE_SCRSTR_USER);
    return;
  }
  uint64_t start = 0;
  // Segments are found by adding up lengths from the start, without decoding any of them.
  for (int32_t i = 0; i < index; ++i) {
    uint32_t length = SegmentLengthAt(file, start);
    if (!length) {
      ReadFailure(file, ERR_LITERAL "Trying to read corrupted file");
      return;
    }
    start += length;
  }
  OpenReadSegment(file, index, start);
}

void MemFile_ReadData(MemFile* file, int32_t size, void* bytes) {
  if (size <= 0) return;
  uint8_t* out = static_cast<uint8_t*>(bytes);
  // Clearing first gives the caller zeros for whatever is not delivered after an error or while
  // the coder is idle.
  std::memset(out, 0, static_cast<size_t>(size));
  if (file->error || s_coder.state != CODER_READING) return;
  Coder& c = s_coder;
  int32_t i = 0;
  while (i < size) {
    // The counts live in the coder, so a group may span several calls. Its literals are handed out
    // before its zeros.
    if (c.readLiterals > 0) {
      out[i++] = ReadCodedByte(file);
      if (file->error) return;
      --c.readLiterals;
    } else if (c.readZeros > 0) {
      out[i++] = 0;
      --c.readZeros;
    } else {
      uint8_t control = ReadCodedByte(file);
      if (file->error) return;
      // Below 64 the group is literals alone: 5 means six of them. Otherwise the top two bits
      // count 1 to 3 literals and the low six bits hold the zeros less one: 131 means two
      // literals, then four zeros.
      if (control < 64) {
        c.readLiterals = control + 1;
        c.readZeros = 0;
      } else {
        c.readLiterals = control >> 6;
        c.readZeros = (control & 63) + 1;
      }
    }
  }
}

// Returns null both for a stored null and after an error, so check file->error to tell them apart.
// Text stored with code 2 or 3 comes back in a static buffer that the next such read overwrites.
const char* MemFile_ReadString(MemFile* file) {
  uint8_t bytes[2];
  MemFile_ReadData(file, 2, bytes);
  if (file->error) return nullptr;
  int32_t code = bytes[0] | bytes[1] << 8;
  if (code == 0) return nullptr;
  if (code == 1) return "";
  if (code >= FIRST_STRING_CODE) {
    // A code not assigned so far in this segment cannot come from a valid archive.
    if (code >= s_nextStringCode) {
      ReadFailure(file, ERR_LITERAL "Trying to read corrupted file");
      return nullptr;
    }
    return ScrStr_ToText(static_cast<ScrStringId>(s_stringIndex[code]));
  }
  int32_t length = 0;
  for (;;) {
    char ch;
    MemFile_ReadData(file, 1, &ch);
    if (file->error) return nullptr;
    if (!ch) break;
    // Leaves one byte for the terminator, so at most 8191 characters are accepted.
    if (length >= READ_STRING_SIZE - 1) {
      ReadFailure(file, ERR_LITERAL "Trying to read corrupted file");
      return nullptr;
    }
    s_readString[length++] = ch;
  }
  s_readString[length] = 0;
  if (code == 2) {
    ScrStringId id = ScrStr_FromText(s_readString, MEMFILE_SCRSTR_USER);
    if (s_nextStringCode <= MAX_STRING_CODE) s_stringIndex[s_nextStringCode++] = static_cast<int32_t>(id);
  }
  return s_readString;
}

bool MemFile_IsWriting(const MemFile* file) { return file->io == WriteIo; }

// Passing a null out only asks for the size of what follows the first count segments. Returns 0 if
// a length on the way is invalid.
uint64_t MemFile_CopyTail(const MemFile* file, int32_t count, void* out) {
  uint64_t start = 0;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t length = SegmentLengthAt(file, start);
    if (!length) return 0;
    start += length;
  }
  uint64_t tail = file->size - start;
  if (out && tail) std::memcpy(out, file->data + start, tail);
  return tail;
}

// Works without a file: an open MemFile keeps its fields, but its transfers do nothing while the
// coder is idle.
void MemFile_AbortCoding() {
  if (s_coder.state == CODER_READING) {
    MemFile_EndInflate(s_coder.compressed);
    ScrStr_ReleaseUser(MEMFILE_SCRSTR_USER);
  } else if (s_coder.state == CODER_WRITING) {
    MemFile_EndDeflate(s_coder.compressed);
  }
  EndStream();
  s_coder.state = CODER_IDLE;
}

// Uses its own stream, so it can run while a segment is open. Returns 0 unless the whole result
// fits the output, so a partial write is not reported as a size.
uint64_t Com_CompressBuffer(const void* input, uint64_t inputSize, void* output, uint64_t outputSize) {
  z_stream z;
  std::memset(&z, 0, sizeof(z));
  if (deflateInit(&z, 9) != Z_OK) return 0;
  z.next_in = static_cast<Bytef*>(const_cast<void*>(input));
  z.avail_in = ClampToUInt(inputSize);
  z.next_out = static_cast<Bytef*>(output);
  z.avail_out = ClampToUInt(outputSize);
  int result = deflate(&z, Z_FINISH);
  uint64_t written = z.total_out;
  deflateEnd(&z);
  return result == Z_STREAM_END ? written : 0;
}
