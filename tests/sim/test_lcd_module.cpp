// The LCD module model: the pair protocol with its answers and the
// resynchronisation, the display memory behind the glass, and the knobs the
// board file turns.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sim/lcd_module.h"

namespace {

// Feeds each read in turn and collects the answers, one string per read.
std::vector<std::string> feed(sim::LcdModule& m, const std::vector<std::string>& reads) {
  // Each read gets exactly one entry, an empty string when that read completes no pair, so the
  // answers line up index by index with the reads in the cases below.
  std::vector<std::string> answers;
  for (const std::string& r : reads) {
    std::string reply;
    m.on_bytes(reinterpret_cast<const std::uint8_t*>(r.data()), r.size(), reply);
    answers.push_back(reply);
  }
  return answers;
}

// Only the key/value parameters are filled; the second member of the settings stays empty, which
// the knob tests treat as enough.
sim::PeerSettings knobs(std::map<std::string, std::string> kv) { return {sim::Params(std::move(kv)), {}}; }

std::string keys_sent(sim::LcdModule& m) {
  std::string out;
  // Polling with 0 returns whatever the module sends on its own, which these tests read as the key
  // presses queued by the knobs.
  m.poll(0, out);
  return out;
}

// The answer to reads that complete pairs while in step; kOut is the single answer to every read
// while out of step.
const std::string kAck = "\x11";
const std::string kOut = "\x14";

TEST(LcdModuleModel, AnswersReadsThatCompleteAPairAndResynchronises) {
  struct Case {
    const char* what;
    bool out_of_step;
    std::vector<std::string> reads;
    std::vector<std::string> answers;
  } cases[] = {
      {"one pair", false, {std::string("\x10\x01", 2)}, {kAck}},
      {"a run of pairs is one answer", false, {"\x12" "a\x12" "b\x12" "c"}, {kAck}},
      {"a pair split over two reads", false, {"\x10", "\x0C"}, {"", kAck}},
      {"a byte that starts no pair", false, {"\x55", "\x10\x39"}, {"", kAck}},
      {"the handshake in step", false, {"\x10\x39"}, {kAck}},
      {"out of step: everything", true, {"\x10\x39", "\x12" "a"}, {kOut, kOut}},
      {"the resynchronisation", true, {"\x10\x39", std::string("\x10\x00\x39", 3), "\x10\x0C"}, {kOut, kAck, kAck}},
      {"the resynchronisation over reads", true, {"\x10", std::string("\x00", 1), "\x39"}, {kOut, kOut, kAck}},
      {"a pair right after it", true, {std::string("\x10\x00\x39\x12Z", 5)}, {kAck}},
  };
  // A fresh module per case, so a lost step or half pair in one case cannot carry into the next.
  for (const Case& c : cases) {
    sim::LcdModule m;
    if (c.out_of_step) m.lose_step();
    EXPECT_EQ(feed(m, c.reads), c.answers) << c.what;
    // Whether the module ends out of step is read off the last expected answer: only a trailing
    // kOut means it never resynchronised.
    EXPECT_EQ(m.out_of_step(), c.answers.back() == kOut) << c.what;
  }
  // Losing step in the middle of a pair drops the half pair.
  sim::LcdModule m;
  feed(m, {"\x10"});
  m.lose_step();
  // The lone 0x0C gets no answer because the half pair was dropped at lose_step and 0x0C starts no
  // pair; the later 0x0C pair turns the display on.
  EXPECT_EQ(feed(m, {std::string("\x10\x00\x39", 3), "\x0C", "\x10\x0C"}),
            (std::vector<std::string>{kAck, "", kAck}));
  EXPECT_TRUE(m.display_on());
}

TEST(LcdModuleModel, TheGlassShowsTheFirstSixteenCharactersOfEachLine) {
  sim::LcdModule m;
  auto text = [](const std::string& s) {
    std::string out;
    for (char c : s) out += std::string("\x12") + c;
    return out;
  };
  feed(m, {text("Hallo")});
  // Text written while dark still lands in display memory, which is why "Hallo" shows through
  // later.
  EXPECT_EQ(m.shown(0), std::string(16, ' ')) << "the controller powers up dark";
  feed(m, {"\x10\x0C", "\x10\xC5" + text("Welt"), "\x10\x02" + text("Tsch")});
  EXPECT_EQ(m.shown(0), "Tscho           ");
  EXPECT_EQ(m.shown(1), "     Welt       ");
  // The memory runs on past what shows, from line 0 into line 1 and back.
  feed(m, {"\x10\xA6" + text("ABCD"), "\x10\xE7" + text("xyz")});
  EXPECT_EQ(m.shown(0), "yzcho           ");
  EXPECT_EQ(m.shown(1), "CD   Welt       ");
  feed(m, {std::string("\x10\x01", 2)});
  EXPECT_EQ(m.shown(1), std::string(16, ' '));
  feed(m, {text("\xDF" "C \"\\")});
  std::vector<std::pair<std::string, std::string>> outs;
  m.outputs(outs);
  // Outputs are quoted and padded to 16 characters, with 0xDF written as \xDF and the quote and
  // backslash escaped.
  EXPECT_EQ(outs, (std::vector<std::pair<std::string, std::string>>{
                      {"line0", "\"\\xDFC \\\"\\\\" + std::string(11, ' ') + "\""}, {"line1", "\"" + std::string(16, ' ') + "\""},
                      {"display", "on"}}));
  feed(m, {"\x10\x08"});
  EXPECT_EQ(m.shown(0), std::string(16, ' '));
  EXPECT_FALSE(m.display_on());
}

TEST(LcdModuleModel, BoardFileKnobs) {
  sim::LcdModule m;
  m.configure(knobs({{"out_of_step", "1"}, {"key", "ret"}}));
  // The knob's first value takes effect, but the key it names does not count as a press.
  EXPECT_TRUE(m.out_of_step()) << "out_of_step=1 when the module appears";
  EXPECT_EQ(keys_sent(m), "") << "the key the file names at first is history";
  feed(m, {std::string("\x10\x00\x39", 3)});
  m.configure(knobs({{"out_of_step", "1"}, {"key", "ret"}}));
  // Only a change of a knob's value acts; repeating out_of_step=1 after resynchronising leaves the
  // module in step.
  EXPECT_FALSE(m.out_of_step()) << "a re-read that still says so changes nothing";
  m.configure(knobs({{"key", "up"}}));
  m.configure(knobs({{"out_of_step", "1"}, {"key", "up"}}));
  EXPECT_TRUE(m.out_of_step()) << "the knob turning on loses step again";
  EXPECT_EQ(keys_sent(m), "\x15");
  feed(m, {std::string("\x10\x00\x39", 3)});

  // presses= counts up: that many presses of the key; a new key is one press.
  m.configure(knobs({{"key", "0x18"}, {"presses", "1"}}));
  EXPECT_EQ(keys_sent(m), "\x18");
  // Going from 1 to 3 presses sends the difference, two presses; changing the key to down sends
  // one press despite presses=3.
  m.configure(knobs({{"key", "0x18"}, {"presses", "3"}}));
  EXPECT_EQ(keys_sent(m), "\x18\x18");
  m.configure(knobs({{"key", "down"}, {"presses", "3"}}));
  EXPECT_EQ(keys_sent(m), "\x16");
  m.configure(knobs({{"key", "nonsense"}}));
  EXPECT_EQ(keys_sent(m), "");

  m.configure(knobs({{"garbled", "1"}}));
  // A garbled module answers a completed pair with a wrong byte instead of the acknowledge.
  EXPECT_EQ(feed(m, {"\x10\x0C"}), std::vector<std::string>{"\xEE"});
  m.configure(knobs({{"silent", "1"}, {"key", "esc"}}));
  EXPECT_EQ(feed(m, {"\x12" "a"}), std::vector<std::string>{""});
  EXPECT_EQ(keys_sent(m), "");
  EXPECT_EQ(m.shown(0)[0], 'a') << "a silent module still shows what it gets";
}

TEST(LcdModuleModel, KeyNames) {
  const std::pair<const char*, int> cases[] = {{"up", 21}, {"down", 22}, {"ret", 23}, {"esc", 24}, {"23", 23},
                                               {"0x11", 17}, {"255", 255}, {"256", -1}, {"-1", -1}, {"UP", -1},
                                               {"", -1}, {"2x", -1}};
  // Names match only in lower case; numbers may be decimal or hex within 0..255, anything else
  // gives -1.
  for (const auto& [text, code] : cases) EXPECT_EQ(sim::LcdModule::key_code(text), code) << text;
}

}  // namespace
