// The shared-memory segments, segmake, actpeek and ombrad. Every test case
// runs in its own IPC namespace, so the real keys are free to use.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/shm.h"
#include "common/values.h"
#include "tests/support/process.h"
#include "tests/support/root.h"

using korvex::test::bin;
using korvex::test::run;
using korvex::test::RunResult;
namespace shm = korvex::shm;

namespace {

void make_segments() { ASSERT_EQ(run({bin("segmake")}).status, 0); }

// The records are packed: fields are read by value, never bound to a reference.
template <typename T>
T field(T value) {
  return value;
}

std::size_t segment_size(int key) {
  int id = shmget(key, 0, 0);
  shmid_ds ds{};
  if (id < 0 || shmctl(id, IPC_STAT, &ds) < 0) return 0;
  return ds.shm_segsz;
}

}  // namespace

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
  ASSERT_GE(shmget(42001, shm::kDataSize, IPC_CREAT | 0666), 0);
  RunResult r = run({bin("segmake")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "segmake: SHM_Sensordata (key 42001) exists with 20992 bytes; it needs 83968\n");
}

TEST(Attach, FailsWhenTheSegmentIsSmallerOrMissing) {
  ASSERT_GE(shmget(42001, shm::kDataSize, IPC_CREAT | 0666), 0);
  testing::internal::CaptureStdout();
  shm::Attachment card_watch = shm::attach(shm::Segment::Sensordata, shm::kCardWatchSize);
  shm::Attachment actor = shm::attach(shm::Segment::Actor_r_data);
  shm::Attachment quiet = shm::attach(shm::Segment::Actor_w_data, 0, false);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "shmget f\xFCr SHM_Sensordata war erfolglos ! (shm_create nicht aufgerufen ?)\n"
            "shmget f\xFCr SHM_Actor_r_data war erfolglos ! (shm_create nicht aufgerufen ?)\n");
  EXPECT_FALSE(card_watch);
  EXPECT_FALSE(actor);
  EXPECT_FALSE(quiet);
  shm::Attachment daemon_size = shm::attach(shm::Segment::Sensordata);
  EXPECT_TRUE(daemon_size);
  EXPECT_EQ(daemon_size.record_count(), 128u);

  // The tools print the message and end with status 0.
  RunResult ombrad = run({bin("ombrad")});
  EXPECT_EQ(ombrad.status, 0);
  EXPECT_EQ(ombrad.out,
            "***   sharedMemory Card_Watch f\xFCr Sensor 8   ***\n"
            "shmget f\xFCr SHM_Sensordata war erfolglos ! (shm_create nicht aufgerufen ?)\n");
  RunResult actpeek = run({bin("actpeek"), "1", "1"});
  EXPECT_EQ(actpeek.status, 0);
  EXPECT_EQ(actpeek.out, "shmget f\xFCr SHM_Actor_r_data war erfolglos ! (shm_create nicht aufgerufen ?)\n");
}

TEST(Helpers, PublishAndActorRecords) {
  make_segments();
  shm::Attachment data = shm::attach(shm::Segment::Sensordata);
  shm::Attachment count = shm::attach(shm::Segment::Sensorcount);
  shm::Attachment w = shm::attach(shm::Segment::Actor_w_data);
  shm::Attachment r = shm::attach(shm::Segment::Actor_r_data);
  ASSERT_TRUE(data && count && w && r);

  std::vector<shm::SensorValueRecord> values(korvex::MAX_LOGICAL_SENSORS);
  values[2] = {21.5, 2150, "21.50"};
  std::memset(values[3].value_string, 'x', sizeof values[3].value_string);  // no NUL at all
  shm::set_counter(count, 0xFFFFFFFFu);
  shm::publish_values(data, count, values.data(), values.size());
  EXPECT_EQ(shm::read_counter(count), 0u);  // wraps
  shm::SensorValueRecord got{};
  ASSERT_TRUE(shm::read_record(data, 2, got));
  EXPECT_EQ(field(got.value_float), 21.5);
  EXPECT_EQ(field(got.value_int), 2150);
  EXPECT_STREQ(got.value_string, "21.50");
  ASSERT_TRUE(shm::read_record(data, 3, got));
  EXPECT_EQ(std::strlen(got.value_string), 151u);
  EXPECT_FALSE(shm::read_record(data, 128, got));

  EXPECT_TRUE(shm::write_actor_command(w, 4, -7));
  EXPECT_EQ(field(w.records()[4].value_int), -7);
  EXPECT_EQ(field(w.records()[4].value_float), -7.0);
  EXPECT_STREQ(w.records()[4].value_string, "-7");
  EXPECT_TRUE(shm::write_actor_state_int(r, 4, korvex::READ_FAILED));
  EXPECT_EQ(field(r.records()[4].value_int), korvex::READ_FAILED);
  EXPECT_STREQ(r.records()[4].value_string, korvex::VALUE_UNSET_TEXT);  // untouched
  EXPECT_FALSE(shm::write_actor_command(w, 128, 1));
  EXPECT_FALSE(shm::write_actor_state(r, -1, 1));
}

TEST(Actpeek, Cases) {
  make_segments();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"5", "-1"}, 0, "-1\n"},
      {{"127", "3000000000"}, 0, "2147483647\n"},  // the board's 32-bit long
      {{"128", "1"}, 253, "ERROR: Number must be less than MAX_LOGICAL_ACTORS (128) !\n"},
      {{"-1", "1"}, 253, "ERROR: Number must be positive or 0 !\n"},
      {{"5"}, 254, "ERROR: usage: actpeek \"logical_actor_number\" \"parameter\"\n"},
      {{"5", "1", "2"}, 254, "ERROR: usage: actpeek \"logical_actor_number\" \"parameter\"\n"},
  };
  for (auto& c : cases) {
    std::vector<std::string> argv{bin("actpeek")};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    RunResult r = run(argv);
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_EQ(r.out, c.out) << c.args[0];
  }
  shm::Attachment r = shm::attach(shm::Segment::Actor_r_data);
  EXPECT_EQ(field(r.records()[5].value_int), -1);
  EXPECT_EQ(field(r.records()[5].value_float), -1.0);
  EXPECT_STREQ(r.records()[5].value_string, "-1");
  EXPECT_EQ(field(r.records()[127].value_int), 2147483647);
  EXPECT_EQ(field(r.records()[4].value_int), korvex::VALUE_UNSET_INT);
}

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
