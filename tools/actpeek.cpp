// actpeek: sets the read-back state of one actor by hand, all three fields,
// as a device daemon would, and prints the value stored.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "common/board_int.h"
#include "common/shm.h"
#include "common/values.h"

namespace {

constexpr int kUsageError = -2;
constexpr int kRangeError = -3;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::printf("ERROR: usage: actpeek \"logical_actor_number\" \"parameter\"\n");
    return kUsageError;
  }
  // The actor number is a 16-bit value on the board.
  auto actor = static_cast<std::int16_t>(korvex::atol32(argv[1]));
  if (actor < 0) {
    std::printf("ERROR: Number must be positive or 0 !\n");
    return kRangeError;
  }
  if (actor >= korvex::MAX_LOGICAL_ACTORS) {
    std::printf("ERROR: Number must be less than MAX_LOGICAL_ACTORS (%d) !\n", korvex::MAX_LOGICAL_ACTORS);
    return kRangeError;
  }
  long value = korvex::atol32(argv[2]);

  korvex::shm::Attachment r_data = korvex::shm::attach(korvex::shm::Segment::Actor_r_data);
  if (!r_data) return 0;
  korvex::shm::write_actor_state(r_data, actor, value);
  std::printf("%ld\n", value);
  return 0;
}
