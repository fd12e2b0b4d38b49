// panlink's pipe commands: one read of at most 32 bytes. Whatever comes, the
// bytes to send are instruction or character pairs, a cursor position stays
// on its line, and a Write sends the text's own characters.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lcd/lcm_command.h"
#include "tests/fuzz/check.h"

namespace lcd = korvex::lcd;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > lcd::kCommandRead) size = lcd::kCommandRead;
  const char* buf = reinterpret_cast<const char*>(data);
  lcd::LcmCommand cmd = lcd::decode_lcm_command(buf, size);
  if (cmd.kind != lcd::LcmCommand::Kind::send) {
    FUZZ_CHECK(cmd.length == 0);
    return 0;
  }
  FUZZ_CHECK(cmd.length % 2 == 0 && cmd.length <= sizeof cmd.bytes);
  for (std::size_t i = 0; i < cmd.length; i += 2) {
    FUZZ_CHECK(cmd.bytes[i] == lcd::kInstruction || cmd.bytes[i] == lcd::kCharacter);
  }
  if (size >= 6 && std::memcmp(buf, "Setpos", 6) == 0) {
    FUZZ_CHECK(cmd.length == 2);
    std::uint8_t pos = cmd.bytes[1];
    FUZZ_CHECK((pos >= lcd::kLine0 && pos <= lcd::kLine0 + lcd::kMaxColumn) ||
               (pos >= lcd::kLine1 && pos <= lcd::kLine1 + lcd::kMaxColumn));
  }
  if (size >= 5 && std::memcmp(buf, "Write", 5) == 0) {
    // The characters sent are the text after the blanks, in order.
    std::size_t at = 5;
    while (at < size && buf[at] == ' ') ++at;
    for (std::size_t i = 0; i < cmd.length / 2; ++i) {
      FUZZ_CHECK(cmd.bytes[2 * i] == lcd::kCharacter);
      FUZZ_CHECK(at + i < size && cmd.bytes[2 * i + 1] == static_cast<std::uint8_t>(buf[at + i]));
    }
  }
  return 0;
}
