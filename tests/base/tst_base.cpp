// What every library stands on: the error box's text rule and bytes from outside as text.
#include "base/exception.h"

#include "tests/support/text_pair.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// Runs the rule of ErrorBoxText on a table of messages. Both halves of a Pair are read as UTF-8,
// so an accented letter reaches the rule as one character and not as two bytes.
class ErrorBox : public testing::TestWithParam<Pair> {};

TEST_P(ErrorBox, AddsAFullStopAfterACharacterAboveIt) {
    EXPECT_EQ(ErrorBoxText(QString::fromUtf8(GetParam().in)), QString::fromUtf8(GetParam().out));
}

// The last character decides, by its code against the full stop's 0x2E: a slash (0x2F) is just
// above it and gets a full stop, a dash (0x2D) is just below it and gets none, and a text that
// already ends in one is left alone. An é (U+00E9) lies above it. Empty text stays empty.
INSTANTIATE_TEST_SUITE_P(Rule, ErrorBox,
                         testing::Values(Pair{"File not found", "File not found."},
                                         Pair{"I/O error 5", "I/O error 5."},
                                         Pair{"Unknown picture file extension (.)",
                                              "Unknown picture file extension (.)"},
                                         Pair{"Ends with a colon:", "Ends with a colon:."},
                                         Pair{"[bracket]", "[bracket]."}, Pair{"slash/", "slash/."},
                                         Pair{"Ended.", "Ended."}, Pair{"space ", "space "},
                                         Pair{"line\n", "line\n"}, Pair{"Oléééééé!", "Oléééééé!"},
                                         Pair{"quoted\"", "quoted\""}, Pair{"dash-", "dash-"},
                                         Pair{"café", "café."}, Pair{"", ""}));

struct Bytes {
    const char* name;
    // A QByteArray with its own length, since a plain C string would end at the zero byte of
    // nul_kept.
    QByteArray in;
    QByteArray out; // UTF-8
};

// GoogleTest finds this by its name and prints the case's name in place of a dump of the struct's
// bytes.
void PrintTo(const Bytes& bytes, std::ostream* out) {
    *out << bytes.name;
}

class TextOfBytes : public testing::TestWithParam<Bytes> {};

TEST_P(TextOfBytes, TakesEachValidUtf8SequenceAndOtherBytesAsWindows1252) {
    EXPECT_EQ(TextFromBytes(GetParam().in), QString::fromUtf8(GetParam().out));
}

// A byte that starts no valid sequence is read alone as Windows-1252, and reading goes on at the
// next byte: C0 AF is an overlong slash, so it gives À and ¯. 81 and 90 have no character there
// and give U+FFFD. Literals are broken after an escape where a hex digit follows, as in "\xAB"
// "ck", because the escape would take in the c.
INSTANTIATE_TEST_SUITE_P(
    Rule, TextOfBytes,
    testing::Values(Bytes{"ascii", "plaatjes/appel.jpg", "plaatjes/appel.jpg"},
                    Bytes{"utf8",
                          "d\xC3\xAB"
                          "ck/p\xC3\xAA"
                          "che.jpg",
                          "dëck/pêche.jpg"},
                    Bytes{"windows_1252",
                          "d\xEB"
                          "ck/p\xEA"
                          "che.jpg",
                          "dëck/pêche.jpg"},
                    Bytes{"utf8_folder_windows_1252_file",
                          "d\xC3\xAB"
                          "ck/p\xEA"
                          "che.jpg",
                          "dëck/pêche.jpg"},
                    Bytes{"windows_1252_above_0x7f", "\x80\x93x\x94\x9F\x81", "€“x”Ÿ\uFFFD"},
                    Bytes{"four_bytes", "\xF0\x9F\x82\xA1!", "\U0001F0A1!"},
                    Bytes{"overlong_slash", "\xC0\xAF", "À¯"},
                    Bytes{"overlong_three_bytes", "\xE0\x80\xAF", "à€¯"},
                    Bytes{"surrogate_half", "\xED\xA0\x80", "í\u00A0€"},
                    Bytes{"beyond_unicode", "\xF4\x90\x80\x80", "ô\uFFFD€€"},
                    Bytes{"cut_at_the_end", "caf\xC3", "cafÃ"},
                    Bytes{"lead_before_ascii",
                          "\xC3"
                          "A\xE2\x82"
                          "B",
                          "\u00C3A\u00E2\u201AB"},
                    Bytes{"nul_kept", QByteArray("a\0b", 3), QByteArray("a\0b", 3)}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
