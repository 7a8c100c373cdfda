/*
 * Makes the labels, lines and rows that a notice is put together from. The functions return
 * widgets that the caller places in its own layouts; bulletRow and acknowledgementRow go further
 * and lay out a mark or a check box beside its text. The acknowledgement's words are a
 * CheckBoxLabel, which passes clicks on to the box.
 */
#include "settings/NoticeParts.h"

#include "ui/LongDate.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

namespace nuvra::NoticeParts {

namespace {

// QCheckBox does not wrap its own text, so the words stand in this label. It keeps a plain pointer
// to the box, which must exist for as long as the label can be clicked.
class CheckBoxLabel : public QLabel {
public:
    CheckBoxLabel(const QString& text, QCheckBox* box, QWidget* parent)
        : QLabel(parent)
        , m_box(box) {
        setTextFormat(Qt::PlainText);
        setText(text);
        setWordWrap(true);
        setCursor(Qt::PointingHandCursor);
        setBuddy(box);
    }

protected:
    // Toggles on release, and only if the pointer is still over the label, so dragging off it
    // cancels the click as it does on a button. toggle() emits toggled but not clicked, so code
    // that follows the box must listen to toggled.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            m_box->isEnabled())
            m_box->toggle();
        QLabel::mouseReleaseEvent(event);
    }

private:
    QCheckBox* m_box;
};

// Read from the palette at each paint so it follows a change between the light and dark appearance.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QColor color = palette().color(QPalette::WindowText);
        color.setAlphaF(0.12f);
        QPainter(this).fillRect(rect(), color);
    }
};

} // namespace

QLabel* bodyLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QWidget* divider(QWidget* parent) {
    return new Divider(parent);
}

QLabel* checkBoxLabel(const QString& text, QCheckBox* box, QWidget* parent) {
    return new CheckBoxLabel(text, box, parent);
}

QScrollArea* scrollArea(QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return area;
}

QLabel* headerIcon(const QString& symbol, int pixelSize, QWidget* parent) {
    QLabel* icon = StyleKit::symbolLabel(symbol, NuvraTheme::accent(), pixelSize, parent);
    icon->setFixedSize(pixelSize, pixelSize);
    return icon;
}

// The date is that of the local time zone: 23:30 UTC on 3 March reads as 4 March where the clock
// is one hour ahead.
QLabel* acknowledgedLabel(const QDateTime& timestamp, QWidget* parent) {
    auto* label = new QLabel(
        QStringLiteral("Acknowledged on ") + longDateWithoutWeekday(timestamp.toLocalTime().date()), parent);
    label->setObjectName(QStringLiteral("acknowledgedLabel"));
    QFont caption = label->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    label->setFont(caption);
    StyleKit::setTextColor(label, TextRole::secondary);
    return label;
}

// Installs a layout on row, which must not have one yet; mark and text become children of row.
QWidget* bulletRow(QWidget* row, QWidget* mark, QLabel* text) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(mark, 0, Qt::AlignTop);
    layout->addWidget(text, 1);
    return row;
}

// The layout comes back without a parent, so the caller must add it to one of its own. The box and
// the label already belong to parent.
AcknowledgementRow acknowledgementRow(const QString& text, QWidget* parent) {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(8);
    auto* box = new QCheckBox(parent);
    box->setObjectName(QStringLiteral("acknowledgementBox"));
    // The box has no text of its own, so a screen reader gets the words from here.
    box->setAccessibleName(text);
    QLabel* label = checkBoxLabel(text, box, parent);
    label->setObjectName(QStringLiteral("acknowledgementLabel"));
    QFont callout = label->font();
    callout.setPointSizeF(callout.pointSizeF() * 0.95);
    label->setFont(callout);
    layout->addWidget(box, 0, Qt::AlignTop);
    layout->addWidget(label, 1);
    return {layout, box};
}

} // namespace nuvra::NoticeParts
