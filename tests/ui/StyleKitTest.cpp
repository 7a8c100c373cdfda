// The style kit's looks as widgets show them after a change between light and dark, and the named
// colours it makes legible.
#include "TestRunner.h"

#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"
#include "ui/SymbolIcon.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace nuvra;

namespace {

// The colour of the most opaque pixel of a label's picture: the symbol's own ink.
QColor styleKitInk(const QLabel& label) {
    const QImage image = label.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    QColor ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QColor pixel = image.pixelColor(x, y); pixel.alpha() > ink.alpha() || !ink.isValid())
                ink = pixel;
    return ink;
}

bool styleKitSameRgb(const QColor& one, const QColor& other) {
    return qAbs(one.red() - other.red()) <= 2 && qAbs(one.green() - other.green()) <= 2 &&
           qAbs(one.blue() - other.blue()) <= 2;
}

} // namespace

class StyleKitTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_startPalette = QApplication::palette(); }
    void cleanup() { QApplication::setPalette(m_startPalette); }

    // Text colours, symbols and style sheets made from the palette are made again from the new one,
    // also under a panel with a style sheet of its own, whose children Qt does not hand its palette.
    void looksFollowAChangeOfAppearance_data() {
        QTest::addColumn<bool>("toDark");
        QTest::newRow("light to dark") << true;
        QTest::newRow("dark to light") << false;
    }

    void looksFollowAChangeOfAppearance() {
        QFETCH(bool, toDark);
        const QPalette start = toDark ? NuvraTheme::lightPalette() : NuvraTheme::darkPalette();
        const QPalette end = toDark ? NuvraTheme::darkPalette() : NuvraTheme::lightPalette();
        QApplication::setPalette(start);

        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* caption = new QLabel(QStringLiteral("Secondary words"));
        StyleKit::setTextColor(caption, TextRole::secondary);
        layout->addWidget(caption);
        auto* symbol = StyleKit::symbolLabel(QStringLiteral("mic.fill"), TextRole::primary, 16, &window);
        layout->addWidget(symbol);
        auto* field = new QPushButton(QStringLiteral("Framed"));
        StyleKit::setStyleSheet(field, [](const QPalette& palette) {
            return QStringLiteral("QPushButton { border: 1px solid %1; }")
                .arg(StyleKit::rgba(StyleKit::tertiaryText(palette)));
        });
        layout->addWidget(field);
        auto* panel = new QFrame;
        panel->setObjectName(QStringLiteral("tintedPanel"));
        StyleKit::setStyleSheet(panel, [](const QPalette&) {
            return QStringLiteral("QFrame#tintedPanel { background-color: %1; }")
                .arg(StyleKit::rgba(NuvraTheme::green(), 0.06));
        });
        auto* inner = new QLabel(QStringLiteral("Inside the panel"), panel);
        StyleKit::setTextColor(inner, TextRole::secondary);
        (new QVBoxLayout(panel))->addWidget(inner);
        layout->addWidget(panel);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(caption->palette().color(caption->foregroundRole()), StyleKit::secondaryText(start));
        QVERIFY(styleKitSameRgb(styleKitInk(*symbol), start.color(QPalette::WindowText)));

        QApplication::setPalette(end);
        QTRY_COMPARE(caption->palette().color(caption->foregroundRole()), StyleKit::secondaryText(end));
        QTRY_COMPARE(inner->palette().color(inner->foregroundRole()), StyleKit::secondaryText(end));
        QVERIFY(styleKitSameRgb(styleKitInk(*symbol), end.color(QPalette::WindowText)));
        QCOMPARE(SymbolIcon::symbolOf(symbol), QStringLiteral("mic.fill"));
        QTRY_VERIFY(field->styleSheet().contains(StyleKit::rgba(StyleKit::tertiaryText(end))));
    }

    // A later look of the same kind replaces the earlier one, which never comes back on a change.
    void aLaterLookReplacesTheEarlier() {
        QApplication::setPalette(NuvraTheme::lightPalette());
        QWidget window;
        auto* label = new QLabel(QStringLiteral("Status"), &window);
        StyleKit::setTextColor(label, StyleKit::orange());
        StyleKit::setTextColor(label, TextRole::primary);
        QApplication::setPalette(NuvraTheme::darkPalette());
        QTRY_COMPARE(label->palette().color(QPalette::WindowText),
                     NuvraTheme::darkPalette().color(QPalette::WindowText));
    }

    // A named colour too faint on the window is brought toward the text colour until it reads; one
    // that reads already stays as it is.
    void legibleColoursReadOnTheWindow_data() {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("kept");
        QTest::newRow("green on light") << NuvraTheme::green() << false << false;
        QTest::newRow("orange on light") << StyleKit::orange() << false << false;
        QTest::newRow("green on dark") << NuvraTheme::green() << true << true;
        QTest::newRow("orange on dark") << StyleKit::orange() << true << true;
    }

    void legibleColoursReadOnTheWindow() {
        QFETCH(QColor, color);
        QFETCH(bool, dark);
        QFETCH(bool, kept);
        const QPalette palette = dark ? NuvraTheme::darkPalette() : NuvraTheme::lightPalette();
        const QColor shown = StyleKit::legible(color).on(palette);
        QVERIFY(StyleKit::contrast(shown, palette.color(QPalette::Window)) >= 3.5);
        QCOMPARE(shown == color, kept);
        QCOMPARE(StyleKit::contrast(Qt::black, Qt::white), 21.0);
        QCOMPARE(StyleKit::contrast(color, color), 1.0);
    }

private:
    QPalette m_startPalette;
};

NUVRA_TEST(StyleKitTest)
#include "StyleKitTest.moc"
