/*
 * Checks the answers IInstrument gives by default, using a small subclass that returns fixed
 * values and remembers the last parameter set. Each test builds its own instrument, so no state
 * passes from one to the next. Many expectations combine both sides: the base forms the texts and
 * properties, while the subclass supplies the values, names and the one special range they are
 * made from.
 */
#include "xj/IInstrument.h"

#include <gtest/gtest.h>

#include <string>

namespace VM::XJ {
namespace {

// The seven basics answered plainly; parameter 5 has the range 20 .. 120.
class PlainInstrument : public IInstrument {
 public:
  int32_t getProgram(int32_t) override { return 0; }
  void setProgram(int32_t, int32_t) override {}
  void getProgramName(int32_t, int32_t, int32_t max, char* text) override { CopyText(text, "p", max); }
  void setProgramName(int32_t, int32_t, const char*) override {}
  float getParameter(int32_t index, int32_t) override { return index == 5 ? 0.5f : 0.25f; }
  void setParameter(int32_t index, float value, int32_t channel, int32_t) override {
    lastSet = index;
    lastValue = value;
  }
  void getParameterName(int32_t index, int32_t max, char* text) override {
    CopyText(text, "Param " + std::to_string(index), max + 1);
  }
  void getParameterProperties(int32_t index, ParameterProperties& p) override {
    // The base fills p first, so that its values cannot replace the range set below for parameter
    // 5.
    IInstrument::getParameterProperties(index, p);
    if (index == 5) {
      p.minimum = 20.0f;
      p.maximum = 120.0f;
    }
  }
  void UseTable(bool on) { SetTableInUse(on); }
  int32_t Size() const { return GetTableSize(); }
  // Starts at an index no test sets, so a setParameter call that is not made shows up.
  int32_t lastSet = -1;
  float lastValue = 0.0f;
};

TEST(IInstrument, CapabilityTextsAnswerInTheirOrder) {
  PlainInstrument in;
  // The last two entries differ from "sendVstEvents" by one capital and by one missing letter and
  // must answer 0: the match is exact, case included.
  struct Case {
    const char* text;
    int32_t answer;
  } cases[] = {{"offline", -1},           {"receiveVstMidiEvent", 1}, {"", 0},        {"noRealTime", -1},
               {"conformsToWindowRules", 1}, {"sendVstEvents", 1},     {"SendVstEvents", 0}, {"sendVstEvent", 0}};
  for (const Case& c : cases) EXPECT_EQ(in.canDo(c.text), c.answer) << c.text;
  EXPECT_EQ(in.canDo(nullptr), 0);
}

TEST(IInstrument, DefaultPinLabelIsTheProductNameResizedToTheRoom) {
  PlainInstrument in;
  PinProperties p;
  p.maxLabelLength = 0;
  in.getOutputProperties(0, p);
  EXPECT_EQ(p.flags, 3u);
  EXPECT_TRUE(p.label.empty());
  p.maxLabelLength = 30;
  in.getInputProperties(7, p);
  // The label takes the size of the room, not of the text: the 7 characters of "Quorbel" are
  // followed by 23 zero characters.
  ASSERT_EQ(p.label.size(), 30u);
  EXPECT_EQ(p.label.substr(0, productName().size()), productName());
  EXPECT_EQ(p.label.find_first_not_of('\0', productName().size()), std::string::npos);
  EXPECT_EQ(productName(), "Quorbel");
}

TEST(IInstrument, MidiChannelNameKeepsTheIndexWithTwoBlanks) {
  PlainInstrument in;
  char text[32];
  in.getMidiChannelName(3, text);
  // The number is aligned to the right, so 3 gets two blanks, 12 gets one, and both texts have 13
  // characters.
  EXPECT_STREQ(text, "MIDI-Chan.  3");
  in.getMidiChannelName(12, text);
  EXPECT_STREQ(text, "MIDI-Chan. 12");
}

TEST(IInstrument, TableHoldsTheDefaultCountAndSplitsThrough) {
  PlainInstrument in;
  int32_t p = -1, c = -1;
  in.splitParameterIndex(17, &p, &c);
  EXPECT_EQ(p, 17);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(in.joinParameterIndex(17, 0), 17);
  in.UseTable(true);
  in.splitParameterIndex(17, &p, &c);
  EXPECT_EQ(in.Size(), kNumParameters);
  EXPECT_EQ(p, 17);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(in.joinParameterIndex(17, 0), 17);
  // Building the table again must keep its count, not append a second set.
  EXPECT_EQ(in.updateParameterTable(), 1);
  EXPECT_EQ(in.Size(), kNumParameters);
  // A key the maps do not hold.
  EXPECT_EQ(in.joinParameterIndex(5000, 0), -1);
}

TEST(IInstrument, ValueTextsUseTheRangeAndThreeDecimals) {
  PlainInstrument in;
  char text[32];
  // 20 + 0.5 x (120 - 20) gives 70; parameter 2 below has no range of its own and shows 0.5
  // unchanged.
  in.valueToText(5, 0.5f, text, 0);
  EXPECT_STREQ(text, "70.000");
  in.valueToText(2, 0.5f, text, 0);
  EXPECT_STREQ(text, "0.500");
  in.getParameterText(2, 0, text);
  EXPECT_STREQ(text, "0.250");
}

TEST(IInstrument, DefaultPropertiesAndEvents) {
  PlainInstrument in;
  ParameterProperties p;
  EXPECT_EQ(p.group, -1);
  EXPECT_EQ(p.id, -1);
  EXPECT_FLOAT_EQ(p.defaultValue, 0.5f);
  // Room for 4 characters cuts "Param 9" to "Para"; the label set next must be cleared by the
  // call.
  p.maxNameLength = 4;
  p.label = "dB";
  in.getParameterProperties(9, p);
  EXPECT_EQ(p.name, "Para");
  EXPECT_TRUE(p.label.empty());
  EXPECT_TRUE(p.enabled);
  EXPECT_EQ(p.group, 0);
  EXPECT_EQ(p.id, 9);
  EXPECT_EQ(p.index, 9);
  EXPECT_EQ(p.category, -1);
  EXPECT_EQ(in.applyParameterEvent(0, 0, 11, 0.75f, 0, 0), 1);
  EXPECT_EQ(in.lastSet, 11);
  EXPECT_FLOAT_EQ(in.lastValue, 0.75f);
  EXPECT_EQ(in.getNumParameters(0), kNumParameters);
  EXPECT_EQ(in.getNumParameters(1), 0);
  EXPECT_EQ(in.getNumPrograms(), 128);
  EXPECT_EQ(in.reserved14(0), -3);
  EXPECT_EQ(in.reserved28(), -1);
}

}  // namespace
}  // namespace VM::XJ
