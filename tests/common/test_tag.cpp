// Configuration tag paths.
#include <gtest/gtest.h>

#include <string>

#include "common/tag.h"

using korvex::tag;

TEST(TagPath, PiecesJoinAsThePathsTheWebInterfaceUses) {
  struct Case {
    std::string built;
    const char* expected;
  };
  const Case cases[] = {
      {tag("/control/sensors_logical/sensor", 3, "name").c_str(), "/control/sensors_logical/sensor3/name"},
      {tag("/control/sensors_i2c/sensor", 12L, "channel", 7, "mapto_sensor").c_str(),
       "/control/sensors_i2c/sensor12/channel7/mapto_sensor"},
      {tag("/timers/timer", 0, "start", "action").c_str(), "/timers/timer0/start/action"},
      {tag("/control/sensors_logical/sensor", 127, "meta/", 3).c_str(), "/control/sensors_logical/sensor127/meta/3"},
      {tag("/control/sensors_logical/sensor", 5, "math/", 2, "operation").c_str(),
       "/control/sensors_logical/sensor5/math/2/operation"},
      {tag("/control/sensors_display/page", 1, "sensor", 255).c_str(), "/control/sensors_display/page1/sensor255"},
      {tag("/sys/network/mail/recipient", static_cast<short>(-1)).c_str(), "/sys/network/mail/recipient-1"},
      {tag("/control/actors/max_actors").c_str(), "/control/actors/max_actors"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.built, c.expected);
}

TEST(TagPath, TooLongIsCutAndStaysTerminated) {
  const std::string leaf(300, 'x');
  korvex::TagPath t = tag("/control/sensors_remote/page", 31, "sensor", 31, leaf);
  EXPECT_EQ(t.view().size(), korvex::kTagPathSize - 1);
  EXPECT_EQ(std::string(t.c_str()), std::string(t.view()));
  EXPECT_EQ(std::string(t.c_str()).substr(0, 43), "/control/sensors_remote/page31/sensor31/xxx");
}
