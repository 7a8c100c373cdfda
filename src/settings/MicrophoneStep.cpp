/*
 * Builds one radio button per input device below a "System Default" button and ties them to the
 * microphone id in AppSettings. A click writes the id to the store, and the store's
 * selectedMicIDChanged brings control back to showSelectedMic, so a change made elsewhere shows
 * here too. The constructor and a later device list both go through showDevices, which rebuilds
 * the buttons and then checks the stored one. It needs the layout and the button group, so these
 * are made first.
 */
#include "settings/MicrophoneStep.h"

#include "core/AppSettings.h"
#include "settings/OnboardingParts.h"
#include "settings/OnboardingView.h"
#include "ui/NuvraTheme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace nuvra {

namespace {

// In pixels; a longer list scrolls inside the step instead of stretching it.
constexpr int micListMaximumHeight = 200;
// Holds the device's id on its button. The "System Default" button goes without it, and reading it
// there gives an invalid QVariant.
const char* const micIDProperty = "micID";

} // namespace

MicrophoneStep::MicrophoneStep(AppSettings& settings, const QList<AudioCapture::InputDevice>& devices,
                               QWidget* parent)
    : QWidget(parent)
    , m_settings(settings) {
    using namespace OnboardingParts;
    QVBoxLayout* column = stepColumn(this);
    column->addSpacing(20);
    addHeader(column, QStringLiteral("mic.fill"), 40, NuvraTheme::teal(), OnboardingView::microphone);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("micScrollArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(micListMaximumHeight);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(40, 0, 40, 0);
    auto* label = new QLabel(QStringLiteral("Input Device:"));
    label->setObjectName(QStringLiteral("micChoicesLabel"));
    row->addWidget(label, 0, Qt::AlignTop);
    m_micChoices = new QWidget;
    m_micChoices->setObjectName(QStringLiteral("micChoices"));
    label->setBuddy(m_micChoices);
    auto* choices = new QVBoxLayout(m_micChoices);
    choices->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_micChoices, 1, Qt::AlignTop);
    scroll->setWidget(content);
    column->addWidget(scroll);
    closeColumn(column);

    m_micGroup = new QButtonGroup(m_micChoices);
    // buttonClicked comes from the user alone; showing the stored choice checks buttons without it.
    connect(m_micGroup, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* button) {
        // An invalid id, from "System Default", is stored as nullopt.
        const QVariant id = button->property(micIDProperty);
        m_settings.setSelectedMicID(id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt);
    });
    connect(&m_settings, &AppSettings::selectedMicIDChanged, this, &MicrophoneStep::showSelectedMic);
    showDevices(devices);
}

void MicrophoneStep::showDevices(const QList<AudioCapture::InputDevice>& devices) {
    auto* choices = static_cast<QVBoxLayout*>(m_micChoices->layout());
    // buttons() returns a list of its own, so the loop may take buttons out of the group. Deleting
    // each one at once also takes it out of the layout before the new ones are added.
    for (QAbstractButton* button : m_micGroup->buttons()) {
        m_micGroup->removeButton(button);
        delete button;
    }
    auto add = [&](const QString& label, const QVariant& id) {
        // A button's text would take an ampersand for a mnemonic; a device's name is shown as it is.
        auto* button = new QRadioButton(QString(label).replace(QLatin1Char('&'), QStringLiteral("&&")));
        button->setObjectName(QStringLiteral("micChoice"));
        if (id.isValid())
            button->setProperty(micIDProperty, id);
        m_micGroup->addButton(button);
        choices->addWidget(button);
    };
    add(QStringLiteral("System Default"), QVariant());
    for (const AudioCapture::InputDevice& device : devices)
        add(device.name, device.id);
    showSelectedMic();
}

void MicrophoneStep::showSelectedMic() {
    const std::optional<QString> selected = m_settings.selectedMicID();
    // A stored device that is not in the list stays stored, with no choice checked.
    m_micGroup->setExclusive(false);
    // Exclusivity is off during this loop because an exclusive group does not let its checked
    // button be unchecked. With "usb-1" stored, only the button with that id ends up checked; with
    // nothing stored, only the one without an id.
    for (QAbstractButton* button : m_micGroup->buttons()) {
        const QVariant id = button->property(micIDProperty);
        button->setChecked(selected ? id.isValid() && id.toString() == *selected : !id.isValid());
    }
    m_micGroup->setExclusive(true);
}

} // namespace nuvra
