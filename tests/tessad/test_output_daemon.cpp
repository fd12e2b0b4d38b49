// The real tessad with its outputs switched on: boot mail, LCD, the first
// measurement record and an alert, against recording stand-ins.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>

#include "common/config_store.h"
#include "common/shm.h"
#include "tests/lib/daemons.h"
#include "tests/tessad/standins.h"

namespace tessad::test {
namespace {

using korvex::test::eventually;
using korvex::test::SegmentsGone;
using korvex::test::TempRoot;

// Stores everything the daemon reads at start in the configuration: the port sensor, device name,
// boot mail, LCD, the sqlite3 measurement table and alert 0. The board's input byte reads as 165,
// above the alert constant of 100.
void configure(sqlite3* db) {
  korvex::test::configure_port_sensor(db, "Port 'A'");
  schreibe_config_string(db, "/control/devicename", "Keller");
  // Boot mail to recipient 0.
  schreibe_config_string(db, "/sys/network/mail/sender", "box@example.net");
  schreibe_config_string(db, "/sys/network/mail/recipient0", "ich@example.net");
  schreibe_config_int(db, "/sys/network/mail/max_recipient", 1);
  schreibe_config_int(db, "/statusmail0/boot/enabled", 1);
  // LCD.
  schreibe_config_int(db, "/control/tessad/lcd_enabled", 1);
  // Measurement database through sqlite3.
  schreibe_config_int(db, "/control/database/activated", 1);
  schreibe_config_int(db, "/control/database/type", 1);
  schreibe_config_int(db, "/control/database/fields", 1);
  schreibe_config_int(db, "/control/database/interval", 60);
  schreibe_config_string(db, "/control/database/path", "/tmp/");
  schreibe_config_string(db, "/control/database/name", "mess.db");
  // Alert 0: sensor 0 above 100 switches actor 4 on.
  schreibe_config_int(db, "/alerts/max_alert", 1);
  schreibe_config_int(db, "/alerts/alert0/enabled", 1);
  schreibe_config_int(db, "/alerts/alert0/sensor", 0);
  schreibe_config_int(db, "/alerts/alert0/operator", 4);
  schreibe_config_float(db, "/alerts/alert0/constant", 100.0);
  schreibe_config_int(db, "/alerts/alert0/recipient", -1);
  schreibe_config_int(db, "/alerts/alert0/smsrecipient", -1);
  schreibe_config_int(db, "/alerts/alert0/actor", 4);
  schreibe_config_int(db, "/alerts/alert0/actor_onoff", 0);
}

// Starts the real daemon in a temporary root with recording tools for mail and the LCD program.
// The shared segments and the measurement table are created first, because the daemon attaches to
// the segments and only inserts rows.
TEST(TessadOutputDaemon, BootMailLcdRecordAndAlert) {
  TempRoot root;
  SegmentsGone gone;
  StandIns tools(root);
  tools.add_mail_tools();
  tools.add_at("/usr/sbin/panpost", "panpost");
  auto db = korvex::store::create_config();
  ASSERT_TRUE(db);
  configure(db.get());
  {
    sqlite3* m = nullptr;
    ASSERT_EQ(sqlite3_open(root.path("/tmp/mess.db").c_str(), &m), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(m, "CREATE TABLE measurements(sensor0);", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(m);
  }
  std::string error;
  ASSERT_TRUE(korvex::test::create_segments(error)) << error;
  // One expander on bus 0 at address 1 with input byte 0xA5, read whole as 165.
  korvex::test::write_board(root, "chip pcf8574 bus=0 addr=1 in=0xA5\n");

  auto tessad = korvex::test::start_tessad(root);
  auto wr = korvex::shm::attach(korvex::shm::Segment::Actor_w_data);
  ASSERT_TRUE(wr);
  // eventually retries until actor 4's wanted value is 1. On failure the daemon's output is
  // printed.
  EXPECT_TRUE(eventually([&] { return wr.records()[4].value_int == 1; })) << tessad->out();
  EXPECT_NE(tessad->out().find("ALERT 0 !!!\n"), std::string::npos);

  // Exactly one sendmail call, whose last argument is the single configured recipient; makemime's
  // second argument is the subject built from the device name.
  auto mails = tools.calls("sendmail");
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].back(), "ich@example.net");
  EXPECT_EQ(tools.calls("makemime")[0][1], "Subject: Keller Boot notification");

  // The first LCD call carries "0" and the sensor name with its quotes unchanged; the second
  // begins with "1".
  auto lcd = tools.calls("panpost");
  ASSERT_GE(lcd.size(), 2u);
  EXPECT_EQ(lcd[0], (Call{"0", "Port 'A'"}));
  EXPECT_EQ(lcd[1][0], "1");

  // The first pass wrote one record; the next is an hour away.
  sqlite3* m = nullptr;
  ASSERT_EQ(sqlite3_open(root.path("/tmp/mess.db").c_str(), &m), SQLITE_OK);
  // The daemon may still hold the database; the busy timeout waits up to 1000 ms for its lock.
  sqlite3_busy_timeout(m, 1000);
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(m, "SELECT count(*), max(sensor0) FROM measurements;", -1, &s, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  // A count of 1 shows only the first pass wrote, and the stored value is the text "165.00".
  EXPECT_EQ(sqlite3_column_int(s, 0), 1);
  const unsigned char* v = sqlite3_column_text(s, 1);
  EXPECT_EQ(std::string(v ? reinterpret_cast<const char*>(v) : ""), "165.00");
  sqlite3_finalize(s);
  sqlite3_close(m);
  // The daemon must still be running after sending mail, driving the LCD, writing the record and
  // raising the alert.
  EXPECT_TRUE(tessad->running());
}

}  // namespace
}  // namespace tessad::test
