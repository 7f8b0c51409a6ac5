/*
 * Tests the symbol icons from their table to their pixels. One helper reads the names straight
 * from symbols.map and another collects the names used in the sources, so the library's answers
 * are held against the files themselves. The drawing tests paint icons into small images and
 * compare pixels: for coverage, for colour, and against the SVG rendered directly. Some checks
 * depend on what was asked for earlier, because an unknown name is logged once per process and an
 * icon's drawing is kept after its first use.
 */
#include "platform/views/SymbolIcons.h"
#include "platform/SystemLog.h"
#include "support/QtPrinters.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace velmora;

namespace {

// Takes the first whitespace-separated field of each entry. Names and the # of a comment must
// start in the first column, because a line with leading blanks yields an empty name. A file that
// cannot be opened gives an empty list, which the size checks in the tests then catch.
QStringList namesInTable() {
    QFile table(QStringLiteral(VELMORA_SOURCE_DIR "/src/platform/views/symbols.map"));
    EXPECT_TRUE(table.open(QIODevice::ReadOnly));
    QStringList names;
    const auto lines = QString::fromUtf8(table.readAll()).split(QLatin1Char('\n'));
    for (const QString& line : lines)
        if (!line.trimmed().isEmpty() && !line.startsWith(QLatin1Char('#')))
            names.append(line.section(QRegularExpression(QStringLiteral("\\s+")), 0, 0));
    // SymbolIcons::names() is compared with this list element by element, so the order of lines in
    // the table must not matter. A name entered twice stays in twice.
    names.sort();
    return names;
}

// The symbol names the code can hand to SymbolIcons: every dotted lower-case literal
// ("clock.fill") that is not a domain, a file or library name, a log category, an extended
// attribute or a Ruby call, and every plain word literal on a line that speaks of a symbol or an
// icon ("hourglass").
QSet<QString> symbolNamesInSources() {
    // The whole literal has to fit between its quotes: "clock.fill" is captured, while a literal
    // with a capital, a space, a hyphen or a slash is passed over.
    static const QRegularExpression literal(QStringLiteral("\"([a-z][a-z0-9]*(?:\\.[a-z0-9]+)*)\""));
    static const QRegularExpression symbolLine(QStringLiteral("symbol|icon"),
                                               QRegularExpression::CaseInsensitiveOption);
    // What matches here is never looked up in the table, so keep each pattern narrow. "config.yml"
    // goes by its ending and "libpq.so.5" by its first letters.
    static const QRegularExpression notASymbol(QStringLiteral(
        "^(com\\.velmora|velmora\\.|t\\.|v[0-9]|lib|binding\\.|security\\.)|"
        "\\.(test|com|net|org|local|app|yml|db|json|rb|ru|py|mod|toml|txt|lock|desktop|dylib|so(\\.[0-9]+)?)$|"
        "^(config\\.assets|querybuilder\\.discovery|records\\.export)$"));
    QSet<QString> names;
    QDirIterator files(QStringLiteral(VELMORA_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            // Judged one line at a time: a plain word such as "hourglass" counts only if "symbol"
            // or "icon" stands on the same line, in any case. Dotted names need no such hint.
            const bool speaksOfSymbols = line.contains(symbolLine);
            for (auto match = literal.globalMatch(line); match.hasNext();) {
                const QString text = match.next().captured(1);
                const bool dotted = text.contains(QLatin1Char('.'));
                if ((dotted || speaksOfSymbols) && !text.contains(notASymbol))
                    names.insert(text);
            }
        }
    }
    return names;
}

QImage render(const QIcon& icon) {
    QImage image(32, 32, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; without the fill, paintedPixels() would count
    // leftovers.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, image.rect());
    return image;
}

// Counts any pixel that is not fully transparent, so the faint edges left by antialiasing count as
// well.
int paintedPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return count;
}

} // namespace

TEST(SymbolIcons, EveryNameInTheTableIsAnEmbeddedIconThatDraws) {
    test::TempHome home;
    const QStringList names = namesInTable();
    // Guards the loop below, which would pass without checking anything if the table were read as
    // empty.
    ASSERT_GT(names.size(), 100);
    EXPECT_EQ(SymbolIcons::names(), names);
    // Asked for before the capture starts, so that nothing logged about this unknown name can
    // upset the check for an empty log at the end.
    const QByteArray fallback = SymbolIcons::svg(QStringLiteral("no.such.symbol"));
    for (const char* required : {"gear", "info.circle", "doc.text.fill", "leaf.fill", "trash", "play.fill",
                                 "exclamationmark.triangle.fill", "xmark.circle.fill", "server.rack"})
        EXPECT_TRUE(names.contains(QLatin1String(required))) << required;

    LogCapture log;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(SymbolIcons::contains(name));
        const QByteArray svg = SymbolIcons::svg(name);
        // A table entry that led to no drawing of its own could show up as the fallback, which is
        // itself a picture that draws.
        EXPECT_NE(svg, fallback);
        EXPECT_TRUE(QSvgRenderer(svg).isValid());
        // Valid SVG can still paint nothing, hence a floor of 10 out of the 32 x 32 = 1024 pixels.
        EXPECT_GT(paintedPixels(render(SymbolIcons::icon(name))), 10);
    }
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(SymbolIcons, EverySymbolNameTheCodeUsesHasAnEntry) {
    const QSet<QString> used = symbolNamesInSources();
    // If the scan stopped finding literals, the loop would have nothing to fail on.
    ASSERT_GT(used.size(), 50);
    const QStringList mapped = namesInTable();
    for (const QString& name : used)
        EXPECT_TRUE(mapped.contains(name)) << "no entry in symbols.map for \"" << name.toStdString() << '"';
}

TEST(SymbolIcons, AnUnknownNameShowsTheFallbackAndIsLoggedOnce) {
    test::TempHome home;
    LogCapture log;
    // Unique, since each name is logged only once per process.
    const QString unknown = QStringLiteral("sparkles.") + QUuid::createUuid().toString(QUuid::Id128);

    EXPECT_FALSE(SymbolIcons::contains(unknown));
    const QIcon icon = SymbolIcons::icon(unknown);
    EXPECT_FALSE(icon.isNull());
    EXPECT_GT(paintedPixels(render(icon)), 10);
    // Two different unknown names must give the same picture, and the next line makes sure it is
    // not simply that of a known symbol.
    EXPECT_EQ(render(icon), render(SymbolIcons::icon(QStringLiteral("another.unknown.name"))));
    EXPECT_NE(render(icon), render(SymbolIcons::icon(QStringLiteral("gear"))));
    // The second request for the same name must add no line to the log. The count below compares
    // whole lines, so the message for the other unknown name does not enter into it.
    SymbolIcons::icon(unknown);

    EXPECT_EQ(log.lines().count(QStringLiteral("No icon for the symbol \"") + unknown +
                                QStringLiteral("\"; showing a fallback")),
              1);
}

TEST(SymbolIcons, ATintRecoloursTheShape) {
    test::TempHome home;
    const QImage plain = render(SymbolIcons::icon(QStringLiteral("gear")));
    const QImage green = render(SymbolIcons::icon(QStringLiteral("gear"), QColor(0, 200, 0)));
    int greenPixels = 0;
    for (int y = 0; y < green.height(); ++y)
        for (int x = 0; x < green.width(); ++x) {
            const QRgb p = green.pixel(x, y);
            // The tint (0, 200, 0) passes with green 200 > 150 and red 0 < 50; the alpha limit
            // leaves out thin edge pixels.
            greenPixels += qAlpha(p) > 128 && qGreen(p) > 150 && qRed(p) < 50 ? 1 : 0;
        }
    EXPECT_GT(greenPixels, 10);
    // Tinting changes the colour only, so the covered area must stay the same.
    EXPECT_EQ(paintedPixels(plain), paintedPixels(green));
}

namespace {

// The SVG drawn straight onto a painter, scaled to fit and centred in `rect`, as an icon draws it.
void drawShapes(QPainter& painter, const QByteArray& svg, const QRect& rect, bool disabled) {
    QSvgRenderer renderer(svg);
    QSizeF size = renderer.defaultSize();
    // A square drawing put into the 34 x 30 case becomes 30 x 30, leaving 2 pixels free on its
    // left and right.
    size.scale(rect.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(), size);
    // The centre is taken in floating point. For QRect(2, 3, 34, 30) this gives (19, 18), whereas
    // QRect::center() rounds to (18, 17) and would shift the drawing by a pixel.
    target.moveCenter(QRectF(rect).center());
    painter.save();
    if (disabled)
        painter.setOpacity(0.4);
    renderer.render(&painter, target);
    painter.restore();
}

// The largest difference of one colour channel between two images of the same size.
int largestDifference(const QImage& a, const QImage& b) {
    // Images of different sizes count as fully different. Starting at 255 also skips the loops, so
    // b is never read outside its bounds.
    int largest = a.size() == b.size() ? 0 : 255;
    for (int y = 0; largest < 255 && y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q), qAlpha(p) - qAlpha(q)})
                largest = std::max(largest, std::abs(d));
        }
    return largest;
}

// A canvas with something under the icon, so drawing over it is checked too.
QImage canvas() {
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(250, 240, 200));
    return image;
}

} // namespace

// An icon is drawn from a kept image of its size where that image lands on whole pixels; every
// draw, the first and the later ones, at each size, place, state and painter, matches the SVG's
// shapes drawn straight onto the same painter.
TEST(SymbolIcons, AnIconDrawsAsItsShapesAtEverySizePlaceAndPainter) {
    test::TempHome home;
    const QColor tint(0, 120, 255);
    QByteArray svg = SymbolIcons::svg(QStringLiteral("globe"));
    // Gives the reference the icon's tint: each #232629 in the SVG text becomes "#0078ff", the
    // name of (0, 120, 255).
    svg.replace("#232629", tint.name().toLatin1());
    const QIcon icon = SymbolIcons::icon(QStringLiteral("globe"), tint);
    const QIcon copy = SymbolIcons::icon(QStringLiteral("globe"), tint); // shares the drawing
    // The last two cases are those where a 16 x 16 image does not fit as it is: a move by 9.5 puts
    // its edges between pixels, and a scale of 2 spreads it over 32 x 32.
    struct Case {
        const char* name;
        QRect rect;
        QTransform transform;
        bool antialiased;
        bool disabled;
    } cases[] = {
        {"16 at the corner", QRect(0, 0, 16, 16), {}, false, false},
        {"16 at an offset", QRect(5, 7, 16, 16), {}, false, false},
        {"16 with antialiasing asked for", QRect(5, 7, 16, 16), {}, true, false},
        {"disabled", QRect(5, 7, 16, 16), {}, false, true},
        {"34, not square", QRect(2, 3, 34, 30), {}, false, false},
        {"moved by whole pixels", QRect(0, 0, 16, 16), QTransform::fromTranslate(9, 4), false, false},
        {"moved by half a pixel", QRect(0, 0, 16, 16), QTransform::fromTranslate(9.5, 4.5), false, false},
        {"scaled", QRect(0, 0, 16, 16), QTransform::fromScale(2, 2), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage expected = canvas();
        {
            // The inner scope ends this painter before the image is read for comparison.
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::Antialiasing, c.antialiased);
            painter.setTransform(c.transform);
            drawShapes(painter, svg, c.rect, c.disabled);
        }
        // The first icon is listed twice to compare its first draw and a repeated one; the copy
        // then checks a separately requested icon.
        for (const QIcon* drawn : {&icon, &icon, &copy}) {
            QImage actual = canvas();
            QPainter painter(&actual);
            painter.setRenderHint(QPainter::Antialiasing, c.antialiased);
            painter.setTransform(c.transform);
            drawn->paint(&painter, c.rect, Qt::AlignCenter, c.disabled ? QIcon::Disabled : QIcon::Normal);
            painter.end();
            // Two steps of 255 per channel are allowed for rounding when a kept image is blended
            // instead of the shapes.
            EXPECT_LE(largestDifference(actual, expected), 2);
        }
    }
}

// Icons of one symbol in different colours keep drawings of their own.
TEST(SymbolIcons, IconsOfOneSymbolInTwoColoursDrawInTheirOwn) {
    test::TempHome home;
    const QIcon red = SymbolIcons::icon(QStringLiteral("server.rack"), QColor(255, 0, 0));
    const QIcon blue = SymbolIcons::icon(QStringLiteral("server.rack"), QColor(0, 0, 255));
    const auto drawnAt16 = [](const QIcon& icon) {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        icon.paint(&painter, image.rect());
        return image;
    };
    // Red is drawn twice before blue, so a drawing kept under the symbol and size alone would come
    // back red for the blue icon and fail the EXPECT_NE.
    const QImage first = drawnAt16(red);
    EXPECT_EQ(drawnAt16(red), first);
    const QImage other = drawnAt16(blue);
    EXPECT_NE(other, first);
    EXPECT_EQ(paintedPixels(other), paintedPixels(first));
}
