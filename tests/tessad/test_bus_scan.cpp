// The bus scan on simulated boards: what the probes find, the report, the
// full erase and the auto-add stages.
#include <gtest/gtest.h>

#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/config_store.h"
#include "hw/lm75.h"
#include "tessad/bus_scan.h"
#include "tessad/state.h"
#include "tests/tessad/fixture.h"

namespace tessad::test {
namespace {

// Fixture that runs the bus scan on a simulated board, captures the report text, and reads back
// the config tags the scan wrote.
class BusScanTest : public TessadTest {
 protected:
  void SetUp() override {
    TessadTest::SetUp();
    // An absent display setting reads 0, which would auto-add to page 0.
    set("/control/portscan/autoadd_display", -1);
  }

  // Truncates the report file, runs the scan into it, and closes the file so that everything is
  // flushed before the contents are read back.
  std::string scan() {
    const std::string path = root.path("/www/reports/portscan.log");
    std::FILE* f = std::fopen(path.c_str(), "w");
    EXPECT_NE(f, nullptr);
    run_bus_scan(*st, f);
    std::fclose(f);
    return root.read("/www/reports/portscan.log");
  }

  // Turns on the physical and logical auto-add stages and picks the display page for new logical
  // sensors. Passing -1 leaves the display stage out, which is the reason SetUp sets -1.
  void autoadd(int display_page) {
    set("/control/portscan/autoadd_physical", 1);
    set("/control/portscan/autoadd_logical", 1);
    set("/control/portscan/autoadd_display", display_page);
  }

  // Formats a tag path with up to two numbers and reads it. For example,
  // tag(".../sensor%ld/channel%ld/function", 1, 2) reads sensor1/channel2. b is ignored when the
  // format has one %ld. Paths longer than 159 characters are cut by snprintf.
  long tag(const char* fmt, long a, long b = 0) {
    char t[160];
    std::snprintf(t, sizeof t, fmt, a, b);
    return get(t);
  }
  // Same as tag() for text values.
  std::string text(const char* fmt, long a, long b = 0) {
    char t[160];
    std::snprintf(t, sizeof t, fmt, a, b);
    return get_text(t);
  }

  // Collects each piece from a match of `what` to the end of its line, so the match need not start
  // a line. Searching resumes at the newline. A final match without a newline takes the rest of
  // the report, and the next find then stops the loop.
  static std::vector<std::string> lines_with(const std::string& report, const std::string& what) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while ((at = report.find(what, at)) != std::string::npos) {
      std::size_t end = report.find('\n', at);
      out.push_back(report.substr(at, end - at));
      at = end;
    }
    return out;
  }
};

bool contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

// Without any scan_busN tag no bus is probed. The previous results are still wiped: found_sensors
// drops from 3 to 0, and sensor2's chip name is emptied.
TEST_F(BusScanTest, AllBusesOffFindsNothingAndClearsTheLastResults) {
  set("/control/sensors_scanned/found_sensors", 3);
  set_text("/control/sensors_scanned/sensor2/chipname", "LM75");
  // The LM75 sits on bus 0 but is never seen, because bus 0 is not enabled.
  use_board("chip lm75 bus=0 addr=7\n");

  // The full report when nothing is found. Erasing and auto-adding are skipped, yet the re-read
  // lines still appear before and after the actor stage.
  EXPECT_EQ(scan(),
            "*****   Scanning internal Bus (Bus0 )   *****\n"
            "(No scan of Bus 0 according to user settings)\n"
            "*****   Scanning external Bus (Bus1 )   *****\n"
            "(No scan of Bus 1 according to user settings)\n"
            "*****   Scanning seconday internal Bus (Bus2 )   *****\n"
            "(No scan of Bus 2 according to user settings)\n"
            "\n*****   Found 0 I2C Targets !   *****\n"
            "(No full erase according to user settings)\n"
            "Re-Reading logic data... 0 logical sensors found.\n"
            "Re-Reading physical data... 0 physical sensors found.\n"
            "Re-Reading actor data... 0 logical actors found.\n"
            "(No auto-add of physical Sensors)\n"
            "(No auto-add of logical Sensors)\n"
            "(No auto-add of logical Sensors to Display Pages)\n"
            "***** Automatic Adding and mapping of logical Actors   *****\n"
            "(No auto-add of logical Actors to Display Pages)\n"
            "Re-Reading physical data... 0 physical sensors found.\n"
            "Re-Reading logic data... 0 logical sensors found.\n");
  EXPECT_EQ(get("/control/sensors_scanned/found_sensors"), 0);
  EXPECT_EQ(get_text("/control/sensors_scanned/sensor2/chipname"), "");
  // The three progress tags end at -1 after the scan.
  for (const char* t : {"/control/portscan/progress_bus", "/control/portscan/progress_group",
                        "/control/portscan/progress_port"})
    EXPECT_EQ(get(t), -1) << t;
  EXPECT_EQ(get("/control/sensors_i2c/flag_logicalsettings"), 42);
}

// 19 board entries give 21 results. The SHT71 yields a temperature result and a humidity result,
// and the expander at address 6 on bus 0 yields a read result and a write result. Temperatures
// come back as hundredths: the LM92's 19.25 is reported as 1925 and the LM75's 21.5 as 2150.
TEST_F(BusScanTest, OneChipOfEveryFamilyIsReportedInProbeOrder) {
  use_board(
      "chip pcf8574 bus=0 addr=5\n"  // the QM228 multiplexer in front of two converters
      "chip ads1100 bus=0 addr=0 count=0x1000\n"
      "chip ads1100 bus=0 addr=1 count=0x0800\n"
      "chip lm92 bus=0 addr=3 temp=19.25\n"
      "chip lm75 bus=0 addr=7 temp=21.5\n"
      "chip sht71 bus=0 temp=22.4 hum=48\n"
      "chip qm219 bus=0 value0=21.5 value1=45.25 value2=3.5\n"
      "chip bmp085 bus=0\n"
      "chip qm210 bus=0 count=42\n"
      "chip pcf8574 bus=0 addr=6 in=0xF0\n"
      "chip pcf8574a bus=0 addr=2\n"
      "chip rfid001 bus=0 card=0011223344556677\n"
      "chip qm207 bus=1 group=0 port=3 low=3.5\n"
      "chip dsdx015a2r bus=2 mbar=250\n"
      "chip qm214 bus=2 value=12.5\n"
      "chip qm223 bus=2 count=123456\n"
      "chip pcf8574 bus=2 addr=7\n"
      "chip pcf8574 bus=2 addr=0\n"
      "chip qm208 bus=2 low=12.5 high=230\n");
  set("/control/portscan/scan_bus0", 1);
  set("/control/portscan/scan_bus1", 1);
  set("/control/portscan/scan_bus1/group0", 1);
  set("/control/portscan/scan_bus2", 1);
  const std::string report = scan();

  const std::vector<std::string> expected = {
      "*** FOUND 0 ***  PCF8574 at Bus0, Group0, Port0, ID164, address5, (return Value=255, guess:QM228_MUX, function:0, QM217typ:0), 0 inchannels, 0 outchannels",
      "*** FOUND 1 ***  ADS1100 at Bus0, Group0, Port0, ID130, address0, (return Value=4096, guess:QM228_ADC, function:6, QM217typ:130), 3 inchannels, 0 outchannels",
      "*** FOUND 2 ***  ADS1100 at Bus0, Group0, Port0, ID130, address1, (return Value=2048, guess:QM229intADC.1, function:6, QM217typ:33), 4 inchannels, 0 outchannels",
      "*** FOUND 3 ***  LM92 at Bus0, Group0, Port0, ID2, address3, (return Value=1925, guess:QM204, function:1, QM217typ:2), 1 inchannels, 0 outchannels",
      "*** FOUND 4 ***  LM75 at Bus0, Group0, Port0, ID1, address7, (return Value=2150, guess:QM203, function:1, QM217typ:1), 1 inchannels, 0 outchannels",
      "*** FOUND 5 ***  SHT71_T at Bus0, Group0, Port0, ID3, address0, (return Value=2240, guess:QM206T, function:1, QM217typ:3), 1 inchannels, 0 outchannels",
      "*** FOUND 6 ***  SHT71_H at Bus0, Group0, Port0, ID32, address0, (return Value=4919, guess:QM206H, function:2, QM217typ:65), 1 inchannels, 0 outchannels",
      "*** FOUND 7 ***  ATTINY85 at Bus0, Group0, Port0, ID260, address0, (return Value=2150, guess:QM219, function:3, QM217typ:153), 3 inchannels, 0 outchannels",
      "*** FOUND 8 ***  BMP085 at Bus0, Group0, Port0, ID42, address0, (return Value=101325, guess:QM227, function:16, QM217typ:42), 1 inchannels, 0 outchannels",
      "*** FOUND 9 ***  PCF8583 at Bus0, Group0, Port0, ID96, address1, (return Value=42, guess:QM210, function:8, QM217typ:133), 1 inchannels, 0 outchannels",
      "*** FOUND 10 ***  PCF8574R at Bus0, Group0, Port0, ID77, address6, (return Value=240, guess:QM225, function:12, QM217typ:102), 8 inchannels, 0 outchannels",
      "*** FOUND 11 ***  PCF8574W at Bus0, Group0, Port0, ID67, address6, (return Value=240, guess:QM221, function:11, QM217typ:102), 0 inchannels, 8 outchannels",
      "*** FOUND 12 ***  PCF8574A at Bus0, Group0, Port0, ID167, address2, (return Value=255, guess:QM226.2, function:11, QM217typ:300), 8 inchannels, 0 outchannels",
      "*** FOUND 13 ***  RFID001 at Bus0, Group0, Port0, ID300, address0, (return Value=1, guess:RFID001, function:15, QM217typ:300), 1 inchannels, 0 outchannels",
      "*** FOUND 14 ***  MAX1237 at Bus1, Group0, Port3, ID261, address0, (return Value=350, guess:QM207, function:3, QM217typ:32), 1 inchannels, 0 outchannels",
      "*** FOUND 15 ***  DSDX015A2R at Bus2, Group0, Port0, ID40, address0, (return Value=25003, guess:QM213, function:16, QM217typ:40), 1 inchannels, 0 outchannels",
      "*** FOUND 16 ***  MAX1237 at Bus2, Group0, Port0, ID262, address0, (return Value=23000, guess:QM208, function:3, QM217typ:32), 2 inchannels, 0 outchannels",
      "*** FOUND 17 ***  ATTINY85 at Bus2, Group0, Port0, ID259, address0, (return Value=1250, guess:QM214, function:9, QM217typ:155), 1 inchannels, 0 outchannels",
      "*** FOUND 18 ***  PCF8583 at Bus2, Group0, Port0, ID97, address0, (return Value=123456, guess:QM223, function:8, QM217typ:134), 1 inchannels, 0 outchannels",
      "*** FOUND 19 ***  PCF8574R at Bus2, Group0, Port0, ID74, address7, (return Value=255, guess:QM220, function:12, QM217typ:101), 1 inchannels, 0 outchannels",
      "*** FOUND 20 ***  PCF8574W at Bus2, Group0, Port0, ID64, address0, (return Value=255, guess:QM218, function:11, QM217typ:97), 0 inchannels, 1 outchannels",
  };
  // Results must appear in this exact order, since the FOUND numbers are assigned in probe order.
  EXPECT_EQ(lines_with(report, "*** FOUND"), expected);
  // Group headings of bus 1, the scanned group without a "no scan" line.
  EXPECT_TRUE(contains(report, "*****   Scanning external Bus (Bus1 )   *****\nGroup 0:\n" + expected[14] +
                                   "\nGroup 1:\n(No scan of Group 1 according to user settings)\nGroup 2:\n"));
  // The total count line follows the last bus.
  EXPECT_TRUE(contains(report, "\n*****   Found 21 I2C Targets !   *****\n"));
  // The count is also stored as a config tag, alongside the per-result tags checked below.
  EXPECT_EQ(get("/control/sensors_scanned/found_sensors"), 21);

  // The twelve tags of one result, and its copy in the scan table.
  EXPECT_EQ(get_text("/control/sensors_scanned/sensor11/chipname"), "PCF8574W");
  EXPECT_EQ(get_text("/control/sensors_scanned/sensor11/guess_name"), "QM221");
  EXPECT_EQ(get("/control/sensors_scanned/sensor14/bus"), 1);
  EXPECT_EQ(get("/control/sensors_scanned/sensor14/port"), 3);
  EXPECT_EQ(get("/control/sensors_scanned/sensor11/chipid"), 67);
  EXPECT_EQ(get("/control/sensors_scanned/sensor11/chipaddress"), 6);
  EXPECT_EQ(get("/control/sensors_scanned/sensor11/function"), 11);
  EXPECT_EQ(get("/control/sensors_scanned/sensor11/channels"), 0);
  EXPECT_EQ(get("/control/sensors_scanned/sensor11/outchannels"), 8);
  EXPECT_EQ(get("/control/sensors_scanned/sensor11/qm217_typ"), 102);
  // The in-memory scan table holds the same results as the tags, indexed by FOUND number.
  EXPECT_EQ(st->scan.found, 21);
  EXPECT_STREQ(st->scan.results[16].guess_name, "QM208");
}

TEST_F(BusScanTest, AnAddressNumberHeldByAnLm92OrConverterIsSkippedByTheLaterLoops) {
  // The number counts, not the bus address: the PCF8574A loop (0x38..0x3F)
  // skips the numbers the converter and the LM92 hold too.
  use_board(
      "chip ads1100 bus=2 addr=0 count=0x1000\n"
      "chip lm92 bus=2 addr=1 temp=21.5\n"
      "chip lm75 bus=2 addr=1 temp=21.5\n"
      "chip lm75 bus=2 addr=7 temp=30\n"
      "chip pcf8574a bus=2 addr=0\n"
      "chip pcf8574a bus=2 addr=1\n"
      "chip pcf8574a bus=2 addr=3\n");
  set("/control/portscan/scan_bus2", 1);
  const std::string report = scan();
  // Only four of the seven entries are found. The LM75 at address number 1 and the PCF8574A chips
  // at numbers 0 and 1 are passed over, because the converter and the LM92 already hold those
  // numbers.
  const auto found = lines_with(report, "*** FOUND");
  // ASSERT, so that the indexing below stays within the four results.
  ASSERT_EQ(found.size(), 4u) << report;
  EXPECT_TRUE(contains(found[0], "ADS1100 at Bus2, Group0, Port0, ID129, address0,")) << found[0];
  EXPECT_TRUE(contains(found[1], "LM92 at Bus2, Group0, Port0, ID2, address1,")) << found[1];
  // At address number 1 on bus 2, the LM92 is guessed as QM205.1, not the QM204 of bus 0 address
  // 3.
  EXPECT_TRUE(contains(found[1], "guess:QM205.1")) << found[1];
  EXPECT_TRUE(contains(found[2], "LM75 at Bus2, Group0, Port0, ID1, address7,")) << found[2];
  EXPECT_TRUE(contains(found[3], "PCF8574A at Bus2, Group0, Port0, ID167, address3,")) << found[3];
}

TEST_F(BusScanTest, ChipsSharingTheConverterAddressesAreToldApart) {
  // The temperature chips take the converter's configuration byte for a
  // register pointer and answer its polls, and an LM75 answers the LM92's
  // transaction; each is recorded as what it is.
  use_board(
      "chip ads1100 bus=2 addr=0 count=0x1000\n"
      "chip lm92 bus=2 addr=2 temp=25\n"
      "chip lm75 bus=2 addr=1 temp=20\n"
      "chip lm75 bus=2 addr=6 temp=20\n");
  set("/control/portscan/scan_bus2", 1);
  // All four chips are found even though they share the converter's address range. Each value
  // matches its own chip: the LM92's 25 degrees gives 2500, the LM75's 20 gives 2000.
  const auto found = lines_with(scan(), "*** FOUND");
  ASSERT_EQ(found.size(), 4u);
  EXPECT_TRUE(contains(found[0], "ADS1100 at Bus2, Group0, Port0, ID129, address0,"));
  EXPECT_TRUE(contains(found[1], "LM92 at Bus2, Group0, Port0, ID2, address2, (return Value=2500,"));
  EXPECT_TRUE(contains(found[2], "LM75 at Bus2, Group0, Port0, ID1, address1, (return Value=2000, guess:QM203.1,"));
  EXPECT_TRUE(contains(found[3], "LM75 at Bus2, Group0, Port0, ID1, address6,"));
  // The LM75's pointer is back on its temperature register.
  EXPECT_EQ(hw::s_lm75_readt(hw::Target{2, 0, 0, 0, 1}), 20.0);
}

// One LM75, one QM219 and one expander give four physical sensors with 1 + 3 + 8 + 0 = 12 input
// channels, mapped in order onto logical sensors 0..11, and 8 outputs on actors 0..7. Example:
// sensor 1 channel 2 maps to logical 1 + 2 = 3, and sensor 2 channel 7 maps to 1 + 3 + 7 = 11.
TEST_F(BusScanTest, AutoAddBuildsSensorsDisplayAndActorsOnceOnly) {
  use_board(
      "chip lm75 bus=2 addr=7 temp=21.5\n"
      "chip qm219 bus=2 value0=1 value1=2 value2=3\n"
      "chip pcf8574 bus=2 addr=6\n");
  set("/control/portscan/scan_bus2", 1);
  set("/control/portscan/scan_bus2_speed", 2);
  autoadd(0);
  // Not const, because the second scan below reuses it.
  std::string report = scan();

  // Physical sensors in the order found: LM75, QM219, the expander twice.
  const char* names[] = {"LM75_7", "ATTINY85_0", "PCF8574R_6", "PCF8574W_6"};
  const long chipids[] = {1, 260, 77, 67};
  const long inputs[] = {1, 3, 8, 0};
  for (int k = 0; k < 4; ++k) {
    // Each added sensor takes its bus speed from scan_bus2_speed, here 2, and is named from chip
    // and address, such as LM75_7.
    EXPECT_EQ(tag("/control/sensors_i2c/sensor%ld/enabled", k), 1) << k;
    EXPECT_EQ(text("/control/sensors_i2c/sensor%ld/name", k), names[k]);
    EXPECT_EQ(text("/control/sensors_i2c/sensor%ld/comment", k), "Bus2, Group0, Port0");
    EXPECT_EQ(tag("/control/sensors_i2c/sensor%ld/chipid", k), chipids[k]);
    EXPECT_EQ(tag("/control/sensors_i2c/sensor%ld/channels", k), inputs[k]);
    EXPECT_EQ(tag("/control/sensors_i2c/sensor%ld/bus", k), 2);
    EXPECT_EQ(tag("/control/sensors_i2c/sensor%ld/speed", k), 2);
  }
  EXPECT_EQ(tag("/control/sensors_i2c/sensor%ld/channel%ld/function", 1, 2), 3);
  EXPECT_EQ(tag("/control/sensors_i2c/sensor%ld/channel%ld/function", 2, 7), 12);
  EXPECT_EQ(tag("/control/sensors_i2c/sensor%ld/outchannels", 3), 8);

  // Twelve input channels on logical sensors 0..11, in channel order.
  EXPECT_EQ(tag("/control/sensors_i2c/sensor%ld/channel%ld/mapto_sensor", 0, 0), 0);
  EXPECT_EQ(tag("/control/sensors_i2c/sensor%ld/channel%ld/mapto_sensor", 1, 2), 3);
  EXPECT_EQ(tag("/control/sensors_i2c/sensor%ld/channel%ld/mapto_sensor", 2, 7), 11);
  EXPECT_EQ(text("/control/sensors_logical/sensor%ld/name", 0), "Sensor 0 (QM203/QM230)");
  EXPECT_EQ(text("/control/sensors_logical/sensor%ld/name", 3), "Sensor 3 (QM219)[ch.2]");
  EXPECT_EQ(text("/control/sensors_logical/sensor%ld/name", 11), "Sensor 11 (QM225)[ch.7]");
  EXPECT_EQ(text("/control/sensors_logical/sensor%ld/comment", 3),
            "Auto-added and auto-mapped from logical Sensor 1 Port 2");
  EXPECT_EQ(tag("/control/sensors_logical/sensor%ld/function", 11), 12);
  EXPECT_EQ(tag("/control/sensors_logical/sensor%ld/qm217_typ", 11), 102);
  // Logical sensors get default limits and display ranges as text with two decimals.
  EXPECT_EQ(text("/control/sensors_logical/sensor%ld/limit_max", 0), "85.00");
  EXPECT_EQ(text("/control/sensors_logical/sensor%ld/display_min", 0), "-20.00");

  // The eight outputs on actors 0..7.
  EXPECT_EQ(text("/control/actors/actor%ld/name", 7), "Actor 7 (QM221)[ch.7]");
  EXPECT_EQ(tag("/control/actors/actor%ld/enabled", 7), 1);
  // New actors start with bootdefault -1 and are not mapped to any sensor.
  EXPECT_EQ(tag("/control/actors/actor%ld/bootdefault", 7), -1);
  EXPECT_EQ(tag("/control/actors/actor%ld/mapto_sensor", 7), -1);
  // Output port 5 of physical sensor 3, the write side of the expander, is fed from actor 5.
  EXPECT_EQ(tag("/control/sensors_i2c/sensor%ld/channel%ld/mapfrom_actor", 3, 5), 5);
  EXPECT_EQ(tag("/control/actors_display/page0/actor%ld", 6), 6);

  // Display page 0 lists the new logical sensors.
  EXPECT_EQ(tag("/control/sensors_display/page0/sensor%ld", 11), 11);
  EXPECT_EQ(get("/control/sensors_display/page0/max_sensors"), 12);
  EXPECT_EQ(get("/control/sensors_display/page0/sensorsy"), 4);

  // Each max count equals the number of entries the scan created.
  EXPECT_EQ(get("/control/sensors_i2c/max_sensors"), 4);
  EXPECT_EQ(get("/control/sensors_logical/max_sensors"), 12);
  EXPECT_EQ(get("/control/actors/max_actors"), 8);
  EXPECT_EQ(get("/control/actors_display/page0/max_actors"), 8);
  // The daemon runs on what the scan configured.
  EXPECT_EQ(st->sensors[3].out[5].mapfrom_actor, 5);
  EXPECT_EQ(st->logical[11].function, 12);
  EXPECT_EQ(st->actors[7].enabled, 1);

  for (const char* line : {
           "***** Automatic Adding of 4 physical Sensors   *****\n"
           "Scan Result 0 (LM75 at ID 7; Bus2, Group0, Port0): physical:\"\", scanned:\"LM75\"\n"
           "Added as physical Sensor 0.\n",
           "Mapping physical Sensor # 1 Port 2 to logical Sensor # 3\n"
           "Wrote Mapping to log.Sensor 3 into physical Sensor 1, Port 2.\n",
           "***** Automatic Adding of logical Sensors to Display Page 0   *****\n",
           "logical Sensor # 11 mapped to display Sensor 11 at page 0.\n",
           "Mapping physical Sensor # 3 Outport 7 to logical Actor # 7\n"
           "Wrote Mapping to log.Actor 7 into physical Sensor 3, Port 7.\n"
           "***** Automatic Adding of logical Actors to Display Page 0   *****\n",
       })
    EXPECT_TRUE(contains(report, line)) << line << "\n---\n" << report;

  // A second scan finds the same devices and adds nothing.
  report = scan();
  // On a second scan each result is matched to an existing physical sensor. The mapping stages
  // stop at the first port that is already mapped, so none of the counts change and the next slots
  // stay empty.
  EXPECT_TRUE(contains(report, "Scan Result 0 (LM75 at ID 7; Bus2, Group0, Port0): "
                               "Already configured as physical Sensor 0 (LM75_7)\n"));
  EXPECT_TRUE(contains(report, "physical Sensor # 0 Port 0 already mapped to logical Sensor # 0, skipping the rest.\n"));
  EXPECT_TRUE(contains(report, "physical Sensor # 3 Port 0 already mapped from logical Actor # 0, skipping the rest.\n"));
  EXPECT_FALSE(contains(report, "Added as physical Sensor"));
  EXPECT_EQ(get("/control/sensors_i2c/sensor4/enabled"), 0);
  EXPECT_EQ(get("/control/sensors_logical/sensor12/function"), 0);
  EXPECT_EQ(get("/control/actors/actor8/enabled"), 0);
  EXPECT_EQ(get("/control/sensors_i2c/max_sensors"), 4);
  EXPECT_EQ(get("/control/sensors_logical/max_sensors"), 12);
  EXPECT_EQ(get("/control/sensors_display/page0/max_sensors"), 12);
  EXPECT_EQ(get("/control/actors/max_actors"), 8);
}

// The LM75 is appended after the three configured modules as physical sensor 3. Its channel maps
// to logical 2, the first unused logical slot after 0 and 1.
TEST_F(BusScanTest, AutoAddAppendsToWhatIsConfigured) {
  // Three modules and two logical sensors that the board does not carry.
  for (int k = 0; k < 3; ++k) {
    // These modules have no counterpart on the board, so the scan leaves them as they are.
    sensor_key(k, "enabled", 1);
    sensor_key(k, "chipid", 2);
    sensor_key(k, "channels", 1);
  }
  set_text("/control/sensors_i2c/sensor0/chipname", "LM92");
  set("/control/sensors_i2c/sensor0/channel0/mapto_sensor", 0);
  set("/control/sensors_i2c/sensor1/channel0/mapto_sensor", 1);
  set("/control/sensors_i2c/sensor2/channel0/mapto_sensor", 1);
  set("/control/sensors_i2c/max_sensors", 3);
  set("/control/sensors_logical/sensor0/function", 1);
  set("/control/sensors_logical/sensor1/function", 1);
  set("/control/sensors_logical/max_sensors", 2);
  set("/control/sensors_display/max_pages", 2);
  set("/control/sensors_display/page1/max_sensors", 1);
  set("/control/sensors_display/page1/sensor0", 0);
  set("/control/sensors_display/page0/max_sensors", 4);
  set("/control/sensors_display/page0/sensor0", -1);
  set("/control/sensors_display/page0/sensor1", 1);
  set("/control/sensors_display/page0/sensor2", -1);
  set("/control/sensors_display/page0/sensor3", -1);
  use_board("chip lm75 bus=2 addr=7\n");
  set("/control/portscan/scan_bus2", 1);
  autoadd(0);
  scan();

  EXPECT_EQ(get_text("/control/sensors_i2c/sensor3/name"), "LM75_7");
  EXPECT_EQ(get("/control/sensors_i2c/sensor3/channel0/mapto_sensor"), 2);
  // The counts cover every configured entry, not only the added ones.
  EXPECT_EQ(get("/control/sensors_i2c/max_sensors"), 4);
  EXPECT_EQ(get("/control/sensors_logical/max_sensors"), 3);
  EXPECT_EQ(st->sensors[0].enabled, 1);
  EXPECT_EQ(st->logical[1].function, 1);
  // Sensor 0 is shown on page 1 and sensor 1 on page 0; sensor 2 goes after
  // the last used entry of page 0.
  EXPECT_EQ(get("/control/sensors_display/page0/sensor2"), 2);
  EXPECT_EQ(get("/control/sensors_display/page0/sensor0"), -1);
  EXPECT_EQ(get("/control/sensors_display/page0/sensor3"), -1);
  EXPECT_EQ(get("/control/sensors_display/page0/max_sensors"), 4);
}

// The erase rewrites actors 0..9 to defaults regardless of max_actors 3, and actor 10 keeps its
// name. The LM75 is found but not added, since auto-add is off.
TEST_F(BusScanTest, FullEraseResetsTenActorsEvenWhenFewerAreConfigured) {
  set("/control/actors/max_actors", 3);
  set_text("/control/actors/actor7/name", "Garage");
  set_text("/control/actors/actor7/comment", "door");
  set("/control/actors/actor7/enabled", 1);
  set("/control/actors/actor7/bootdefault", 1);
  set("/control/actors/actor7/mapto_sensor", 4);
  set_text("/control/actors/actor10/name", "Keep");
  set("/control/actors_display/max_pages", 2);
  set("/control/actors_display/page1/max_actors", 2);
  set("/control/actors_display/page1/actor1", 7);
  set("/control/actors_display/page0/actor5", 3);
  set("/control/actors_display/page0/actor6", 3);
  set("/control/plugwise/slave3/mapfrom_actor", 5);
  set("/control/powerline/slave0/mapfrom_actor", 2);
  set("/control/powerline/slave0/address", 17);
  set("/control/sensors_logical/max_sensors", 1);
  set_text("/control/sensors_logical/sensor0/name", "Kitchen");
  set("/control/sensors_display/max_pages", 1);
  set("/control/sensors_display/page0/max_sensors", 2);
  set("/control/sensors_display/page0/sensor1", 0);
  set("/control/sensors_i2c/max_sensors", 1);
  set_text("/control/sensors_i2c/sensor0/name", "old");
  set("/control/portscan/lobotomy_before_start", 1);
  set("/control/portscan/scan_bus2", 1);
  use_board("chip lm75 bus=2 addr=7\n");  // one found device: page 0 keeps 6 entries
  const std::string report = scan();

  for (long a = 0; a < 10; ++a) {
    // Each erased actor gets the name "Actor N", type 1, and both mappings set to -1.
    EXPECT_EQ(text("/control/actors/actor%ld/name", a), "Actor " + std::to_string(a));
    EXPECT_EQ(tag("/control/actors/actor%ld/type", a), 1);
    EXPECT_EQ(tag("/control/actors/actor%ld/mapto_sensor", a), -1);
    EXPECT_EQ(tag("/control/actors/actor%ld/wattmapto_sensor", a), -1);
  }
  EXPECT_EQ(get("/control/actors/actor7/enabled"), 0);
  EXPECT_EQ(get("/control/actors/actor7/bootdefault"), 0);
  EXPECT_EQ(get_text("/control/actors/actor7/comment"), "");
  EXPECT_EQ(get_text("/control/actors/actor10/name"), "Keep");
  EXPECT_EQ(get("/control/actors/max_actors"), 0);

  // After the erase only actor display page 0 is enabled. Page 1 gets its default link title and
  // headline.
  EXPECT_EQ(get("/control/actors_display/page0/enabled"), 1);
  EXPECT_EQ(get("/control/actors_display/page1/enabled"), 0);
  EXPECT_EQ(get_text("/control/actors_display/page1/link_title"), "show_actors.php?nr=1");
  EXPECT_EQ(get_text("/control/actors_display/page1/page_headline"), "Actors 1");
  EXPECT_EQ(get("/control/sensors_display/page1/actorsx"), 3);
  EXPECT_EQ(get("/control/actors_display/page1/actor1"), -1);
  // Display entries up to found + 5 are cleared. With one device found, entries 0..5 of page 0
  // become -1 and entry 6 keeps its 3.
  EXPECT_EQ(get("/control/actors_display/page0/actor5"), -1);
  EXPECT_EQ(get("/control/actors_display/page0/actor6"), 3);  // beyond found + 5
  EXPECT_EQ(get("/control/actors_display/page1/max_actors"), 0);

  // Plugwise and powerline slaves lose their actor links but keep their addresses.
  EXPECT_EQ(get("/control/plugwise/slave3/mapfrom_actor"), -1);
  EXPECT_EQ(get("/control/powerline/slave0/mapfrom_actor"), -1);
  EXPECT_EQ(get("/control/powerline/slave0/address"), 17);

  EXPECT_EQ(get_text("/control/sensors_logical/sensor0/name"), "");
  EXPECT_EQ(get("/control/sensors_logical/max_sensors"), 0);
  // Sensor display page 0 is rebuilt with found + 5 = 6 empty entries and its default layout
  // values.
  EXPECT_EQ(get("/control/sensors_display/page0/max_sensors"), 6);
  EXPECT_EQ(get("/control/sensors_display/page0/sensor1"), -1);
  EXPECT_EQ(get("/control/sensors_display/page0/sensor5"), -1);
  EXPECT_EQ(get_text("/control/sensors_display/page0/page_headline"), "Sensors 0");
  EXPECT_EQ(get("/control/sensors_display/page0/width_pixels"), 250);
  EXPECT_EQ(get("/control/sensors_display/page0/update_interval_graphical"), 30);
  EXPECT_EQ(get_text("/control/sensors_i2c/sensor0/name"), "");
  EXPECT_EQ(get("/control/sensors_i2c/max_sensors"), 0);

  // The erase stages appear in the report in this order, right after the count line.
  EXPECT_FALSE(contains(report, "(No full erase according to user settings)"));
  EXPECT_TRUE(contains(report,
                       "\n*****   Found 1 I2C Targets !   *****\n"
                       "***** Full Erasure of Sensor Data, Link information and display configuration started   *****\n"
                       "Deleting logical Actors...\n"
                       "Deleting Actor Display Pages...\n"
                       "Un-linking Powerline and Plugwise Slaves...\n"
                       "Deleting logical Sensors...\n"
                       "Deleting Sensor Display Pages...\n"
                       "Deleting physical Sensors...\n"
                       "*** autom. Add von internen Sensoren ***\n"
                       "Re-Reading logic data... 0 logical sensors found.\n"))
      << report;
}

// Model 229 has the erase rebuild a factory set of internal modules as physical sensors 0..4,
// among them "int. Temperature", "int. ADC" and "int. PCF8574A#0". The old LM75 entry at slot 1 is
// replaced. Only the external LM75 is new: it becomes physical sensor 5 and maps to logical 9, the
// slot after the factory logical sensors 0..8.
TEST_F(BusScanTest, FullEraseOnAQm229RebuildsAroundTheInternalModules) {
  st->numeric_model = 229;
  set("/control/sensors_i2c/max_sensors", 2);
  set("/control/sensors_i2c/sensor1/enabled", 1);
  set_text("/control/sensors_i2c/sensor1/chipname", "LM75");
  use_board(
      "chip lm92 bus=0 addr=3 temp=30\n"
      "chip pcf8574 bus=0 addr=2\n"
      "chip ads1100 bus=0 mux=int volts0=1.25\n"
      "chip pcf8574 bus=0 addr=1\n"
      "chip pcf8574a bus=0 addr=0\n"
      "chip lm75 bus=2 addr=7 temp=21.5\n");
  set("/control/portscan/scan_bus0", 1);
  set("/control/portscan/scan_bus2", 1);
  set("/control/portscan/lobotomy_before_start", 1);
  autoadd(0);
  const std::string report = scan();

  // The on-board PCF8574A has the converter's address number 0, so the scan
  // passes it by; the factory configuration holds it all the same.
  EXPECT_EQ(get("/control/sensors_scanned/found_sensors"), 3);
  EXPECT_FALSE(contains(report, "PCF8574A at Bus0")) << report;
  EXPECT_EQ(get_text("/control/sensors_i2c/sensor4/name"), "int. PCF8574A#0");
  for (const char* line : {
           "Scan Result 0 (ADS1100 at ID 0; Bus0, Group0, Port0): Already configured as physical Sensor 1 (int. ADC)\n",
           "Scan Result 1 (LM92 at ID 3; Bus0, Group0, Port0): Already configured as physical Sensor 0 (int. Temperature)\n",
           "Scan Result 2 (LM75 at ID 7; Bus2, Group0, Port0): physical:\"\", scanned:\"LM75\"\nAdded as physical Sensor 5.\n",
           "physical Sensor # 0 Port 0 already mapped to logical Sensor # 0, skipping the rest.\n",
           "Mapping physical Sensor # 5 Port 0 to logical Sensor # 9\n",
           "logical Sensor # 9 mapped to display Sensor 9 at page 0.\n",
           "physical Sensor # 3 Port 0 already mapped from logical Actor # 0, skipping the rest.\n",
       })
    EXPECT_TRUE(contains(report, line)) << line << "\n---\n" << report;
  EXPECT_EQ(get_text("/control/sensors_i2c/sensor1/name"), "int. ADC");
  // Six physical sensors, ten logical sensors and eight actors in total after the rebuild, with
  // "Reed Relay 0" among the factory actors.
  EXPECT_EQ(get("/control/sensors_i2c/max_sensors"), 6);
  EXPECT_EQ(get("/control/sensors_logical/max_sensors"), 10);
  EXPECT_EQ(get("/control/sensors_display/page0/max_sensors"), 10);
  EXPECT_EQ(get("/control/sensors_display/page0/sensor9"), 9);
  EXPECT_EQ(get("/control/sensors_display/page0/sensorsy"), 4);
  EXPECT_EQ(get("/control/actors/max_actors"), 8);
  EXPECT_EQ(get_text("/control/actors/actor4/name"), "Reed Relay 0");
  EXPECT_EQ(get_text("/control/sensors_logical/sensor9/name"), "Sensor 9 (QM203/QM230)");
  // The running state maps the new sensor's channel to logical 9.
  EXPECT_EQ(st->sensors[5].in[0].mapto_sensor, 9);
}

// Result numbers follow group * 24 + port * 3 + (address - 4). Result 127 is group 5, port 2,
// address 5 (120 + 6 + 1). With slot 0 taken, result k becomes physical sensor k + 1, so result
// 126 (address 4) fills slot 127 and result 127 finds no slot. autoadd(-1) leaves out the display
// stage.
TEST_F(BusScanTest, StopsRecordingAt128AndAddingWhenNoSlotIsFree) {
  // Three chips on each of the 64 ports of bus 1: 192 devices.
  std::string board;
  for (int g = 0; g < 8; ++g)
    for (int p = 0; p < 8; ++p)
      for (int a = 4; a < 7; ++a)
        board += "chip lm75 bus=1 group=" + std::to_string(g) + " port=" + std::to_string(p) +
                 " addr=" + std::to_string(a) + "\n";
  use_board(board);
  set("/control/portscan/scan_bus1", 1);
  for (int g = 0; g < 8; ++g) set(("/control/portscan/scan_bus1/group" + std::to_string(g)).c_str(), 1);
  // One physical slot and two logical slots taken beforehand.
  sensor_key(0, "enabled", 1);
  sensor_key(0, "channels", 0);
  set("/control/sensors_i2c/max_sensors", 1);
  set("/control/sensors_logical/max_sensors", 128);
  set("/control/sensors_logical/sensor3/function", 1);
  set("/control/sensors_logical/sensor77/function", 1);
  autoadd(-1);
  const std::string report = scan();

  // Recording stops at 128 results: the count, the FOUND lines and scan tag 127 all stop there,
  // and tag 128 stays empty.
  EXPECT_EQ(get("/control/sensors_scanned/found_sensors"), 128);
  EXPECT_EQ(lines_with(report, "*** FOUND").size(), 128u);
  EXPECT_TRUE(contains(report, "(128 I2C Targets found; no further Targets are recorded)\n"));
  EXPECT_EQ(get_text("/control/sensors_scanned/sensor127/chipname"), "LM75");
  EXPECT_EQ(get_text("/control/sensors_scanned/sensor128/chipname"), "");

  // 127 free physical slots for 128 devices.
  EXPECT_TRUE(contains(report, "Scan Result 127 (LM75 at ID 5; Bus1, Group5, Port2): no free physical Sensor left, "
                               "not added.\n"))
      << report;
  EXPECT_EQ(get_text("/control/sensors_i2c/sensor127/name"), "LM75_4");
  EXPECT_EQ(get("/control/sensors_i2c/max_sensors"), 128);
  // 126 free logical slots for 127 channels.
  EXPECT_TRUE(contains(report, "No free logical Sensor left, physical Sensor # 127 Port 0 not mapped.\n"));
  EXPECT_EQ(get("/control/sensors_i2c/sensor126/channel0/mapto_sensor"), 127);
  EXPECT_EQ(get("/control/sensors_i2c/sensor127/channel0/mapto_sensor"), -1);
  EXPECT_EQ(get("/control/sensors_logical/max_sensors"), 128);
}

// A scan whose report is watched line by line: at every report line a second
// connection reads what the web interface would see at that moment.
class WatchedScanTest : public BusScanTest {
 protected:
  // One write to the report, paired with the progress text the second connection read at that
  // moment.
  struct Seen {
    std::string line;
    std::string progress;
  };

  void SetUp() override {
    BusScanTest::SetUp();
    // A separate store connection reads only what the scan connection has committed, so its view
    // shows when each stage's progress was saved.
    reader = korvex::store::open_config();
    ASSERT_TRUE(reader);
    // One LM75 with erase and auto-add enabled, so every stage in the table below runs.
    use_board("chip lm75 bus=2 addr=7 temp=21.5\n");
    set("/control/portscan/scan_bus2", 1);
    set("/control/portscan/lobotomy_before_start", 1);
    autoadd(0);
  }

  // fopencookie write callback. It reads the committed progress text before recording the chunk,
  // and returns size so that stdio treats the whole chunk as written.
  static ssize_t on_write(void* cookie, const char* data, std::size_t size) {
    auto* self = static_cast<WatchedScanTest*>(cookie);
    char progress[korvex::store::kValueSize];
    lese_config_string(self->reader.get(), "/control/portscan/progress_text", progress);
    self->seen.push_back({std::string(data, size), progress});
    self->report += std::string(data, size);
    return static_cast<ssize_t>(size);
  }

  void watched_scan() {
    // Only write is set. fclose flushes whatever stdio still buffers through on_write.
    cookie_io_functions_t io{};
    io.write = on_write;
    std::FILE* f = fopencookie(this, "w", io);
    ASSERT_NE(f, nullptr);
    run_bus_scan(*st, f);
    std::fclose(f);
  }

  // The progress text the reader saw when the report line starting with
  // `line` was written.
  std::string progress_at(const std::string& line) const {
    // Takes the first recorded write that starts with the prefix. "(no such line)" fails the
    // comparison with a readable message.
    for (const Seen& s : seen)
      if (s.line.starts_with(line)) return s.progress;
    return "(no such line)";
  }

  // Public, for the commit hook of the test below.
 public:
  korvex::store::Db reader;
  std::vector<Seen> seen;
  std::string report;
};

// Each stage's heading is written after its progress text is committed, so the second connection
// already sees that text.
TEST_F(WatchedScanTest, AReaderSeesEachStageAsItRuns) {
  watched_scan();
  const struct {
    const char* line;
    const char* progress;
  } stages[] = {
      {"Deleting logical Actors...", "Erasing Data...<BR>(logical Sensors)"},
      {"Deleting Actor Display Pages...", "Erasing Data...<BR>(Actor Display Pages)"},
      {"Deleting Sensor Display Pages...", "Erasing Data...<BR>(Sensor Display Pages)"},
      {"Deleting physical Sensors...", "Erasing Data...<BR>(physical Sensors)"},
      {"*** autom. Add von internen Sensoren ***", "Erasing Data...<BR>(auto-add internal Sensors)"},
      {"***** Automatic Adding of 1 physical Sensors", "Auto-Adding physical Sensors..."},
      {"***** Automatic Adding and mapping of logical Sensors", "Auto-Adding logical Sensors..."},
      {"***** Automatic Adding of logical Sensors to Display Page 0", "Auto-Adding logical Sensors to Display Page..."},
      {"***** Automatic Adding and mapping of logical Actors", "Auto-Adding logical Actors..."},
  };
  for (const auto& s : stages) EXPECT_EQ(progress_at(s.line), s.progress) << s.line << "\n---\n" << report;
  // A run without a failing commit reports no failure.
  EXPECT_FALSE(contains(report, "failed")) << report;
}

// A commit that fails is undone, and the report and the log say so; the
// stages after it are still saved.
TEST_F(WatchedScanTest, AFailedCommitIsReported) {
  // State shared with the commit hook. It arms once the report shows the physical sensor being
  // added, then fails exactly one commit.
  struct Fail {
    WatchedScanTest* test;
    bool armed = false;
    int failed = 0;
  } fail{this};
  sqlite3_commit_hook(
      st->config.get(),
      [](void* p) {
        auto* f = static_cast<Fail*>(p);
        // The first commit after the physical sensor was added: that stage's.
        if (!f->armed && contains(f->test->report, "Added as physical Sensor")) f->armed = true;
        // A non-zero return from an SQLite commit hook turns that commit into a rollback.
        if (!f->armed || f->failed > 0) return 0;
        ++f->failed;
        return 1;
      },
      &fail);
  watched_scan();
  // Removed so that later writes through this connection commit normally.
  sqlite3_commit_hook(st->config.get(), nullptr, nullptr);

  EXPECT_EQ(fail.failed, 1);
  // The scan counts its failed commits in its state.
  EXPECT_EQ(st->scan.failed_commits, 1);
  const std::string said = "*** Saving the configuration failed (";
  EXPECT_EQ(lines_with(report, said).size(), 1u) << report;
  // It follows the lines of the stage that was lost.
  EXPECT_GT(report.find(said), report.find("Added as physical Sensor")) << report;
  EXPECT_TRUE(contains(report, "*** 1 save(s) of the configuration failed; the configuration is incomplete ***\n"))
      << report;
  EXPECT_TRUE(contains(log(), "Bus scan: saving the configuration failed (")) << log();
  // The lost stage is not in the store; the stages after it are.
  const std::size_t at = report.find("Added as physical Sensor ");
  ASSERT_NE(at, std::string::npos);
  // 25 is the length of "Added as physical Sensor ", so the slot number is parsed right after it.
  const long k = std::atol(report.c_str() + at + 25);
  // The rolled-back stage left no chip name at that slot.
  EXPECT_EQ(text("/control/sensors_i2c/sensor%ld/chipname", k), "") << k;
  // The last stage's progress text was still saved after the failure.
  EXPECT_EQ(get_text("/control/portscan/progress_text"), "Reloading logical Sensor Configuration Data...");
}

}  // namespace
}  // namespace tessad::test
