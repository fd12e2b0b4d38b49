// segmake: creating the segments of the suite once, sizes, removal. Every
// test case runs in its own IPC namespace, so the real keys are free to use.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <string>

#include "common/shm.h"
#include "common/values.h"
#include "tests/lib/process.h"
#include "tests/lib/root.h"
#include "tests/lib/segments.h"

using korvex::test::bin;
using korvex::test::field;
using korvex::test::make_segments;
using korvex::test::run;
using korvex::test::RunResult;
namespace shm = korvex::shm;

namespace {

// Size of the segment under key, or 0 when it does not exist or cannot be stat'ed, so a missing
// segment fails the size check.
std::size_t segment_size(int key) {
  int id = shmget(key, 0, 0);
  shmid_ds ds{};
  if (id < 0 || shmctl(id, IPC_STAT, &ds) < 0) return 0;
  return ds.shm_segsz;
}

}  // namespace

// A first run creates every segment with its created size and mode 0666, sensor records holding
// the unset markers (checked at 0, 127 and 511) and a zero counter. A second run must keep the 41
// and the 7 written in between. -r removes all segments and still exits 0 when none exist; an
// unknown option gives status 2 and the usage text.
TEST(Segmake, CreatesUnsetSegmentsOnceAndRemovesThem) {
  make_segments();
  for (const auto& s : shm::kSegments) {
    EXPECT_EQ(segment_size(s.key), s.created_size) << s.name;
    shmid_ds ds{};
    ASSERT_EQ(shmctl(shmget(s.key, 0, 0), IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.shm_perm.mode & 0777, 0666u) << s.name;
  }
  {
    shm::Attachment data = shm::attach(shm::Segment::Sensordata, shm::kCardWatchSize);
    ASSERT_TRUE(data);
    for (int i : {0, 127, 511}) {
      EXPECT_EQ(field(data.records()[i].value_float), korvex::VALUE_UNSET);
      EXPECT_EQ(field(data.records()[i].value_int), korvex::VALUE_UNSET_INT);
      EXPECT_STREQ(data.records()[i].value_string, korvex::VALUE_UNSET_TEXT);
    }
    shm::Attachment count = shm::attach(shm::Segment::Sensorcount);
    EXPECT_EQ(shm::read_counter(count), 0u);
    shm::set_counter(count, 41);
    data.records()[3].value_int = 7;
  }
  // A second run leaves what is there.
  make_segments();
  shm::Attachment data = shm::attach(shm::Segment::Sensordata);
  EXPECT_EQ(field(data.records()[3].value_int), 7);
  EXPECT_EQ(shm::read_counter(shm::attach(shm::Segment::Sensorcount)), 41u);

  EXPECT_EQ(run({bin("segmake"), "-r"}).status, 0);
  for (const auto& s : shm::kSegments) EXPECT_LT(shmget(s.key, 0, 0), 0) << s.name;
  EXPECT_EQ(run({bin("segmake"), "-r"}).status, 0);
  RunResult bad = run({bin("segmake"), "-x"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("usage: segmake [-r]"), std::string::npos);
}

TEST(Segmake, RefusesASegmentTooSmall) {
  // A segment of only kDataSize bytes already holds the Sensordata key, and segmake exits 1 naming
  // both sizes instead of using it.
  ASSERT_GE(shmget(42001, shm::kDataSize, IPC_CREAT | 0666), 0);
  RunResult r = run({bin("segmake")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "segmake: SHM_Sensordata (key 42001) exists with 20992 bytes; it needs 83968\n");
}
