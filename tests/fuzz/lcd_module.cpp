// The LCD module model: any bytes from the host, cut into reads of 1 to 16
// bytes (each read's length is the low four bits of a byte before it, plus
// one). A read gets at most one answer, 0x14 exactly while out of step, and
// the glass lines go into the state file and split back out unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim/board_state.h"
#include "sim/lcd_module.h"
#include "tests/fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sim::LcdModule m;
  if (size > 0 && (data[0] & 0x80) != 0) m.lose_step();
  std::size_t at = size > 0 ? 1 : 0;
  while (at < size) {
    std::size_t n = (data[at++] & 0x0F) + 1u;
    if (n > size - at) n = size - at;
    std::string reply;
    m.on_bytes(data + at, n, reply);
    at += n;
    FUZZ_CHECK(reply.size() <= 1);
    if (m.out_of_step()) FUZZ_CHECK(reply == "\x14");
    if (!reply.empty() && !m.out_of_step()) FUZZ_CHECK(reply == "\x11");
  }
  std::vector<std::pair<std::string, std::string>> outs;
  m.outputs(outs);
  FUZZ_CHECK(outs.size() == 3);
  for (int line = 0; line < 2; ++line) {
    FUZZ_CHECK(m.shown(line).size() == sim::LcdModule::kColumns);
    const std::string& v = outs[static_cast<std::size_t>(line)].second;
    FUZZ_CHECK(v.size() >= 18 && v.front() == '"' && v.back() == '"');
    for (char c : v) FUZZ_CHECK(c >= 0x20 && c < 0x7F);
    sim::StateLine s;
    FUZZ_CHECK(sim::split_state_line("serial lcd dev=/dev/ttyS2 " + outs[static_cast<std::size_t>(line)].first +
                                         " " + v,
                                     s));
    FUZZ_CHECK(s.value == v);
  }
  return 0;
}
