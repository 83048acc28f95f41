/*
 * Checks the small text helpers on plain buffers, without the simulated game. The ones that write
 * take the full size of the buffer, keep one place for the terminating zero and cut whatever does
 * not fit. Null input is accepted by the copy, append, length, suffix and mission code helpers.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/text.h"

TEST(AppendDecimal, WritesDigitsWithoutSignOrLeadingZeros)
{
    struct Case {
        std::int32_t value;
        const char* text;
    };
    // Negative values are written as 0, down to the smallest one, which is spelled as a
    // subtraction because 2147483648 does not fit an int.
    const Case cases[] = {
        {0, "0"}, {-5, "0"}, {7, "7"}, {10, "10"}, {16384, "16384"}, {2147483647, "2147483647"}, {-2147483647 - 1, "0"},
    };
    for (const Case& c : cases) {
        char buffer[32] = "x=";
        append_decimal(buffer, sizeof buffer, c.value);
        EXPECT_EQ(std::string(buffer), std::string("x=") + c.text) << c.value;
    }
}

TEST(AppendDecimal, StopsAtCapacity)
{
    char buffer[4] = "ab";
    // Of the four bytes two are taken and one is for the end, so only the leading digit fits.
    append_decimal(buffer, sizeof buffer, 12345);
    EXPECT_STREQ(buffer, "ab1");
}

TEST(BoundedText, CopyAndAppendNeverPassCapacityMinusOne)
{
    char buffer[6];
    copy_text(buffer, sizeof buffer, "abc");
    append_text(buffer, sizeof buffer, "defgh");
    EXPECT_STREQ(buffer, "abcde");
    append_text(buffer, sizeof buffer, "z");
    EXPECT_STREQ(buffer, "abcde");
    // Appending null changes nothing, whereas copying null empties the buffer.
    append_text(buffer, sizeof buffer, nullptr);
    EXPECT_STREQ(buffer, "abcde");
    copy_text(buffer, sizeof buffer, nullptr);
    EXPECT_STREQ(buffer, "");
}

TEST(TextLength, ScanStopsAfter900Characters)
{
    std::string long_text(1000, 'a');
    EXPECT_EQ(text_length(long_text.c_str()), 900u);
    EXPECT_EQ(text_length(""), 0u);
    EXPECT_EQ(text_length(nullptr), 0u);
}

TEST(EndsWithWav, AnyCaseButOnlyAsTheLastFourCharacters)
{
    EXPECT_TRUE(ends_with_wav("a\\3_.wav"));
    EXPECT_TRUE(ends_with_wav("a\\3_.WAV"));
    EXPECT_TRUE(ends_with_wav("a\\3_.WaV"));
    // The suffix alone is enough; "wav" is shorter than the four characters needed.
    EXPECT_TRUE(ends_with_wav(".wav"));
    EXPECT_FALSE(ends_with_wav("wav"));
    EXPECT_FALSE(ends_with_wav("a\\3_.wave"));
    EXPECT_FALSE(ends_with_wav("a\\3_.mp3"));
    EXPECT_FALSE(ends_with_wav(nullptr));
}

// A mission code is five ASCII letters or digits, nothing more; the edges of
// each range are where a fold or a comparison goes wrong.
TEST(MissionCode, FiveAsciiLettersOrDigitsExactly)
{
    struct Case {
        const char* text;
        int valid;
    };
    // The refused characters are the direct neighbours of the valid ranges: / and : around the
    // digits, @ and [ around the capitals, ` and { around the small letters. The last text is five
    // bytes long, but two of them lie outside ASCII.
    const Case cases[] = {
        {"AZaz0", 1}, {"09azZ", 1}, {"MYMIS", 1}, {"ABCD", 0},  {"ABCDEF", 0}, {"", 0},      {nullptr, 0},
        {"ABC/D", 0}, {"ABC:D", 0}, {"ABC@D", 0}, {"ABC[D", 0}, {"ABC`D", 0},  {"ABC{D", 0}, {"ABC\xC3\x89", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(is_mission_code(c.text), c.valid) << (c.text ? c.text : "(null)");
}
