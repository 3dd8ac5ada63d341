/*
 * Loads the program's pictures through Qt's resource paths and checks what the windows rely on:
 * size, a clear corner, an opaque centre, and state pictures that can be told apart. The tests
 * that open a path themselves call InitVandrixResources first, while the icon test only asks
 * VandrixIcon.
 */
#include "Resources.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace {

struct ImageCase {
    const char* path;
    int size;
};

const ImageCase kImages[] = {
    {":/state/1.png", 12},
    {":/state/2.png", 12},
    {":/state/3.png", 12},
    {":/state/4.png", 12},
    {":/state/5.png", 12},
    {":/state/6.png", 12},
    {":/state/7.png", 12},
    {":/images/cookie.png", 16},
    {":/icons/vandrix-16.png", 16},
    {":/icons/vandrix-32.png", 32},
    {":/icons/vandrix-48.png", 48},
    {":/icons/vandrix-64.png", 64},
    {":/icons/vandrix-128.png", 128},
    {":/icons/vandrix-256.png", 256},
};

TEST(Resources, EveryImageLoadsAtItsSizeWithATransparentCornerAndAnOpaqueMiddle)
{
    InitVandrixResources();
    for (const ImageCase& c : kImages) {
        const QImage image(QString::fromLatin1(c.path));
        // A null image ends the whole test, since the pixel checks below need a loaded picture;
        // the rows after it are then not reached.
        ASSERT_FALSE(image.isNull()) << c.path << " is missing from the resources";
        EXPECT_EQ(image.size(), QSize(c.size, c.size)) << c.path;
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << c.path << ": the corner must show the list behind it";
        // For a 12 pixel image the middle is pixel (6, 6).
        EXPECT_EQ(qAlpha(image.pixel(c.size / 2, c.size / 2)), 255) << c.path << ": the middle must be opaque";
    }
}

TEST(Resources, TheSevenStateImagesAreDistinct)
{
    InitVandrixResources();
    // Starting b at a + 1 compares each of the 21 pairs once and no image with itself.
    for (int a = 1; a <= 7; ++a)
        for (int b = a + 1; b <= 7; ++b)
            EXPECT_NE(QImage(QString(":/state/%1.png").arg(a)), QImage(QString(":/state/%1.png").arg(b)))
                << "state images " << a << " and " << b << " would look the same in the list";
}

TEST(Resources, RegisteringTwiceListsEveryFileOnce)
{
    InitVandrixResources();
    InitVandrixResources();
    EXPECT_EQ(QDir(":/state").entryList().size(), 7) << QDir(":/state").entryList().join(",").toStdString();
}

TEST(Resources, TheIconHasEverySize)
{
    const QIcon icon = VandrixIcon();
    EXPECT_EQ(icon.availableSizes().size(), 6);
    EXPECT_FALSE(icon.pixmap(48, 48).isNull());
}

}  // namespace
