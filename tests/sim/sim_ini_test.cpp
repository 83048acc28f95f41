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
