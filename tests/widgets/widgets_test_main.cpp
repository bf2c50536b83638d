// Widgets need a QApplication, which GoogleTest's own main does not create.

#include "KVFontAlias.h"

#include <gtest/gtest.h>
#include <QApplication>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The forms' "黑体" then renders with the CJK font in the gallery image.
    KVFontAlias::installNextToExecutable();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
