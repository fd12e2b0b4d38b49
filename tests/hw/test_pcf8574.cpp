// PCF8574 / PCF8574A drivers against the simulated expanders.
#include <chrono>

#include "hw/pcf8574.h"
#include "tests/lib/sim_board.h"

using korvex::test::SimBoard;

class Expanders : public SimBoard {};

// The fifth Target field is the address index, traced as addr=. A write returns 0 when
// acknowledged and 1 when no chip answers. value=60 in the trace is 0x3C.
TEST_F(Expanders, WritesReachTheChipAtTheirAddressIndex) {
  place(
      "chip pcf8574 bus=0 addr=7\n"
      "chip pcf8574a bus=0 addr=0\n"
      "chip pcf8574 bus=1 group=5 port=3 addr=2\n");
  EXPECT_EQ(hw::s_pcf8574_write(hw::Target{0, 0, 0, 0, 7}, 0x5A), 0);
  EXPECT_EQ(hw::s_pcf8574a_write(hw::Target{0, 0, 0, 0, 0}, 0xA5), 0);
  EXPECT_EQ(hw::s_pcf8574_write(hw::Target{1, 5, 3, 0, 2}, 0x3C), 0);
  EXPECT_EQ(output("pcf8574 bus=0 group=0 port=0 addr=7", "out"), "0x5A");
  EXPECT_EQ(output("pcf8574a bus=0 group=0 port=0 addr=0", "out"), "0xA5");
  EXPECT_EQ(output("pcf8574 bus=1 group=5 port=3 addr=2", "out"), "0x3C");
  // Nobody at index 6, nor behind another port of the external bus.
  EXPECT_EQ(hw::s_pcf8574_write(hw::Target{0, 0, 0, 0, 6}, 0x00), 1);
  // Port 4 of group 5 has no chip, so the same index fails there.
  EXPECT_EQ(hw::s_pcf8574_write(hw::Target{1, 5, 4, 0, 2}, 0x00), 1);
  EXPECT_NE(log().find("s_pcf8574_write(grp=5, port=3, speed=0 addr=2 value=60) (RW=0, tries=0)"), std::string::npos);
}

TEST_F(Expanders, ReadsThePinsOfAQuasiBidirectionalPort) {
  place(
      "chip pcf8574 bus=1 group=2 port=1 addr=4 in=0xF0\n"
      "chip pcf8574a bus=2 addr=3 in=0x0F\n");
  EXPECT_EQ(hw::s_pcf8574_read(hw::Target{1, 2, 1, 0, 4}), 0xF0);
  // An output latched low reads low whatever drives it from outside.
  ASSERT_EQ(hw::s_pcf8574_write(hw::Target{1, 2, 1, 0, 4}, 0x3F), 0);
  // 0xF0 comes in from outside and 0x3F is latched, so only bits high in both read 1: 0xF0 & 0x3F
  // = 0x30, traced as 48.
  EXPECT_EQ(hw::s_pcf8574_read(hw::Target{1, 2, 1, 0, 4}), 0x30);
  EXPECT_EQ(hw::s_pcf8574a_read(hw::Target{2, 0, 0, 0, 3}), 0x0F);
  EXPECT_NE(log().find("s_pcf8574_read(grp=2, port=1, speed=0 addr=4 value=48) (RW=48, tries=0)"), std::string::npos);
  EXPECT_NE(log().find("s_pcf8574a_read(grp=0, port=0, speed=0 addr=3 value=15) (RW=15, tries=0)"), std::string::npos);
}

// Three tries have two 50 ms gaps between them, so at least 100 ms pass; the 1 s limit leaves room
// for a slow machine. The out field stays empty because nothing reached the chip.
TEST_F(Expanders, AbsentExpanderGetsThreeTriesFiftyMillisecondsApart) {
  place("chip pcf8574 bus=0 addr=0 absent=1\n");
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(hw::s_pcf8574_write(hw::Target{0, 0, 0, 0, 0}, 0xFF), 1);
  const auto elapsed = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(elapsed, std::chrono::milliseconds(100));
  EXPECT_LT(elapsed, std::chrono::milliseconds(1000));
  const std::string text = log();
  EXPECT_EQ(count(text, "[3]pcf8574_write ERROR:no ack1 from PCF8574_0\n"), 3);
  EXPECT_NE(text.find("[4]s_pcf8574_write(grp=0, port=0, speed=0 addr=0 value=255) (RW=1, tries=3)\n"),
            std::string::npos);
  EXPECT_EQ(output("pcf8574 bus=0 group=0 port=0 addr=0", "out"), "");
}

// Each call has its own failure value: the pcf8574 read gives -2048000, while the pcf8574a read
// and write give 1. Each fails after three tries, with one error line per try.
TEST_F(Expanders, FailedReadsAndTheirTraces) {
  place("");
  EXPECT_EQ(hw::s_pcf8574_read(hw::Target{0, 0, 0, 0, 1}), -2048000);
  EXPECT_EQ(hw::s_pcf8574a_read(hw::Target{0, 0, 0, 0, 1}), 1);
  EXPECT_EQ(hw::s_pcf8574a_write(hw::Target{0, 0, 0, 0, 1}, 7), 1);
  const std::string text = log();
  EXPECT_EQ(count(text, "pcf8574_read ERROR:no ack from PCF8574_1\n"), 3);
  EXPECT_EQ(count(text, "pcf8574a_read ERROR:no ack from PCF8574A_1\n"), 3);
  EXPECT_EQ(count(text, "pcf8574a_write ERROR:no ack1 from PCF8574A_1\n"), 3);
  EXPECT_NE(text.find("s_pcf8574_read(grp=0, port=0, speed=0 addr=1 value=0) (RW=-2048000, tries=3)"),
            std::string::npos);
  EXPECT_NE(text.find("s_pcf8574a_read(grp=0, port=0, speed=0 addr=1 value=0) (RW=1, tries=3)"), std::string::npos);
  EXPECT_NE(text.find("s_pcf8574a_write(grp=0, port=0, speed=0 addr=1 value=7) (RW=1, tries=3)"), std::string::npos);
}

// The address was acknowledged, so a NACK on the data byte is logged once as no ack2. The write
// still returns 0 and is not retried.
TEST_F(Expanders, DataByteWithoutAcknowledgeCountsAsWritten) {
  place("chip pcf8574 bus=0 addr=3 nack_data=1\n");
  EXPECT_EQ(hw::s_pcf8574_write(hw::Target{0, 0, 0, 0, 3}, 0x12), 0);
  const std::string text = log();
  EXPECT_EQ(count(text, "pcf8574_write ERROR:no ack2 from PCF8574_3"), 1);
  EXPECT_NE(text.find("(RW=0, tries=0)"), std::string::npos);
}

// Each call reads the on-board PCF8574A, changes one bit the inverted way and writes the byte
// back. 0xFF becomes 0xF7 with bit 3 on, then 0xF6; turning bit 3 off gives 0xFE (254). The trace
// shows speed=1 on this path.
TEST_F(Expanders, SetBitReadsModifiesAndWritesTheOnBoardExpander) {
  place("chip pcf8574a bus=0 addr=0\n");
  const std::string chip = "pcf8574a bus=0 group=0 port=0 addr=0";
  EXPECT_EQ(hw::pcf8574a_set_bit(3, 1), 0);
  EXPECT_EQ(output(chip, "out"), "0xF7");
  EXPECT_EQ(hw::pcf8574a_set_bit(0, 1), 0);
  EXPECT_EQ(output(chip, "out"), "0xF6");
  EXPECT_EQ(hw::pcf8574a_set_bit(3, 0), 0);
  EXPECT_EQ(output(chip, "out"), "0xFE");
  EXPECT_NE(log().find("s_pcf8574a_write(grp=0, port=0, speed=1 addr=0 value=254) (RW=0, tries=0)"),
            std::string::npos);
  // A bit beyond the port is refused before any bus traffic.
  EXPECT_EQ(hw::pcf8574a_set_bit(8, 1), 1);
  EXPECT_EQ(output(chip, "out"), "0xFE");
}

// The read's failure value is 1, which is also a port byte: written back it
// would switch on every other LED. A failed read writes nothing.
TEST_F(Expanders, SetBitWritesNothingAfterAFailedRead) {
  place("chip pcf8574a bus=0 addr=0 absent=1\n");
  root_.write(kLog, "");
  // Three read errors are logged, then set_bit returns 1 and no write line appears.
  EXPECT_EQ(hw::pcf8574a_set_bit(1, 1), 1);
  const std::string text = log();
  EXPECT_EQ(count(text, "[3]pcf8574a_read ERROR:no ack from PCF8574A_0\n"), 3) << text;
  EXPECT_EQ(text.find("pcf8574a_write"), std::string::npos) << text;
  // The expander answers again: the next call reads and writes as usual.
  change("chip pcf8574a bus=0 addr=0\n");
  // With the expander reading 0xFF again, turning bit 1 on clears it, giving 0xFD.
  EXPECT_EQ(hw::pcf8574a_set_bit(1, 1), 0);
  EXPECT_EQ(output("pcf8574a bus=0 group=0 port=0 addr=0", "out"), "0xFD");
}

// Bus 16 is transmit-only: the model shows 0x6F as the digit 9, and a write to index 2, where no
// chip sits, still returns 0.
TEST_F(Expanders, DisplayDigitsOnTransmitOnlyBuses) {
  place("chip pcf8574 bus=16 addr=7\n");
  EXPECT_EQ(hw::s_pcf8574_write(hw::Target{16, 0, 0, 0, 7}, 0x6F), 0);
  EXPECT_EQ(output("pcf8574 bus=16 group=0 port=0 addr=7", "out"), "0x6F");
  EXPECT_EQ(output("pcf8574 bus=16 group=0 port=0 addr=7", "digit"), "9");
  // A missing display still sees an acknowledge on these buses.
  EXPECT_EQ(hw::s_pcf8574_write(hw::Target{16, 0, 0, 0, 2}, 0x3F), 0);
}
