#include "hw/dualrgb.h"

#include "common/log.h"
#include "hw/i2c.h"

namespace hw {
namespace {

constexpr std::uint8_t kChecksumSeed = 42;

// Texts of the missing acknowledges, in wire order after the address byte.
constexpr const char* kWriteStep[DUALRGB_FRAME_BYTES + 1] = {"r0", "g0", "b0", "w0", "dim0",    "r1",
                                                              "g1", "b1", "w1", "dim1", "checksum"};
constexpr const char* kShortStep[DUALRGB_SHORT_FRAME_BYTES] = {"r0", "g0", "b0", "r1", "g1", "b1", "dim0", "dim1"};

// Group and port selection always names bus 0, so the external selector lines stay as they are.
void begin(std::uint8_t bus, std::int32_t speed) {
  bus_speed = speed;
  i2c_select_group(0, 0);
  i2c_select_port(0, 0);
  i2c_start(bus);
}

// Sends the address byte and the bytes; on the first missing acknowledge logs
// that step at `level`, stops and fails.
int send_frame(std::uint8_t bus, const std::uint8_t* bytes, const char* const* steps, std::size_t n,
               signed char level) {
  if (i2c_send(bus, DUALRGB_WRITE_BYTE, SEND_CHECK) != 0) {
    schreibe_log(level, "dualrgb_write ERROR:no ack1 from Atmel");
    i2c_stop(bus);
    return 1;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (i2c_send(bus, bytes[i], SEND_CHECK) != 0) {
      schreibe_logf(level, "dualrgb_write ERROR:no ack_%s from Atmel", steps[i]);
      i2c_stop(bus);
      return 1;
    }
  }
  i2c_stop(bus);
  return 0;
}

}  // namespace

std::uint8_t dualrgb_checksum(const std::uint8_t* bytes, std::size_t n) {
  unsigned sum = kChecksumSeed;
  for (std::size_t i = 0; i < n; ++i) sum += bytes[i] - static_cast<unsigned>(i);
  return static_cast<std::uint8_t>(sum);
}

std::array<std::uint8_t, DUALRGB_FRAME_BYTES> dualrgb_wire_order(std::uint8_t r0, std::uint8_t g0, std::uint8_t b0,
                                                                 std::uint8_t w0, std::uint8_t r1, std::uint8_t g1,
                                                                 std::uint8_t b1, std::uint8_t w1, std::uint8_t dim0,
                                                                 std::uint8_t dim1) {
  return {r0, g0, b0, w0, dim0, r1, g1, b1, w1, dim1};
}

int dualrgb_write(std::uint8_t bus, std::int32_t speed, std::uint8_t r0, std::uint8_t g0, std::uint8_t b0,
                  std::uint8_t w0, std::uint8_t r1, std::uint8_t g1, std::uint8_t b1, std::uint8_t w1,
                  std::uint8_t dim0, std::uint8_t dim1) {
  std::array<std::uint8_t, DUALRGB_FRAME_BYTES + 1> frame{};
  const auto data = dualrgb_wire_order(r0, g0, b0, w0, r1, g1, b1, w1, dim0, dim1);
  for (std::size_t i = 0; i < data.size(); ++i) frame[i] = data[i];
  frame[DUALRGB_FRAME_BYTES] = dualrgb_checksum(data.data(), data.size());
  begin(bus, speed);
  // The dimmer daemon retries on its own, so these misses are only trace.
  return send_frame(bus, frame.data(), kWriteStep, frame.size(), 4);
}

int dualrgb_write_short(std::uint8_t bus, std::int32_t speed, std::uint8_t r0, std::uint8_t g0, std::uint8_t b0,
                        std::uint8_t r1, std::uint8_t g1, std::uint8_t b1, std::uint8_t dim0, std::uint8_t dim1) {
  const std::uint8_t frame[DUALRGB_SHORT_FRAME_BYTES] = {r0, g0, b0, r1, g1, b1, dim0, dim1};
  begin(bus, speed);
  return send_frame(bus, frame, kShortStep, DUALRGB_SHORT_FRAME_BYTES, 3);
}

int dualrgb_read(std::uint8_t bus, std::int32_t speed, DualRgbData& data) {
  begin(bus, speed);
  if (i2c_send(bus, DUALRGB_READ_BYTE, SEND_CHECK) != 0) {
    schreibe_log(3, "dualrgb_read ERROR:no ack1 from Atmel");
    i2c_stop(bus);
    return 1;
  }
  std::array<std::uint8_t, DUALRGB_READ_BYTES> received{};
  for (auto& b : received) b = i2c_read(bus, 1);
  const std::uint8_t checksum = i2c_read(bus, 0);
  // Stored in any case; the checksum is over the bytes as received, before clamping.
  for (std::size_t i = 0; i < received.size(); ++i) {
    data[i] = i < DUALRGB_CLAMPED_BYTES ? dualrgb_clamp(received[i]) : received[i];
  }
  i2c_stop(bus);
  return dualrgb_checksum(received.data(), received.size()) == checksum ? 0 : 1;
}

}  // namespace hw
