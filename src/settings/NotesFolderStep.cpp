/*
 * Shows the meetings folder on a tinted field beside a button that opens the folder chooser. The
 * label is filled from the store alone: the chooser writes to AppSettings, and showFolder then
 * reads the folder back through MeetingsFolderChooser.
 */
#include "settings/NotesFolderStep.h"

#include "core/AppSettings.h"
#include "settings/ElidedPathLabel.h"
#include "settings/MeetingsFolderChooser.h"
#include "settings/OnboardingParts.h"
#include "settings/OnboardingView.h"
#include "settings/SettingsTabPage.h"
#include "ui/NuvraTheme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace nuvra {

namespace {

// The folder label's backing: a faint rounded fill that follows the appearance.
class FaintFill : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The colour comes from the palette at each paint, at 6 percent opacity, so no colour has to
    // be updated when the palette changes.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(shape, NuvraTheme::withOpacity(palette().color(QPalette::WindowText), 0.06));
    }
};

} // namespace

NotesFolderStep::NotesFolderStep(AppSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings) {
    using namespace OnboardingParts;
    QVBoxLayout* column = stepColumn(this);
    addHeader(column, QStringLiteral("folder.badge.gearshape"), 48, NuvraTheme::accent(),
              OnboardingView::notesFolder);
    QVBoxLayout* inner = innerColumn(column, 12, 16);

    auto* row = new QHBoxLayout;
    auto* fill = new FaintFill;
    fill->setObjectName(QStringLiteral("folderLabelFill"));
    auto* fillLayout = new QHBoxLayout(fill);
    fillLayout->setContentsMargins(8, 8, 8, 8);
    m_folderLabel = new ElidedPathLabel(2);
    m_folderLabel->setObjectName(QStringLiteral("folderLabel"));
    SettingsTabPage::scaleFont(m_folderLabel, SettingsTabPage::calloutScale);
    fillLayout->addWidget(m_folderLabel);
    row->addWidget(fill, 1);
    auto* choose = new QPushButton(QStringLiteral("Choose..."));
    choose->setObjectName(QStringLiteral("chooseFolderButton"));
    choose->setAutoDefault(false);
    // The step is also the context of the dialog's accepted handler. The dialog belongs to the
    // window and can outlast the step, but once the step is gone an acceptance no longer runs the
    // handler and stores nothing.
    connect(choose, &QPushButton::clicked, this,
            [this] { MeetingsFolderChooser::open(this, m_settings, this, [this] { showFolder(); }); });
    row->addWidget(choose, 0, Qt::AlignVCenter);
    inner->addLayout(row);
    inner->addWidget(SettingsTabPage::captionLabel(
        QStringLiteral("Works great with Obsidian, Notion, or any Markdown-friendly app.")));
    closeColumn(column);

    // The chooser stores the vault URL and then the subfolder, and either can change without the
    // other, so the label follows both signals.
    connect(&m_settings, &AppSettings::vaultPathChanged, this, &NotesFolderStep::showFolder);
    connect(&m_settings, &AppSettings::meetingsSubfolderChanged, this, &NotesFolderStep::showFolder);
    // The signals report later changes only, so the first text is set here.
    showFolder();
}

void NotesFolderStep::showFolder() {
    MeetingsFolderChooser::showFolder(m_folderLabel, m_settings);
}

} // namespace nuvra
