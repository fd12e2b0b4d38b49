/*
 * Drives the RFID001 tag reader through exchange(), which writes one command and reads back a
 * one-byte answer. rfid_read polls for a tag, fetches the id bytes one exchange each and releases
 * the tag. The tag's text is filled only after all of these succeed. s_rfid001_read runs one such
 * transaction as a single try between driver_select and a closing i2c_stop, and returns the status
 * divided by 100.
 */
#include "hw/rfid001.h"

#include <cstdio>

#include "common/log.h"
#include "common/values.h"
#include "hw/i2c.h"
#include "hw/retry.h"

namespace hw {
namespace {

// Slept after the poll exchange whether or not a tag answered; kAfterIdByte follows each id byte
// instead.
constexpr long kAfterPoll = 100000;  // us for the reader to fetch the tag
constexpr long kAfterIdByte = 1000;
constexpr std::uint8_t kStatusNoTag = 0;
constexpr std::uint8_t kStatusError = 255;
constexpr std::int32_t kIdByteMissing = -2;

void set_text(RfidText& text, const char* value) { std::snprintf(text.data(), text.size(), "%s", value); }

// One command and its one-byte answer. The four acknowledges are numbered
// tags[0..3] in the messages; false after logging the first one missing.
bool exchange(std::uint8_t bus, std::uint8_t command, std::uint8_t argument, const char* const tags[4],
              std::uint8_t& answer) {
  i2c_start(bus);
  const std::uint8_t sent[3] = {RFID001_WRITE_BYTE, command, argument};
  for (int i = 0; i < 3; ++i) {
    if (i2c_send(bus, sent[i], SEND_CHECK) != 0) {
      schreibe_logf(3, "rfid_read ERROR:no ack%s from RFID001", tags[i]);
      return false;
    }
  }
  // The command phase is closed, and the answer is fetched under the read address after a fresh
  // start.
  i2c_stop(bus);
  i2c_start(bus);
  if (i2c_send(bus, RFID001_READ_BYTE, SEND_CHECK) != 0) {
    schreibe_logf(3, "rfid_read ERROR:no ack%s from RFID001", tags[3]);
    return false;
  }
  answer = i2c_read(bus, 0);
  i2c_stop(bus);
  return true;
}

constexpr const char* kPollTags[4] = {"01", "02", "03", "04"};
constexpr const char* kIdTags[4] = {"11", "12", "13", "14"};
// The release step's acknowledges are numbered 21, 22, 33, 34 in the messages.
constexpr const char* kReleaseTags[4] = {"21", "22", "33", "34"};

}  // namespace

RfidText rfid_id_text(const std::uint8_t* id) {
  RfidText text{};
  std::snprintf(text.data(), text.size(), "%02x%02x%02x%02x%02x%02x%02x%02x", id[7], id[6], id[5], id[4], id[3],
                id[2], id[1], id[0]);
  return text;
}

std::int32_t rfid_read(std::uint8_t bus, RfidText& text) {
  // Set first, so every early return, from a failed poll to a missing id byte, leaves the no-tag
  // text.
  set_text(text, RFID_NO_TAG_TEXT);
  std::uint8_t status = 0;
  if (!exchange(bus, RFID_CMD_POLL, RFID_ARG_POLL, kPollTags, status)) return korvex::READ_FAILED;
  sleep_us(kAfterPoll);
  if (status == kStatusNoTag) return 0;
  if (status == kStatusError) return -1;

  std::uint8_t id[RFID_ID_BYTES] = {};
  for (int i = 0; i < RFID_ID_BYTES; ++i) {
    if (!exchange(bus, RFID_CMD_ID, static_cast<std::uint8_t>(i), kIdTags, id[i])) return kIdByteMissing;
    sleep_us(kAfterIdByte);
  }
  std::uint8_t discarded = 0;
  if (!exchange(bus, RFID_CMD_RELEASE, RFID_ARG_RELEASE, kReleaseTags, discarded)) return korvex::READ_FAILED;
  // The id reaches the text only after the release was acknowledged, and id[8] never does. With
  // id[7] = 0x1a and id[0] = 0x05, the text starts "1a" and ends "05".
  text = rfid_id_text(id);
  return status;
}

double s_rfid001_read(const Target& t, char* text, std::size_t text_size) {
  driver_select(t);
  RfidText own{};
  const std::int32_t status = rfid_read(t.bus, own);
  // Only READ_FAILED counts as a failure: status 255 and a missing id byte come out as -0.01 and
  // -0.02, with the no-tag text.
  const bool failed = status == korvex::READ_FAILED;
  const double result = failed ? korvex::NO_READING : status / 100.0;
  if (text != nullptr && text_size > 0) std::snprintf(text, text_size, "%s", failed ? RFID_NOT_FOUND_TEXT : own.data());
  // Ends the transaction even when an exchange returned before reaching its own stop.
  i2c_stop(t.bus);
  schreibe_logf(4, "s_rfid001_read(grp=%d, port=%d, speed=%ld) (RW=%5.2f, tries=%d, string:\"%s\")", t.grp, t.port,
                static_cast<long>(t.speed), result, failed ? 1 : 0, own.data());
  return result;
}

}  // namespace hw
