// The arithmetic of the expander, dual-RGB, module and RFID drivers, and the
// inverse arithmetic of their chip models, without a bus.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "hw/dualrgb.h"
#include "hw/pcf8574.h"
#include "hw/pcf8583.h"
#include "hw/qm_modules.h"
#include "hw/rfid001.h"
#include "sim/pcf8583.h"
#include "sim/qm_modules.h"
#include "sim/rfid001.h"

// The write address is the base plus twice the index, and the read address is one more. Index 2
// gives 0x40 + 4 = 0x44 and 0x45, or 0x74 and 0x75 on the A variant. Index 200 is not refused:
// 0x40 + 400 wraps to 0xD0 and 0x70 + 400 wraps to 0x00.
TEST(ExpanderAddress, IndexAddsTwicePerStepToTheBase) {
  struct Case {
    std::uint8_t index, write, read, write_a, read_a;
  };
  for (const Case& c : {Case{0, 0x40, 0x41, 0x70, 0x71}, Case{2, 0x44, 0x45, 0x74, 0x75},
                        Case{7, 0x4E, 0x4F, 0x7E, 0x7F}, Case{200, 0xD0, 0xD1, 0x00, 0x01}}) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(hw::pcf8574_write_byte(c.index), c.write);
    EXPECT_EQ(hw::pcf8574_read_byte(c.index), c.read);
    EXPECT_EQ(hw::pcf8574a_write_byte(c.index), c.write_a);
    EXPECT_EQ(hw::pcf8574a_read_byte(c.index), c.read_a);
  }
}

// The bit logic is inverted: on (1) clears the bit and off (0) sets it, and the other bits stay as
// they are. So 0xFF with bit 3 on gives 0xF7.
TEST(ExpanderBit, OnClearsAndOffSetsTheBit) {
  EXPECT_EQ(hw::pcf8574_with_bit(0xFF, 3, 1), 0xF7);
  EXPECT_EQ(hw::pcf8574_with_bit(0xF7, 3, 0), 0xFF);
  EXPECT_EQ(hw::pcf8574_with_bit(0x00, 7, 0), 0x80);
  // After a failed PCF8574A read the old value is 1.
  EXPECT_EQ(hw::pcf8574_with_bit(1, 0, 1), 0x00);
  // The failure value 1 is treated as a port byte with bit 0 set, so turning bit 4 off gives 0x11.
  EXPECT_EQ(hw::pcf8574_with_bit(1, 4, 0), 0x11);
}

// The checksum is 42 plus the byte sum minus 45, kept to 8 bits. Ten 255s give 42 + 2550 - 45 =
// 2547, which is 243. The wire order moves the ninth argument to fifth place.
TEST(DualRgbFrame, ChecksumAndWireOrder) {
  const auto zeros = hw::dualrgb_wire_order(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(hw::dualrgb_checksum(zeros.data(), zeros.size()), 253);  // 42 - 45
  const auto frame = hw::dualrgb_wire_order(1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
  EXPECT_EQ(frame, (std::array<std::uint8_t, 10>{1, 2, 3, 4, 9, 5, 6, 7, 8, 10}));
  // 42 + 55 - 45 = 52
  EXPECT_EQ(hw::dualrgb_checksum(frame.data(), frame.size()), 52);
  const std::array<std::uint8_t, 10> full{255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  EXPECT_EQ(hw::dualrgb_checksum(full.data(), full.size()), static_cast<std::uint8_t>(42 + 2550 - 45));
}

// Only 0 and 1 fall to 0, and only 251 and up rise to 255. Values 2 through 250 pass unchanged.
TEST(DualRgbFrame, PotentiometerClamp) {
  struct Case {
    std::uint8_t in, out;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{2, 2}, Case{128, 128}, Case{250, 250}, Case{251, 255},
                        Case{255, 255}}) {
    EXPECT_EQ(hw::dualrgb_clamp(c.in), c.out) << int{c.in};
  }
}

// 0x012C is 300 tenths, which is 3000 hundredths. The top word 0xFFFE (65534) gives 655340.
// qm_word puts its first byte high, so 0x0929 is 2345.
TEST(ModuleWords, Qm222TenthsAndPlainWords) {
  EXPECT_EQ(hw::qm222_hundredths(0x01, 0x2C), 3000);  // 30.0
  EXPECT_EQ(hw::qm222_hundredths(0xFF, 0xFE), 655340);
  EXPECT_EQ(hw::qm_word(0x09, 0x29), 2345);
}

// The raw value is the low nibble of d1 followed by all of d2, so 0xF0 0x21 gives 33. The low
// range is 2*raw - 4144 and the high range is 20*(raw - 2047). Raw 32 gives -40300, which is below
// QM208_HIGH_MIN; raw 33 gives -40280, which passes.
TEST(ModuleVoltage, Max1237RangesAndTheRejectionEdge) {
  struct Case {
    std::uint8_t d1, d2;
    std::int32_t raw, low, high;
  };
  for (const Case& c : {Case{0xF7, 0xFF, 2047, -50, 0}, Case{0x00, 0x20, 32, -4080, -40300},
                        Case{0xF0, 0x21, 33, -4078, -40280}, Case{0xFF, 0xFE, 4094, 4044, 40940},
                        Case{0xF0, 0x00, 0, -4144, -40940}}) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(hw::max1237_raw(c.d1, c.d2), c.raw);
    EXPECT_EQ(hw::qm208_low_hundredths(c.raw), c.low);
    EXPECT_EQ(hw::qm208_high_hundredths(c.raw), c.high);
  }
  EXPECT_LT(hw::qm208_high_hundredths(32), hw::QM208_HIGH_MIN);
  EXPECT_GE(hw::qm208_high_hundredths(33), hw::QM208_HIGH_MIN);
}

TEST(ModuleVoltage, ModelCountsInvertTheScaling) {
  for (double v : {-0.5, 0.0, 12.5, 40.0}) {
    EXPECT_EQ(hw::qm208_low_hundredths(sim::Max1237::low_counts(v)), static_cast<std::int32_t>(v * 100)) << v;
  }
  for (double v : {-402.8, 0.0, 230.0}) {
    EXPECT_NEAR(hw::qm208_high_hundredths(sim::Max1237::high_counts(v)), v * 100, 0.5) << v;
  }
  EXPECT_EQ(sim::Max1237::low_counts(1000.0), 4095);  // clamped to 12 bits
  EXPECT_EQ(sim::Max1237::high_counts(-1000.0), 0);
}

// r1 holds the lowest two digits and r3 the highest. 0xFA decodes as 15*10 + 10 = 160.
TEST(Counter, BcdBothWays) {
  struct Case {
    std::uint8_t r1, r2, r3;
    std::int32_t count;
  };
  for (const Case& c : {Case{0x56, 0x34, 0x12, 123456}, Case{0x00, 0x00, 0x00, 0}, Case{0x99, 0x99, 0x99, 999999},
                        Case{0x01, 0x00, 0x10, 100001}}) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(hw::pcf8583_count(c.r1, c.r2, c.r3), c.count);
    EXPECT_EQ(sim::Pcf8583::bcd_count(c.count), (std::array<std::uint8_t, 3>{c.r1, c.r2, c.r3}));
  }
  // Nibbles above 9 are taken at face value.
  EXPECT_EQ(hw::bcd_decode(0xFA), 160);
}

// The text takes the first eight bytes, last byte first, and leaves out the ninth. parse_card
// needs exactly sixteen hex digits, so fourteen digits or a non-hex pair is refused.
TEST(RfidText, IdBytesPrintHighestFirstAndTheModelReadsThemBack) {
  const std::uint8_t id[9] = {0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x00, 0xAB};
  EXPECT_STREQ(hw::rfid_id_text(id).data(), "0011223344556677");
  std::array<std::uint8_t, 8> parsed{};
  ASSERT_TRUE(sim::Rfid001::parse_card("0011223344556677", parsed));
  EXPECT_EQ(0, std::memcmp(parsed.data(), id, 8));
  EXPECT_STREQ(hw::rfid_id_text(parsed.data()).data(), "0011223344556677");
  EXPECT_FALSE(sim::Rfid001::parse_card("00112233445566", parsed));
  EXPECT_FALSE(sim::Rfid001::parse_card("00112233445566zz", parsed));
}
