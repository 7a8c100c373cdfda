#include "SaveFileFlow.h"

#include "core/FileWrite.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextBoundaryFinder>

#include <memory>

namespace nuvra {

namespace {

void writeAndReport(const SaveFileFlow::Request& request, const QString& path) {
    if (!request.write)
        return;
    const Result<void> written = request.write(path);
    if (!written && request.reportFailure)
        request.reportFailure(QStringLiteral("Failed to save file: ") + written.error().description());
}

// Asked only when Nuvra itself changed the name to one that exists: the dialog asked about the name
// the user typed, which is not the file that would be replaced.
void askToReplace(QWidget* owner, std::shared_ptr<const SaveFileFlow::Request> request, const QString& path) {
    auto* question = new QMessageBox(owner);
    question->setObjectName(QStringLiteral("replaceFileQuestion"));
    question->setIcon(QMessageBox::Warning);
    question->setWindowTitle(request->title);
    question->setTextFormat(Qt::PlainText);
    question->setText(
        QStringLiteral("“%1” already exists. Do you want to replace it?").arg(QFileInfo(path).fileName()));
    question->setInformativeText(
        QStringLiteral("A file with the same name already exists in “%1”. Replacing it will overwrite "
                       "its current contents.")
            .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath())));
    QPushButton* replace = question->addButton(QStringLiteral("Replace"), QMessageBox::DestructiveRole);
    QPushButton* cancel = question->addButton(QMessageBox::Cancel);
    question->setDefaultButton(cancel);
    question->setEscapeButton(cancel);
    QObject::connect(question, &QMessageBox::finished, question, [question, replace, request, path] {
        question->deleteLater();
        if (question->clickedButton() == replace)
            writeAndReport(*request, path);
    });
    question->open();
}

QString startFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

} // namespace

QString SaveFileFlow::fileStamp(const QDateTime& start) {
    const QDateTime moment = start.isValid() ? start.toLocalTime() : QDateTime::currentDateTime();
    return moment.toString(QStringLiteral("yyyy-MM-dd_HHmmss"));
}

QString SaveFileFlow::proposedFileName(const QString& base, const QString& stamp, const QString& extension) {
    // The dialog's name field reads double quotes as a list of files, and a control character or a
    // line break cannot be typed back into it; a title is anyone's text, so they go.
    QString name;
    name.reserve(base.size());
    for (const QChar c : base) {
        if (c == u'"' || c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph)
            continue;
        name += c == u'/' ? u'-' : c;
    }
    const QString tail = QLatin1Char('_') + stamp + QLatin1Char('.') + extension;
    // File systems take 255 bytes a name; the title gives way, a whole character at a time.
    const qsizetype room = maximumFileNameBytes - tail.toUtf8().size();
    if (name.toUtf8().size() > room) {
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
        qsizetype kept = 0;
        qsizetype bytes = 0;
        for (qsizetype next = graphemes.toNextBoundary(); next > 0; next = graphemes.toNextBoundary()) {
            bytes += QStringView(name).sliced(kept, next - kept).toUtf8().size();
            if (bytes > room)
                break;
            kept = next;
        }
        name.truncate(kept);
    }
    return name + tail;
}

Result<void> SaveFileFlow::writeText(const QString& path, const QString& text) {
    if (const auto written = FileWrite::replace(path, text.toUtf8()); !written)
        return written.error();
    return {};
}

QFileDialog* SaveFileFlow::open(QWidget* owner, Request request) {
    auto* dialog = new QFileDialog(owner, request.title);
    dialog->setObjectName(QStringLiteral("saveFileDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters({QStringLiteral("%1 (*.%2)").arg(request.formatName, request.extension),
                            QStringLiteral("All Files (*)")});
    dialog->setDirectory(startFolder());
    dialog->selectFile(request.proposedName);

    auto shared = std::make_shared<const Request>(std::move(request));
    // Only an accepting click reaches the writer: a dialog that goes with its owner is rejected, or
    // simply destroyed, and writes nothing.
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, owner, shared] {
        const QStringList chosen = dialog->selectedFiles();
        if (chosen.isEmpty() || chosen.first().isEmpty())
            return;
        QString path = chosen.first();
        if (QFileInfo(path).suffix().isEmpty() && !shared->extension.isEmpty()) {
            path += QLatin1Char('.') + shared->extension;
            if (QFileInfo::exists(path)) {
                askToReplace(owner, shared, path);
                return;
            }
        }
        writeAndReport(*shared, path);
    });
    QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    dialog->open();
    return dialog;
}

} // namespace nuvra
