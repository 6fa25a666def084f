// Layout of a generated source: the 8-byte header, the records in the order of their ranges
// (each text stored once where it first appears, later uses redirecting to it), then the
// index. Country and area texts are drawn with a skew so that a few are very common, as in
// real data; a pair seen before is usually shared whole through a mode-1 record.
#include "tools/gensource/generator.h"

#include <algorithm>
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

}  // namespace

std::string GenerateSource(const Options& options) {
  if (options.ranges < 2) throw std::invalid_argument("a generated source has at least 2 ranges");
  if (options.ranges > 1500000)
    throw std::invalid_argument("more ranges than 3-byte record offsets can reach");
  Random random(options.seed);
  const std::int64_t count = options.ranges;
  const std::vector<std::int64_t> starts = Starts(random, count);

  const std::size_t countries =
      std::clamp<std::size_t>(static_cast<std::size_t>(count / 150), 40, 4000);
  const std::size_t areas = std::clamp<std::size_t>(static_cast<std::size_t>(count / 60), 60, 9000);
  const std::vector<std::string> country_pool = Pool(random, countries, CountryText);
  const std::vector<std::string> area_pool = Pool(random, areas, AreaText);
  std::vector<std::uint32_t> country_at(countries, kNone);  // where each text is stored
  std::vector<std::uint32_t> area_at(areas, kNone);
  std::unordered_map<std::uint64_t, std::uint32_t> pair_at;  // country and local fields

  Writer w;
  w.Le4(0);  // header, patched below
  w.Le4(0);
  std::vector<std::uint32_t> records;
  records.reserve(starts.size());

  for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
    const auto end = static_cast<std::uint32_t>(starts[i + 1] - 1);
    const std::size_t country = random.Skewed(countries);
    const bool empty_local = random.Chance(8);
    const std::size_t area = random.Skewed(areas);
    const std::uint64_t pair_key = country * 10007u + (empty_local ? areas : area);

    const std::uint32_t record = w.Offset();
    records.push_back(record);
    w.Le4(end);
    const auto shared = pair_at.find(pair_key);
    if (shared != pair_at.end() && random.Chance(85)) {
      w.Redirect(kModeCountryAndLocal, shared->second);  // mode 1: both fields elsewhere
      continue;
    }
    const std::uint32_t location = w.Offset();
    if (shared == pair_at.end()) pair_at.emplace(pair_key, location);
    if (country_at[country] == kNone) {
      country_at[country] = w.Offset();
      w.Text(country_pool[country]);
    } else {
      w.Redirect(kModeCountryOnly, country_at[country]);  // mode 2: local at R + 8
    }
    if (empty_local) {
      w.Byte(kTextEnd);
    } else if (area_at[area] == kNone) {
      area_at[area] = w.Offset();
      w.Text(area_pool[area]);
    } else {
      w.Redirect(random.Chance(90) ? kModeCountryOnly : kModeCountryAndLocal, area_at[area]);
    }
  }

  // The top range: a mode-1 record whose texts are read again at R + 12 (country) and
  // R + 21 (local); read once at R + 8 they give the prefixed country.
  const std::uint32_t top = w.Offset();
  records.push_back(top);
  w.Le4(static_cast<std::uint32_t>(kAddressSpace - 1));
  w.Redirect(kModeCountryAndLocal, top + 8);
  const std::string prefix = *EncodeCp936(u"IP库");
  const std::string version = *EncodeCp936(u"版本信息");
  if (prefix.size() != kTopCountryPrefix || version.size() != 8)
    throw std::logic_error("version record texts of the wrong length");
  w.Bytes().append(prefix);
  w.Text(version);
  w.Text(*EncodeCp936(u"Velmora生成数据 种子" + [&] {
    std::u16string digits;
    for (char c : std::to_string(options.seed)) digits.push_back(static_cast<char16_t>(c));
    return digits;
  }()));
  if (w.Offset() > kMaxOffset)
    throw std::invalid_argument("more ranges than 3-byte record offsets can reach");

  const std::uint32_t first = w.Offset();
  for (std::size_t i = 0; i < starts.size(); ++i) {
    w.Le4(static_cast<std::uint32_t>(starts[i]));
    w.Le3(records[i]);
  }
  w.Patch4(0, first);
  w.Patch4(4, first + static_cast<std::uint32_t>(starts.size() - 1) * kIndexEntrySize);
  return std::move(w.Bytes());
}

}  // namespace velmora::gensource
