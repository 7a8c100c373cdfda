#include "ui/SymbolIcon.h"

#include "ui/UiLog.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <QThread>
#include <QWidget>

#include <memory>

// The resources live in a static library; nothing would pull their registration into the
// executable unless code that is surely linked asks for it, and every window uses this file.
static void registerNuvraResources() {
    Q_INIT_RESOURCE(nuvra);
}

namespace nuvra {

namespace {

const ComponentLog console = uiLog("SymbolIcon");

const char symbolProperty[] = "symbolName";
const QString fallbackSymbol = QStringLiteral("circle");

void ensureResources() {
    static const bool registered = [] {
        registerNuvraResources();
        return true;
    }();
    Q_UNUSED(registered);
}

// The freedesktop names that show the same thing as a symbol. Symbols without a fitting standard
// icon are drawn from the bundled SVGs only.
const QHash<QString, QString>& themeNames() {
    static const QHash<QString, QString> names{
        {QStringLiteral("record.circle"), QStringLiteral("media-record")},
        {QStringLiteral("record.circle.fill"), QStringLiteral("media-record")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-ok-symbolic")},
        {QStringLiteral("calendar"), QStringLiteral("x-office-calendar")},
        {QStringLiteral("envelope"), QStringLiteral("mail-unread")},
        {QStringLiteral("ladybug"), QStringLiteral("tools-report-bug")},
        {QStringLiteral("text.magnifyingglass"), QStringLiteral("edit-find")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("edit-find")},
        {QStringLiteral("exclamationmark.shield.fill"), QStringLiteral("security-low")},
        {QStringLiteral("info.circle"), QStringLiteral("dialog-information")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("dialog-warning")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning")},
        {QStringLiteral("mic"), QStringLiteral("audio-input-microphone")},
        {QStringLiteral("mic.fill"), QStringLiteral("audio-input-microphone")},
        {QStringLiteral("mic.slash"), QStringLiteral("microphone-sensitivity-muted")},
        {QStringLiteral("play.fill"), QStringLiteral("media-playback-start")},
        {QStringLiteral("pause.fill"), QStringLiteral("media-playback-pause")},
        {QStringLiteral("stop.fill"), QStringLiteral("media-playback-stop")},
        {QStringLiteral("gearshape"), QStringLiteral("preferences-system")},
        {QStringLiteral("gear"), QStringLiteral("preferences-system")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("edit-copy")},
        {QStringLiteral("trash"), QStringLiteral("user-trash")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("xmark"), QStringLiteral("window-close")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("window-close")},
        {QStringLiteral("plus"), QStringLiteral("list-add")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("document-export")},
        {QStringLiteral("questionmark.circle"), QStringLiteral("help-contents")},
    };
    return names;
}

QString bundledPath(const QString& symbolName) {
    return QStringLiteral(":/nuvra/symbols/%1.svg").arg(symbolName);
}

QByteArray bundledDrawing(const QString& symbolName) {
    ensureResources();
    QFile file(bundledPath(symbolName));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Draws a bundled SVG in one colour: the drawings paint with "currentColor", replaced here by the
// tint, or, without one, by the application's text colour at the moment of drawing, so untinted
// symbols follow a change between light and dark.
class SymbolIconEngine : public QIconEngine {
public:
    SymbolIconEngine(QString symbolName, QByteArray drawing, QColor tint)
        : m_symbolName(std::move(symbolName))
        , m_drawing(std::move(drawing))
        , m_tint(tint) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor color = drawingColor();
        qreal opacity = color.alphaF();
        if (mode == QIcon::Disabled)
            opacity *= 0.4;
        color.setAlpha(255);
        if (color != m_rendererColor || !m_renderer) {
            QByteArray drawing = m_drawing;
            drawing.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
            m_renderer = std::make_unique<QSvgRenderer>(drawing);
            m_rendererColor = color;
        }
        if (!m_renderer->isValid())
            return;
        const int side = qMin(rect.width(), rect.height());
        const QRect square(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side,
                           side);
        painter->save();
        painter->setOpacity(painter->opacity() * opacity);
        painter->setRenderHint(QPainter::Antialiasing);
        m_renderer->render(painter, square);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // The same few symbols are drawn over and over (a row each in a long list, every repaint of
        // a button), and parsing and drawing an SVG each time held up the main thread. The drawing
        // is kept per symbol, colour, size and mode.
        const QCoreApplication* application = QCoreApplication::instance();
        const bool cacheable = application && QThread::currentThread() == application->thread();
        QString key;
        if (cacheable) {
            key = QStringLiteral("nuvra-symbol/%1/%2/%3x%4/%5")
                      .arg(m_symbolName)
                      .arg(drawingColor().rgba(), 0, 16)
                      .arg(size.width())
                      .arg(size.height())
                      .arg(int(mode));
            QPixmap cached;
            if (QPixmapCache::find(key, &cached))
                return cached;
        }
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        painter.end();
        if (cacheable)
            QPixmapCache::insert(key, pixmap);
        return pixmap;
    }

    // The tint, or the application's text colour now.
    QColor drawingColor() const {
        return m_tint.isValid() ? m_tint : QGuiApplication::palette().color(QPalette::WindowText);
    }

    QIconEngine* clone() const override { return new SymbolIconEngine(m_symbolName, m_drawing, m_tint); }
    QString key() const override { return QStringLiteral("nuvra-symbol"); }
    QString iconName() override { return m_symbolName; }

private:
    QString m_symbolName;
    QByteArray m_drawing;
    QColor m_tint;
    QColor m_rendererColor;
    std::unique_ptr<QSvgRenderer> m_renderer;
};

} // namespace

QIcon SymbolIcon::icon(const QString& symbolName, const QColor& tint) {
    if (!tint.isValid()) {
        const QString themeName = themeNames().value(symbolName);
        if (!themeName.isEmpty() && QIcon::hasThemeIcon(themeName))
            return QIcon::fromTheme(themeName);
    }
    QByteArray drawing = bundledDrawing(symbolName);
    if (drawing.isEmpty()) {
        console.debug().noquote() << "No picture for the symbol" << symbolName << "; drawing a circle.";
        drawing = bundledDrawing(fallbackSymbol);
    }
    return QIcon(new SymbolIconEngine(symbolName, drawing, tint));
}

QIcon SymbolIcon::applicationIcon() {
    ensureResources();
    return QIcon(QStringLiteral(":/nuvra/nuvra.svg"));
}

bool SymbolIcon::hasBundledDrawing(const QString& symbolName) {
    ensureResources();
    return QFile::exists(bundledPath(symbolName));
}

void SymbolIcon::tag(QWidget* widget, const QString& symbolName) {
    if (widget)
        widget->setProperty(symbolProperty, symbolName);
}

QString SymbolIcon::symbolOf(const QWidget* widget) {
    return widget ? widget->property(symbolProperty).toString() : QString();
}

} // namespace nuvra
