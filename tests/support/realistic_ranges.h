// Ranges that look like a real location database: rising starts with sizes from one address to
// a few thousand, country texts that name a province and a city (or a country abroad), local
// texts that name a provider, a campus or an internet cafe, and now and then an empty local
// text. Deterministic for a seed, and cheap enough to generate inside a benchmark's loop.
// Header-only, so that benchmarks use it without the test library.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::testing {

struct RealisticRange {
  std::int64_t start = 0;  // whole address
  std::u16string country;
  std::u16string local;
};

class RealisticRanges {
 public:
  // count ranges whose starts stay below 2^32 whatever the seed.
  RealisticRanges(std::int64_t count, std::uint64_t seed)
      : state_(seed * 0x9E3779B97F4A7C15ull + 1), average_step_(kAddressSpace / (count + 1)) {}

  RealisticRange Next() {
    RealisticRange range;
    range.start = next_start_;
    next_start_ +=
        1 + static_cast<std::int64_t>(Draw() % static_cast<std::uint64_t>(average_step_));
    const std::uint64_t kind = Draw() % 100;
    if (kind < 85) {  // most ranges are at home: province, city and a provider
      const Province& province = kProvinces[Draw() % kProvinces.size()];
      range.country = province.name;
      range.country += province.cities[Draw() % province.cities.size()];
      range.local = kProviders[Draw() % kProviders.size()];
      if (kind < 10) {
        range.local = kCampuses[Draw() % kCampuses.size()];
      } else if (kind < 15) {
        range.local = kCafes[Draw() % kCafes.size()];
      } else if (kind < 20) {
        range.local.clear();
      }
    } else {
      range.country = kAbroad[Draw() % kAbroad.size()];
      range.local = kind < 95 ? std::u16string(u"数据中心") : std::u16string();
    }
    return range;
  }

 private:
  static constexpr std::int64_t kAddressSpace = std::int64_t{1} << 32;

  struct Province {
    std::u16string_view name;
    std::array<std::u16string_view, 4> cities;
  };
  static constexpr std::array<Province, 12> kProvinces = {{
      {u"广东省", {u"深圳市", u"广州市", u"东莞市", u"佛山市"}},
      {u"北京市", {u"海淀区", u"朝阳区", u"西城区", u"丰台区"}},
      {u"上海市", {u"浦东新区", u"徐汇区", u"闵行区", u"静安区"}},
      {u"浙江省", {u"杭州市", u"宁波市", u"温州市", u"绍兴市"}},
      {u"江苏省", {u"南京市", u"苏州市", u"无锡市", u"常州市"}},
      {u"四川省", {u"成都市", u"绵阳市", u"宜宾市", u"南充市"}},
      {u"湖北省", {u"武汉市", u"宜昌市", u"襄阳市", u"荆州市"}},
      {u"山东省", {u"济南市", u"青岛市", u"烟台市", u"潍坊市"}},
      {u"河南省", {u"郑州市", u"洛阳市", u"开封市", u"新乡市"}},
      {u"福建省", {u"福州市", u"厦门市", u"泉州市", u"漳州市"}},
      {u"新疆", {u"乌鲁木齐市", u"克拉玛依市", u"喀什地区", u"伊犁州"}},
      {u"内蒙古", {u"呼和浩特市", u"包头市", u"鄂尔多斯市", u"赤峰市"}},
  }};
  static constexpr std::array<std::u16string_view, 8> kProviders = {
      u"电信", u"联通", u"移动", u"铁通", u"教育网", u"长城宽带", u"电信ADSL", u"鹏博士宽带"};
  static constexpr std::array<std::u16string_view, 4> kCampuses = {
      u"北京大学计算中心", u"浙江大学紫金港校区学生宿舍", u"华中科技大学东区图书馆",
      u"四川大学江安校区"};
  static constexpr std::array<std::u16string_view, 3> kCafes = {
      u"星际网吧", u"蓝色天空网吧(人民路店)", u"网络会所"};
  static constexpr std::array<std::u16string_view, 8> kAbroad = {
      u"美国", u"日本", u"韩国", u"德国", u"英国", u"澳大利亚", u"新加坡", u"IANA保留地址"};

  std::uint64_t Draw() {  // splitmix64: fast, and good enough for picking texts
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  std::uint64_t state_;
  std::int64_t average_step_;
  std::int64_t next_start_ = 0;
};

// UTF-8 of a text, for comparing with what the readers print. A surrogate pair becomes the
// one character it stands for; a lone surrogate is encoded as it is.
inline std::string Utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u);
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The dotted text of a whole address, computed here so that tests do not trust the code
// under test for their expectations.
inline std::string Dotted(std::int64_t address) {
  return std::to_string((address >> 24) & 0xFF) + "." + std::to_string((address >> 16) & 0xFF) +
         "." + std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

}  // namespace velmora::testing
