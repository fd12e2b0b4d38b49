// Attaching to the shared-memory segments and the record helpers. Every test
// case runs in its own IPC namespace, so the real keys are free to use.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>
#include <string>
#include <vector>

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
