#include "settings/MeetingsFolderChooser.h"

#include "core/AppSettings.h"
#include "settings/ElidedPathLabel.h"
#include "settings/SettingsLog.h"
#include "ui/StyleKit.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>

namespace nuvra {

namespace {

const ComponentLog console = settingsLog("MeetingsFolder");

// The path as the file system writes it, without the trailing separator a folder URL carries.
QString folderPath(const QUrl& folder) {
    QString path = folder.toLocalFile();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return QDir::toNativeSeparators(path);
}

} // namespace

QFileDialog* MeetingsFolderChooser::open(QWidget* owner, AppSettings& settings, QWidget* context,
                                         std::function<void()> chosen) {
    auto* dialog = new QFileDialog(owner->window(), QStringLiteral("Choose Meetings Folder"));
    dialog->setObjectName(QStringLiteral("meetingsFolderDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setWindowModality(Qt::WindowModal);
    // With no folder yet, the home folder: not wherever the application happened to be started.
    if (const auto current = settings.meetingsFolderURL())
        dialog->setDirectory(current->toLocalFile());
    else
        dialog->setDirectory(QDir::homePath());
    const QPointer<AppSettings> store(&settings);
    // Read on accept: Qt's own dialog reports no urlsSelected, only the platform's does.
    QObject::connect(dialog, &QFileDialog::accepted, context, [store, dialog, chosen = std::move(chosen)] {
        const QList<QUrl> urls = dialog->selectedUrls();
        if (!store || urls.isEmpty())
            return;
        store->setVaultURL(urls.first());
        // The chosen folder itself holds the meetings.
        store->setMeetingsSubfolder(QString());
        console.info() << "Meetings folder chosen";
        if (chosen)
            chosen();
    });
    dialog->open();
    return dialog;
}

QString MeetingsFolderChooser::labelText(const AppSettings& settings) {
    const auto folder = settings.meetingsFolderURL();
    return folder ? folderPath(*folder) : QStringLiteral("No folder selected");
}

void MeetingsFolderChooser::showFolder(ElidedPathLabel* label, const AppSettings& settings) {
    const auto folder = settings.meetingsFolderURL();
    label->setText(folder ? folderPath(*folder) : QStringLiteral("No folder selected"));
    StyleKit::setTextColor(label, folder ? TextRole::primary : TextRole::secondary);
    label->update();
}

} // namespace nuvra
