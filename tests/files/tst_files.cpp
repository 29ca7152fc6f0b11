// Pictures from files without a window: the format table, the picture container, paths and
// the base folder, and the load budget.
#include "base/exception.h"
#include "files/jpegmodule.h"
#include "files/picture.h"
#include "pictures/errors.h"
#include "pictures/jpeg.h"

#include "tests/support/memory.h"
#include "tests/support/text_pair.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <new>
#include <vector>

#include <sys/stat.h>

#include <ostream>

namespace {

// Each row pairs a file path with the extension that PictureFileExtension() must take from it.
// Only the text of the path counts, so none of these files has to exist.
class Extension : public testing::TestWithParam<Pair> {};

TEST_P(Extension, IsWhatFollowsTheLastFullStop) {
    EXPECT_EQ(PictureFileExtension(GetParam().in), QByteArray(GetParam().out));
}

// Case and trailing spaces are kept. A backslash or a colon ends the search for a full stop, but a
// slash does not: "map.d\appel" gives an empty extension, while "map.d/appel" gives "d/appel". A
// path that ends in its full stop gives an empty extension too.
INSTANTIATE_TEST_SUITE_P(Rule, Extension,
                         testing::Values(Pair{"plaatjes/appel.jpg", "jpg"}, Pair{"appel", ""},
                                         Pair{"x.tar.JPG", "JPG"}, Pair{"appel.jpg ", "jpg "},
                                         Pair{"map.d/appel", "d/appel"}, Pair{"map.d\\appel", ""},
                                         Pair{"c.d:appel", ""}, Pair{"map.x\\appel.bmp", "bmp"},
                                         Pair{"appel.", ""}));

// One row of the shortening test. The name also becomes part of the test's own name, so it must be
// unique and hold only letters, digits and underscores.
struct Placeholder {
    const char* name;
    QString in;
    QString out;
};

// GoogleTest finds this function by the type of its argument and prints the row's name instead of
// the raw bytes of the object.
void PrintTo(const Placeholder& placeholder, std::ostream* out) {
    *out << placeholder.name;
}

class LongPlaceholder : public testing::TestWithParam<Placeholder> {};

TEST_P(LongPlaceholder, KeepsItsStartAndEndAndSaysHowLong) {
    EXPECT_EQ(ShortPlaceholder(GetParam().in), GetParam().out);
}

const QString Card = QString::fromUtf8("\U0001F0A1"); // one character, two UTF-16 units

QString Times(const QString& text, int n) {
    return text.repeated(n);
}

// The limit is 260 characters, counted as whole code points. Beyond it the first 120 and the last
// 120 stay, with the full length between them. So 140 a's and 121 b's, 261 in all, become 120 of
// each. With "x" and 260 cards, the start is the "x" plus 119 cards, so no surrogate pair is
// split. In the last row, 174763 words of 6 characters make 1048578, and 120 characters are 20
// words.
INSTANTIATE_TEST_SUITE_P(
    Rule, LongPlaceholder,
    testing::Values(Placeholder{"short", "plaatjes/appel.jpg", "plaatjes/appel.jpg"},
                    Placeholder{"empty", "", ""},
                    Placeholder{"exactly_the_limit", Times("a", 260), Times("a", 260)},
                    Placeholder{"one_beyond", Times("a", 140) + Times("b", 121),
                                Times("a", 120) + QString::fromUtf8("…[261 characters]…") +
                                    Times("b", 120)},
                    Placeholder{"pairs_count_as_one_character", Times(Card, 260), Times(Card, 260)},
                    Placeholder{"pairs_are_not_cut", "x" + Times(Card, 260),
                                "x" + Times(Card, 119) + QString::fromUtf8("…[261 characters]…") +
                                    Times(Card, 120)},
                    Placeholder{"a_megabyte_of_words", Times("woord ", 174763),
                                Times("woord ", 20) + QString::fromUtf8("…[1048578 characters]…") +
                                    Times("woord ", 20)}),
    [](const auto& info) { return std::string(info.param.name); });

// None of these folders has to exist: ".." removes the part before it, and "." and doubled slashes
// drop out. A path that starts with a slash does not get the working directory in front.
TEST(AbsolutePath, IsMadeFromTheWorkingDirectoryByTheTextAlone) {
    const QByteArray cwd = QFile::encodeName(QDir::currentPath());
    EXPECT_EQ(AbsoluteFilePath("/a/b/../c"), "/a/c");
    EXPECT_EQ(AbsoluteFilePath("/a//./b"), "/a/b");
    EXPECT_EQ(AbsoluteFilePath("plaatjes/x.jpg"), cwd + "/plaatjes/x.jpg");
    EXPECT_EQ(AbsoluteFilePath("./x.jpg"), cwd + "/x.jpg");
}

// The deck tools read a deck as the game reads it from its working directory, and word its
// messages the same, without changing their own: the folder is named as the working directory
// would be, through a link too.
TEST(BaseFolder, ResolvesRelativePathsAsTheWorkingDirectoryWould) {
    // Without the module the table has no entry for "jpg", and the load below would fail on its
    // extension instead of testing the folder.
    StartJPEGModule();
    QTemporaryDir folder;
    // The temporary folder may itself be reached through a link. The expected paths are built from
    // the resolved name, because that is what a working directory reports.
    const QString real = QDir(folder.path()).canonicalPath() + QStringLiteral("/dek");
    QDir().mkpath(real + QStringLiteral("/plaatjes"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TWEELO_TEST_DATA "/jpeg/baseline-420.jpg"),
                            real + QStringLiteral("/plaatjes/x.jpg")));
    const QString link = folder.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(real, link));
    const QString cwd = QDir::currentPath();
    {
        // The base folder counts for as long as this object lives. The inner block ends its life,
        // so that the check after the block sees the working directory in use again.
        const TBaseFolder base(link);
        ASSERT_EQ(base.Error(), 0);
        EXPECT_EQ(base.Path(), QFile::encodeName(real));
        // The ".." is worked out after the base folder has been put in front, and an absolute path
        // ignores the base.
        EXPECT_EQ(AbsoluteFilePath("plaatjes/../y.jpg"), QFile::encodeName(real) + "/y.jpg");
        EXPECT_EQ(AbsoluteFilePath("/a/y.jpg"), "/a/y.jpg");
        TPicture picture;
        picture.LoadFromFile("plaatjes/x.jpg");
        EXPECT_EQ(picture.Width(), 64);
        try {
            picture.LoadFromFile("plaatjes/y.jpg");
            ADD_FAILURE() << "loaded";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.Message(), "Cannot open file \"" + real +
                                       "/plaatjes/y.jpg\". No such file or directory");
        }
        // The base folder changes how paths are resolved, not the working directory of the
        // process.
        EXPECT_EQ(QDir::currentPath(), cwd);
    }
    EXPECT_EQ(AbsoluteFilePath("y.jpg"), QFile::encodeName(cwd) + "/y.jpg");
    // A folder that is not there does not make the constructor throw; the caller has to ask
    // Error() for the errno value.
    const TBaseFolder missing(folder.filePath(QStringLiteral("weg")));
    EXPECT_EQ(missing.Error(), ENOENT);
    TPicture picture;
    // This relative path loaded under the base above, but must not load while the base is a
    // missing folder.
    EXPECT_THROW(picture.LoadFromFile("plaatjes/x.jpg"), EInOutError);
    StopJPEGModule();
}

// This test expects the module to be stopped when it begins, so a test that runs earlier in the
// same process has to stop what it started.
TEST(FormatTable, HoldsJpegOnlyWhileTheModuleRuns) {
    for (const char* builtIn : {"bmp", "ico", "emf", "wmf"})
        EXPECT_NE(FindGraphicClass(builtIn), nullptr) << builtIn;
    EXPECT_EQ(FindGraphicClass("jpg"), nullptr);
    StartJPEGModule();
    EXPECT_NE(FindGraphicClass("jpg"), nullptr);
    // Both extensions lead to the same class, and both must be gone once the module stops.
    EXPECT_EQ(FindGraphicClass("jpeg"), FindGraphicClass("jpg"));
    EXPECT_EQ(FindGraphicClass("JPG"), nullptr); // the table holds lower case only
    StopJPEGModule();
    EXPECT_EQ(FindGraphicClass("jpg"), nullptr);
    EXPECT_EQ(FindGraphicClass("jpeg"), nullptr);
}

// Runs the JPEG module around each test, since "jpg" files can only be loaded while it is started.
class Picture : public testing::Test {
protected:
    void SetUp() override { StartJPEGModule(); }
    void TearDown() override { StopJPEGModule(); }
    static QByteArray Fixture(const char* name) {
        return QFile::encodeName(QStringLiteral(TWEELO_TEST_DATA "/jpeg/") + QLatin1String(name));
    }
};

// The three loads fail for different reasons: contents that are not a JPEG, a file that is not
// there, and an extension without a format. Comparing the pointer shows that the old graphic was
// not even replaced by an equal one.
TEST_F(Picture, AFailedLoadKeepsWhatThePictureHeld) {
    TPicture picture;
    picture.LoadFromFile(Fixture("baseline-420.jpg"));
    TGraphic* before = picture.Graphic();
    EXPECT_THROW(picture.LoadFromFile(Fixture("bitmap-named-jpg.jpg")), EJPEG);
    EXPECT_THROW(picture.LoadFromFile(Fixture("no-such-file.jpg")), EInOutError);
    EXPECT_THROW(picture.LoadFromFile(Fixture("baseline-420.gif")), Exception);
    EXPECT_EQ(picture.Graphic(), before);
}

// The copy must have a graphic object of its own, so that it does not depend on the source. The
// cast shows that the kind went along with it.
TEST_F(Picture, AssignMakesAnOwnCopyOfTheSameKind) {
    TPicture source;
    source.LoadFromFile(Fixture("baseline-420.jpg"));
    TPicture copy;
    copy.Assign(&source);
    ASSERT_NE(copy.Graphic(), nullptr);
    EXPECT_NE(copy.Graphic(), source.Graphic());
    const auto* jpeg = dynamic_cast<const TJPEGImage*>(copy.Graphic());
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->Width(), 64);
    // A null source and a source without a graphic both leave the picture empty.
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.Empty());
    TPicture empty;
    copy.Assign(&empty);
    EXPECT_TRUE(copy.Empty());
}

TEST_F(Picture, APipeOrDeviceIsNoPictureAndDoesNotHang) {
    QTemporaryDir folder;
    const QByteArray pipe = QFile::encodeName(folder.filePath("pipe.jpg"));
    // Opening a pipe for reading normally waits until something opens it for writing. Nothing does
    // so here, so a plain blocking open would never return.
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    TPicture picture;
    try {
        picture.LoadFromFile(pipe);
        ADD_FAILURE() << "a pipe loaded";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(),
                  "Cannot open file \"" + QFile::decodeName(pipe) + "\". No such device");
    }
    // This device never reaches an end, so a load that read until the end of the file would not
    // finish.
    QFile::link("/dev/zero", folder.filePath("zero.jpg"));
    EXPECT_THROW(picture.LoadFromFile(QFile::encodeName(folder.filePath("zero.jpg"))), EInOutError);
}

TEST_F(Picture, AMessageHoldsALongPathOrExtensionShortened) {
    // Far longer than the system accepts for a name, so opening fails with "File name too long"
    // and the path has to be shortened in the message.
    const QByteArray folder(1024 * 1024, 'm');
    // The message names the absolute path, so the length it gives includes the working directory.
    // Here size() counts UTF-16 units, which equals the number of characters as long as that
    // directory has no surrogate pairs in its name.
    const QString full = QFile::decodeName(AbsoluteFilePath(folder + "/weg.jpg"));
    const QByteArray extension(1024 * 1024, 'e');
    const struct {
        QByteArray path;
        QString message;
    } cases[] = {
        {folder + "/weg.jpg", "Cannot open file \"" + full.left(120) + "…[" +
                                  QString::number(full.size()) + " characters]…" + full.right(120) +
                                  "\". File name too long"},
        {"kaart." + extension, "Unknown picture file extension (." + QString(120, 'e') +
                                   "…[1048576 characters]…" + QString(120, 'e') + ")"},
    };
    for (const auto& c : cases) {
        TPicture picture;
        try {
            picture.LoadFromFile(c.path);
            ADD_FAILURE() << "loaded";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

TEST_F(Picture, APathWithANulByteOpensNothing) {
    TPicture picture;
    // The length is passed because the constructor would otherwise stop at the NUL byte. A C
    // function given these 7 bytes would see only the name "a", which is why the load has to
    // refuse the path.
    EXPECT_THROW(picture.LoadFromFile(QByteArray("a\0b.jpg", 7)), EInOutError);
}

// Loads under one budget, counted in sizes of one file that is larger than a read at a time.
struct BudgetCase {
    const char* name;
    // Names of files that SetUp() puts in the temporary folder, loaded in this order.
    std::vector<const char*> loads;
    // The budget is budgetFiles * FileSize + budgetExtra, so 2 and -1 give 2 * 200000 - 1 = 399999
    // bytes: one too few for two different files.
    int budgetFiles;                   // the budget: this many files' sizes
    int budgetExtra;                   // and these bytes
    // Read with the same index as loads, so both lists must have the same length.
    std::vector<const char*> outcomes; // "" when it loads, else the message
    int heldFiles;                     // what counts against the budget afterwards
};

void PrintTo(const BudgetCase& c, std::ostream* out) {
    *out << c.name;
}

class Budget : public testing::TestWithParam<BudgetCase> {
protected:
    // The fixture must be shorter than this, since leftJustified() pads but does not cut. With a
    // longer one the held bytes would no longer be a multiple of FileSize.
    static constexpr qsizetype FileSize = 200000;
    void SetUp() override {
        StartJPEGModule();
        QFile fixture(QStringLiteral(TWEELO_TEST_DATA "/jpeg/baseline-420.jpg"));
        ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
        // A valid JPEG, padded after its end so that it is read in several parts.
        m_bytes = fixture.readAll().leftJustified(FileSize, '\0');
        // Differs from the other file in its last byte only, so a comparison finds the two equal
        // until the very end.
        QByteArray lastByte = m_bytes;
        lastByte.back() = 1;
        Write("big.jpg", m_bytes);
        Write("big-again.jpg", m_bytes);
        // JPEG bytes under another extension, to show that sharing equal bytes does not pass the
        // first file's format on to the second.
        Write("big.bmp", m_bytes);
        Write("big-last-byte.jpg", lastByte);
        Write("big-last-byte-again.jpg", lastByte);
        // Its size says 0, and it reads on for gigabytes.
        ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/pagemap"),
                                m_folder.filePath(QStringLiteral("endless.jpg"))));
    }
    void TearDown() override { StopJPEGModule(); }
    void Write(const char* name, const QByteArray& bytes) {
        QFile file(m_folder.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Remembers what was written, so that a loaded picture can be compared with its own file.
        // The key is a std::string, so the lookup goes by the text of the name and not by its
        // address.
        m_files[name] = bytes;
    }
    QByteArray Path(const char* name) const {
        return QFile::encodeName(m_folder.filePath(QLatin1String(name)));
    }

    QTemporaryDir m_folder;
    QByteArray m_bytes;
    std::map<std::string, QByteArray> m_files;
};

// A file that claims no size and never ends: the budget stops it before it is held, with little
// more than the budget taken at any moment, and a card list full of it is done at once.
TEST_F(Budget, StopsAnEndlessFileNearTheBudget) {
    constexpr qint64 Allowed = 64LL * 1024 * 1024;
    int outOfMemory = 0;
    const test_memory::Cost cost = test_memory::Measure([&] {
        // One budget covers all twelve loads, as it does when a whole deck is read.
        const TLoadBudget budget(Allowed);
        for (int card = 0; card < 12; ++card) {
            TPicture picture;
            try {
                picture.LoadFromFile(Path("endless.jpg"));
            } catch (const std::bad_alloc&) {
                ++outOfMemory;
            }
        }
    });
    EXPECT_EQ(outOfMemory, 12);
#ifndef TWEELO_TEST_ASAN // its allocator holds freed memory back for a while
    // Leaves 16 MiB beyond the budget for everything else. If failed loads kept their bytes,
    // twelve of them would come far above this.
    EXPECT_LT(cost.peakMiB, 64 + 16);
#endif
    EXPECT_LT(cost.seconds, 2.0);
}

TEST_P(Budget, HoldsEqualFilesOnceAndNoMoreThanItAllows) {
    const BudgetCase& c = GetParam();
    const TLoadBudget budget(c.budgetFiles * FileSize + c.budgetExtra);
    // Keeps the loaded pictures alive, so that each later one can be compared with them.
    std::vector<std::unique_ptr<TPicture>> pictures;
    for (size_t i = 0; i < c.loads.size(); ++i) {
        SCOPED_TRACE(c.loads[i]);
        auto picture = std::make_unique<TPicture>();
        QString outcome;
        try {
            picture->LoadFromFile(Path(c.loads[i]));
        } catch (const std::bad_alloc&) {
            outcome = "Out of memory";
        } catch (const Exception& e) {
            outcome = e.Message();
        }
        EXPECT_EQ(outcome, QString::fromUtf8(c.outcomes[i]));
        if (!outcome.isEmpty()) {
            EXPECT_TRUE(picture->Empty());
            continue;
        }
        // Its own picture object, holding exactly its own file's bytes.
        const auto* jpeg = dynamic_cast<const TJPEGImage*>(picture->Graphic());
        ASSERT_NE(jpeg, nullptr);
        EXPECT_EQ(jpeg->Data(), m_files[c.loads[i]]);
        EXPECT_EQ(jpeg->Width(), 64);
        for (const auto& earlier : pictures) {
            EXPECT_NE(earlier->Graphic(), picture->Graphic());
            // Only pictures that passed the cast above are in this list, so the result is not
            // null.
            const auto* other = dynamic_cast<const TJPEGImage*>(earlier->Graphic());
            // Equal bytes are held once.
            if (other->Data() == jpeg->Data()) {
                // Comparing addresses shows that the bytes are shared; equal contents alone would
                // also hold for two separate copies.
                EXPECT_EQ(other->Data().constData(), jpeg->Data().constData());
            }
        }
        pictures.push_back(std::move(picture));
    }
    // Files that failed to load and files equal to an earlier one must add nothing here.
    EXPECT_EQ(budget.Held(), c.heldFiles * FileSize);
}

// In new_bytes_beyond_the_budget the first file takes 200000 of 399999 bytes. The second needs
// 200000 more and is one byte short, while the third equals the first and costs nothing, so one
// file's size is held at the end.
INSTANTIATE_TEST_SUITE_P(
    Rule, Budget,
    testing::Values(
        BudgetCase{"equal_files_held_once",
                   {"big.jpg", "big-again.jpg", "big.jpg"},
                   1,
                   0,
                   {"", "", ""},
                   1},
        BudgetCase{
            "new_bytes_within_the_budget", {"big.jpg", "big-last-byte.jpg"}, 2, 0, {"", ""}, 2},
        // Equal to the first file up to its last read.
        BudgetCase{"new_bytes_beyond_the_budget",
                   {"big.jpg", "big-last-byte.jpg", "big-again.jpg"},
                   2,
                   -1,
                   {"", "Out of memory", ""},
                   1},
        // Equal to the first file until its end, and then to the second.
        BudgetCase{"equal_to_the_second_of_one_size",
                   {"big.jpg", "big-last-byte.jpg", "big-last-byte-again.jpg"},
                   2,
                   0,
                   {"", "", ""},
                   2},
        BudgetCase{
            "too_large_before_it_is_read", {"big-last-byte.jpg"}, 1, -1, {"Out of memory"}, 0},
        // Paid for as its bytes arrive, whatever size it claims; the second time it fails
        // without being read again.
        BudgetCase{"a_file_longer_than_it_claims",
                   {"big.jpg", "endless.jpg", "endless.jpg", "big-again.jpg"},
                   2,
                   0,
                   {"", "Out of memory", "Out of memory", ""},
                   1},
        BudgetCase{"equal_bytes_of_another_kind_load_as_that_kind",
                   {"big.jpg", "big.bmp"},
                   1,
                   0,
                   {"", "Bitmap image is not valid"},
                   1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
