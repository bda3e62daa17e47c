// Field extraction from layout lines and the conversions of field text.
#include "layout/fields.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/failure.h"

namespace velmora {
namespace {

// Leaves `step` as the one entered last, as the reader that calls in would.
void Enter(StepTrace& steps, Step step) { const StepGuard entered(steps, step); }

// The field text, or nothing when the extraction fails.
std::optional<std::string> Field(const std::string& line, int n) {
    StepTrace steps;
    try {
        return std::string(PickField(steps, line, n));
    } catch (const JobFailure&) {
        return std::nullopt;
    }
}

TEST(PickField, UnquotedQuotedAndMissingFields) {
    struct Case {
        std::string line;
        int n;
        std::optional<std::string> field;
    };
    const Case cases[] = {
        {"10,20,30", 1, "10"},
        {"10,20,30", 2, "20"},
        {"10,20,30", 3, "30"},
        {"10,20,30", 4, std::nullopt},
        {"10,20,30", 9, std::nullopt},
        {"10,,30", 2, ""},
        {"10,20,", 3, ""},
        {",", 1, ""},
        {"", 1, ""},
        {"", 2, std::nullopt},
        {" 7 ", 1, " 7 "},  // the text between the commas, blanks kept
        // A quoted field keeps the commas between its quotes.
        {"\"A,B\",5", 1, "A,B"},
        {"\"A,B\",5", 2, "5"},
        {"\"1,2\",\"3,4\",5", 2, "3,4"},
        {"\"1,2\",\"3,4\",5", 3, "5"},
        {"x,\"a,b\"", 2, "a,b"},
        {"\"\",1", 1, ""},
        {"\"\",1", 2, "1"},
        // A double quote anywhere before the field's comma makes it quoted: the
        // field loses its first character and the last one before its comma.
        {"A\"B,C\",7", 1, "\"B,C"},
        {"A\"B,C\",7", 2, "7"},
        {"\"ab\"cd,5", 1, "ab\"c"},
        {"\"a\"\"b\",1", 1, "a\"\"b"},  // doubled quotes are not collapsed
        {"1,2\"3\"", 2, "\"3"},
        // A quote after the field's comma leaves the field unquoted.
        {"1,\"x", 1, "1"},
        {"1,\"x", 2, std::nullopt},  // unclosed quote
        {"\"abc,5", 1, std::nullopt},
        {"\"abc,5", 2, std::nullopt},
        // Positions count characters.
        {"日本,5", 1, "日本"},
        {"日本,5", 2, "5"},
        {"\"日,本\",語", 1, "日,本"},
        {"\"日,本\",語", 2, "語"},
        {"\"a,b\"本,5", 1, "a,b\""},  // the double-byte last character is dropped whole
        {"本\"a,b\",5", 1, "\"a,b"},  // and so is a double-byte first character
        {"R1,1,100,50,10,7,extra", 6, "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("line \"" + c.line + "\" field " + std::to_string(c.n));
        EXPECT_EQ(Field(c.line, c.n), c.field);
    }
}

TEST(PickField, FieldNumberBelowOneGivesEmptyText) {
    EXPECT_EQ(Field("10,20", 0), "");
    EXPECT_EQ(Field("10,20", -1), "");
    EXPECT_EQ(Field("\"unclosed", 0), "");
}

TEST(PickField, EntersItsStepAtEveryCall) {
    StepTrace steps;
    Enter(steps, Step::ReadHoles);
    PickField(steps, "1,2", 1);
    EXPECT_EQ(steps.Text(), "PickData");
    Enter(steps, Step::ReadTrackEnds);
    PickField(steps, "1,2", 0);
    EXPECT_EQ(steps.Text(), "PickData");
    Enter(steps, Step::ReadExtent);
    EXPECT_THROW(PickField(steps, "1,2", 3), JobFailure);
    EXPECT_EQ(steps.Text(), "PickData");
}

TEST(PickField, PositionsBeyond32767Fail) {
    std::string ja;  // 32,767 characters of three bytes each
    for (int i = 0; i < 32767; ++i) ja += "日";
    struct Case {
        const char* name;
        std::string line;
        int n;
        std::optional<std::string> field;
    };
    const Case cases[] = {
        // The appended comma stands at character 32,767: still a 16-bit position.
        {"line of 32,766 characters", std::string(32766, 'x'), 1, std::string(32766, 'x')},
        {"line of 32,767 characters", std::string(32767, 'x'), 1, std::nullopt},
        // The second field's comma is the appended one, at character 32,769.
        {"comma at 32,767, field 2", std::string(32766, 'x') + ",5", 2, std::nullopt},
        {"comma at 32,767, field 1", std::string(32766, 'x') + ",5", 1, std::string(32766, 'x')},
        // A double quote beyond 32,767 is searched for already in field 1.
        {"quote beyond 32,767", "1," + std::string(32770, 'x') + "\"", 1, std::nullopt},
        {"quote at 32,767", "1," + std::string(32764, 'x') + "\"", 1, "1"},
        // Characters, not bytes: 20,000 double-byte characters are far below the limit.
        {"double-byte text", ja.substr(0, 20000 * 3) + ",5", 2, "5"},
        // Nothing is found beyond 32,767 when field 1 ends early and holds no quote.
        {"long line, early field", "1," + std::string(40000, 'x'), 1, "1"},
        {"double-byte line of 32,766 characters", ja.substr(0, 32766 * 3), 1,
         ja.substr(0, 32766 * 3)},
        {"double-byte line of 32,767 characters", ja, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Field(c.line, c.n), c.field);
    }
}

// The conversions; nothing stands for a failure.
template <typename T>
std::optional<T> Converted(T (*convert)(DataLine&, int), const std::string& line, int n) {
    StepTrace steps;
    DataLine data(line, steps);
    try {
        return convert(data, n);
    } catch (const JobFailure&) {
        EXPECT_EQ(steps.Text(), "PickData") << "a failed conversion follows its extraction";
        return std::nullopt;
    }
}

TEST(FieldConversions, IntegerRoundsHalvesToEvenWithin16Bits) {
    struct Case {
        std::string line;
        int n;
        std::optional<int16_t> value;
    };
    const Case cases[] = {
        {"12.5", 1, 12},
        {"13.5", 1, 14},
        {" 7", 1, 7},
        {"7 ", 1, 7},
        {"1 0", 1, 10},
        {"-2.5", 1, -2},
        {"", 1, 0},
        {"abc", 1, 0},
        {"12abc", 1, 12},
        {"10,,30", 2, 0},
        {"1e4", 1, 10000},
        {"32767", 1, 32767},
        {"-32768", 1, -32768},
        {"32767.4999", 1, 32767},
        {"-32768.5", 1, -32768},
        {"32768", 1, std::nullopt},
        {"-32769", 1, std::nullopt},
        {"32767.5", 1, std::nullopt},
        {"1e400", 1, std::nullopt},
        {"1,2", 3, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("line \"" + c.line + "\" field " + std::to_string(c.n));
        EXPECT_EQ(Converted<int16_t>(IntegerField, c.line, c.n), c.value);
    }
}

TEST(FieldConversions, FloatIsThe32BitNumericValue) {
    struct Case {
        std::string line;
        int n;
        std::optional<float> value;
    };
    const Case cases[] = {
        {"3.5", 1, 3.5f},
        {"", 1, 0.0f},
        {" 1 4 ", 1, 14.0f},
        {"0.1", 1, 0.1f},
        {"-7.25", 1, -7.25f},
        {"1e38", 1, 1e38f},
        {"R1,1,2,3,10,7", 5, 10.0f},
        {"1e39", 1, std::nullopt},
        {"-1e39", 1, std::nullopt},
        {"1", 2, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("line \"" + c.line + "\" field " + std::to_string(c.n));
        EXPECT_EQ(Converted<float>(FloatField, c.line, c.n), c.value);
    }
}

TEST(FieldConversions, FloatThenIntegerRoundsTwice) {
    struct Case {
        std::string line;
        std::optional<int16_t> floatThenInteger;
        std::optional<int16_t> integer;
    };
    const Case cases[] = {
        {"10.5", 10, 10},
        {"11.5", 12, 12},
        // 2.5000001 is nearest to the float 2.5, which rounds to 2.
        {"2.5000001", 2, 3},
        // 32767.4999 is nearest to the float 32767.5, which rounds beyond 32767.
        {"32767.4999", std::nullopt, 32767},
        {"-32768.4", -32768, -32768},
        {"1e39", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text \"" + c.line + "\"");
        EXPECT_EQ(Converted<int16_t>(FloatIntegerField, c.line, 1), c.floatThenInteger);
        EXPECT_EQ(Converted<int16_t>(IntegerField, c.line, 1), c.integer);
    }
}

TEST(FieldConversions, ZeroTestComparesTheNumericValue) {
    struct Case {
        std::string line;
        bool zero;
    };
    const Case cases[] = {
        {"R1,0,1,1", true},   {"R1,0.0,1,1", true},  {"R1,,1,1", true},   {"R1,-0,1,1", true},
        {"R1, 0 ,1,1", true}, {"R1,abc,1,1", true},  {"R1,1,1,1", false}, {"R1,0.001,1,1", false},
        {"R1,-1,1,1", false}, {"R1,0 1,1,1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("line \"" + c.line + "\"");
        StepTrace steps;
        DataLine line(c.line, steps);
        EXPECT_EQ(ZeroField(line, 2), c.zero);
    }
    StepTrace steps;
    DataLine shortLine("R1", steps);
    EXPECT_THROW(ZeroField(shortLine, 2), JobFailure);
    EXPECT_EQ(steps.Text(), "PickData");
}

TEST(FieldConversions, DirectIntegerNeedsTheWholeTextToBeOneNumber) {
    struct Case {
        std::string line;
        int n;
        std::optional<int16_t> value;
    };
    const Case cases[] = {
        {"10", 1, 10},
        {" 10 ", 1, 10},
        {"10.5", 1, 10},
        {"11.5", 1, 12},
        {"-3", 1, -3},
        {"+5", 1, 5},
        {"1e2", 1, 100},
        {"90,300,200,300", 3, 200},
        {"-32768", 1, -32768},
        {"10,,30", 2, std::nullopt},
        {"", 1, std::nullopt},
        {"1 0", 1, std::nullopt},
        {"abc", 1, std::nullopt},
        {"12abc", 1, std::nullopt},
        {".", 1, std::nullopt},
        {"32768", 1, std::nullopt},
        {"32767.5", 1, std::nullopt},
        {"1,2", 3, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("line \"" + c.line + "\" field " + std::to_string(c.n));
        EXPECT_EQ(Converted<int16_t>(DirectIntegerField, c.line, c.n), c.value);
    }
}

TEST(FieldConversions, WholeLineIsTheNumericValueOfTheLine) {
    struct Case {
        std::string line;
        std::optional<int16_t> value;
    };
    const Case cases[] = {
        {"1,2", 1},
        {"1.5", 2},
        {"2.5", 2},
        {"", 0},
        {"  2", 2},
        {"abc", 0},
        {"-1", -1},
        {"40000", std::nullopt},
        {"-32769", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("line \"" + c.line + "\"");
        std::optional<int16_t> got;
        try {
            got = WholeLineInteger(c.line);
        } catch (const JobFailure&) {
        }
        EXPECT_EQ(got, c.value);
    }
}

// A line's fields taken one after another walk the line as PickField does, in
// any order of field numbers, also past the fields whose ends are stored.
TEST(DataLine, FieldsInAnyOrderAreThoseOfPickField) {
    const std::string line = "1,\"a,b\",3,4,5,6,7,8,\"9,9\",10,x\"y,z\",12";
    const std::vector<std::string> fields = {"1", "a,b", "3",   "4",  "5",     "6",
                                             "7", "8",   "9,9", "10", "\"y,z", "12"};
    for (int n = 1; n <= 12; ++n)
        EXPECT_EQ(Field(line, n), fields[static_cast<std::size_t>(n - 1)]);
    EXPECT_EQ(Field(line, 13), std::nullopt);

    const std::vector<std::vector<int>> orders = {
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
        {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
        {10, 3, 9, 12, 1, 11, 11, 2, 8, 9, 0, 10},
        {5, 5, 4, 6, 12, 10, 7},
    };
    for (const std::vector<int>& order : orders) {
        StepTrace steps;
        DataLine data(line, steps);
        std::string trace;
        for (int n : order) {
            trace += " " + std::to_string(n);
            SCOPED_TRACE("fields asked:" + trace);
            Enter(steps, Step::StartJob);
            std::string got(data.Field(n));
            EXPECT_EQ(steps.Text(), "PickData");
            EXPECT_EQ(got, n < 1 ? "" : fields[static_cast<std::size_t>(n - 1)]);
        }
        EXPECT_THROW(data.Field(13), JobFailure);
        EXPECT_EQ(std::string(data.Field(2)), "a,b") << "after a failed walk";
    }
}

TEST(DataLine, ConversionsOnOneLineInReaderOrder) {
    StepTrace steps;
    DataLine pad("R1,0,100,-50,10.5,7", steps);
    EXPECT_EQ(IntegerField(pad, 3), 100);
    EXPECT_EQ(IntegerField(pad, 4), -50);
    EXPECT_EQ(FloatField(pad, 5), 10.5f);
    EXPECT_EQ(FloatField(pad, 6), 7.0f);
    EXPECT_TRUE(ZeroField(pad, 2));
    EXPECT_EQ(FloatIntegerField(pad, 5), 10);
    EXPECT_EQ(DirectIntegerField(pad, 3), 100);
    EXPECT_THROW(IntegerField(pad, 7), JobFailure);
    EXPECT_EQ(steps.Text(), "PickData");

    DataLine outline("90, 300 ,2 0,\"4\"", steps);
    EXPECT_EQ(DirectIntegerField(outline, 2), 300);
    EXPECT_EQ(DirectIntegerField(outline, 4), 4);  // quotes removed first
    EXPECT_THROW(DirectIntegerField(outline, 3), JobFailure);
    EXPECT_EQ(IntegerField(outline, 3), 20);
}

// The fast path stops at the fields asked for: each case is read as it
// stands and with a field of eight digits after it, which none of them reads.
TEST(FastPathIntegerFields, ReadsOnlyShortSignedIntegersEndingAtCommas) {
    struct Case {
        std::string text;
        int count;
        bool fast;  // read by the fast path
        std::vector<int16_t> values;
    };
    const std::vector<Case> cases = {
        {"710,879,1497,879", 4, true, {710, 879, 1497, 879}},
        {"-32768,32767,0,-0", 4, true, {-32768, 32767, 0, 0}},
        {"12345,1,2,3", 4, true, {12345, 1, 2, 3}},
        {"00012,2,3,4", 4, true, {12, 2, 3, 4}},  // five digits, leading zeros
        {"1,2,3,4,", 4, true, {1, 2, 3, 4}},      // the last one ends at a comma
        {"17,-4,1.5,\"x\"", 2, true, {17, -4}},   // what follows is not read
        {"9", 1, true, {9}},
        {"32768,1,2,3", 4, false, {}},  // beyond 16 bits
        {"-32769,1,2,3", 4, false, {}},
        {"99999,1", 2, false, {}},
        {"123456,1,2,3", 4, false, {}},  // a sixth digit
        {"000012,2,3,4", 4, false, {}},
        {"1,2,3", 4, false, {}},  // the line ends before the last field
        {"1,2,3,4x", 4, false, {}},
        {",1,2,3,4", 4, false, {}},  // an empty field
        {"1,,2,3", 4, false, {}},
        {"-", 1, false, {}},
        {"- 1,2,3,4", 4, false, {}},
        {"+1,2,3,4", 4, false, {}},
        {"1.0,2,3,4", 4, false, {}},
        {" 1,2,3,4", 4, false, {}},
        {"1 ,2,3,4", 4, false, {}},
        {"\"1\",2,3,4", 4, false, {}},
    };
    for (const Case& c : cases) {
        for (const std::string& text : {c.text, c.text + ",12345678"}) {
            SCOPED_TRACE(text);
            int16_t values[4] = {111, 111, 111, 111};
            ASSERT_EQ(FastPathIntegerFields(text, values, c.count), c.fast);
            if (c.fast) {
                EXPECT_EQ(std::vector<int16_t>(values, values + c.count), c.values);
            }
        }
    }
}

}  // namespace
}  // namespace velmora
