/*
 * Builds the rename dialog and reports its outcome through two callbacks. The Rename button and
 * Return in the field both end in rename(), while Cancel, Escape and closing the window go through
 * the dialog's rejected signal to the cancel callback. The event filter on the field sees Return
 * before the dialog does, which is why an empty name can be given by key but not by button.
 */
#include "panels/SpeakerRenameSheet.h"

#include "panels/PanelWidgets.h"
#include "panels/PlainText.h"
#include "ui/StyleKit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace nuvra {

SpeakerRenameSheet::SpeakerRenameSheet(QWidget* owner, const QString& speaker, const QString& currentName,
                                       std::function<void(const QString&)> onRename,
                                       std::function<void()> onCancel, DynamicTypeSize textSize)
    : Sheet(owner, true)
    , m_speaker(speaker)
    , m_currentName(currentName)
    , m_onRename(std::move(onRename))
    , m_onCancel(std::move(onCancel)) {
    setObjectName(QStringLiteral("SpeakerRenameSheet"));
    setWindowTitle(QStringLiteral("Rename Speaker"));
    setFixedWidth(sheetWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    auto* title = plainLabel(QStringLiteral("Rename Speaker"), this);
    title->setObjectName(QStringLiteral("renameTitle"));
    title->setFont(StyleKit::font(TextStyle::headline, textSize));
    layout->addWidget(title, 0, Qt::AlignHCenter);

    auto* current = plainLabel(QStringLiteral("Current: ") + currentName, this);
    current->setObjectName(QStringLiteral("currentNameLabel"));
    current->setFont(StyleKit::font(TextStyle::caption, textSize));
    StyleKit::setTextColor(current, StyleKit::secondaryText(current->palette()));
    current->setAlignment(Qt::AlignHCenter);
    current->setWordWrap(true);
    // The sheet's width less its two margins of 24: 280 - 48 = 232. The fixed width makes a long
    // name wrap instead of pressing against the fixed width of the sheet.
    current->setFixedWidth(sheetWidth - 48);
    layout->addWidget(current, 0, Qt::AlignHCenter);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("nameField"));
    m_field->setPlaceholderText(QStringLiteral("Enter name"));
    m_field->setFixedWidth(fieldWidth);
    m_field->setFont(StyleKit::font(TextStyle::body, textSize));
    // Filled before textChanged is connected, so the button's first state comes from the direct
    // enableRename() call below.
    m_field->setText(prefillName(speaker, currentName));
    m_field->installEventFilter(this);
    title->setBuddy(m_field);
    layout->addWidget(m_field, 0, Qt::AlignHCenter);

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // In a dialog a focused auto-default button takes over Return; with this off, Return stays
    // with Rename even while Cancel has the focus.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_renameButton = new QPushButton(QStringLiteral("Rename"), this);
    m_renameButton->setObjectName(QStringLiteral("renameButton"));
    m_renameButton->setDefault(true);
    connect(m_renameButton, &QPushButton::clicked, this, &SpeakerRenameSheet::rename);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(m_renameButton);
    buttons->addStretch();
    layout->addLayout(buttons);

    // The button refuses only an empty field; a name of spaces is the user's to give.
    const auto enableRename = [this] { m_renameButton->setEnabled(!m_field->text().isEmpty()); };
    connect(m_field, &QLineEdit::textChanged, this, enableRename);
    enableRename();

    // Listens to the signal rather than to the Cancel button, so that each way of rejecting the
    // dialog reaches the callback. An empty callback is skipped.
    connect(this, &QDialog::rejected, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
}

QString SpeakerRenameSheet::name() const {
    return m_field->text();
}

// With speaker "Speaker 2" and current name "Speaker 2" the result is empty and the placeholder
// shows; with "Dana" as the current name the result is "Dana".
QString SpeakerRenameSheet::prefillName(const QString& speaker, const QString& currentName) {
    return currentName == speaker ? QString() : currentName;
}

// Passes the text on untrimmed. It neither accepts nor hides the dialog, so calling it does not
// trigger the cancel callback either.
void SpeakerRenameSheet::rename() {
    if (m_onRename)
        m_onRename(m_field->text());
}

bool SpeakerRenameSheet::eventFilter(QObject* watched, QEvent* event) {
    // Return in the field renames with whatever it holds, also an empty name; taken here, it does
    // not reach the dialog, whose default button would rename a second time.
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Key_Enter is the key of the numeric keypad, which Qt reports apart from Return.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            rename();
            return true;
        }
    }
    return Sheet::eventFilter(watched, event);
}

} // namespace nuvra
