// The factory configuration of the internal modules.
#include <gtest/gtest.h>

#include "tessad/factory.h"
#include "tests/tessad/fixture.h"

namespace tessad::test {
namespace {

// Writes the factory set for model 229, which holds limits, names, display pages and the I2C chip
// table. Loading the chips afterwards checks that table as the daemon reads it.
TEST_F(TessadTest, FactoryConfigurationOfTheQm229) {
  set("/control/actors/reload_counter", 4);
  // With the counter preset to 4, the 5 expected below shows that the factory write changes it
  // rather than leaving it.
  ASSERT_TRUE(write_factory_configuration(st->config.get(), 229));
  EXPECT_EQ(get("/control/sensors_i2c/max_sensors"), 5);
  EXPECT_EQ(get("/control/sensors_logical/max_sensors"), 9);
  EXPECT_EQ(get("/control/sensors_display/page0/max_sensors"), 9);
  EXPECT_EQ(get("/control/actors/max_actors"), 8);
  EXPECT_EQ(get("/control/actors/reload_counter"), 5);
  EXPECT_EQ(get_text("/control/sensors_logical/sensor6/name"), "Digital In 1");
  EXPECT_EQ(get_text("/control/sensors_logical/sensor6/limit_max"), "1.50");
  EXPECT_EQ(get_text("/control/sensors_logical/sensor0/comment"), "mounted inside the QM229 main unit");
  EXPECT_EQ(get_text("/control/actors/actor2/name"), "Power Relay 2");
  EXPECT_EQ(get_text("/control/actors/actor5/name"), "Reed Relay 1");
  EXPECT_EQ(get_text("/control/actors_display/page0/page_headline"), "Actors");
  EXPECT_EQ(get("/control/sensors_display/page0/sensor8"), 8);
  EXPECT_EQ(get_text("/control/sensors_i2c/sensor1/channel0/value_string"), "-2048000.00");

  // The loader returns the number of chips read, which matches the five written as the I2C sensor
  // count.
  ASSERT_EQ(load_physical_sensors(*st), 5);
  // One row per chip in table order: chip id, bus address, input and output channel counts, type
  // code and chip name.
  struct Expect {
    int chipid, address, inputs, outputs, type;
    const char* chipname;
  } expect[] = {{2, 3, 1, 0, 1, "LM92"},
                {129, 0, 4, 0, 33, "ADS1100"},
                {198, 2, 4, 0, 0, "PCF8574"},
                {67, 1, 0, 8, 0, "PCF8574"},
                {164, 0, 0, 0, 0, "PCF8574A"}};
  for (int i = 0; i < 5; ++i) {
    const PhysicalSensor& p = st->sensors[i];
    EXPECT_EQ(p.chipid, expect[i].chipid) << i;
    EXPECT_EQ(p.chipaddress, expect[i].address) << i;
    EXPECT_EQ(p.channels, expect[i].inputs) << i;
    EXPECT_EQ(p.outchannels, expect[i].outputs) << i;
    EXPECT_EQ(p.qm217_typ, expect[i].type) << i;
    EXPECT_STREQ(p.chipname, expect[i].chipname) << i;
    // Every chip in this set gets speed 25.
    EXPECT_EQ(p.speed, 25) << i;
  }
  // Channel mappings: input 3 of the second chip feeds logical sensor 4 with function 3, input 0
  // of the third chip feeds sensor 5, and output 7 of the fourth chip is driven from actor 7.
  EXPECT_EQ(st->sensors[1].in[3].mapto_sensor, 4);
  EXPECT_EQ(st->sensors[1].in[3].function, 3);
  EXPECT_EQ(st->sensors[2].in[0].mapto_sensor, 5);
  EXPECT_EQ(st->sensors[3].out[7].mapfrom_actor, 7);
  EXPECT_EQ(st->sensors[3].out[7].out_value_command, 0);
}

// Models 0 and 228 are refused and write nothing, so max_sensors stays absent and reads as empty
// text. Model 226 then gets its own set with sixteen LED actors.
TEST_F(TessadTest, FactoryConfigurationOfTheQm226AndOtherModels) {
  EXPECT_FALSE(write_factory_configuration(st->config.get(), 0));
  EXPECT_FALSE(write_factory_configuration(st->config.get(), 228));
  EXPECT_EQ(get_text("/control/sensors_i2c/max_sensors"), "");

  ASSERT_TRUE(write_factory_configuration(st->config.get(), 226));
  EXPECT_EQ(get("/control/sensors_i2c/max_sensors"), 4);
  EXPECT_EQ(get("/control/sensors_logical/max_sensors"), 1);
  EXPECT_EQ(get("/control/actors/max_actors"), 16);
  EXPECT_EQ(get("/control/actors/reload_counter"), 1);
  EXPECT_EQ(get_text("/control/actors/actor15/name"), "LED 15");
  EXPECT_EQ(get_text("/control/actors_display/page0/page_headline"), "LEDs");
  EXPECT_EQ(get("/control/actors_display/page0/max_actors"), 16);
  ASSERT_EQ(load_physical_sensors(*st), 4);
  EXPECT_STREQ(st->sensors[3].comment, "bit 0...7: LEDs 8...15");
  EXPECT_EQ(st->sensors[3].chipaddress, 4);
  // The fourth chip drives actors 8 to 15 from its outputs 0 to 7, while output 7 of the third
  // chip takes actor 7.
  EXPECT_EQ(st->sensors[3].out[0].mapfrom_actor, 8);
  EXPECT_EQ(st->sensors[2].out[7].mapfrom_actor, 7);
}

}  // namespace
}  // namespace tessad::test
