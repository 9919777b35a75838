// The CT integer and CT real text fields.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "ct/ctformat.h"

namespace {

// The pointer borrows the string's buffer, so the string must outlive the parser call it is passed
// to.
const uint8_t* Bytes(const std::string& text) {
  return reinterpret_cast<const uint8_t*>(text.data());
}

struct INTEGERCASE {
  std::string field;  // 12 bytes, then bytes the parser must not read
  int nResult;
  int32_t nValue;  // when nResult is 1
};

// Leading white space is skipped, one sign is taken, and digits count up to the first other
// character. No digits at all is still a success with value 0, so " + 5" gives 0 because the blank
// after the sign ends the number. Only a value outside signed 32 bits fails.
TEST(ParseCtInteger, ReadsTheFieldByItsRules) {
  const INTEGERCASE cases[] = {
      {"+00000000640", 1, 640},
      {"   640abcdef", 1, 640},
      {"\t\n\v\f\r 12    ", 1, 12},
      {"abcdefghijkl", 1, 0},
      {"            ", 1, 0},
      {std::string(12, '\0'), 1, 0},
      {"+           ", 1, 0},
      {" + 5        ", 1, 0},
      {"12 34       ", 1, 12},
      {"-00000000005", 1, -5},
      {"+02147483647", 1, 2147483647},
      {"-02147483648", 1, INT32_MIN},
      {"+00000000640"
       "999",
       1, 640},  // the thirteenth byte is not the field's
      {"+02147483648", 0, 0},
      {"-02147483649", 0, 0},
      {"999999999999", 0, 0},
      {"-99999999999", 0, 0},
  };
  for (const INTEGERCASE& c : cases) {
    SCOPED_TRACE(c.field);
    // The start value is none of the expected results, so a write on failure would show.
    int32_t nValue = 12345;
    EXPECT_EQ(ParseCtInteger(Bytes(c.field), &nValue), c.nResult);
    EXPECT_EQ(nValue, c.nResult == 1 ? c.nValue : 12345);  // untouched when out of range
  }
}

// The 14 characters FormatCtReal writes, and proof that the bytes after them stay.
std::string Format(double dValue) {
  // Two guard bytes follow the field; a terminating NUL or a fifteenth character would overwrite
  // the first '#'.
  char field[CT_REAL_SIZE + 2];
  std::memset(field, '#', sizeof field);
  FormatCtReal(dValue, field);
  EXPECT_EQ(field[CT_REAL_SIZE], '#');
  EXPECT_EQ(field[CT_REAL_SIZE + 1], '#');
  return std::string(field, CT_REAL_SIZE);
}

// The mantissa has eight digits and starts right after the point, so 254 is .254 times 10^3. The
// quotients are sizes in millimetres from pixels and pixels per 1000 metres: 640 * 1000000 /
// 2834645 is 225.77783. Zero is written with exponent +01.
TEST(FormatCtReal, WorkedValues) {
  EXPECT_EQ(Format(254), "+.25400000E+03");
  EXPECT_EQ(Format(640 * 1000000.0 / 2834645), "+.22577783E+03");
  EXPECT_EQ(Format(3 * 1000000.0 / 2834645), "+.10583336E+01");
  EXPECT_EQ(Format(5 * 1000000.0 / 2834645), "+.17638893E+01");
  EXPECT_EQ(Format(5), "+.50000000E+01");
  EXPECT_EQ(Format(1000), "+.10000000E+04");
  EXPECT_EQ(Format(0), "+.00000000E+01");
}

// 0.5 is already .5 and gets exponent +00, while 0.05 needs -01. The third value is one pixel at
// the largest 32-bit resolution.
TEST(FormatCtReal, SizesBelowOneMillimetreKeepTheirExponentSign) {
  EXPECT_EQ(Format(0.5), "+.50000000E+00");
  EXPECT_EQ(Format(0.05), "+.50000000E-01");
  EXPECT_EQ(Format(1000000.0 / 2147483647), "+.46566129E-03");
  EXPECT_EQ(Format(0.1), "+.10000000E+00");
}

// 9.99999999 has nine nines and the field holds eight digits, so the mantissa rounds up to 1.0. It
// must then become .10000000 with the exponent raised from 1 to 2.
TEST(FormatCtReal, RoundingCarriesIntoTheExponent) {
  EXPECT_EQ(Format(9.99999999), "+.10000000E+02");
  EXPECT_EQ(Format(0.999999999), "+.10000000E+01");
  EXPECT_EQ(Format(0.0999999999), "+.10000000E+00");
}

// Too large a value is held at the largest the field can state, too small a one becomes zero, and
// so do NaN and infinity.
TEST(FormatCtReal, ValuesTheFieldCannotStateStayInsideIt) {
  EXPECT_EQ(Format(-254), "-.25400000E+03");
  EXPECT_EQ(Format(1e120), "+.99999999E+99");
  EXPECT_EQ(Format(1e-120), "+.00000000E+01");
  EXPECT_EQ(Format(NAN), "+.00000000E+01");
  EXPECT_EQ(Format(INFINITY), "+.00000000E+01");
}

// The parser takes more forms than FormatCtReal writes: digits before the point, no point, a small
// e, a leading blank, and blanks or NULs as filling.
TEST(ParseCtReal, AcceptsFiniteCtRealsAboveZero) {
  const struct {
    std::string field;
    double dValue;
  } cases[] = {
      {"+.25400000E+03", 254},          {"+.50000000E+00", 0.5},
      {"+.46566129E-03", 4.6566129e-4}, {"+2.5400000E+02", 254},
      {" .254e3       ", 254},          {"254E0" + std::string(9, '\0'), 254},
      {"+.99999999E+99", 9.9999999e98},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    double dValue = 0;
    ASSERT_EQ(ParseCtReal(Bytes(c.field), &dValue), 1);
    // The tolerance is relative, since the values run from about 10^-4 to 10^98.
    EXPECT_NEAR(dValue, c.dValue, c.dValue * 1e-15);
  }
}

// The last four fields are well formed in their text but have exponents beyond a double, where the
// result would be infinite or zero.
TEST(ParseCtReal, RefusesMalformedZeroAndNegativeFields) {
  const std::string cases[] = {
      "+.00000000E+01", "-.25400000E+03",      "+.25400000F+03",  "+.25400000E+  ",
      "+.E+03        ", "++.2540000E+03",      "+.254E+03xyz  ",  "+.25.40000E+03",
      "              ", std::string(14, '\0'), "+.25400000     ", "+.2540000E+3 x",
      "1E999999999999", "1E-99999999999",      "+.1E+400      ",  "+.1E-400      ",
  };
  for (const std::string& field : cases) {
    SCOPED_TRACE(field);
    double dValue = 7;
    EXPECT_EQ(ParseCtReal(Bytes(field), &dValue), 0);
    EXPECT_EQ(dValue, 7);
  }
}

// The result is pixels * 1000000 / millimetres: 254 pixels over 254 mm give 1000000, and 100
// pixels over one inch of 25.4 mm give 3937007.87, rounded to 3937008. A result that rounds to 0
// or exceeds 2^31 - 1 gives the default, as does an unusable size or a pixel count not above zero.
TEST(ResolutionFromCtSize, PixelsPerThousandMetresRoundedToNearest) {
  const struct {
    int32_t nPixels;
    std::string field;
    uint8_t byUnits;
    int32_t nResolution;
  } cases[] = {
      {254, "+.25400000E+03", CTUNITS_MM, 1000000},
      {100, "+.10000000E+01", CTUNITS_INCH, 3937008},            // 100 pixels per inch
      {72, "+.10000000E+01", CTUNITS_INCH, 2834646},             // 2834645.67, rounded
      {1, "+.20000000E+07", CTUNITS_MM, 1},                      // 0.5 rounds up to 1
      {1, "+.30000000E+07", CTUNITS_MM, CT_DEFAULT_RESOLUTION},  // 0.33
      {1, "+.10000000E-10", CTUNITS_MM, CT_DEFAULT_RESOLUTION},  // 10^17
      {1, "+.46566129E-03", CTUNITS_MM, 2147483636},
      {1, "+.46566128E-03", CTUNITS_MM, CT_DEFAULT_RESOLUTION},  // above 2^31 - 1
      {254, "+.00000000E+01", CTUNITS_MM, CT_DEFAULT_RESOLUTION},
      {254, "-.25400000E+03", CTUNITS_MM, CT_DEFAULT_RESOLUTION},
      {254, std::string(14, '\0'), CTUNITS_MM, CT_DEFAULT_RESOLUTION},
      {0, "+.25400000E+03", CTUNITS_MM, CT_DEFAULT_RESOLUTION},
      {-254, "+.25400000E+03", CTUNITS_MM, CT_DEFAULT_RESOLUTION},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.nPixels) + " " + c.field);
    EXPECT_EQ(ResolutionFromCtSize(c.nPixels, Bytes(c.field), c.byUnits), c.nResolution);
  }
}

}  // namespace
