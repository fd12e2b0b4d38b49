// ombrad: watches logical sensor 8 (the RFID reader's channel) and reports
// each card once when it shows up.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/shm.h"
#include "common/values.h"

namespace {

constexpr int kCardSensor = 8;
constexpr useconds_t kPollUs = 50000;
constexpr const char* kNoCard = "0000000000000000";

struct Watch {
  char card[sizeof(korvex::shm::SensorValueRecord::value_string)] = "nix";
  long cards = 0;
  std::uint32_t last_count = 0;
};

// One look at the segments: act only when tessad has published anew.
void poll_once(Watch& w, const korvex::shm::Attachment& data, const korvex::shm::Attachment& count) {
  std::uint32_t now = korvex::shm::read_counter(count);
  if (now == w.last_count) return;
  std::printf("%ld\r", static_cast<long>(now));
  std::fflush(stdout);
  korvex::shm::SensorValueRecord r{};
  if (korvex::shm::read_record(data, kCardSensor, r) && korvex::has_value_int(r.value_int)) {
    if (std::strcmp(r.value_string, w.card) == 0) {
      // The same card seen twice in a row: forget it, so it is reported
      // again after it has been taken away and brought back.
      std::snprintf(w.card, sizeof w.card, "%s", kNoCard);
    } else if (std::strcmp(r.value_string, kNoCard) != 0) {
      ++w.cards;
      std::printf("Karte %ld erkannt: \"%s\"\n", w.cards, r.value_string);
      std::fflush(stdout);
      std::snprintf(w.card, sizeof w.card, "%s", r.value_string);
    }
  }
  w.last_count = now;
}

}  // namespace

int main() {
  std::printf("***   sharedMemory Card_Watch f\xFCr Sensor 8   ***\n");
  std::fflush(stdout);
  korvex::shm::Attachment data = korvex::shm::attach(korvex::shm::Segment::Sensordata, korvex::shm::kCardWatchSize);
  if (!data) return 0;
  korvex::shm::Attachment count = korvex::shm::attach(korvex::shm::Segment::Sensorcount);
  if (!count) return 0;
  Watch w;
  for (;;) {
    usleep(kPollUs);
    poll_once(w, data, count);
  }
}
