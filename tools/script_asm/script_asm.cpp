// The script assembler (see script_asm.h).
#include "script_asm.h"

#include <zlib.h>

#include <cstring>
#include <map>
#include <sstream>

namespace {

// Splits a line at blanks, tabs and carriage returns. A semicolon starts a comment only where a
// token would begin, so one inside quotes or in the middle of a word is kept.
std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
    } else if (line[i] == ';') {
      break;
    } else if (line[i] == '"') {
      size_t j = line.find('"', i + 1);
      if (j == std::string::npos) j = line.size();
      // The quotes stay in the token so that later steps can tell a string from a word; Unquote
      // removes them.
      out.push_back(line.substr(i, j - i + 1));
      i = j + 1;
    } else {
      size_t j = i;
      while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
      out.push_back(line.substr(i, j - i));
      i = j;
    }
  }
  return out;
}

// Operand length in bytes for an opcode, 0 for those not listed. The first pass places all code
// and labels by it, so it must agree with what Instruction writes.
int32_t OperandBytes(int op, int32_t switchCount) {
  switch (op) {
    case 23: case 38: case 39: case 44: case 49: case 58: case 69: case 74: case 79: case 95: case 101: case 102:
    case 116: case 117: case 119: case 126: case 135: case 152: case 154: case 158: case 159: case 160: case 148:
      return 1;
    case 24: case 36: case 42: case 81: case 82: case 85: case 90: case 123: case 130: case 139: case 147: case 151:
    case 26: case 27: case 28: case 29: case 30: case 31: case 35: case 63: case 64: case 75: case 131: case 145:
    case 153: case 164: case 166: case 168: case 169: case 170: case 171: case 172: case 173: case 175:
      return 2;
    case 32: case 80: case 92: case 93: case 165: case 174: case 45: case 46: case 96: case 157:
      return 3;
    case 34: case 47: case 62: case 66: case 43: case 67: case 76: case 107: case 108: case 118: case 127: case 128:
    case 83: case 149:
      return 4;
    case 146: return 8;
    case 86: return 12;
    // A two-byte case count and seven bytes per case: three cases take 2 + 21 = 23 bytes.
    case 59: return 2 + 7 * switchCount;
    default: return 0;
  }
}

// A source line kept from the first pass for the second; the number is there for error messages.
struct Line {
  int number;
  std::vector<std::string> tok;
  size_t at;  // bytecode offset of the instruction
};

// Assembles in two passes, so that a label can be used before it is defined: the first fixes
// offsets and collects labels, the second writes the code and data. Nothing is reset between runs,
// so an object serves for one Run.
class Assembler {
 public:
  explicit Assembler(ScriptAssembly* out) : out_(out) {}

  bool Run(const std::string& text) {
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    // Code starts at offset 1; byte 0 stays zero.
    size_t at = 1;
    std::vector<Line> lines;
    while (std::getline(in, raw)) {
      ++number;
      std::vector<std::string> tok = Tokens(raw);
      if (tok.empty()) continue;
      if (tok[0] == "function") {
        if (tok.size() != 2) return Fail(number, "function needs a name");
        // Functions go into the same map as labels, so calls resolve like jumps, and a function
        // and a label cannot share a name.
        if (!labels_.emplace(tok[1], at).second) return Fail(number, "label " + tok[1] + " is defined twice");
        functions_.push_back({tok[1], at});
        continue;
      }
      if (tok[0] == "keytype") {
        if (!KeyType(number, tok)) return false;
        continue;
      }
      if (tok.size() == 1 && tok[0].back() == ':') {
        // A second definition would silently move every jump to the first one's label.
        const std::string name = tok[0].substr(0, tok[0].size() - 1);
        if (!labels_.emplace(name, at).second) return Fail(number, "label " + name + " is defined twice");
        continue;
      }
      if (tok[0] == "case") {
        // A case line takes no space of its own, since the switch opcode before it already
        // reserved the rows.
        lines.push_back({number, tok, at});
        continue;
      }
      char* end = nullptr;
      long op = std::strtol(tok[0].c_str(), &end, 10);
      if (*end || op < 0 || op > 255) return Fail(number, "opcode must be a byte");
      int32_t count = 0;
      if (op == 59) {
        if (tok.size() != 2) return Fail(number, "switch table needs its case count");
        count = std::atoi(tok[1].c_str());
      }
      lines.push_back({number, tok, at});
      // One byte for the opcode plus its operands: opcode 86 at offset 1 puts the next instruction
      // at 14.
      at += 1 + static_cast<size_t>(OperandBytes(static_cast<int>(op), count));
    }
    // A first function at any offset but 1 means instructions came before it.
    if (functions_.empty() || functions_[0].second != 1) return Fail(number, "code must start with a function");
    // The size is final now. The zero fill matters, because several instructions leave operand
    // bytes unwritten.
    code_.assign(at, 0);
    size_t nextFunction = 0;
    size_t tableEntry = 0;
    for (const Line& l : lines) {
      if (l.tok[0] == "case") {
        if (!Case(l, tableEntry)) return false;
        tableEntry += 7;
        continue;
      }
      // A function's record, its byte length and then its name, goes into the data section ahead
      // of the data of its first instruction. The loop handles several functions at one offset;
      // the earlier ones get length 0.
      while (nextFunction < functions_.size() && functions_[nextFunction].second == l.at) {
        // A function ends where the next one starts, or at the end of the code: starts at 1 and 20
        // with the end at 35 give lengths 19 and 15.
        size_t end = nextFunction + 1 < functions_.size() ? functions_[nextFunction + 1].second : at;
        Put32(static_cast<uint32_t>(end - l.at));
        Name(functions_[nextFunction].first);
        ++nextFunction;
      }
      if (!Instruction(l)) return false;
      // The rows begin after the opcode and the two-byte count; each case line then moves on by 7.
      if (std::atoi(l.tok[0].c_str()) == 59) tableEntry = l.at + 3;
    }
    out_->bytecode = code_;
    out_->data = data_;
    out_->keyTypes = keyTypes_;
    // On input size is the worst-case capacity; compress overwrites it with the real length, to
    // which the buffer is then cut.
    uLongf size = compressBound(static_cast<uLong>(data_.size()));
    out_->compressed.resize(size);
    compress(out_->compressed.data(), &size, data_.data(), static_cast<uLong>(data_.size()));
    out_->compressed.resize(size);
    return true;
  }

 private:
  // A record of the raw file "*": the 16-bit id (0, then the name, for a word) and the type.
  bool KeyType(int line, const std::vector<std::string>& tok) {
    static const struct {
      const char* word;
      uint8_t type;
    } kTypes[] = {{"string", 2}, {"vector", 4}, {"float", 5}, {"int", 6}};
    if (tok.size() != 3) return Fail(line, "keytype needs a name and a type");
    int type = -1;
    for (const auto& t : kTypes) {
      if (tok[2] == t.word) type = t.type;
    }
    if (type < 0) return Fail(line, "keytype type must be string, vector, float or int");
    const std::string& name = tok[1];
    uint16_t id = 0;
    if (name[0] == '#') {
      long n = std::strtol(name.c_str() + 1, nullptr, 10);
      // Id 0 is refused because it marks a record whose name is spelled out.
      if (n <= 0 || n > 0xFFFF) return Fail(line, "keytype id must be 1..65535");
      id = static_cast<uint16_t>(n);
    }
    // "keytype #300 int" gives 2C 01 06, while "keytype origin vector" gives 00 00, the text with
    // its zero, then 04.
    keyTypes_.push_back(static_cast<uint8_t>(id));
    keyTypes_.push_back(static_cast<uint8_t>(id >> 8));
    if (!id) keyTypes_.insert(keyTypes_.end(), name.c_str(), name.c_str() + name.size() + 1);
    keyTypes_.push_back(static_cast<uint8_t>(type));
    return true;
  }
  // Returns false so that callers can record the error and stop in one statement.
  bool Fail(int line, const std::string& what) {
    out_->error = "line " + std::to_string(line) + ": " + what;
    return false;
  }
  // The Put functions append to the data section, so the order of calls is the order of the data.
  void Put16(uint16_t v) { data_.insert(data_.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}); }
  void Put32(uint32_t v) {
    for (int i = 0; i < 4; ++i) data_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void PutText(const std::string& s) {
    data_.insert(data_.end(), s.begin(), s.end());
    data_.push_back(0);
  }
  // "#N" is written as a 16-bit id alone; a word is written as id 0 followed by its
  // zero-terminated text.
  void Name(const std::string& name) {
    if (name[0] == '#') {
      Put16(static_cast<uint16_t>(std::atoi(name.c_str() + 1)));
      return;
    }
    Put16(0);
    PutText(name);
  }
  // The Code functions overwrite bytes in the already sized bytecode, low byte first, and never
  // grow it.
  void Code16(size_t at, uint32_t v) {
    code_[at] = static_cast<uint8_t>(v);
    code_[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  void Code32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) code_[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  // Writes a signed 24-bit distance times 4, counted from the field itself and not from the end of
  // the instruction. With the field at 10, a target at 13 gives 0C 00 00 and one at 8 gives F8 FF
  // FF.
  void Target(size_t field, size_t target) {
    uint32_t v = static_cast<uint32_t>((static_cast<int64_t>(target) - static_cast<int64_t>(field)) * 4) & 0xFFFFFF;
    code_[field] = static_cast<uint8_t>(v);
    code_[field + 1] = static_cast<uint8_t>(v >> 8);
    code_[field + 2] = static_cast<uint8_t>(v >> 16);
  }
  bool Label(const Line& l, size_t i, size_t* out) {
    if (i >= l.tok.size()) return Fail(l.number, "missing label");
    auto it = labels_.find(l.tok[i]);
    if (it == labels_.end()) return Fail(l.number, "unknown label " + l.tok[i]);
    *out = it->second;
    return true;
  }
  // Writes file and function to the data section only; the three bytes in the code stay zero.
  // "12::#5" becomes 0C 00 05 00.
  bool Far(const Line& l, size_t i) {
    if (i >= l.tok.size()) return Fail(l.number, "missing far call");
    size_t sep = l.tok[i].find("::");
    if (sep == std::string::npos) return Fail(l.number, "far call needs FILE::FUNCTION");
    std::string file = l.tok[i].substr(0, sep);
    bool numbered = !file.empty() && file.find_first_not_of("0123456789") == std::string::npos;
    if (numbered) {
      Put16(static_cast<uint16_t>(std::atoi(file.c_str())));
    } else {
      Put16(0);
      PutText(file);
    }
    Name(l.tok[i].substr(sep + 2));
    return true;
  }
  static std::string Unquote(const std::string& s) { return s.size() >= 2 && s[0] == '"' ? s.substr(1, s.size() - 2) : s; }
  // Base 0 accepts hex, and reads a leading zero as octal: 010 is 8. A missing operand counts as
  // 0.
  long Num(const Line& l, size_t i) { return i < l.tok.size() ? std::strtol(l.tok[i].c_str(), nullptr, 0) : 0; }

  // Fills one seven-byte row at entry: four bytes of value, then the three-byte target. String and
  // default cases also add a text to the data section, in source order.
  bool Case(const Line& l, size_t entry) {
    if (l.tok.size() != 3) return Fail(l.number, "case needs a value and a label");
    const std::string& v = l.tok[1];
    uint32_t value;
    if (v == "default") {
      value = 0;
      PutText("\x01");
    } else if (v[0] == '"') {
      value = 1;
      PutText(Unquote(v));
    } else {
      // The offset makes signed 24-bit values sort correctly as unsigned ones: -1 becomes 0x7FFFFF
      // and 5 becomes 0x800005.
      value = static_cast<uint32_t>(std::strtol(v.c_str(), nullptr, 0) - 0x800000) & 0xFFFFFF;
    }
    size_t target;
    if (!Label(l, 2, &target)) return false;
    Code32(entry, value);
    Target(entry + 4, target);
    return true;
  }

  // Writes one instruction at the offset the first pass gave it; p stands at the first operand
  // byte during the switch.
  bool Instruction(const Line& l) {
    const int op = std::atoi(l.tok[0].c_str());
    size_t p = l.at;
    code_[p++] = static_cast<uint8_t>(op);
    const int32_t size = OperandBytes(op, op == 59 ? static_cast<int32_t>(Num(l, 1)) : 0);
    size_t target;
    switch (op) {
      case 24: case 36: case 42: case 81: case 82: case 85: case 90: case 123: case 130: case 139: case 147: case 151:
        if (l.tok.size() < 2) return Fail(l.number, "missing field name");
        if (l.tok[1][0] == '#') {
          Code16(p, static_cast<uint32_t>(std::atoi(l.tok[1].c_str() + 1)));
        } else {
          // A spelled name leaves FFFF in the code, and its text goes to the data section.
          Code16(p, 0xFFFF);
          Name(l.tok[1]);
        }
        break;
      case 35: case 64: case 75: case 175:
        // These jumps only go forward: their offset is unsigned, so a label behind them would
        // land about 64 KB past the code.
        if (!Label(l, 1, &target)) return false;
        if (target < p + 2 || target - (p + 2) > 0xFFFF)
          return Fail(l.number, "label " + l.tok[1] + " is not ahead of this jump, or too far ahead");
        // Counted from the end of the operand: an opcode at 10 with its label at 20 stores 20 - 13
        // = 7.
        Code16(p, static_cast<uint32_t>(target - (p + 2)));
        break;
      case 145:
        if (!Label(l, 1, &target)) return false;
        if (target > p + 2 || p + 2 - target > 0xFFFF)
          return Fail(l.number, "label " + l.tok[1] + " is not behind this jump, or too far behind");
        // The same base with the sign turned round, so a backward distance is stored as a positive
        // number: from 10 to a label at 4 it is 13 - 4 = 9.
        Code16(p, static_cast<uint32_t>(p + 2 - target));
        break;
      case 118: case 76:
        if (!Label(l, 1, &target)) return false;
        // A signed 32-bit distance from the end of the operand, so the label may lie on either
        // side: from 10 back to 5 it is 5 - 15 = -10.
        Code32(p, static_cast<uint32_t>(static_cast<int64_t>(target) - static_cast<int64_t>(p + 4)));
        break;
      case 80: case 92: case 93: case 165:
        if (!Label(l, 1, &target)) return false;
        Target(p, target);
        break;
      case 67: case 107: case 108: case 127:
        if (!Label(l, 1, &target)) return false;
        Target(p, target);
        // The fourth operand byte, behind the three of the target, takes the number after the
        // label, or 0 if none is given.
        code_[p + 3] = static_cast<uint8_t>(Num(l, 2));
        break;
      case 34: case 47: case 62: case 66:
        if (!Far(l, 1)) return false;
        code_[p + 3] = static_cast<uint8_t>(Num(l, 2));
        break;
      case 45: case 46: case 96: case 157:
        if (!Far(l, 1)) return false;
        break;
      case 32: case 174:
        code_[p] = static_cast<uint8_t>(Num(l, 1));
        Code16(p + 1, static_cast<uint32_t>(Num(l, 2)));
        break;
      case 43: {
        float f = std::strtof(l.tok.size() > 1 ? l.tok[1].c_str() : "0", nullptr);
        // Copies the float's bits as they lie in memory, so the byte order is that of the machine
        // running the assembler.
        std::memcpy(&code_[p], &f, 4);
        break;
      }
      case 128: Code32(p, static_cast<uint32_t>(Num(l, 1))); break;
      case 83: case 149:
        if (l.tok.size() < 2) return Fail(l.number, "missing string");
        PutText(Unquote(l.tok[1]));
        break;
      case 86:
        for (int i = 0; i < 3; ++i) {
          float f = std::strtof(l.tok.size() > 1u + i ? l.tok[1 + i].c_str() : "0", nullptr);
          std::memcpy(&code_[p + 4 * i], &f, 4);
        }
        break;
      case 146:
        // Both texts are written even when left out, so each such instruction adds exactly two
        // strings to the data section.
        PutText(l.tok.size() > 1 ? Unquote(l.tok[1]) : "");
        PutText(l.tok.size() > 2 ? Unquote(l.tok[2]) : "");
        break;
      case 148:
        PutText(l.tok.size() > 1 ? Unquote(l.tok[1]) : "");
        break;
      case 59:
        Code16(p, static_cast<uint32_t>(Num(l, 1)));
        break;
      case 164:
        code_[p] = static_cast<uint8_t>(Num(l, 1));
        // Only the first operand byte comes from the source line; this one is fixed.
        code_[p + 1] = 163;
        break;
      // What arrives here has zero, one or two operand bytes, as every longer form has its own
      // case above.
      default:
        if (size == 1) code_[p] = static_cast<uint8_t>(Num(l, 1));
        else if (size == 2) Code16(p, static_cast<uint32_t>(Num(l, 1)));
        break;
    }
    return true;
  }

  ScriptAssembly* out_;
  std::vector<uint8_t> code_;
  std::vector<uint8_t> data_;
  std::vector<uint8_t> keyTypes_;
  std::vector<std::pair<std::string, size_t>> functions_;
  std::map<std::string, size_t> labels_;
};

}  // namespace

ScriptAssembly Scr_Assemble(const std::string& text) {
  ScriptAssembly out;
  Assembler a(&out);
  // A failed run hands back nothing but the error text, so callers can test that alone.
  if (!a.Run(text)) {
    out.bytecode.clear();
    out.data.clear();
    out.compressed.clear();
    out.keyTypes.clear();
  }
  return out;
}
