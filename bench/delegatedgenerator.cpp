#include "delegatedgenerator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <stdexcept>

namespace zelvan::bench {
namespace {

// splitmix64: small, fast and the same on every platform.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, bound); bound > 0.
  std::uint64_t Below(std::uint64_t bound) { return Next() % bound; }
  // True with the given probability, in percent with two decimals (1 = 0.01 %).
  bool Chance(unsigned basisPoints) { return Below(10000) < basisPoints; }

 private:
  std::uint64_t state_;
};

enum class IdStyle { kLetters, kArinHex, kDecimal, kUuid };

struct CountryWeight {
  const char* code;
  unsigned weight;
};

// What one registry's file looks like: its size in lines, the share of each
// record type in percent, the countries it serves and its opaque-id form.
struct RegistryShape {
  const char* registry;
  std::size_t lines;
  unsigned asnShare;
  unsigned ipv4Share;         // the rest is ipv6
  unsigned spareBasisPoints;  // 'available' and 'reserved' records
  IdStyle idStyle;
  const char* idPrefix;
  unsigned ipv6FirstHextet;  // the registry's ipv6 space starts here
  unsigned ipv6Hextets;      // and spans this many first hextets
  std::uint32_t asnStart;
  std::vector<CountryWeight> countries;
};

const std::array<RegistryShape, 5>& Shapes() {
  static const std::array<RegistryShape, 5> shapes = {{
      {"afrinic",
       20000,
       14,
       42,
       4000,
       IdStyle::kLetters,
       "F3",
       0x2c00,
       0x10,
       36864,
       {{"ZA", 300},
        {"NG", 90},
        {"EG", 70},
        {"KE", 70},
        {"MA", 40},
        {"TZ", 40},
        {"GH", 40},
        {"UG", 30},
        {"AO", 25},
        {"MU", 25},
        {"TN", 25},
        {"DZ", 20},
        {"CM", 20},
        {"ZM", 20},
        {"SC", 20},
        {"MZ", 15},
        {"CI", 15},
        {"SN", 15},
        {"CN", 2}}},
      {"apnic",
       190000,
       13,
       32,
       4600,
       IdStyle::kLetters,
       "A9",
       0x2400,
       0x100,
       1,
       {{"CN", 215}, {"AU", 170}, {"JP", 120}, {"IN", 120}, {"ID", 60}, {"KR", 50}, {"HK", 50},
        {"SG", 40},  {"VN", 40},  {"TW", 30},  {"NZ", 30},  {"TH", 25}, {"PH", 25}, {"BD", 25},
        {"MY", 20},  {"PK", 15},  {"KH", 8},   {"NP", 8},   {"LK", 6},  {"MN", 5}}},
      {"arin",
       203000,
       14,
       62,
       1700,
       IdStyle::kArinHex,
       "",
       0x2600,
       0x20,
       1,
       {{"US", 880}, {"CA", 100}, {"PR", 8}, {"JM", 3}, {"BS", 3}, {"VI", 2}, {"CN", 1}}},
      {"lacnic",
       97000,
       13,
       19,
       5000,
       IdStyle::kDecimal,
       "",
       0x2800,
       0x10,
       26592,
       {{"BR", 620},
        {"AR", 80},
        {"MX", 70},
        {"CO", 50},
        {"CL", 50},
        {"EC", 30},
        {"PE", 25},
        {"VE", 20},
        {"CR", 15},
        {"PA", 15},
        {"UY", 10},
        {"GT", 10},
        {"HN", 5},
        {"CN", 1}}},
      {"ripencc",
       261000,
       17,
       36,
       4000,
       IdStyle::kUuid,
       "",
       0x2a00,
       0x14,
       1877,
       {{"DE", 100}, {"GB", 100}, {"RU", 100}, {"NL", 80}, {"FR", 60}, {"IT", 50}, {"PL", 50},
        {"UA", 45},  {"ES", 40},  {"SE", 30},  {"CH", 30}, {"IR", 30}, {"TR", 30}, {"CZ", 25},
        {"RO", 25},  {"AT", 20},  {"BG", 20},  {"DK", 15}, {"NO", 15}, {"EU", 15}, {"CN", 3}}},
  }};
  return shapes;
}

const char kHex[] = "0123456789abcdef";
const char kUpperHex[] = "0123456789ABCDEF";

void AppendUnsigned(std::string& out, std::uint64_t value) {
  char digits[24];
  char* p = digits + sizeof digits;
  do {
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  out.append(p, static_cast<std::size_t>(digits + sizeof digits - p));
}

void AppendIpv4(std::string& out, std::uint32_t address) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    AppendUnsigned(out, (address >> shift) & 0xFFu);
    if (shift > 0) out.push_back('.');
  }
}

// The top 64 bits of an ipv6 address; the low 64 are zero, so "::" ends it.
void AppendIpv6(std::string& out, std::uint64_t top) {
  std::array<unsigned, 4> hextets{};
  for (int i = 0; i < 4; ++i)
    hextets[static_cast<std::size_t>(i)] = (top >> (48 - 16 * i)) & 0xFFFFu;
  std::size_t used = 4;
  while (used > 1 && hextets[used - 1] == 0)
    --used;
  for (std::size_t i = 0; i < used; ++i) {
    const unsigned h = hextets[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (h >> shift) & 0xFu;
      if (digit != 0 || started || shift == 0) {
        out.push_back(kHex[digit]);
        started = true;
      }
    }
    out.push_back(':');
  }
  out.push_back(':');
}

void AppendDate(std::string& out, Random& random) {
  const std::uint64_t year = 1984 + random.Below(43);
  const std::uint64_t month = 1 + random.Below(12);
  const std::uint64_t day = 1 + random.Below(28);
  AppendUnsigned(out, year * 10000 + month * 100 + day);
}

// Opaque ids belong to organisations; one organisation holds several records.
void AppendOpaqueId(std::string& out, const RegistryShape& shape, std::uint64_t org) {
  Random random(org * 0x100000001B3ull + 7);
  switch (shape.idStyle) {
    case IdStyle::kLetters:
      out.append(shape.idPrefix);
      for (int i = 0; i < 6; ++i)
        out.push_back(kUpperHex[random.Below(16)]);
      break;
    case IdStyle::kArinHex:
      for (int i = 0; i < 32; ++i)
        out.push_back(kHex[random.Below(16)]);
      break;
    case IdStyle::kDecimal:
      AppendUnsigned(out, 100000 + org % 900000);
      break;
    case IdStyle::kUuid:
      for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) out.push_back('-');
        out.push_back(kHex[random.Below(16)]);
      }
      break;
  }
}

const char* PickCountry(const RegistryShape& shape, Random& random) {
  unsigned total = 0;
  for (const CountryWeight& c : shape.countries)
    total += c.weight;
  std::uint64_t pick = random.Below(total);
  for (const CountryWeight& c : shape.countries) {
    if (pick < c.weight) return c.code;
    pick -= c.weight;
  }
  return shape.countries.back().code;
}

// Block sizes of ipv4 records, as powers of two, with their weights.
unsigned PickIpv4Bits(Random& random) {
  static constexpr std::array<std::pair<unsigned, unsigned>, 11> kBits = {{
      {8, 400},
      {9, 100},
      {10, 200},
      {11, 70},
      {12, 70},
      {13, 50},
      {14, 40},
      {15, 20},
      {16, 30},
      {17, 10},
      {18, 10},
  }};
  std::uint64_t pick = random.Below(1000);
  for (const auto& [bits, weight] : kBits) {
    if (pick < weight) return bits;
    pick -= weight;
  }
  return 8;
}

// The special-purpose ranges between 1.0.0.0 and 224.0.0.0 (private use,
// loopback, documentation, ...): no registry delegates them, and a record of
// one is invalid, so a generated one would be skipped and the files would
// not be today's shapes. The generator keeps below 224.0.0.0, below the
// multicast and reserved ranges, and never makes a record wider than a /8
// (IPv4, 2^18 at most) or a /12 (IPv6, /28 at most) either.
struct Hole {
  std::uint64_t first;
  std::uint64_t end;  // one past the last address
};

constexpr std::uint64_t Ipv4(unsigned a, unsigned b, unsigned c, unsigned d) {
  return (std::uint64_t{a} << 24) | (b << 16) | (c << 8) | d;
}

constexpr std::array<Hole, 11> kIpv4Holes = {{
    {Ipv4(10, 0, 0, 0), Ipv4(11, 0, 0, 0)},
    {Ipv4(100, 64, 0, 0), Ipv4(100, 128, 0, 0)},
    {Ipv4(127, 0, 0, 0), Ipv4(128, 0, 0, 0)},
    {Ipv4(169, 254, 0, 0), Ipv4(169, 255, 0, 0)},
    {Ipv4(172, 16, 0, 0), Ipv4(172, 32, 0, 0)},
    {Ipv4(192, 0, 0, 0), Ipv4(192, 0, 1, 0)},
    {Ipv4(192, 0, 2, 0), Ipv4(192, 0, 3, 0)},
    {Ipv4(192, 168, 0, 0), Ipv4(192, 169, 0, 0)},
    {Ipv4(198, 18, 0, 0), Ipv4(198, 20, 0, 0)},
    {Ipv4(198, 51, 100, 0), Ipv4(198, 51, 101, 0)},
    {Ipv4(203, 0, 113, 0), Ipv4(203, 0, 114, 0)},
}};

// The first start from start on, aligned to align, whose count addresses miss
// every hole. The holes are in ascending order, so one sweep finds it.
std::uint64_t PastHoles(std::uint64_t start, std::uint64_t count, std::uint64_t align) {
  for (const Hole& hole : kIpv4Holes) {
    if (start < hole.end && hole.first < start + count)
      start = (hole.end + align - 1) / align * align;
  }
  return start;
}

struct Record {
  const char* cc;  // empty for spare records
  bool spare;
};

class FileWriter {
 public:
  FileWriter(const RegistryShape& shape, double scale, std::uint64_t seed)
      : shape_(shape), random_(seed) {
    const auto lines =
        static_cast<std::size_t>(std::llround(static_cast<double>(shape.lines) * scale));
    // Two comment lines, the version line and three summary lines come first.
    const std::size_t records = std::max<std::size_t>(lines, 66) - 6;
    asn_ = std::max<std::size_t>(records * shape.asnShare / 100, 20);
    ipv4_ = std::max<std::size_t>(records * shape.ipv4Share / 100, 20);
    ipv6_ = records - asn_ - ipv4_;
  }

  GeneratedFile Write() {
    GeneratedFile file;
    file.registry = shape_.registry;
    file.fileName = std::string("delegated-") + shape_.registry + "-extended-latest";
    std::string& out = file.text;
    out.reserve((asn_ + ipv4_ + ipv6_) * 80);
    out += "# Made-up delegation data for benchmarks; no real registry's records.\n";
    out += "# Generated deterministically by zelvan's bench/gen_delegated.\n";
    out += "2|";
    out += shape_.registry;
    out += "|20261231|";
    AppendUnsigned(out, asn_ + ipv4_ + ipv6_);
    out += "|19830101|20261230|+0000\n";
    Summary(out, "asn", asn_);
    Summary(out, "ipv4", ipv4_);
    Summary(out, "ipv6", ipv6_);
    WriteAsn(out);
    WriteIpv4(out, file);
    WriteIpv6(out);
    file.lines = 6 + asn_ + ipv4_ + ipv6_;
    return file;
  }

 private:
  void Summary(std::string& out, const char* type, std::size_t count) {
    out += shape_.registry;
    out += "|*|";
    out += type;
    out += "|*|";
    AppendUnsigned(out, count);
    out += "|summary\n";
  }

  Record NextRecord() {
    if (random_.Chance(shape_.spareBasisPoints)) return {"", true};
    return {PickCountry(shape_, random_), false};
  }

  // "registry|cc|type|start|value|" is written; adds "date|status|id\n".
  void Tail(std::string& out, const Record& record) {
    if (record.spare) {
      out += random_.Chance(7000) ? "||available|\n" : "||reserved|\n";
      return;
    }
    out.push_back('|');
    AppendDate(out, random_);
    out += random_.Chance(8000) ? "|allocated|" : "|assigned|";
    // Neighbouring records often share their holder.
    if (!random_.Chance(3000)) org_ = random_.Below(1u << 20);
    AppendOpaqueId(out, shape_, org_);
    out.push_back('\n');
  }

  void Head(std::string& out, const Record& record, const char* type) {
    out += shape_.registry;
    out.push_back('|');
    out += record.cc;
    out.push_back('|');
    out += type;
    out.push_back('|');
  }

  void WriteAsn(std::string& out) {
    std::uint64_t next = shape_.asnStart;
    for (std::size_t i = 0; i < asn_; ++i) {
      // Past the middle the numbers move into the 32-bit range.
      if (i == asn_ / 2) next = std::max<std::uint64_t>(next, 131072 + shape_.asnStart * 4);
      const Record record = NextRecord();
      const std::uint64_t count = random_.Chance(9500) ? 1 : 2 + random_.Below(9);
      next += random_.Below(3);
      Head(out, record, "asn");
      AppendUnsigned(out, next);
      out.push_back('|');
      AppendUnsigned(out, count);
      Tail(out, record);
      next += count;
    }
  }

  void WriteIpv4(std::string& out, GeneratedFile& file) {
    constexpr std::uint64_t kFirst = 0x01000000;  // 1.0.0.0
    constexpr std::uint64_t kEnd = 0xE0000000;    // 224.0.0.0
    std::uint64_t next = kFirst;
    for (std::size_t i = 0; i < ipv4_; ++i) {
      const Record record = NextRecord();
      const unsigned bits = PickIpv4Bits(random_);
      std::uint64_t count = std::uint64_t{1} << bits;
      std::uint64_t align = count;
      // A few percent of records are irregular: a count that is no power of two
      // or a start that is not aligned to the block.
      const std::uint64_t irregular = random_.Below(1000);
      if (irregular < 20) {
        count = 256 * (3 + 2 * random_.Below(24));  // 768, 1280, ... 12032
        align = 256;
      } else if (irregular < 25) {
        count = 100 + random_.Below(3000);  // not even a multiple of 256
        align = 1;
      } else if (irregular < 40 && bits > 8) {
        align = 256;  // misaligned unless the gap happens to land on a boundary
      } else if (irregular < 45) {
        align = 128;
      }
      const std::uint64_t left = ipv4_ - i;
      const std::uint64_t room = kEnd - std::min(next, kEnd);
      const std::uint64_t budget = room > count * left ? (room - count * left) / left : 0;
      std::uint64_t start = next + (budget > 0 ? random_.Below(2 * budget) : 0);
      start = (start + align - 1) / align * align;
      if (align == 256 && count >= 512 && start % count == 0) start += 256;
      start = PastHoles(start, count, align);
      if (start + count > kEnd) start = (kEnd - count) / align * align;
      Head(out, record, "ipv4");
      AppendIpv4(out, static_cast<std::uint32_t>(start));
      out.push_back('|');
      AppendUnsigned(out, count);
      Tail(out, record);
      if (!record.spare && record.cc[0] == 'C' && record.cc[1] == 'N' && record.cc[2] == '\0') {
        file.cnAddresses += static_cast<std::int64_t>(count);
        ++file.cnRecords;
      }
      next = std::max(next, start + count);
    }
  }

  void WriteIpv6(std::string& out) {
    static constexpr std::array<std::pair<unsigned, unsigned>, 8> kPrefixes = {{
        {32, 380},
        {48, 300},
        {29, 120},
        {36, 40},
        {40, 40},
        {44, 40},
        {56, 40},
        {28, 40},
    }};
    const std::uint64_t base = std::uint64_t{shape_.ipv6FirstHextet} << 48;
    const std::uint64_t end = base + (std::uint64_t{shape_.ipv6Hextets} << 48);
    std::uint64_t next = base;
    for (std::size_t i = 0; i < ipv6_; ++i) {
      const Record record = NextRecord();
      std::uint64_t pick = random_.Below(1000);
      unsigned prefix = 32;
      for (const auto& [p, weight] : kPrefixes) {
        if (pick < weight) {
          prefix = p;
          break;
        }
        pick -= weight;
      }
      const std::uint64_t size = std::uint64_t{1} << (64 - prefix);
      const std::uint64_t left = ipv6_ - i;
      const std::uint64_t room = end > next ? end - next : 0;
      const std::uint64_t budget = room / left / 2;
      std::uint64_t start = next + (budget > 0 ? random_.Below(2 * budget) : 0);
      start = (start + size - 1) / size * size;
      Head(out, record, "ipv6");
      AppendIpv6(out, start);
      out.push_back('|');
      AppendUnsigned(out, prefix);
      Tail(out, record);
      next = start + size;
    }
  }

  const RegistryShape& shape_;
  Random random_;
  std::uint64_t org_ = 0;
  std::size_t asn_ = 0;
  std::size_t ipv4_ = 0;
  std::size_t ipv6_ = 0;
};

}  // namespace

std::vector<GeneratedFile> DelegatedGenerator::Generate() const {
  std::vector<GeneratedFile> files;
  std::uint64_t seed = 20261231;
  for (const RegistryShape& shape : Shapes())
    files.push_back(FileWriter(shape, scale_, seed++).Write());
  return files;
}

std::vector<GeneratedFile> DelegatedGenerator::WriteFiles(const std::string& dir) const {
  std::vector<GeneratedFile> files = Generate();
  for (const GeneratedFile& file : files) {
    const std::string path = dir + "/" + file.fileName;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(file.text.data(), static_cast<std::streamsize>(file.text.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
  }
  return files;
}

}  // namespace zelvan::bench
