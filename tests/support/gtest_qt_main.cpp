// GoogleTest main for tests that need no display: a QApplication for those that need widgets
// (picture cells), a QGuiApplication (TWEELO_TEST_NO_WIDGETS) for those that draw pictures and
// text without them.
#if TWEELO_TEST_NO_WIDGETS
#include <QGuiApplication>
using TTestApplication = QGuiApplication;
#else
#include <QApplication>
using TTestApplication = QApplication;
#endif

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TTestApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
