#include "settings/SettingsTabPage.h"

#include "core/Error.h"
#include "services/OAuthError.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"

#include <QAbstractSpinBox>
#include <QAbstractTextDocumentLayout>
#include <QChildEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace nuvra {

namespace {

// The pages are taller than the window, and the wheel is how a user reaches their lower sections. A
// value control the pointer passes over on the way must not take the wheel and store a change
// nobody meant: it takes it once it has the focus, from a click or Tab, and until then the page
// scrolls. Watches every widget of the form, those added later included.
class WheelScrollsPage : public QObject {
public:
    WheelScrollsPage(QScrollArea& page, QWidget& form)
        : QObject(&page)
        , m_page(page) {
        watch(&form);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::ChildAdded:
            if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
                watch(child);
            break;
        case QEvent::Polish:
            if (auto* widget = qobject_cast<QWidget*>(watched))
                takeNoFocusFromTheWheel(widget);
            break;
        case QEvent::Wheel:
            if (auto* widget = qobject_cast<QWidget*>(watched);
                widget && isValueControl(widget) && !widget->hasFocus()) {
                QCoreApplication::sendEvent(m_page.verticalScrollBar(), event);
                return true;
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static bool isValueControl(const QWidget* widget) {
        return qobject_cast<const QComboBox*>(widget) || qobject_cast<const QSlider*>(widget) ||
               qobject_cast<const QAbstractSpinBox*>(widget);
    }

    // Focus from the wheel itself (Qt's default for these controls) would let the first notch
    // through; a click or Tab still gives it.
    static void takeNoFocusFromTheWheel(QWidget* widget) {
        if (isValueControl(widget) && widget->focusPolicy() == Qt::WheelFocus)
            widget->setFocusPolicy(Qt::StrongFocus);
    }

    // A widget announced by ChildAdded is still being made and shows its class only at its Polish;
    // one that comes made already (moved in from elsewhere) shows it now.
    void watch(QWidget* widget) {
        widget->installEventFilter(this);
        takeNoFocusFromTheWheel(widget);
        for (QWidget* child : widget->findChildren<QWidget*>()) {
            child->installEventFilter(this);
            takeNoFocusFromTheWheel(child);
        }
    }

    QScrollArea& m_page;
};

// A segment drawn from the palette at each paint: a style sheet would keep the colours it was
// polished with, and the chosen segment would lose its fill or its neighbours their text when the
// appearance changes between light and dark.
class SegmentButton : public QToolButton {
public:
    using QToolButton::QToolButton;

    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return QSize(std::max(72, metrics.horizontalAdvance(text()) + 24), metrics.height() + 8);
    }
    // Never squeezed below its text.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
        const QPalette& colors = palette();
        QColor fill = colors.color(group, isChecked() ? QPalette::Highlight : QPalette::Button);
        if (isDown() && !isChecked())
            fill = fill.darker(115);
        painter.fillRect(rect(), fill);
        painter.setPen(colors.color(group, hasFocus() ? QPalette::Highlight : QPalette::Mid));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        painter.setPen(colors.color(group, isChecked() ? QPalette::HighlightedText : QPalette::ButtonText));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }
};

} // namespace

SettingsTabPage::SettingsTabPage(QWidget* parent)
    : QScrollArea(parent)
    , m_content(new QWidget)
    , m_form(new QVBoxLayout(m_content)) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Shown at all times, as the form's scroll indicators are.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_content->setObjectName(QStringLiteral("formContent"));
    m_form->setContentsMargins(StyleKit::spacingWide, StyleKit::spacingLarge, StyleKit::spacingWide,
                               StyleKit::spacingWide);
    m_form->setSpacing(18);
    m_form->addStretch(1);
    setWidget(m_content);
    new WheelScrollsPage(*this, *m_content);
}

QSize SettingsTabPage::sizeHint() const {
    return QSize(320, 240);
}

QVBoxLayout* SettingsTabPage::addSection(const QString& title, const QString& objectName) {
    auto* group = new QGroupBox(title, m_content);
    group->setObjectName(objectName);
    group->setFlat(false);
    auto* content = new QVBoxLayout(group);
    content->setSpacing(StyleKit::spacingRegular);
    // Before the closing stretch, so the sections stay together at the top.
    m_form->insertWidget(m_form->count() - 1, group);
    return content;
}

QLabel* SettingsTabPage::captionLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scaleFont(label, captionScale);
    StyleKit::setTextColor(label, TextRole::secondary);
    return label;
}

QLabel* SettingsTabPage::calloutLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    scaleFont(label, calloutScale);
    return label;
}

void SettingsTabPage::scaleFont(QWidget* widget, qreal factor) {
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * factor);
    widget->setFont(font);
}

QToolButton* SettingsTabPage::segmentButton(const QString& text) {
    auto* segment = new SegmentButton;
    segment->setText(text);
    segment->setCheckable(true);
    segment->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    return segment;
}

QBoxLayout* SettingsTabPage::spacedRow(QWidget* leading, QWidget* trailing) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    if (leading)
        row->addWidget(leading, 0, Qt::AlignVCenter);
    row->addStretch(1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    return row;
}

QLabel* SettingsTabPage::plainLabel(const QString& text) {
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QLabel* SettingsTabPage::errorCaption(const QString& objectName) {
    QLabel* label = captionLabel(QString());
    label->setObjectName(objectName);
    StyleKit::setTextColor(label, StyleKit::legible(NuvraTheme::recordingRed()));
    label->hide();
    return label;
}

QLineEdit* SettingsTabPage::addressField(const QString& objectName) {
    auto* field = new QLineEdit;
    field->setObjectName(objectName);
    field->setReadOnly(true);
    field->hide();
    return field;
}

QString SettingsTabPage::unopenedAddress(const Error& error) {
    const auto* oauth = error.as<OAuthError>();
    return oauth && oauth->kind() == OAuthError::Kind::browserUnavailable ? oauth->message() : QString();
}

void SettingsTabPage::fitLines(QPlainTextEdit* field, int minimumLines, int maximumLines) {
    // A plain text document's layout measures its height in lines.
    const int lines = std::clamp(int(field->document()->documentLayout()->documentSize().height()),
                                 minimumLines, maximumLines);
    const QMargins margins = field->contentsMargins();
    const int frame = 2 * int(field->document()->documentMargin());
    field->setFixedHeight(lines * field->fontMetrics().lineSpacing() + frame + margins.top() +
                          margins.bottom());
}

} // namespace nuvra
