#include "platform/platform.h"
#include "support/sim_fixture.h"

class SimIniTest : public SimTest {
protected:
    const char* ini = "C:\\Games\\GTA San Andreas\\test.ini";
    std::string text(const char* section, const char* key, std::uint32_t capacity = 64)
    {
        char buffer[256];
        os_ini_string(section, key, "DEF", buffer, capacity, ini);
        return buffer;
    }
};

TEST_F(SimIniTest, SectionsAndKeysIgnoreCaseAndValuesAreTrimmed)
{
    write_file("test.ini", "; comment\n[audio]\n  code =  AB12x  \nQuoted=\"a b\"\n[Other]\ncode=no\n");
    EXPECT_EQ(text("Audio", "Code"), "AB12x");
    EXPECT_EQ(text("AUDIO", "quoted"), "a b");
    EXPECT_EQ(text("Audio", "Missing"), "DEF");
    EXPECT_EQ(text("Nowhere", "Code"), "DEF");
    EXPECT_EQ(text("Audio", "Code", 4), "AB1");
}

TEST_F(SimIniTest, MissingFileGivesTheDefaults)
{
    EXPECT_EQ(text("Audio", "Code"), "DEF");
    EXPECT_EQ(os_ini_int("Audio", "PollMs", -99, ini), -99);
}

TEST_F(SimIniTest, IntegersParseLikeTheProfileFunction)
{
    write_file("test.ini", "[N]\na=42\nb=-17\nc=12abc\nd=abc\ne=\nf=0x1F\ng= +5\n");
    struct Case {
        const char* key;
        std::int32_t value;
    };
    const Case cases[] = {{"a", 42}, {"b", -17}, {"c", 12}, {"d", 0}, {"e", 0}, {"f", 31}, {"g", 5}, {"h", 7}};
    for (const Case& c : cases) EXPECT_EQ(os_ini_int("N", c.key, 7, ini), c.value) << c.key;
}

// The profile functions read a line whole, however long: the tail of a long
// note is never read as a key or a section (a reader of 4095-byte pieces
// would see "[Other]" and "Key=TAIL" below). A file with the UTF-16
// byte-order mark is read as UTF-16.
TEST_F(SimIniTest, LongLinesAreReadWholeAndUtf16IsRead)
{
    write_file("test.ini", "[Audio]\n;" + std::string(4094, 'x') + "[Other]\nCode=AB12x\n;" + std::string(4094, 'y') +
                               "Key=TAIL\nLong=" + std::string(6000, 'v') + "\n");
    EXPECT_EQ(text("Audio", "Code"), "AB12x");
    EXPECT_EQ(text("Audio", "Key"), "DEF");
    EXPECT_EQ(text("Other", "Code"), "DEF");
    EXPECT_EQ(text("Audio", "Long", 256), std::string(255, 'v'));

    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("[Audio]\r\nCode=CD34y\r\nPollMs=100\r\nName=")) utf16 += std::string{c, '\0'};
    // é, the euro sign, a snowman and a pair (an emoji): in the ANSI code page.
    utf16 += std::string("\xE9\0\xAC\x20\x03\x26\x3D\xD8\x00\xDE\r\0\n\0", 14);
    write_file("test.ini", utf16);
    EXPECT_EQ(text("Audio", "Code"), "CD34y");
    EXPECT_EQ(os_ini_int("Audio", "PollMs", 7, ini), 100);
    EXPECT_EQ(text("Audio", "Name"), "\xE9\x80??");
}
