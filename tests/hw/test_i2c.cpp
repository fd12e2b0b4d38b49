// The bus primitives against the simulated board's wire decoder: selector
// lines, acknowledges, whole transactions on every kind of bus, and the delay
// clock's wrap rules.
#include <gtest/gtest.h>

#include <algorithm>

#include "hw/i2c_bits.h"
#include "tests/lib/echo_chips.h"

namespace korvex::test {
namespace {

using hw::i2c_read;
using hw::i2c_send;
using hw::SEND_CHECK;

struct Where {
  std::uint8_t bus, group, port;
};

// Writes `data` from register `reg` on, the way the chip drivers do.
bool write_regs(Where w, std::uint8_t addr7, std::uint8_t reg, const std::vector<std::uint8_t>& data) {
  hw::i2c_select_group(w.bus, w.group);
  hw::i2c_select_port(w.bus, w.port);
  hw::i2c_start(w.bus);
  bool ok = i2c_send(w.bus, static_cast<std::uint8_t>(addr7 << 1), SEND_CHECK) == 0 &&
            i2c_send(w.bus, reg, SEND_CHECK) == 0;
  for (std::uint8_t b : data) ok = ok && i2c_send(w.bus, b, SEND_CHECK) == 0;
  hw::i2c_stop(w.bus);
  return ok;
}

// Pointer write, repeated start, then n bytes read (ACK on all but the last).
std::vector<int> read_regs(Where w, std::uint8_t addr7, std::uint8_t reg, int n) {
  std::vector<int> out;
  hw::i2c_select_group(w.bus, w.group);
  hw::i2c_select_port(w.bus, w.port);
  hw::i2c_start(w.bus);
  if (i2c_send(w.bus, static_cast<std::uint8_t>(addr7 << 1), SEND_CHECK) != 0 || i2c_send(w.bus, reg, SEND_CHECK) != 0) {
    hw::i2c_stop(w.bus);
    return out;
  }
  hw::i2c_start(w.bus);
  if (i2c_send(w.bus, static_cast<std::uint8_t>((addr7 << 1) | 1), SEND_CHECK) != 0) {
    hw::i2c_stop(w.bus);
    return out;
  }
  for (int i = 0; i < n; ++i) out.push_back(i2c_read(w.bus, i + 1 < n ? 1 : 0));
  hw::i2c_stop(w.bus);
  return out;
}

class Bus : public BoardTest {};

TEST_F(Bus, SelectorLinesCarryGroupAndPortBeforeTheStart) {
  sim::Board& b = use_board("");
  hw::i2c_bus_init(1);
  hw::i2c_select_group(1, 5);
  hw::i2c_select_port(1, 3);
  struct {
    const char* pin;
    int level;
  } want[] = {{"PB25", 1}, {"PB24", 0}, {"PB23", 1}, {"PB10", 1}, {"PB11", 1}, {"PB27", 0}};
  for (auto& w : want) {
    int port = 0, pin = 0;
    ASSERT_TRUE(sim::parse_pin(w.pin, port, pin));
    EXPECT_TRUE(b.is_output(port, pin)) << w.pin;
    EXPECT_EQ(b.pin_level(port, pin), w.level) << w.pin;
  }
  EXPECT_EQ(b.selected_group(), 5);
  EXPECT_EQ(b.selected_port(), 3);
  // The selector belongs to bus 1 alone.
  hw::i2c_select_group(0, 2);
  hw::i2c_select_port(2, 6);
  EXPECT_EQ(b.selected_group(), 5);
  EXPECT_EQ(b.selected_port(), 3);
  // Idle bus 1: both lines high through the inverting drivers.
  EXPECT_TRUE(b.sda_line(1));
  EXPECT_TRUE(b.scl_line(1));
}

TEST_F(Bus, MissingChipReadsNoAcknowledgeAndFFBytes) {
  // Nothing at all, a chip at another address, and one that plays absent.
  for (const char* text : {"", "chip echo bus=0 addr=1\n", "chip echo bus=0 absent=1\n"}) {
    use_board(text);
    hw::i2c_bus_init(0);
    hw::i2c_start(0);
    EXPECT_EQ(i2c_send(0, 0xA0, SEND_CHECK), 1) << text;
    EXPECT_EQ(i2c_read(0, 0), 255) << text;
    hw::i2c_stop(0);
  }
}

TEST_F(Bus, ModesWithoutCheckAnswerLetters) {
  use_board("chip echo bus=0\n");
  hw::i2c_bus_init(0);
  EXPECT_EQ(i2c_send(0, 0x12, hw::SEND_NACK), 78);
  EXPECT_EQ(i2c_send(0, 0x12, hw::SEND_ACK), 65);
  EXPECT_EQ(i2c_send(0, 0x12, 7), 65);
  // An unknown bus changes nothing and never sees an acknowledge.
  EXPECT_EQ(i2c_send(5, 0xA0, SEND_CHECK), 1);
  EXPECT_EQ(hw::sda_sample(5), 1);
}

TEST_F(Bus, TransactionsDecodeOnEveryBus) {
  use_board(
      "chip echo bus=0 r3=0x5A\n"
      "chip echo bus=1 group=5 port=3 addr=2 r3=0x5A\n"
      "chip echo bus=2 addr=7 r3=0x5A\n");
  struct Case {
    Where where;
    std::uint8_t addr7;
    std::size_t chip;
  } cases[] = {{{0, 0, 0}, 0x50, 0}, {{1, 5, 3}, 0x52, 1}, {{2, 0, 0}, 0x57, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE("bus " + std::to_string(c.where.bus));
    hw::i2c_bus_init(c.where.bus);
    EXPECT_EQ(read_regs(c.where, c.addr7, 3, 1), std::vector<int>({0x5A}));
    ASSERT_TRUE(write_regs(c.where, c.addr7, 4, {0x00, 0xFF, 0x81, 0x7E}));
    EXPECT_EQ(read_regs(c.where, c.addr7, 4, 4), std::vector<int>({0x00, 0xFF, 0x81, 0x7E}));
    auto& echo = chip<EchoChip>(c.chip);
    EXPECT_EQ(echo.regs[5], 0xFF);
    // The last read: pointer write, repeated start, read, ACKs, NACK, stop.
    std::vector<std::string> tail(echo.log.end() - 9, echo.log.end());
    EXPECT_EQ(tail, std::vector<std::string>({"W", "w04", "P", "R", "A", "A", "A", "N", "P"}));
    // Each chip saw its own two reads and nothing of the other buses.
    EXPECT_EQ(std::count(echo.log.begin(), echo.log.end(), "R"), 2);
  }
}

TEST_F(Bus, ChipAtAnotherGroupOrPortStaysSilent) {
  use_board("chip echo bus=1 group=2 port=3\n");
  hw::i2c_bus_init(1);
  EXPECT_TRUE(read_regs({1, 2, 4}, 0x50, 0, 1).empty());
  EXPECT_TRUE(read_regs({1, 3, 3}, 0x50, 0, 1).empty());
  EXPECT_TRUE(chip<EchoChip>(0).log.empty());
  EXPECT_EQ(read_regs({1, 2, 3}, 0x50, 0, 1).size(), 1u);
}

TEST_F(Bus, FaultKnobs) {
  use_board(
      "chip echo bus=0 addr=0 nack_data=1\n"
      "chip echo bus=0 addr=1 ff=1\n");
  hw::i2c_bus_init(0);
  // nack_data: the address is acknowledged, the register byte is not.
  hw::i2c_start(0);
  EXPECT_EQ(i2c_send(0, 0xA0, SEND_CHECK), 0);
  EXPECT_EQ(i2c_send(0, 0x00, SEND_CHECK), 1);
  hw::i2c_stop(0);
  // ff: every byte it sends reads 0xFF.
  EXPECT_EQ(read_regs({0, 0, 0}, 0x51, 0, 2), std::vector<int>({0xFF, 0xFF}));
}

TEST_F(Bus, TransmitOnlyBusesAcknowledgeEverythingAndReadZero) {
  use_board("chip echo bus=17\n");
  for (std::uint8_t bus : {16, 17, 18}) {
    SCOPED_TRACE(bus);
    hw::i2c_bus_init(bus);
    hw::i2c_start(bus);
    EXPECT_EQ(i2c_send(bus, 0x20, SEND_CHECK), 0);  // nobody at 0x10
    EXPECT_EQ(i2c_read(bus, 0), 0);
    hw::i2c_stop(bus);
  }
  // A display chip on bus 17 still receives what is written.
  ASSERT_TRUE(write_regs({17, 0, 0}, 0x50, 2, {0x3F, 0x06}));
  EXPECT_EQ(chip<EchoChip>(0).regs[2], 0x3F);
  EXPECT_EQ(chip<EchoChip>(0).regs[3], 0x06);
}

TEST_F(Bus, RawWireChipSeesTheLinesAndPullsData) {
  use_board("chip raw bus=0\nchip raw bus=1 group=1 port=1\n");
  using Lines = std::vector<std::pair<bool, bool>>;
  // From idle: start-like fall of data, a clock pulse, the data rises under a
  // high clock, and the clock falls. Bus 1 shows the same through its drivers.
  const Lines want = {{false, true}, {false, false}, {false, true}, {true, true}, {true, false}};
  for (std::uint8_t bus : {0, 1}) {
    SCOPED_TRACE(bus);
    hw::i2c_bus_init(bus);
    hw::i2c_select_group(bus, 1);
    hw::i2c_select_port(bus, 1);
    auto& raw = chip<RawChip>(bus);
    raw.seen.clear();
    hw::sht_transmission_start(bus);
    EXPECT_EQ(raw.seen, want);
    hw::sda_release(bus);
    EXPECT_EQ(hw::sda_sample(bus), 1);
    raw.pull = true;
    EXPECT_EQ(hw::sda_sample(bus), 0);
    raw.pull = false;
  }
  // Deselected, the bus-1 chip's pull does not reach the line.
  hw::i2c_select_port(1, 2);
  chip<RawChip>(1).pull = true;
  EXPECT_EQ(hw::sda_sample(1), 1);
}

TEST_F(Bus, DimmerVariantKnowsOnlyOnboardBuses) {
  use_board("chip echo bus=16\n");
  hw::use_dimmer_bus_variant(true);
  hw::i2c_bus_init(16);
  EXPECT_EQ(i2c_send(16, 0xA0, SEND_CHECK), 1);
  EXPECT_TRUE(chip<EchoChip>(0).log.empty());
  hw::use_standard_bus_variant();
  EXPECT_EQ(i2c_send(16, 0xA0, SEND_CHECK), 0);
}

// A delay clock under test control: each read returns the next value.
std::uint32_t g_fake_now = 0;
std::uint32_t g_fake_step = 0;
int g_fake_reads = 0;
std::uint32_t fake_clock() {
  ++g_fake_reads;
  std::uint32_t v = g_fake_now;
  g_fake_now += g_fake_step;
  return v;
}

TEST(Delay, EndsWhenTheCountLeavesTheWindow) {
  struct Case {
    const char* what;
    std::uint32_t start, step;
    int n, speed;
    int reads;
  } cases[] = {
      {"speed 0 returns without reading the clock", 1000, 1, 5, 0, 0},
      {"negative speed likewise", 1000, 1, 2, -5, 0},
      {"30 counts at one count a read", 1000, 1, 3, 10, 31},
      {"end past 2^32 ends at once", 0xFFFFFFF0u, 1, 4, 8, 2},
      {"clock stepping back ends at once", 1000, 0xFFFFFFFBu, 3, 10, 2},
      {"a one-count wait at the top of the range", 0xFFFFFFFEu, 1, 1, 1, 2},
  };
  hw::set_delay_clock(fake_clock);
  for (const Case& c : cases) {
    g_fake_now = c.start;
    g_fake_step = c.step;
    g_fake_reads = 0;
    hw::bus_speed = c.speed;
    hw::i2c_delay(c.n);
    EXPECT_EQ(g_fake_reads, c.reads) << c.what;
  }
  hw::set_delay_clock(nullptr);
  hw::bus_speed = 0;
}

TEST(Delay, DayClockCountsTenMicrosecondSteps) {
  std::uint32_t a = hw::delay_clock_day();
  ::usleep(20000);
  std::uint32_t b = hw::delay_clock_day();
  // 20 ms is 2000 steps; allow for a second boundary in between (the count
  // then falls) and a slow machine.
  if (b > a) {
    EXPECT_GE(b - a, 2000u);
    EXPECT_LT(b - a, 200000u);
  }
  EXPECT_LT(b, 86400u * 1000u + 100000u);
}

}  // namespace
}  // namespace korvex::test
