// Layout of a generated source: the 8-byte header, the records in the order of their ranges
// (each text stored once where it first appears, later uses redirecting to it), then the
// index. Country and area texts are drawn with a skew so that a few are very common, as in
// real data; a pair seen before is usually shared whole through a mode-1 record.
#include "tools/gensource/generator.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "source/cp936.h"

namespace velmora::gensource {

namespace {

constexpr std::uint8_t kModeCountryAndLocal = 1;  // redirect to a country and a local field
constexpr std::uint8_t kModeCountryOnly = 2;      // redirect to a country text only
constexpr std::uint8_t kTextEnd = 0;
constexpr std::uint32_t kMaxOffset = 0xFFFFFF;  // 3-byte offsets
constexpr std::uint32_t kIndexEntrySize = 7;    // 4-byte start + 3-byte record offset
constexpr std::int64_t kTopStart = 4294967040;  // 255.255.255.0
constexpr std::int64_t kAddressSpace = 4294967296;
constexpr std::uint32_t kTopCountryPrefix = 4;  // bytes before the re-read country
constexpr std::int64_t kBlock = 256;            // a /24 block of addresses
// Beyond these ranges a record of its own for each no longer fits 16 MiB.
constexpr std::int64_t kMaxOwnRecordRanges = 1500000;
// The longest record a range makes (its end address and two texts of the pools), and the room
// left for the top range's record.
constexpr std::uint32_t kLargestRecord = 256;
constexpr std::uint32_t kTopRecordRoom = 256;
// The most ranges: the last entry's offset must be a stream position, below 2^31.
constexpr std::int64_t kMaxRanges = (std::int64_t{1} << 31) / kIndexEntrySize - kMaxOffset;
constexpr std::uint64_t kStartSeedStep = 0xD1B54A32D192ED03ull;  // spreads ranges' seeds
constexpr std::size_t kPieceEntries = 1 << 16;                   // index entries per piece

// splitmix64: the same numbers on every platform and library.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n).
  std::uint64_t Below(std::uint64_t n) { return Next() % n; }
  // Percent chance.
  bool Chance(int percent) { return Below(100) < static_cast<std::uint64_t>(percent); }
  // Skewed toward 0: the cube of a uniform fraction.
  std::size_t Skewed(std::size_t n) {
    const double u = static_cast<double>(Next() >> 11) / static_cast<double>(1ull << 53);
    return std::min(n - 1, static_cast<std::size_t>(u * u * u * static_cast<double>(n)));
  }

 private:
  std::uint64_t state_;
};

constexpr std::u16string_view kSyllables[] = {
    u"东", u"南", u"西", u"北", u"安", u"宁", u"平", u"阳", u"山", u"江", u"河", u"湖", u"海",
    u"州", u"城", u"天", u"长", u"新", u"兴", u"华", u"德", u"福", u"永", u"清", u"庆", u"昌",
    u"光", u"明", u"泰", u"嘉", u"和", u"丰", u"云", u"林", u"金", u"石", u"龙", u"凤", u"宝",
    u"汉", u"武", u"成", u"盛", u"源", u"广", u"远", u"通", u"原", u"济", u"临", u"沙", u"桂",
    u"鹤", u"泉", u"溪", u"川", u"峰", u"岭", u"柳", u"松", u"青", u"白", u"黄", u"红", u"乐",
    u"吉", u"康", u"定", u"化", u"阜", u"合", u"肥", u"邢", u"邯", u"郑", u"洛", u"淮", u"徐"};
constexpr std::u16string_view kLatin[] = {u"ka",   u"to",  u"ri", u"an", u"mo",  u"la",
                                          u"ve",   u"sa",  u"ni", u"or", u"bel", u"dor",
                                          u"ston", u"mar", u"ra", u"lin"};
constexpr std::u16string_view kProvinceSuffix[] = {u"省", u"自治区"};
constexpr std::u16string_view kCitySuffix[] = {u"市", u"地区", u"州"};
constexpr std::u16string_view kDistrictSuffix[] = {u"区", u"县", u"镇"};
constexpr std::u16string_view kCarriers[] = {
    u"电信", u"联通", u"移动", u"铁通", u"广电网", u"教育网", u"长城宽带", u"有线宽带", u"卫星网"};
constexpr std::u16string_view kPlaces[] = {u"大学",   u"中学",     u"网吧", u"科技有限公司",
                                           u"图书馆", u"数据中心", u"医院", u"政府"};
constexpr std::u16string_view kAsciiAreas[] = {u"Hosting", u"Data Center", u"Cloud Services",
                                               u"Broadband", u"Backbone"};
constexpr std::u16string_view kForeignSuffix[] = {u"斯坦", u"尼亚", u"兰", u"国"};

template <std::size_t N>
std::u16string_view Pick(Random& random, const std::u16string_view (&table)[N]) {
  return table[random.Below(N)];
}

std::u16string Name(Random& random, int syllables) {
  std::u16string name;
  for (int i = 0; i < syllables; ++i) name += Pick(random, kSyllables);
  return name;
}

std::u16string LatinName(Random& random) {
  std::u16string name;
  const int parts = 2 + static_cast<int>(random.Below(2));
  for (int i = 0; i < parts; ++i) name += Pick(random, kLatin);
  name[0] = static_cast<char16_t>(name[0] - u'a' + u'A');
  return name;
}

std::u16string CountryText(Random& random) {
  const std::uint64_t kind = random.Below(100);
  if (kind < 45)
    return Name(random, 2) + std::u16string(Pick(random, kProvinceSuffix)) + Name(random, 2) +
           std::u16string(Pick(random, kCitySuffix));
  if (kind < 65) return Name(random, 2) + u"市";
  if (kind < 75) return Name(random, 2) + u"省";
  if (kind < 88) return Name(random, 2) + std::u16string(Pick(random, kForeignSuffix));
  return LatinName(random);  // a few in ASCII
}

std::u16string AreaText(Random& random) {
  const std::uint64_t kind = random.Below(100);
  std::u16string text;
  if (kind < 30)
    text = std::u16string(Pick(random, kCarriers));
  else if (kind < 55)
    text = Name(random, 2) + std::u16string(Pick(random, kDistrictSuffix)) +
           std::u16string(Pick(random, kCarriers));
  else if (kind < 85)
    text = Name(random, 2) + std::u16string(Pick(random, kPlaces));
  else if (kind < 93)
    text = LatinName(random) + u" " + std::u16string(Pick(random, kAsciiAreas));
  else
    text = Name(random, 3) + u"路" + Name(random, 1) + u"号";
  if (random.Chance(3)) text += u" ";  // trailing spaces, trimmed by the reader
  return text;
}

// Distinct texts, in code page 936.
std::vector<std::string> Pool(Random& random, std::size_t count, std::u16string (*make)(Random&)) {
  std::unordered_set<std::u16string> seen;
  std::vector<std::string> pool;
  pool.reserve(count);
  while (pool.size() < count) {
    std::u16string text = make(random);
    if (!seen.insert(text).second) continue;
    pool.push_back(*EncodeCp936(text));
  }
  return pool;
}

class Writer {
 public:
  std::uint32_t Offset() const { return static_cast<std::uint32_t>(bytes_.size()); }
  void Byte(std::uint8_t b) { bytes_.push_back(static_cast<char>(b)); }
  void Le3(std::uint32_t v) {
    for (int i = 0; i < 3; ++i) Byte(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void Le4(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) Byte(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void Text(std::string_view cp936) {
    bytes_.append(cp936);
    Byte(kTextEnd);
  }
  void Redirect(std::uint8_t mode, std::uint32_t target) {
    Byte(mode);
    Le3(target);
  }
  void Patch4(std::uint32_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<char>(v >> (8 * i));
  }
  std::string& Bytes() { return bytes_; }

 private:
  std::string bytes_;
};

constexpr std::uint32_t kNone = 0;  // no text stored yet (offset 0 is the header)

// Starts of the ranges: 0 first, the top range last, distinct and rising in between; most are
// whole /24 blocks, as in real data.
std::vector<std::int64_t> Starts(Random& random, std::int64_t count) {
  std::vector<std::int64_t> starts;
  starts.reserve(static_cast<std::size_t>(count));
  const auto wanted = static_cast<std::size_t>(count - 2);
  std::vector<std::int64_t> middle;
  while (middle.size() < wanted) {
    while (middle.size() < wanted) {
      const std::int64_t value =
          random.Chance(80)
              ? 256 * (1 + static_cast<std::int64_t>(random.Below(kTopStart / 256 - 1)))
              : 1 + static_cast<std::int64_t>(random.Below(kTopStart - 1));
      middle.push_back(value);
    }
    std::sort(middle.begin(), middle.end());
    middle.erase(std::unique(middle.begin(), middle.end()), middle.end());
  }
  starts.push_back(0);
  starts.insert(starts.end(), middle.begin(), middle.end());
  starts.push_back(kTopStart);
  return starts;
}

// The texts of a source and the records of its ranges, written one after another: each text
// stored once where it first appears, later uses redirecting to it; a pair of texts seen before
// is usually shared whole through a mode-1 record.
class Records {
 public:
  // Draws the pools of texts for a source of count ranges.
  Records(Random& random, std::int64_t count)
      : countries_(std::clamp<std::size_t>(static_cast<std::size_t>(count / 150), 40, 4000)),
        areas_(std::clamp<std::size_t>(static_cast<std::size_t>(count / 60), 60, 9000)),
        country_pool_(Pool(random, countries_, CountryText)),
        area_pool_(Pool(random, areas_, AreaText)),
        country_at_(countries_, kNone),
        area_at_(areas_, kNone) {
    w_.Le4(0);  // header, patched when the index is placed
    w_.Le4(0);
  }

  std::uint32_t Offset() const { return w_.Offset(); }

  // A pair of texts for a range, drawn with the skew of real data; its key names it.
  struct Pair {
    std::size_t country = 0;
    std::size_t area = 0;
    bool empty_local = false;
    std::uint64_t key = 0;
  };
  Pair Draw(Random& random) const {
    Pair pair;
    pair.country = random.Skewed(countries_);
    pair.empty_local = random.Chance(8);
    pair.area = random.Skewed(areas_);
    pair.key = pair.country * 10007u + (pair.empty_local ? areas_ : pair.area);
    return pair;
  }

  // Writes the record of a range ending at end; returns its offset.
  std::uint32_t Add(Random& random, std::uint32_t end) {
    const Pair pair = Draw(random);
    const std::uint32_t record = w_.Offset();
    w_.Le4(end);
    const auto shared = pair_at_.find(pair.key);
    if (shared != pair_at_.end() && random.Chance(85)) {
      w_.Redirect(kModeCountryAndLocal, shared->second);  // mode 1: both fields elsewhere
      return record;
    }
    const std::uint32_t location = w_.Offset();
    if (shared == pair_at_.end()) pair_at_.emplace(pair.key, location);
    if (country_at_[pair.country] == kNone) {
      country_at_[pair.country] = w_.Offset();
      w_.Text(country_pool_[pair.country]);
    } else {
      w_.Redirect(kModeCountryOnly, country_at_[pair.country]);  // mode 2: local at R + 8
    }
    if (pair.empty_local) {
      w_.Byte(kTextEnd);
    } else if (area_at_[pair.area] == kNone) {
      area_at_[pair.area] = w_.Offset();
      w_.Text(area_pool_[pair.area]);
    } else {
      w_.Redirect(random.Chance(90) ? kModeCountryOnly : kModeCountryAndLocal, area_at_[pair.area]);
    }
    return record;
  }

  // The record that first stored the location of pair, if one did.
  std::optional<std::uint32_t> RecordOf(const Pair& pair) const {
    const auto at = pair_at_.find(pair.key);
    if (at == pair_at_.end()) return std::nullopt;
    return at->second - kRecordEndSize;  // the location follows the record's end address
  }

  // The top range: a mode-1 record whose texts are read again at R + 12 (country) and R + 21
  // (local); read once at R + 8 they give the prefixed country. Returns its offset.
  std::uint32_t AddTop(std::uint64_t seed) {
    const std::uint32_t top = w_.Offset();
    w_.Le4(static_cast<std::uint32_t>(kAddressSpace - 1));
    w_.Redirect(kModeCountryAndLocal, top + 8);
    const std::string prefix = *EncodeCp936(u"IP库");
    const std::string version = *EncodeCp936(u"版本信息");
    if (prefix.size() != kTopCountryPrefix || version.size() != 8)
      throw std::logic_error("version record texts of the wrong length");
    w_.Bytes().append(prefix);
    w_.Text(version);
    w_.Text(*EncodeCp936(u"Velmora生成数据 种子" + [&] {
      std::u16string digits;
      for (char c : std::to_string(seed)) digits.push_back(static_cast<char16_t>(c));
      return digits;
    }()));
    return top;
  }

  // Sets a record's end address, written before it was known.
  void SetEnd(std::uint32_t record, std::uint32_t end) { w_.Patch4(record, end); }
  // The header, the records behind it, the index to follow at Offset(): the file's first part.
  std::string& Finish(std::int64_t count) {
    const std::uint32_t first = w_.Offset();
    w_.Patch4(0, first);
    w_.Patch4(4, first + static_cast<std::uint32_t>(count - 1) * kIndexEntrySize);
    return w_.Bytes();
  }

 private:
  static constexpr std::uint32_t kRecordEndSize = 4;  // the end address a record starts with

  std::size_t countries_;
  std::size_t areas_;
  std::vector<std::string> country_pool_;
  std::vector<std::string> area_pool_;
  std::vector<std::uint32_t> country_at_;  // where each text is stored
  std::vector<std::uint32_t> area_at_;
  std::unordered_map<std::uint64_t, std::uint32_t> pair_at_;  // country and local fields
  Writer w_;
};

// An index entry: the range's start and its record.
void AppendEntry(std::string& out, std::int64_t start, std::uint32_t record) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(start >> (8 * i)));
  for (int i = 0; i < 3; ++i) out.push_back(static_cast<char>(record >> (8 * i)));
}

// Sources whose records all fit the 16 MiB that 3-byte offsets reach: a record of its own for
// every range. Returns false, having written nothing, when the records do not fit.
bool WriteOwnRecords(const Options& options, const Sink& sink) {
  Random random(options.seed);
  const std::int64_t count = options.ranges;
  const std::vector<std::int64_t> starts = Starts(random, count);
  Records records(random, count);
  std::vector<std::uint32_t> at;
  at.reserve(starts.size());
  for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
    at.push_back(records.Add(random, static_cast<std::uint32_t>(starts[i + 1] - 1)));
    if (records.Offset() > kMaxOffset) return false;
  }
  at.push_back(records.AddTop(options.seed));
  if (records.Offset() > kMaxOffset) return false;
  std::string& bytes = records.Finish(count);
  for (std::size_t i = 0; i < starts.size(); ++i) AppendEntry(bytes, starts[i], at[i]);
  sink(bytes);
  return true;
}

// The start of range i of count: 0 first, the top range last, and in between one start in each
// of count - 2 equal stretches of the addresses, most of them whole /24 blocks. Drawn from the
// range's number alone, so that any range's start is known at once, and rising throughout.
std::int64_t StratifiedStart(std::uint64_t seed, std::int64_t i, std::int64_t count) {
  if (i == 0) return 0;
  if (i == count - 1) return kTopStart;
  const std::int64_t width = kTopStart - 1;  // starts from 1 to kTopStart - 1
  const std::int64_t stretches = count - 2;
  const std::int64_t low = 1 + (i - 1) * width / stretches;
  const std::int64_t high = 1 + i * width / stretches;  // past the stretch
  Random random(seed ^ (static_cast<std::uint64_t>(i) * kStartSeedStep));
  const std::int64_t block_low = (low + kBlock - 1) / kBlock * kBlock;
  if (block_low < high && random.Chance(80)) {
    return block_low + static_cast<std::int64_t>(random.Below(
                           static_cast<std::uint64_t>((high - 1 - block_low) / kBlock + 1))) *
                           kBlock;
  }
  return low + static_cast<std::int64_t>(random.Below(static_cast<std::uint64_t>(high - low)));
}

// Sources of more ranges than records fit 16 MiB, as far as 4-byte index offsets reach: the
// records take nearly all of the 16 MiB, one for each of ranges spread evenly over the index,
// and every other range shares the record of one with the same texts, as ranges of one place
// would. The records are made first, then the index is written in pieces.
void WriteSharedRecords(const Options& options, const Sink& sink) {
  Random random(options.seed);
  const std::int64_t count = options.ranges;
  const std::int64_t ranges = count - 1;  // all but the top range
  Records records(random, count);
  std::vector<std::uint32_t> own;  // records made, the k-th for range k * ranges / made
  while (static_cast<std::int64_t>(own.size()) < ranges &&
         records.Offset() + kLargestRecord + kTopRecordRoom <= kMaxOffset) {
    own.push_back(records.Add(random, 0));
  }
  const auto made = static_cast<std::int64_t>(own.size());
  const auto owner = [&](std::int64_t k) { return k * ranges / made; };
  for (std::int64_t k = 0; k < made; ++k) {
    records.SetEnd(
        own[static_cast<std::size_t>(k)],
        static_cast<std::uint32_t>(StratifiedStart(options.seed, owner(k) + 1, count) - 1));
  }
  const std::uint32_t top = records.AddTop(options.seed);
  sink(records.Finish(count));

  std::string piece;
  piece.reserve(kPieceEntries * kIndexEntrySize);
  std::int64_t next_own = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    std::uint32_t record = top;
    if (i < ranges && next_own < made && owner(next_own) == i) {
      record = own[static_cast<std::size_t>(next_own++)];
    } else if (i < ranges) {
      const Records::Pair pair = records.Draw(random);
      const std::optional<std::uint32_t> shared = records.RecordOf(pair);
      record = shared ? *shared : own[random.Below(static_cast<std::uint64_t>(made))];
    }
    AppendEntry(piece, StratifiedStart(options.seed, i, count), record);
    if (piece.size() >= kPieceEntries * kIndexEntrySize) {
      sink(piece);
      piece.clear();
    }
  }
  sink(piece);
}

}  // namespace

void WriteSource(const Options& options, const Sink& sink) {
  if (options.ranges < 2) throw std::invalid_argument("a generated source has at least 2 ranges");
  if (options.ranges > kMaxRanges)
    throw std::invalid_argument("more ranges than the 2 GB a source's index may reach");
  if (options.ranges <= kMaxOwnRecordRanges && WriteOwnRecords(options, sink)) return;
  WriteSharedRecords(options, sink);
}

std::string GenerateSource(const Options& options) {
  std::string bytes;
  WriteSource(options, [&](std::string_view piece) { bytes.append(piece); });
  return bytes;
}

}  // namespace velmora::gensource
