// OBJ coordinates come out as the correctly rounded doubles on every target, 32-bit x86 too,
// so that the same file gives the same scene everywhere.
#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "program/readers/mesh.h"
#include "program/readers/obj_reader.h"
#include "program/text/short_decimal.h"

namespace rigmint {
namespace {

std::string bits(double value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016" PRIx64, std::bit_cast<uint64_t>(value));
  return text;
}

// The coordinates of an OBJ file made of one v line per three numbers, in file order.
std::vector<double> readCoordinates(const std::vector<std::string>& numbers) {
  std::string obj;
  for (size_t i = 0; i < numbers.size(); i += 3) {
    obj += "v " + numbers[i] + " " + numbers[i + 1] + " " + numbers[i + 2] + "\n";
  }
  obj += "l 1 2\n";
  const Mesh mesh = readObj(obj, "numbers.obj");
  std::vector<double> values;
  for (const auto& point : mesh.layers.at(0).points) {
    values.insert(values.end(), point.begin(), point.end());
  }
  return values;
}

// libstdc++'s from_chars, built for the x87 unit on 32-bit x86, rounds these twice and misses
// by one unit in the last place; the expected bits are the correctly rounded ones.
TEST(ObjCoordinates, FromCharsDoubleRoundingOn32BitX86IsNotInherited) {
  const struct {
    const char* text;
    uint64_t bits;
  } cases[] = {
      {"4582884467668461e17", 0x46b69869d61f6119},  {"1789508450335778e12", 0x459720fc9de83405},
      {"4040668938108151e10", 0x4540b639829f9b09},  {"1978142318877308e15", 0x4638f7b8f99c9d53},
      {"-5910555537764672e17", 0xc6bd242b7f06936f}, {"45828844676684.61e19", 0x46b69869d61f6119},
  };
  std::vector<std::string> numbers;
  for (const auto& c : cases) numbers.push_back(c.text);
  const std::vector<double> values = readCoordinates(numbers);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(bits(values[i]), bits(std::bit_cast<double>(cases[i].bits))) << cases[i].text;
  }
}

// The C library's strtod rounds correctly; random decimals of every shape the shortcut takes,
// and some just past its limits, must read as it reads them.
TEST(ObjCoordinates, MatchStrtodOnRandomDecimals) {
  std::mt19937_64 random(0x5eed0b1);
  const auto uniform = [&](int64_t low, int64_t high) {
    return std::uniform_int_distribution<int64_t>(low, high)(random);
  };
  std::vector<std::string> numbers;
  for (int i = 0; i < 30000; ++i) {
    const std::string sign = uniform(0, 3) == 0 ? "-" : "";
    const auto mantissa = static_cast<uint64_t>(uniform(0, int64_t{1} << uniform(1, 54)));
    std::string digits = std::to_string(mantissa);
    switch (uniform(0, 2)) {
      case 0:  // an exponent, up to a little past 10^22 either way
        numbers.push_back(sign + digits + "e" + std::to_string(uniform(-25, 25)));
        break;
      case 1: {  // a decimal point somewhere among the digits
        const auto at = static_cast<size_t>(uniform(0, static_cast<int64_t>(digits.size())));
        numbers.push_back(sign + digits.substr(0, at) + "." + digits.substr(at) + "0");
        break;
      }
      default:  // both, with leading zeros that do not count
        numbers.push_back(sign + "000" + digits.substr(0, 1) + "." + digits.substr(1) + "E+" +
                          std::to_string(uniform(0, 20)));
    }
  }
  const std::vector<double> values = readCoordinates(numbers);
  ASSERT_EQ(values.size(), numbers.size());
  int wrong = 0;
  for (size_t i = 0; i < numbers.size(); ++i) {
    const double expected = std::strtod(numbers[i].c_str(), nullptr);
    if (bits(values[i]) != bits(expected) && ++wrong <= 10) {
      ADD_FAILURE() << numbers[i] << " read as " << bits(values[i]) << ", not " << bits(expected);
    }
  }
  EXPECT_EQ(wrong, 0);
}

// What the shortcut takes, and what it leaves to from_chars: values its slower exact ways
// reach, and malformed text.
TEST(ShortDecimal, TakesExactlyTheDecimalsOneOperationRoundsCorrectly) {
  const struct {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"0", 0.0},
      {"-0.0", -0.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"1E+3", 1000.0},
      {"0.000123", 123e-6},
      {"0.0000000000000000000000000001e30", 100.0},  // the zeros shift, they do not count
      {"9007199254740992", 9007199254740992.0},      // 2^53
      {"1e22", 1e22},
      {"1e-22", 1e-22},
      {"9007199254740993", std::nullopt},  // 2^53 + 1 is no exact double
      {"1e23", std::nullopt},              // 10^23 is no exact double
      {"1e-23", std::nullopt},
      {"12345678901234567890", std::nullopt},
      {"1.0000000000000000000", std::nullopt},  // twenty digits, however they end
      {"1e99999999999999999999", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      // Malformed text is left to from_chars, which names the fault.
      {"", std::nullopt},
      {"-", std::nullopt},
      {".", std::nullopt},
      {"--1", std::nullopt},
      {"+-1", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"1e5x", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<double> value = shortDecimal(c.text);
    ASSERT_EQ(value.has_value(), c.value.has_value()) << c.text;
    if (value) {
      EXPECT_EQ(bits(*value), bits(*c.value)) << c.text;
    }
  }
}

// The kernel both the OBJ and the scene reader start with: where it stops tells its callers
// whether the word was all number, so the stop matters as much as the value.
TEST(PlainDecimal, ReadsUpToFifteenDigitsAndStopsAtWhatIsNoPartOfThem) {
  const struct {
    const char* text;
    int stop;  // bytes read; -1: no number (nullptr)
    double value;
  } cases[] = {
      {"-12.25", 6, -12.25},
      {"7", 1, 7.0},
      {".5", 2, 0.5},
      {"5.", 2, 5.0},
      {"-0", 2, -0.0},
      {"0.000123", 8, 123e-6},
      {"123456789.012345", 16, 123456789.012345},  // fifteen digits: still one division
      {"999999999999999", 15, 999999999999999.0},
      {"1234567890123456", 15, 123456789012345.0},  // a sixteenth digit is left to the caller
      {"1.5x", 3, 1.5},
      {"1.2.3", 3, 1.2},
      {"1e5", 1, 1.0},
      {"2 3", 1, 2.0},
      {"", -1, 0},
      {"-", -1, 0},
      {".", -1, 0},
      {"-.", -1, 0},
      {"+1", -1, 0},  // a sign other than minus is the caller's
      {"x1", -1, 0},
  };
  for (const auto& c : cases) {
    const std::string text = c.text;
    double value = -1;
    const char* const stop = plainDecimal(text.data(), text.data() + text.size(), value);
    if (c.stop < 0) {
      EXPECT_EQ(stop, nullptr) << c.text;
      continue;
    }
    ASSERT_NE(stop, nullptr) << c.text;
    EXPECT_EQ(stop - text.data(), c.stop) << c.text;
    EXPECT_EQ(bits(value), bits(c.value)) << c.text;
  }
}

}  // namespace
}  // namespace rigmint
