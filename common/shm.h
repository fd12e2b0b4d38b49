#pragma once
// The six System V segments through which tessad publishes logical sensor
// values and exchanges actor commands and states with the device daemons.
// No locks: each record has one writer per side; readers accept a record
// caught half-written.
#include <cstddef>
#include <cstdint>

namespace korvex::shm {

#pragma pack(push, 1)
struct SensorValueRecord {
  double value_float;
  std::int32_t value_int;
  char value_string[152];
};
#pragma pack(pop)
static_assert(sizeof(SensorValueRecord) == 164);
static_assert(offsetof(SensorValueRecord, value_float) == 0);
static_assert(offsetof(SensorValueRecord, value_int) == 8);
static_assert(offsetof(SensorValueRecord, value_string) == 12);

enum class Segment { Sensordata, Sensorcount, Actor_r_data, Actor_r_count, Actor_w_data, Actor_w_count };
inline constexpr int kSegmentCount = 6;

struct SegmentInfo {
  Segment id;
  int key;
  std::size_t size;        // bytes the daemons attach with
  const char* name;        // "SHM_Sensordata", for the shmget message
  const char* upper_name;  // "SENSORDATA", for the shmat message
};
inline constexpr std::size_t kDataSize = 128 * sizeof(SensorValueRecord);  // 20992
inline constexpr std::size_t kCardWatchSize = 512 * sizeof(SensorValueRecord);  // 83968
inline constexpr SegmentInfo kSegments[kSegmentCount] = {
    {Segment::Sensordata, 42001, kDataSize, "SHM_Sensordata", "SENSORDATA"},
    {Segment::Sensorcount, 42002, 4, "SHM_Sensorcount", "SENSORCOUNT"},
    {Segment::Actor_r_data, 42003, kDataSize, "SHM_Actor_r_data", "ACTOR_R_DATA"},
    {Segment::Actor_r_count, 42004, 4, "SHM_Actor_r_count", "ACTOR_R_COUNT"},
    {Segment::Actor_w_data, 42005, kDataSize, "SHM_Actor_w_data", "ACTOR_W_DATA"},
    {Segment::Actor_w_count, 42006, 4, "SHM_Actor_w_count", "ACTOR_W_COUNT"},
};

}  // namespace korvex::shm
