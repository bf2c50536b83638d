// Runs in its own program: fontconfig reads its configuration once, when the application starts.

#include "KVFontAlias.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QRawFont>

namespace {
// Set in main before QApplication exists and read by the first test, since installing cannot wait
// until a test runs.
bool g_installed = false;
}

TEST(FontAlias, FileLiesNextToTheExecutableAndIsInForce) {
    ASSERT_TRUE(g_installed);
    const QString path = QCoreApplication::applicationDirPath() + "/brevanta-fonts.conf";
    EXPECT_TRUE(QFile::exists(path));
    // The variable holds bytes in the file system's encoding, so it is decoded before being
    // compared with a QString.
    EXPECT_EQ(QFile::decodeName(qgetenv("FONTCONFIG_FILE")), path);
}

TEST(FontAlias, DengXianResolvesToTheSameCjkFont) {
    // QFontInfo reports the font that was really matched, whereas QFont::family would only repeat
    // the requested name.
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("等线"), 12)).family(),
              QStringLiteral("WenQuanYi Zen Hei"));
}

TEST(FontAlias, HeiTiResolvesToAFontWithChineseGlyphs) {
    const QFont font(QStringLiteral("黑体"), 12);
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("WenQuanYi Zen Hei"));
    // A matching family name does not prove that the glyphs exist, so the font itself is asked for
    // each character.
    const QRawFont raw = QRawFont::fromFont(font);
    ASSERT_TRUE(raw.isValid());
    for (const char32_t character : {U'黑', U'体', U'开', U'启', U'关', U'闭'}) {
        EXPECT_TRUE(raw.supportsCharacter(static_cast<uint>(character)))
            << static_cast<unsigned>(character);
    }

    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image's pixels are read.
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("黑体"));
    }
    int ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The comparison adds 1 for each pixel darker than mid-gray, which leaves out the
            // faint edges of smoothed strokes.
            ink += qGray(image.pixel(x, y)) < 128;
        }
    }
    EXPECT_GT(ink, 40) << "the glyphs draw visible strokes";
}

TEST(FontAlias, AnUnwritableFolderChangesNothing) {
    const QByteArray before = qgetenv("FONTCONFIG_FILE");
    // Nothing can be created under /proc, even by root, so the failure does not depend on the
    // user's rights.
    EXPECT_TRUE(KVFontAlias::install(QStringLiteral("/proc/no-such-folder")).isEmpty());
    EXPECT_EQ(qgetenv("FONTCONFIG_FILE"), before);
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // This must come before QApplication, which loads the fonts; an alias installed later would
    // not be seen.
    g_installed = KVFontAlias::installNextToExecutable();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
