#include "common/shm.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "common/values.h"

namespace korvex::shm {
namespace {

constexpr int kMode = 0666;

std::uint32_t* counter_of(const Attachment& counter) {
  if (!counter || counter.size() < sizeof(std::uint32_t)) return nullptr;
  return static_cast<std::uint32_t*>(counter.data());
}

SensorValueRecord* record_at(const Attachment& data, int index) {
  if (!data || index < 0 || static_cast<std::size_t>(index) >= data.record_count()) return nullptr;
  return data.records() + index;
}

// Field by field, text cut to the record's 151 characters.
void store_record(SensorValueRecord& to, const SensorValueRecord& from) {
  to.value_float = from.value_float;
  to.value_int = from.value_int;
  std::size_t len = strnlen(from.value_string, sizeof from.value_string - 1);
  std::memcpy(to.value_string, from.value_string, len);
  to.value_string[len] = '\0';
}

void set_unset(SensorValueRecord& r) {
  r.value_float = VALUE_UNSET;
  r.value_int = VALUE_UNSET_INT;
  std::snprintf(r.value_string, sizeof r.value_string, "%s", VALUE_UNSET_TEXT);
}

std::string errno_text(const char* what, const SegmentInfo& s) {
  char text[160];
  std::snprintf(text, sizeof text, "%s %s (key %d): %s", what, s.name, s.key, std::strerror(errno));
  return text;
}

}  // namespace

const SegmentInfo& info(Segment segment) { return kSegments[static_cast<int>(segment)]; }

Attachment::~Attachment() {
  if (address_ != nullptr) shmdt(address_);
}

Attachment::Attachment(Attachment&& other) noexcept
    : address_(std::exchange(other.address_, nullptr)), size_(std::exchange(other.size_, 0)) {}

Attachment& Attachment::operator=(Attachment&& other) noexcept {
  if (this != &other) {
    if (address_ != nullptr) shmdt(address_);
    address_ = std::exchange(other.address_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

Attachment attach(Segment segment, std::size_t size, bool print_failure) {
  const SegmentInfo& s = info(segment);
  if (size == 0) size = s.size;
  int id = shmget(s.key, size, kMode);
  if (id < 0) {
    if (print_failure) {
      std::printf("shmget f\xFCr %s war erfolglos ! (shm_create nicht aufgerufen ?)\n", s.name);
      std::fflush(stdout);
    }
    return {};
  }
  void* address = shmat(id, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    if (print_failure) {
      std::printf("Problem beim Zugriff auf %s shared memory !\n", s.upper_name);
      std::fflush(stdout);
    }
    return {};
  }
  return Attachment(address, size);
}

std::uint32_t read_counter(const Attachment& counter) {
  std::uint32_t* c = counter_of(counter);
  return c ? std::atomic_ref<std::uint32_t>(*c).load(std::memory_order_relaxed) : 0;
}

void set_counter(const Attachment& counter, std::uint32_t value) {
  if (std::uint32_t* c = counter_of(counter)) std::atomic_ref<std::uint32_t>(*c).store(value, std::memory_order_relaxed);
}

// Only tessad writes the counter: a plain load and store, as the readers expect.
void increment_counter(const Attachment& counter) { set_counter(counter, read_counter(counter) + 1u); }

bool read_record(const Attachment& data, int index, SensorValueRecord& out) {
  const SensorValueRecord* r = record_at(data, index);
  if (r == nullptr) return false;
  store_record(out, *r);
  return true;
}

void publish_values(const Attachment& sensordata, const Attachment& sensorcount, const SensorValueRecord* values,
                    std::size_t n) {
  if (!sensordata) return;
  if (n > sensordata.record_count()) n = sensordata.record_count();
  for (std::size_t i = 0; i < n; ++i) store_record(sensordata.records()[i], values[i]);
  increment_counter(sensorcount);
}

void set_record_int(SensorValueRecord& record, long value) {
  // The board's long is the record's 32-bit integer.
  auto v = static_cast<std::int32_t>(value);
  record.value_int = v;
  record.value_float = static_cast<double>(v);
  std::snprintf(record.value_string, sizeof record.value_string, "%ld", static_cast<long>(v));
}

bool write_actor_command(const Attachment& actor_w_data, int actor, long command) {
  SensorValueRecord* r = record_at(actor_w_data, actor);
  if (r == nullptr) return false;
  set_record_int(*r, command);
  return true;
}

bool write_actor_state(const Attachment& actor_r_data, int actor, long state) {
  return write_actor_command(actor_r_data, actor, state);
}

bool write_actor_state_int(const Attachment& actor_r_data, int actor, std::int32_t state) {
  SensorValueRecord* r = record_at(actor_r_data, actor);
  if (r == nullptr) return false;
  r->value_int = state;
  return true;
}

bool create(Segment segment, std::string& error) {
  const SegmentInfo& s = info(segment);
  int id = shmget(s.key, s.created_size, IPC_CREAT | IPC_EXCL | kMode);
  if (id < 0 && errno == EEXIST) {
    // There already: keep its contents, but it must be large enough.
    id = shmget(s.key, 0, 0);
    shmid_ds ds{};
    if (id < 0 || shmctl(id, IPC_STAT, &ds) < 0) {
      error = errno_text("cannot inspect", s);
      return false;
    }
    if (ds.shm_segsz < s.created_size) {
      char text[160];
      std::snprintf(text, sizeof text, "%s (key %d) exists with %zu bytes; it needs %zu", s.name, s.key,
                    static_cast<std::size_t>(ds.shm_segsz), s.created_size);
      error = text;
      return false;
    }
    return true;
  }
  if (id < 0) {
    error = errno_text("cannot create", s);
    return false;
  }
  void* address = shmat(id, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    error = errno_text("cannot attach", s);
    return false;
  }
  Attachment fresh(address, s.created_size);
  if (s.created_size == sizeof(std::uint32_t)) {
    set_counter(fresh, 0);
  } else {
    for (std::size_t i = 0; i < fresh.record_count(); ++i) set_unset(fresh.records()[i]);
  }
  return true;
}

bool remove(Segment segment, std::string& error) {
  const SegmentInfo& s = info(segment);
  int id = shmget(s.key, 0, 0);
  if (id < 0) {
    if (errno == ENOENT) return true;
    error = errno_text("cannot find", s);
    return false;
  }
  if (shmctl(id, IPC_RMID, nullptr) < 0) {
    error = errno_text("cannot remove", s);
    return false;
  }
  return true;
}

}  // namespace korvex::shm
