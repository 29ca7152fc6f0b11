// Our layer over Qt Widgets: the title rule and the box's lines.
#include "toolkit/application.h"
#include "toolkit/dialogs.h"

#include "tests/support/text_pair.h"

#include <QFont>
#include <QFontMetrics>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

// Checks two pure text rules through tables of cases, with no window shown. Each table row becomes
// a test of its own: the title rows give a path and the expected title, the wrap rows a text, a
// sample that sets the line width, and the expected lines.
class Title : public testing::TestWithParam<Pair> {};

TEST_P(Title, ComesFromTheProgramFilesName) {
    EXPECT_EQ(ApplicationTitleFromFileName(QString::fromUtf8(GetParam().in)),
              QString::fromUtf8(GetParam().out));
}

// The rows fix the rule: the folder goes, the name ends at its first dot ("spel.oud.exe" gives
// "spel"), the first letter keeps its case and the rest become lower case, É included. A name that
// starts with a dot leaves nothing.
INSTANTIATE_TEST_SUITE_P(Rule, Title,
                         testing::Values(Pair{"/usr/bin/Tweelo", "Tweelo"},
                                         Pair{"C:/Spellen/KAARTSPEL.EXE", "Kaartspel"},
                                         Pair{"/opt/spel.oud.exe", "spel"},
                                         Pair{"tWEELO", "tweelo"},
                                         Pair{"/home/an/ÉCHO.bin", "Écho"},
                                         Pair{"/tmp/.verborgen", ""}));

// The box's lines: `fits` is the text whose width is the line width.
struct WrapCase {
    const char* name;
    const char* text;
    const char* fits;
    std::vector<const char*> lines;
};

void PrintTo(const WrapCase& c, std::ostream* out) {
    *out << c.name;
}

class Wrap : public testing::TestWithParam<WrapCase> {};

TEST_P(Wrap, BreaksAtSpacesAndInsideOnlyAWordWiderThanALine) {
    const WrapCase& c = GetParam();
    // Measuring a sample instead of fixing a pixel count keeps the cases valid for whatever
    // default font the machine has. The braces matter: with round ones this would declare a
    // function.
    const QFontMetrics metrics{QFont()};
    const int width = metrics.horizontalAdvance(QString::fromUtf8(c.fits));
    const QStringList lines = WrapText(QString::fromUtf8(c.text), metrics, width);
    QStringList expected;
    for (const char* line : c.lines)
        expected << QString::fromUtf8(line);
    EXPECT_EQ(lines, expected);
    // Still checked when the lines differ from the expected ones; a line exactly as wide as the
    // limit is allowed.
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
}

// A tab fills up to the next multiple of eight: after "a" it is seven spaces, after "12345678" a
// full eight.
INSTANTIATE_TEST_SUITE_P(
    Box, Wrap,
    testing::Values(WrapCase{"fits_on_one_line",
                             "Jammer, maar helaas!",
                             "Jammer, maar helaas!",
                             {"Jammer, maar helaas!"}},
                    WrapCase{"breaks_at_the_last_space_that_fits",
                             "aaa bbb ccc",
                             "aaa bbb",
                             {"aaa bbb", "ccc"}},
                    WrapCase{"a_word_wider_than_a_line_is_broken_inside",
                             "ab xxxxxxxxxx",
                             "xxxx",
                             {"ab", "xxxx", "xxxx", "xx"}},
                    WrapCase{"line_breaks_stay", "een\ntwee", "een twee", {"een", "twee"}},
                    WrapCase{"tabs_go_to_the_next_eighth_column",
                             "a\tb\n12345678\tc",
                             "12345678        c",
                             {"a       b", "12345678        c"}},
                    WrapCase{"an_empty_text_is_one_empty_line", "", "x", {""}}));

} // namespace
