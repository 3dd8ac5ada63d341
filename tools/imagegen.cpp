// Draws the program's images: the seven state balls of the shortcut list, the cookie image and
// the program icon. Run once after changing a drawing and commit the PNGs it writes:
//   vandrix_imagegen <resources/images folder>
// The letters are drawn as strokes rather than text so the output does not depend on the
// fonts of the machine that runs the generator.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>
#include <map>
#include <vector>

namespace {

struct BallColours {
    QColor light, body, rim;
};

// A shaded ball lit from the upper left, filling the image with a half-pixel margin.
void drawBall(QPainter& p, const QRectF& box, const BallColours& c)
{
    QRadialGradient shade(box.left() + box.width() * 0.36, box.top() + box.height() * 0.32,
                          box.width() * 0.72);
    shade.setColorAt(0.0, c.light);
    shade.setColorAt(0.55, c.body);
    shade.setColorAt(1.0, c.body.darker(135));
    p.setBrush(shade);
    p.setPen(QPen(c.rim, box.width() / 12.0));
    p.drawEllipse(box);
}

// Stroke paths of a capital letter in a 12 x 12 cell: D has a curved bowl, the others are
// polylines (X is two strokes).
QPainterPath letterPath(char letter)
{
    QPainterPath path;
    if (letter == 'D') {
        path.moveTo(4.0, 3.2);
        path.lineTo(4.0, 8.8);
        path.lineTo(5.6, 8.8);
        path.cubicTo(7.6, 8.8, 8.4, 7.4, 8.4, 6.0);
        path.cubicTo(8.4, 4.6, 7.6, 3.2, 5.6, 3.2);
        path.closeSubpath();
        return path;
    }
    using Stroke = std::vector<QPointF>;
    static const std::map<char, std::vector<Stroke>> strokes = {
        {'W', {{{2.9, 3.3}, {4.4, 8.8}, {6.0, 4.9}, {7.6, 8.8}, {9.1, 3.3}}}},
        {'M', {{{3.3, 8.8}, {3.3, 3.3}, {6.0, 6.6}, {8.7, 3.3}, {8.7, 8.8}}}},
        {'X', {{{3.9, 3.9}, {8.1, 8.1}}, {{8.1, 3.9}, {3.9, 8.1}}}},
        {'V', {{{3.2, 6.1}, {5.2, 8.2}, {8.9, 3.7}}}},  // a tick
    };
    const auto found = strokes.find(letter);
    if (found == strokes.end())
        return path;
    for (const Stroke& stroke : found->second) {
        path.moveTo(stroke.front());
        for (std::size_t i = 1; i < stroke.size(); ++i)
            path.lineTo(stroke[i]);
    }
    return path;
}

QImage newImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage stateImage(const BallColours& colours, char letter, const QColor& ink)
{
    QImage image = newImage(12);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawBall(p, QRectF(0.5, 0.5, 11.0, 11.0), colours);
    if (letter) {
        p.setBrush(Qt::NoBrush);
        QPen pen(ink, 1.35);
        pen.setJoinStyle(Qt::MiterJoin);
        pen.setCapStyle(Qt::FlatCap);
        if (letter == 'X' || letter == 'V') {
            pen.setWidthF(1.5);
            pen.setCapStyle(Qt::RoundCap);
        }
        p.setPen(pen);
        p.drawPath(letterPath(letter));
    }
    return image;
}

// A round biscuit with a bite out of its upper right and a few chocolate chips.
QImage cookieImage()
{
    QImage image = newImage(16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath biscuit;
    biscuit.addEllipse(QRectF(0.8, 1.2, 14.4, 14.0));
    QPainterPath bite;
    bite.addEllipse(QRectF(9.8, -0.9, 7.0, 7.0));
    const QPainterPath shape = biscuit.subtracted(bite);

    QRadialGradient dough(5.5, 6.0, 10.0);
    dough.setColorAt(0.0, QColor(0xf2, 0xc7, 0x7e));
    dough.setColorAt(0.7, QColor(0xd9, 0x9a, 0x4e));
    dough.setColorAt(1.0, QColor(0xb5, 0x76, 0x32));
    p.setBrush(dough);
    p.setPen(QPen(QColor(0x7a, 0x4a, 0x1c), 0.9));
    p.drawPath(shape);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x4a, 0x2a, 0x12));
    const QPointF chips[] = {{4.6, 5.4}, {8.4, 4.2}, {4.0, 10.2}, {8.0, 8.6}, {11.6, 10.6}, {7.6, 12.6}};
    for (const QPointF& chip : chips)
        p.drawEllipse(chip, 1.05, 0.95);
    return image;
}

// The program icon: a browser page with the narrow bar docked at its right edge, the bar
// showing a list of state balls. Drawn on a 256-unit canvas and scaled to the size asked for.
QImage iconImage(int size)
{
    QImage image = newImage(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);

    // The page: a rounded blue tile.
    QLinearGradient sky(0, 16, 0, 240);
    sky.setColorAt(0.0, QColor(0x3d, 0x8b, 0xe0));
    sky.setColorAt(1.0, QColor(0x1f, 0x5a, 0xa8));
    p.setPen(QPen(QColor(0x17, 0x44, 0x80), 6));
    p.setBrush(sky);
    p.drawRoundedRect(QRectF(14, 22, 228, 212), 34, 34);

    // Form lines on the page, the fields the program remembers.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 215));
    for (int row = 0; row < 4; ++row)
        p.drawRoundedRect(QRectF(38, 66 + row * 40, 100, 20), 6, 6);

    // The docked bar.
    QLinearGradient bar(152, 0, 226, 0);
    bar.setColorAt(0.0, QColor(0xf7, 0xf7, 0xf4));
    bar.setColorAt(1.0, QColor(0xdc, 0xdf, 0xe4));
    p.setPen(QPen(QColor(0x17, 0x44, 0x80), 5));
    p.setBrush(bar);
    p.drawRoundedRect(QRectF(154, 40, 72, 176), 14, 14);

    const BallColours green{QColor(0xc8, 0xff, 0xb0), QColor(0x2f, 0xb5, 0x2a), QColor(0x1a, 0x6a, 0x17)};
    const BallColours red{QColor(0xff, 0xc0, 0xb0), QColor(0xe0, 0x2b, 0x1c), QColor(0x80, 0x14, 0x0c)};
    const BallColours white{QColor(0xff, 0xff, 0xff), QColor(0xee, 0xee, 0xea), QColor(0x8a, 0x8a, 0x86)};
    const BallColours* balls[] = {&green, &white, &red, &green};
    for (int row = 0; row < 4; ++row) {
        drawBall(p, QRectF(166, 56 + row * 40, 28, 28), *balls[row]);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x55, 0x5b, 0x66));
        p.drawRoundedRect(QRectF(199, 66 + row * 40, 18, 8), 3, 3);
    }
    return image;
}

bool save(const QImage& image, const QString& path)
{
    if (image.save(path, "PNG")) {
        std::printf("%s\n", qPrintable(path));
        return true;
    }
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <images folder>\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.filePath("state")) || !QDir().mkpath(out.filePath("icons")))
        return 1;

    const BallColours white{QColor(0xff, 0xff, 0xff), QColor(0xf0, 0xf0, 0xec), QColor(0x80, 0x80, 0x7c)};
    const BallColours green{QColor(0xd6, 0xff, 0xc4), QColor(0x3c, 0xc8, 0x34), QColor(0x1d, 0x70, 0x19)};
    const BallColours red{QColor(0xff, 0xc8, 0xb8), QColor(0xe2, 0x2e, 0x1e), QColor(0x86, 0x16, 0x0e)};
    const BallColours grey{QColor(0xf2, 0xf2, 0xf2), QColor(0xb4, 0xb4, 0xb4), QColor(0x6a, 0x6a, 0x6a)};
    const QColor greenInk(0x0b, 0x30, 0x0a);
    const QColor greyInk(0x30, 0x30, 0x30);
    const BallColours blue{QColor(0xd0, 0xe6, 0xff), QColor(0x2f, 0x7c, 0xe0), QColor(0x15, 0x3e, 0x8a)};

    bool ok = true;
    ok &= save(stateImage(white, 0, {}), out.filePath("state/1.png"));
    ok &= save(stateImage(green, 'D', greenInk), out.filePath("state/2.png"));
    ok &= save(stateImage(green, 'W', greenInk), out.filePath("state/3.png"));
    ok &= save(stateImage(green, 'M', greenInk), out.filePath("state/4.png"));
    ok &= save(stateImage(red, 0, {}), out.filePath("state/5.png"));
    ok &= save(stateImage(grey, 'X', greyInk), out.filePath("state/6.png"));
    ok &= save(stateImage(blue, 'V', Qt::white), out.filePath("state/7.png"));
    ok &= save(cookieImage(), out.filePath("cookie.png"));
    for (int size : {16, 32, 48, 64, 128, 256})
        ok &= save(iconImage(size), out.filePath(QString("icons/vandrix-%1.png").arg(size)));
    return ok ? 0 : 1;
}
