// ombrad: the card watch on sensor 8. Every test case runs in its own IPC
// namespace, so the real keys are free to use.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/shm.h"
#include "common/values.h"
#include "tests/lib/process.h"
#include "tests/lib/root.h"

using korvex::test::bin;
using korvex::test::run;
namespace shm = korvex::shm;

namespace {

void make_segments() { ASSERT_EQ(run({bin("segmake")}).status, 0); }

}  // namespace

TEST(Ombrad, ReportsACardOnceAndResetsOnTheRepeatedId) {
  korvex::test::TempRoot root;
  make_segments();
  shm::Attachment data = shm::attach(shm::Segment::Sensordata);
  shm::Attachment count = shm::attach(shm::Segment::Sensorcount);
  korvex::test::Process ombrad({bin("ombrad")}, root.dir());

  // Each step: record 8 as the reader left it, then a new publication; the
  // next step waits until ombrad has seen this one.
  struct Step {
    std::int32_t value_int;
    const char* text;
  } steps[] = {
      {0, "0000000000000000"},
      {0, "0011223344556677"},                              // new card: reported
      {0, "0011223344556677"},                              // same id again: forgotten, no report
      {korvex::VALUE_UNSET_INT, "0011223344556677"},        // no value: ignored
      {0, "0000000000000000"},
      {0, "A0B1C2D3E4F50617"},                              // the next card
      {0, "0000000000000000"},
  };
  std::uint32_t n = 0;
  for (const auto& s : steps) {
    data.records()[8].value_int = s.value_int;
    std::snprintf(data.records()[8].value_string, sizeof data.records()[8].value_string, "%s", s.text);
    shm::set_counter(count, ++n);
    std::string seen = std::to_string(n) + "\r";
    ASSERT_TRUE(korvex::test::eventually([&] { return ombrad.out().find(seen) != std::string::npos; })) << n;
  }
  // A step's card line comes before the next counter, so this is complete.
  EXPECT_EQ(ombrad.out(),
            "***   sharedMemory Card_Watch f\xFCr Sensor 8   ***\n"
            "1\r2\rKarte 1 erkannt: \"0011223344556677\"\n3\r4\r5\r6\rKarte 2 erkannt: \"A0B1C2D3E4F50617\"\n7\r");
}
