// The dual-RGB controller drivers against the simulated controller.
#include <string>

#include "hw/dualrgb.h"
#include "tests/lib/sim_board.h"

using korvex::test::SimBoard;

namespace {
// Key of the controller placed by "chip dualrgb bus=0": the tests give only the bus and read
// outputs back under group, port and addr 0.
constexpr const char* kController = "dualrgb bus=0 group=0 port=0 addr=0";
}

class DualRgb : public SimBoard {};

TEST_F(DualRgb, WriteSendsWireOrderWithChecksum) {
  place("chip dualrgb bus=0\n");
  // All zero: checksum 253, which the controller checks on its own.
  ASSERT_EQ(hw::dualrgb_write(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0);
  // The first write was sent with all-zero values, and no frame was refused.
  EXPECT_EQ(output(kController, "frame"), "checksum");
  EXPECT_EQ(output(kController, "rejected"), "0");
  ASSERT_EQ(hw::dualrgb_write(0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10), 0);
  const char* names[] = {"r0", "g0", "b0", "w0", "r1", "g1", "b1", "w1", "dim0", "dim1"};
  // The twelve arguments after the bus and address map in order onto these names, so r0 reads 1
  // and dim1 reads 10.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(output(kController, names[i]), std::to_string(i + 1)) << names[i];
  EXPECT_EQ(output(kController, "frames"), "2");
}

TEST_F(DualRgb, ControllerDropsAFrameWithAWrongChecksum) {
  place("chip dualrgb bus=0\n");
  // This frame of fives is accepted, so r0 holds 5 before the bad frame arrives.
  ASSERT_EQ(hw::dualrgb_write(0, 0, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5), 0);
  // The all-zero frame with 252 instead of 253, sent by hand.
  hw::bus_speed = 0;
  hw::i2c_start(0);
  ASSERT_EQ(hw::i2c_send(0, hw::DUALRGB_WRITE_BYTE, hw::SEND_CHECK), 0);
  // The write byte, ten zero data bytes and the wrong checksum make up one whole frame.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(hw::i2c_send(0, 0, hw::SEND_CHECK), 0);
  ASSERT_EQ(hw::i2c_send(0, 252, hw::SEND_CHECK), 0);
  hw::i2c_stop(0);
  EXPECT_EQ(output(kController, "rejected"), "1");
  // The refused frame changes nothing: r0 keeps the 5 from the earlier write.
  EXPECT_EQ(output(kController, "r0"), "5");
}

TEST_F(DualRgb, ReadClampsPotentiometersButChecksTheBytesAsReceived) {
  place("chip dualrgb bus=0 pot0=1 pot1=251 pot2=2 pot3=250 pot4=0 pot5=255 ir=A fw_major=3 fw_minor=7\n");
  ASSERT_EQ(hw::dualrgb_write(0, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100), 0);
  hw::DualRgbData data{};
  ASSERT_EQ(hw::dualrgb_read(0, 0, data), 0);
  // Pots of 1 and 251 come back as 0 and 255, while 2 and 250 stay as they are. The read answers
  // only the first eight written values, then the IR key 'A', 1, and firmware 3.7.
  const hw::DualRgbData expected{0, 255, 2, 250, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 'A', 1, 3, 7};
  EXPECT_EQ(data, expected);
}

TEST_F(DualRgb, ChecksumMismatchStillStoresTheBytes) {
  place("chip dualrgb bus=0 pot0=77 bad_checksum=1\n");
  hw::DualRgbData data;
  data.fill(9);
  // The read reports the bad checksum but still overwrites the 9s it was given.
  EXPECT_EQ(hw::dualrgb_read(0, 0, data), 1);
  EXPECT_EQ(data[0], 77);
  EXPECT_EQ(data[16], 1);  // firmware major, default 1
}

TEST_F(DualRgb, SilentControllerFailsAtTheFirstMissingAcknowledge) {
  struct Case {
    const char* board;
    const char* write_text;
  };
  for (const Case& c : {Case{"", "[4]dualrgb_write ERROR:no ack1 from Atmel\n"},
                        Case{"chip dualrgb bus=0 nack_data=1", "[4]dualrgb_write ERROR:no ack_r0 from Atmel\n"}}) {
    SCOPED_TRACE(c.board);
    // The log is cleared, so each case counts only its own errors.
    root_.write(kLog, "");
    place(std::string(c.board) + "\n");
    EXPECT_EQ(hw::dualrgb_write(0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1), 1);
    const std::string text = log();
    EXPECT_EQ(count(text, "dualrgb_write ERROR"), 1);
    EXPECT_NE(text.find(c.write_text), std::string::npos) << text;
  }
  // With no chip placed at all, the read fails at its first acknowledge and logs it under its own
  // prefix.
  place("");
  hw::DualRgbData data{};
  EXPECT_EQ(hw::dualrgb_read(0, 0, data), 1);
  EXPECT_NE(log().find("[3]dualrgb_read ERROR:no ack1 from Atmel\n"), std::string::npos);
}

TEST_F(DualRgb, IrqLineRaisedByTheBoardFileAndByNews) {
  place("chip dualrgb bus=0\n");
  hw::gpio_make_input(hw::PIO_B, 20);
  EXPECT_EQ(hw::gpio_read(hw::PIO_B, 20), 0);
  // An IR key is news until the controller has been read.
  change("chip dualrgb bus=0 ir=B\n");
  EXPECT_EQ(hw::gpio_read(hw::PIO_B, 20), 1);
  hw::DualRgbData data{};
  ASSERT_EQ(hw::dualrgb_read(0, 0, data), 0);
  EXPECT_EQ(data[14], 'B');
  EXPECT_EQ(data[15], 1);
  EXPECT_EQ(hw::gpio_read(hw::PIO_B, 20), 0);
  // A changed pot is news again and raises the line.
  change("chip dualrgb bus=0 ir=B pot3=40\n");
  EXPECT_EQ(hw::gpio_read(hw::PIO_B, 20), 1);
  ASSERT_EQ(hw::dualrgb_read(0, 0, data), 0);
  EXPECT_EQ(hw::gpio_read(hw::PIO_B, 20), 0);
  // irq=1 holds the line for as long as the file says so.
  change("chip dualrgb bus=0 ir=B pot3=40 irq=1\n");
  // With irq=1 the line stays high even after a read.
  ASSERT_EQ(hw::dualrgb_read(0, 0, data), 0);
  EXPECT_EQ(hw::gpio_read(hw::PIO_B, 20), 1);
}
