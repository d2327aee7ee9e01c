// The list font between its plain request and QFont.
#include "mainwindow/gui/font_conversion.h"

#include <QtTest>

namespace mainwindowtest {

class FontConversionTest : public QObject {
    Q_OBJECT

  private slots:
    // The rows cover each style flag on its own, weights from 300 to 900, and a family that is not
    // installed. That last row shows the requested family name must come back from family() even
    // when no such face exists.
    void requestsComeBackFromTheirFont_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<int>("weight");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<bool>("underline");
        QTest::addColumn<bool>("strikeOut");
        QTest::newRow("plain") << "DejaVu Sans Mono" << 13 << 400 << false << false << false;
        QTest::newRow("bold italic") << "DejaVu Serif" << 20 << 700 << true << false << false;
        QTest::newRow("underline") << "DejaVu Sans" << 9 << 300 << false << true << false;
        QTest::newRow("strike-out") << "DejaVu Sans" << 40 << 900 << false << false << true;
        QTest::newRow("not installed")
            << "No Such Face 31 Characters Long" << 12 << 400 << true << true << true;
    }
    void requestsComeBackFromTheirFont() {
        QFETCH(QString, family);
        QFETCH(int, pixels);
        QFETCH(int, weight);
        QFETCH(bool, italic);
        QFETCH(bool, underline);
        QFETCH(bool, strikeOut);
        const mainwindow::FontRequest request{
            family.toStdString(), pixels, weight, italic, underline, strikeOut};
        // Only the one-argument ToQFont is used here, so every field of the request, pixel size
        // included, must land in the font.
        const QFont font = mainwindow::ToQFont(request);
        QCOMPARE(font.family(), family);
        QCOMPARE(font.pixelSize(), pixels);
        QCOMPARE(font.weight(), weight);
        QCOMPARE(font.italic(), italic);
        QCOMPARE(font.underline(), underline);
        QCOMPARE(font.strikeOut(), strikeOut);
        // The font has a pixel size, so converting it back at 96 dpi must return the request
        // unchanged. This checks the round trip in both directions.
        QCOMPARE(mainwindow::ToFontRequest(font, 96), request);
    }

    void defaultsOfTheRequestKeepTheBaseFont() {
        QFont base(QStringLiteral("DejaVu Sans"));
        base.setPixelSize(17);
        base.setWeight(QFont::DemiBold);
        // Only three fields are given, so italic, underline and strike-out are value-initialised
        // to false. A pixel size of 0 and a weight of 0 take the base font's 17 px and DemiBold,
        // while the family replaces the base's.
        const QFont font = mainwindow::ToQFont({"DejaVu Serif", 0, 0}, base);
        QCOMPARE(font.family(), QStringLiteral("DejaVu Serif"));
        QCOMPARE(font.pixelSize(), 17);
        QCOMPARE(font.weight(), QFont::DemiBold);
    }

    void fontsInPointsCountInPixelsAtTheScreensResolution() {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(12);
        // Point sizes become pixels as points × dpi / 72. For example, 12 × 96 / 72 = 16 and 12 ×
        // 120 / 72 = 20.
        QCOMPARE(mainwindow::ToFontRequest(font, 96).pixelSize, 16);
        QCOMPARE(mainwindow::ToFontRequest(font, 120).pixelSize, 20);

        QFont pixels(QStringLiteral("DejaVu Sans"));
        pixels.setPixelSize(16);
        // The reverse conversion gives 16 px × 72 / 96 = 12 pt. A font already sized in points
        // keeps its point size.
        QCOMPARE(mainwindow::InPoints(pixels, 96).pointSizeF(), 12.0);
        QCOMPARE(mainwindow::InPoints(font, 96).pointSizeF(), 12.0);  // already in points
    }
};

}  // namespace mainwindowtest

QTEST_MAIN(mainwindowtest::FontConversionTest)
#include "font_conversion_test.moc"
