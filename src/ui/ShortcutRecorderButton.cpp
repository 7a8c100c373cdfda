/*
 * Records a key combination by watching the key events of the whole application while the button
 * listens. A click or startListening() installs the button as an event filter on qApp;
 * eventFilter() then stores the combination, cancels, or lets the event go on. The setters refresh
 * label, size and painting before they signal. stopListening() leads back to rest after a recorded
 * key, on Escape, on a second click and when the button is hidden.
 */
#include "ui/ShortcutRecorderButton.h"

#include "ui/KeyNames.h"
#include "ui/NuvraTheme.h"
#include "ui/UiLog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace nuvra {

namespace {

const ComponentLog console = uiLog("ShortcutRecorder");

const QString listeningText = QStringLiteral("Press shortcut…");
constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 5;
constexpr qreal cornerRadius = 6;

QFont labelFont() {
    QFont font = QApplication::font();
    font.setPointSizeF(12);
    font.setWeight(QFont::Medium);
    return font;
}

bool carriesShortcutModifier(Qt::KeyboardModifiers modifiers) {
    // Shift alone does not make a hot key: Shift+K is still typing.
    return modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

} // namespace

ShortcutRecorderButton::ShortcutRecorderButton(int keyCode, int modifiers, std::function<void()> onChange,
                                               QWidget* parent)
    : QAbstractButton(parent)
    , m_keyCode(keyCode)
    , m_modifiers(modifiers)
    , m_onChange(std::move(onChange)) {
    setFont(labelFont());
    setCursor(Qt::PointingHandCursor);
    // Focus comes by Tab alone, so a click starts listening without taking the keyboard focus from
    // another widget.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setText(labelText());
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_isRecording)
            stopListening();
        else
            startListening();
    });
}

ShortcutRecorderButton::~ShortcutRecorderButton() {
    // No filter may outlive the button it calls back into.
    if (m_monitorInstalled && qApp)
        qApp->removeEventFilter(this);
}

void ShortcutRecorderButton::setKeyCode(int keyCode) {
    // An equal value ends here: recording the same key again emits no keyCodeChanged, though
    // m_onChange is still called.
    if (keyCode == m_keyCode)
        return;
    m_keyCode = keyCode;
    setText(labelText());
    updateGeometry();
    update();
    Q_EMIT keyCodeChanged(m_keyCode);
}

void ShortcutRecorderButton::setModifiers(int modifiers) {
    if (modifiers == m_modifiers)
        return;
    m_modifiers = modifiers;
    setText(labelText());
    updateGeometry();
    update();
    Q_EMIT modifiersChanged(m_modifiers);
}

QString ShortcutRecorderButton::labelText() const {
    return m_isRecording ? listeningText : shortcutText(m_keyCode, m_modifiers);
}

void ShortcutRecorderButton::startListening() {
    if (m_isRecording)
        return;
    m_isRecording = true;
    // An application-wide filter sees the key whichever widget has the focus. m_monitorInstalled
    // notes that it is in place, so that it is taken out only when it was put in.
    if (qApp && !m_monitorInstalled) {
        qApp->installEventFilter(this);
        m_monitorInstalled = true;
    }
    console.debug() << "Listening for a shortcut.";
    setText(labelText());
    updateGeometry();
    update();
    Q_EMIT isRecordingChanged(true);
}

void ShortcutRecorderButton::stopListening() {
    // The filter is removed apart from the check of m_isRecording, so a call when the button is at
    // rest changes nothing and emits no signal.
    if (m_monitorInstalled) {
        if (qApp)
            qApp->removeEventFilter(this);
        m_monitorInstalled = false;
    }
    if (!m_isRecording)
        return;
    m_isRecording = false;
    setText(labelText());
    updateGeometry();
    update();
    Q_EMIT isRecordingChanged(false);
}

bool ShortcutRecorderButton::eventFilter(QObject* watched, QEvent* event) {
    // Qt sends ShortcutOverride ahead of KeyPress for the same key, so one press passes here
    // twice: first to be claimed, then to be stored.
    if (!m_isRecording || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
        return QAbstractButton::eventFilter(watched, event);

    auto* keyEvent = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = keyEvent->modifiers();
    const bool qualifies = carriesShortcutModifier(modifiers);
    // Any key but a modifier, also one without a name, which then shows as "Key" and its number.
    const std::optional<int> code = recordedKeyCode(Qt::Key(keyEvent->key()), keyEvent->nativeVirtualKey(),
                                                    modifiers.testFlag(Qt::KeypadModifier));
    const bool escape = keyEvent->key() == Qt::Key_Escape;

    if (event->type() == QEvent::ShortcutOverride) {
        // The combination is the user's answer, not a command: claim it before the application's
        // own shortcuts (a menu's Ctrl+Shift+K) act on it, so that the key press itself arrives.
        if ((qualifies && code) || escape) {
            event->accept();
            return true;
        }
        return false;
    }

    if (qualifies) {
        // A press of a modifier alone has no key code yet; listening goes on for the key.
        if (!code)
            return false;
        // Listening is still on here, so both setters leave the label at the prompt and
        // stopListening() puts up the new shortcut. A handler of keyCodeChanged still reads the
        // old modifiers: going from Ctrl+K to Alt+J, it sees J with Ctrl.
        setKeyCode(*code);
        setModifiers(storedModifiers(modifiers));
        stopListening();
        console.debug().noquote() << "New shortcut" << labelText();
        // Called through a copy: the owner may delete this button, and with it the member, inside it.
        if (const auto callback = m_onChange)
            callback();
        return true;
    }
    if (escape) {
        stopListening();
        return true;
    }
    return false;
}

void ShortcutRecorderButton::hideEvent(QHideEvent* event) {
    QAbstractButton::hideEvent(event);
    // A hidden button must not go on claiming key presses meant for the rest of the application.
    stopListening();
}

// With a fixed size policy this hint is the button's size in a layout, hence updateGeometry()
// after each change of label. A text of 80 by 15 gives 100 by 25.
QSize ShortcutRecorderButton::sizeHint() const {
    const QFontMetrics metrics(font());
    const QSize text = metrics.size(Qt::TextSingleLine, labelText());
    return {text.width() + 2 * horizontalPadding, text.height() + 2 * verticalPadding};
}

void ShortcutRecorderButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = palette().color(QPalette::WindowText);
    const QColor accent = NuvraTheme::accent();

    // Inset by half the 0.5 pen, so that the outline, drawn centred on its path, stays inside the
    // widget. The focus ring is inset further by half its own 1.5 pen, which keeps it within this
    // frame.
    const QRectF frame = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    painter.setPen(QPen(
        m_isRecording ? NuvraTheme::withOpacity(accent, 0.4) : NuvraTheme::withOpacity(primary, 0.12), 0.5));
    painter.setBrush(m_isRecording ? NuvraTheme::withOpacity(accent, 0.1)
                                   : NuvraTheme::withOpacity(primary, 0.06));
    painter.drawRoundedRect(frame, cornerRadius, cornerRadius);

    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame.adjusted(0.75, 0.75, -0.75, -0.75), cornerRadius, cornerRadius);
    }

    painter.setPen(m_isRecording ? accent : primary);
    painter.setFont(font());
    painter.drawText(
        rect().adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding),
        Qt::AlignCenter, labelText());
}

} // namespace nuvra
