// The settings table of the authors' guide (docs/authors-guide.md), held to
// the keys the plugin reads: a row for each, in the section the plugin reads
// it from, with its default and range, and no row for a key it never reads.
// A finding names the key and spells out the row to write, so whoever adds
// a key to runtime/settings.cpp knows what to add to the guide, and where.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/settings.h"

namespace {

// Parses the settings table out of the guide's text and compares it, as exact strings, with the
// keys that the settings module reports. read_table turns the lines into rows through cells_of.
// table_findings then walks the keys and after them the rows, using default_of, range_of and
// row_text to spell what a row should hold. These functions get their input as arguments, so one
// test can run them on the real guide and the other on a small table with known mistakes.
constexpr const char* kGuide = "docs/authors-guide.md";
// The table is the one under this header row, up to the first line that is
// no table row.
constexpr const char* kHeader = "| section | key | default | range | what it does |";

// All five columns stay text, so a number has to be written just as std::to_string prints it: 050
// would not match 50.
struct TableRow {
    std::string section, key, default_value, range, meaning;
};

std::string trimmed(const std::string& text)
{
    // A carriage return counts as blank because the guide is opened in binary mode, where a line
    // ending in CRLF keeps its \r after getline.
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The cells of a table line, trimmed and without backticks.
std::vector<std::string> cells_of(const std::string& line)
{
    std::vector<std::string> cells;
    std::string t = trimmed(line);
    // An empty result tells the callers that this is no table line. The size check stops a lone |,
    // which is first and last character at once, from passing as one.
    if (t.size() < 2 || t.front() != '|' || t.back() != '|') return cells;
    std::string cell;
    // Starts behind the opening pipe. Each later pipe closes a cell, the final one included, so |
    // a | `b` | gives a and b.
    for (std::size_t i = 1; i < t.size(); ++i) {
        if (t[i] == '|') {
            cells.push_back(trimmed(cell));
            cell.clear();
        } else if (t[i] != '`') {
            cell += t[i];
        }
    }
    return cells;
}

// The header's cells with its padding and case as written, so that aligned
// columns are found too.
bool is_header(const std::string& line)
{
    const std::vector<std::string> want = cells_of(kHeader);
    std::vector<std::string> got = cells_of(line);
    if (got.size() != want.size()) return false;
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i]) return false;
    return true;
}

// The rows of the settings table; false when the text has no such table. A
// line whose section and key are empty goes on with the row above's last
// column, so that a long text wraps in a plain-text reader.
bool read_table(const std::string& text, std::vector<TableRow>* rows)
{
    std::istringstream in(text);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!inside) {
            inside = is_header(line);
            // Reads the line under the header here so that it does not become a row. It must start
            // with |- and no space between, or the text counts as having no table. If the text
            // ends at the header, getline fails and the table is accepted with no rows.
            if (inside && std::getline(in, line) && trimmed(line).rfind("|-", 0) != 0) return false;
            continue;
        }
        const std::vector<std::string> cells = cells_of(line);
        // The first line without exactly five cells ends the table, so a blank line closes it and
        // a second table further down is not read.
        if (cells.size() != 5) break;
        // A line can only go on with a row that exists, so a first line with both cells empty is
        // stored as a row. The default and range cells of a continued line are ignored.
        if (cells[0].empty() && cells[1].empty() && !rows->empty()) {
            std::string& meaning = rows->back().meaning;
            // The space goes in only between two non-empty parts: "how often" and "in ms" become
            // "how often in ms", and an empty part adds nothing.
            meaning += (meaning.empty() || cells[4].empty() ? "" : " ") + cells[4];
            continue;
        }
        rows->push_back({cells[0], cells[1], cells[2], cells[3], cells[4]});
    }
    return inside;
}

// The kind decides which field is read, since text_default may be null for a number key, as in the
// small table below.
std::string default_of(const SettingKey& key)
{
    return key.kind == SettingKind::text ? key.text_default : std::to_string(key.number_default);
}

// The guide must use these phrases word for word, because table_findings compares them as strings.
// Flags and toggles ignore low and high: the Mix key below has 0 for both and still gives "0 or
// 1".
std::string range_of(const SettingKey& key)
{
    switch (key.kind) {
    case SettingKind::text:
        return "up to " + std::to_string(kSettingTextCapacity - 1) + " characters";
    case SettingKind::flag:
    case SettingKind::toggle:
        return "0 or 1";
    case SettingKind::ranged:
    case SettingKind::global:
        return std::to_string(key.low) + " to " + std::to_string(key.high);
    }
    // Reached only by a kind that no case names; a new kind needs its own case above, or its range
    // is expected to be empty.
    return "";
}

std::string row_text(const SettingKey& key, const std::string& meaning)
{
    return std::string("| ") + key.section + " | " + key.key + " | " + default_of(key) + " | " + range_of(key) + " | " +
           (meaning.empty() ? "what it does" : meaning) + " |";
}

// What is wrong with the guide's table against the keys, one text per fault.
std::vector<std::string> table_findings(const std::string& guide, const std::vector<SettingKey>& keys)
{
    std::vector<TableRow> rows;
    if (!read_table(guide, &rows))
        return {std::string(kGuide) + " has no settings table: it begins with the line " + kHeader +
                " and a line of |---|"};
    std::vector<std::string> out;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const SettingKey& key = keys[i];
        // Rows are matched by key name alone, so a row in the wrong section is reported as
        // misplaced and not as both missing and unknown. This relies on key names being distinct
        // across sections. The pointers stay valid because rows no longer changes.
        std::vector<const TableRow*> found;
        for (const TableRow& row : rows)
            if (row.key == key.key) found.push_back(&row);
        if (found.empty()) {
            std::string where = "as the table's first row";
            // Looks backwards for the nearest earlier key that has a row. The test k-- > 0 visits
            // i - 1 down to 0 without the unsigned index wrapping, and for the first key the body
            // does not run. For Mix at index 4 it stops at once on Pause, index 3.
            for (std::size_t k = i; k-- > 0;) {
                bool listed = false;
                for (const TableRow& row : rows) listed = listed || row.key == keys[k].key;
                if (!listed) continue;
                where = std::string("right after the row of [") + keys[k].section + "] " + keys[k].key;
                break;
            }
            out.push_back(std::string("[") + key.section + "] " + key.key + " is read by the plugin, but " + kGuide +
                          " has no row for it in its settings table. Add this row " + where +
                          " (the rows follow the order in which runtime/settings.cpp reads the keys), aligned "
                          "with its neighbours, and say in its last column what the key does:\n" +
                          row_text(key, ""));
            continue;
        }
        // Duplicates give one finding and their fields are not compared. The suggested row keeps
        // the text of the first one.
        if (found.size() > 1) {
            out.push_back(std::string(kGuide) + "'s settings table has " + std::to_string(found.size()) + " rows for " +
                          key.key + ": keep one, " + row_text(key, found[0]->meaning));
            continue;
        }
        const TableRow& row = *found[0];
        // Collects every mismatch of the row into one finding. Each part ends in "; " so that
        // "write it as" can follow whichever came last.
        std::string wrong;
        if (row.section != key.section)
            wrong += "its section is " + row.section + ", but the plugin reads the key from [" + key.section +
                     "] (in any other section it is never read); ";
        if (row.default_value != default_of(key))
            wrong += "its default is " + row.default_value + ", but the plugin's is " + default_of(key) + "; ";
        if (row.range != range_of(key))
            wrong += "its range is " + row.range + ", but the plugin keeps " + range_of(key) + "; ";
        if (row.meaning.empty()) wrong += "it does not say what the key does; ";
        if (!wrong.empty())
            out.push_back(std::string(kGuide) + ", the settings row of " + key.key + ": " + wrong + "write it as\n" +
                          row_text(key, row.meaning));
    }
    // The reverse check runs last, so rows with an unknown key are reported after all findings
    // about keys, in table order.
    for (const TableRow& row : rows) {
        bool read = false;
        for (const SettingKey& key : keys) read = read || row.key == key.key;
        if (!read)
            out.push_back(std::string(kGuide) + "'s settings table has a row for [" + row.section + "] " + row.key +
                          ", which the plugin never reads: remove the row, or spell the key as runtime/settings.cpp "
                          "does");
    }
    return out;
}

// A file that cannot be opened gives an empty string and no error, so the caller has to check for
// that.
std::string read_guide()
{
    std::ifstream in(std::string(ST_SOURCE_DIR "/") + kGuide, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(SettingsTable, HasARowForEveryKeyThePluginReadsWithItsSectionDefaultAndRange)
{
    const std::string guide = read_guide();
    ASSERT_FALSE(guide.empty()) << kGuide << " is missing or empty";
    std::vector<SettingKey> keys;
    for (std::uint32_t i = 0; i < setting_key_count(); ++i) keys.push_back(setting_key(i));
    ASSERT_FALSE(keys.empty());
    // Each finding is a failure of its own and none stops the loop, so one run lists all the rows
    // to change.
    for (const std::string& finding : table_findings(guide, keys)) ADD_FAILURE() << finding;
}

// The findings on a small table: each fault named with its key and the row
// to write; the right rows pass.
TEST(SettingsTable, NamesEachFaultWithTheRowToWrite)
{
    // The kinds are mixed so that each branch of range_of is used. The last three numbers are the
    // default, the low and the high end.
    const std::vector<SettingKey> keys = {
        {"Audio", "Code", SettingKind::text, "AUTO", 0, 0, 0},
        {"Audio", "PollMs", SettingKind::ranged, nullptr, 50, 25, 500},
        {"Sync", "Retry", SettingKind::ranged, nullptr, 750, 100, 5000},
        {"Game", "Pause", SettingKind::toggle, nullptr, 1, 0, 1},
        {"Game", "Mix", SettingKind::flag, nullptr, 0, 0, 0},
        {"Advanced", "Global", SettingKind::global, nullptr, 409, 0, 16000},
    };
    // Code and Global are right. PollMs has a wrong default and a wrapped text, Retry sits under
    // Audio, Pause has no text, and Gone is no key. Mix appears only in the second table, behind
    // the blank line, so it counts as missing.
    const std::string guide =
        "Settings\n"
        "| section  | key    | default | range              | what it does |\n"
        "|----------|--------|---------|--------------------|--------------|\n"
        "| Audio    | `Code` | `AUTO`  | up to 7 characters | the code     |\n"
        "| Audio    | PollMs | 40      | 25 to 500          | how often    |\n"
        "|          |        |         |                    | in ms        |\n"
        "| Audio    | Retry  | 750     | 100 to 5000        | retries      |\n"
        "| Game     | Pause  | 1       | 0 or 1             |              |\n"
        "| Advanced | Global | 409     | 0 to 16000         | a global     |\n"
        "| Advanced | Gone   | 1       | 0 or 1             | old key      |\n"
        "\n"
        "| section | key | default | range | what it does |\n"
        "| Game | Mix | 0 | 0 or 1 | a second table is not read |\n";
    // The order matters: findings follow the key list, and the unknown row Gone comes at the end.
    const std::vector<std::string> want = {
        "docs/authors-guide.md, the settings row of PollMs: its default is 40, but the plugin's is 50; write it as\n"
        "| Audio | PollMs | 50 | 25 to 500 | how often in ms |",
        "docs/authors-guide.md, the settings row of Retry: its section is Audio, but the plugin reads the key from "
        "[Sync] (in any other section it is never read); write it as\n"
        "| Sync | Retry | 750 | 100 to 5000 | retries |",
        "docs/authors-guide.md, the settings row of Pause: it does not say what the key does; write it as\n"
        "| Game | Pause | 1 | 0 or 1 | what it does |",
        "[Game] Mix is read by the plugin, but docs/authors-guide.md has no row for it in its settings table. Add "
        "this row right after the row of [Game] Pause (the rows follow the order in which runtime/settings.cpp reads "
        "the keys), aligned with its neighbours, and say in its last column what the key does:\n"
        "| Game | Mix | 0 | 0 or 1 | what it does |",
        "docs/authors-guide.md's settings table has a row for [Advanced] Gone, which the plugin never reads: remove "
        "the row, or spell the key as runtime/settings.cpp does",
    };
    // Comparing the whole list also proves that Code and Global raise nothing.
    EXPECT_EQ(table_findings(guide, keys), want);

    // Without a header there is a single finding, and the keys are not reported one by one.
    EXPECT_EQ(table_findings("no table here\n", keys),
              std::vector<std::string>{"docs/authors-guide.md has no settings table: it begins with the line "
                                       "| section | key | default | range | what it does | and a line of |---|"});
}
