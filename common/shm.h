#pragma once
// The six System V segments through which tessad publishes logical sensor
// values and exchanges actor commands and states with the device daemons.
// No locks: each record has one writer per side; readers accept a record
// caught half-written.
#include <cstddef>
#include <cstdint>
#include <string>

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
  std::size_t created_size;  // bytes segmake creates (SHM_Sensordata holds 512 records for ombrad)
};
inline constexpr std::size_t kDataSize = 128 * sizeof(SensorValueRecord);  // 20992
inline constexpr std::size_t kCardWatchSize = 512 * sizeof(SensorValueRecord);  // 83968
inline constexpr SegmentInfo kSegments[kSegmentCount] = {
    {Segment::Sensordata, 42001, kDataSize, "SHM_Sensordata", "SENSORDATA", kCardWatchSize},
    {Segment::Sensorcount, 42002, 4, "SHM_Sensorcount", "SENSORCOUNT", 4},
    {Segment::Actor_r_data, 42003, kDataSize, "SHM_Actor_r_data", "ACTOR_R_DATA", kDataSize},
    {Segment::Actor_r_count, 42004, 4, "SHM_Actor_r_count", "ACTOR_R_COUNT", 4},
    {Segment::Actor_w_data, 42005, kDataSize, "SHM_Actor_w_data", "ACTOR_W_DATA", kDataSize},
    {Segment::Actor_w_count, 42006, 4, "SHM_Actor_w_count", "ACTOR_W_COUNT", 4},
};

const SegmentInfo& info(Segment segment);

// One attached segment; detached when it goes. Empty when attaching failed.
class Attachment {
 public:
  Attachment() = default;
  Attachment(void* address, std::size_t size) : address_(address), size_(size) {}
  ~Attachment();
  Attachment(Attachment&& other) noexcept;
  Attachment& operator=(Attachment&& other) noexcept;
  Attachment(const Attachment&) = delete;
  Attachment& operator=(const Attachment&) = delete;

  explicit operator bool() const { return address_ != nullptr; }
  std::size_t size() const { return size_; }
  void* data() const { return address_; }
  // The records of a data segment (record_count() of them).
  SensorValueRecord* records() const { return static_cast<SensorValueRecord*>(address_); }
  std::size_t record_count() const { return size_ / sizeof(SensorValueRecord); }

 private:
  void* address_ = nullptr;
  std::size_t size_ = 0;
};

// shmget(key, size, 0666) without creating, then shmat. A size of 0 means the
// size the daemons use (info(segment).size). On failure the attachment is
// empty and, with print_failure, the failure message goes to standard output:
// "shmget f\xFCr SHM_... war erfolglos ! ..." or "Problem beim Zugriff auf ... shared memory !".
Attachment attach(Segment segment, std::size_t size = 0, bool print_failure = true);

// Counters are plain 32-bit stores; they wrap and are never reset after start-up.
std::uint32_t read_counter(const Attachment& counter);
void set_counter(const Attachment& counter, std::uint32_t value);
void increment_counter(const Attachment& counter);

// Copies a record out of a segment; the text is NUL-terminated even when the
// writer left none. False when index is outside the segment.
bool read_record(const Attachment& data, int index, SensorValueRecord& out);

// Publishes logical values: records 0..n-1 of SHM_Sensordata get the values
// (each field stored separately), then SHM_Sensorcount goes up by one.
void publish_values(const Attachment& sensordata, const Attachment& sensorcount, const SensorValueRecord* values,
                    std::size_t n);

// Sets all three fields of a record to an integer value: value_float the
// value as double, value_string "%ld" of it.
void set_record_int(SensorValueRecord& record, long value);
// Actor command (SHM_Actor_w_data) and actor state (SHM_Actor_r_data), all
// three fields; false when the actor number is outside the segment.
bool write_actor_command(const Attachment& actor_w_data, int actor, long command);
bool write_actor_state(const Attachment& actor_r_data, int actor, long state);
// What device daemons write: value_int only (READ_FAILED when the device
// cannot be read).
bool write_actor_state_int(const Attachment& actor_r_data, int actor, std::int32_t state);

// Creating and removing the segments (segmake; tests). create() makes the
// segment with mode 0666 and info(segment).created_size bytes, every record
// VALUE_UNSET and a counter 0; a segment that exists already is left as it
// is, unless it is smaller than that (an error). remove() of an absent
// segment succeeds. On failure `error` says why.
bool create(Segment segment, std::string& error);
bool remove(Segment segment, std::string& error);

}  // namespace korvex::shm
