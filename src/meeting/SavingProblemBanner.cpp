/*
 * Shows the session manager's two saving errors as separate lines of one warning and hides the
 * whole widget while both are empty. Nothing is remembered here: either change signal leads to
 * follow(), which reads both errors afresh and sets texts and visibility from them.
 */
#include "meeting/SavingProblemBanner.h"

#include "engine/SessionManager.h"
#include "meeting/MaterialPanel.h"
#include "ui/StyleKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace nuvra {

namespace {

QLabel* problemLine(const char* name, QWidget* parent) {
    auto* line = new QLabel(parent);
    line->setObjectName(QLatin1String(name));
    // The reasons name files and carry the system's words: text, never markup.
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    line->setFont(StyleKit::callout(line->font()));
    // Lets the user copy a path or an error out of the line.
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return line;
}

} // namespace

SavingProblemBanner::SavingProblemBanner(SessionManager& sessionManager, QWidget* parent)
    : QWidget(parent)
    , m_sessionManager(sessionManager) {
    setObjectName(QStringLiteral("SavingProblemBanner"));
    const auto [place, panel, row] = MaterialPanel::banner(*this);
    m_panel = panel;
    row->addWidget(StyleKit::symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), StyleKit::orange(),
                                         0, m_panel),
                   0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(6);
    m_audioFileText = problemLine("audioFileText", m_panel);
    m_crashCopyText = problemLine("crashCopyText", m_panel);
    lines->addWidget(m_audioFileText);
    lines->addWidget(m_crashCopyText);
    row->addLayout(lines, 1);
    // Paths make long lines: the panel takes the row's width and the lines wrap inside it.
    place->addWidget(m_panel);

    // Both signals share one slot because the banner's own visibility depends on the two errors
    // together.
    connect(&m_sessionManager, &SessionManager::audioFileErrorChanged, this, &SavingProblemBanner::follow);
    connect(&m_sessionManager, &SessionManager::crashCopyErrorChanged, this, &SavingProblemBanner::follow);
    // An error raised before the banner was built sends no further signal, so the first state is
    // fetched here; with no error this also hides the banner.
    follow();
}

// The reason has to be a full sentence with its own full stop, as another sentence is appended:
// "The disk is full." becomes "The disk is full. The transcript goes on."
QString SavingProblemBanner::audioFileText(const QString& reason) {
    return reason + QStringLiteral(" The transcript goes on.");
}

QString SavingProblemBanner::crashCopyText(const QString& reason) {
    return QStringLiteral("The crash backup of this meeting could not be updated. ") + reason +
           QStringLiteral(" Nuvra tries again every few seconds.");
}

void SavingProblemBanner::follow() {
    const QString audioFile = m_sessionManager.audioFileError();
    const QString crashCopy = m_sessionManager.crashCopyError();
    m_audioFileText->setText(audioFile.isEmpty() ? QString() : audioFileText(audioFile));
    // A hidden line drops out of the layout together with its spacing, so a single error leaves no
    // gap.
    m_audioFileText->setVisible(!audioFile.isEmpty());
    m_crashCopyText->setText(crashCopy.isEmpty() ? QString() : crashCopyText(crashCopy));
    m_crashCopyText->setVisible(!crashCopy.isEmpty());
    const bool shown = !audioFile.isEmpty() || !crashCopy.isEmpty();
    setVisible(shown);
    // Keeps the banner above sibling widgets that overlap it.
    if (shown)
        raise();
}

} // namespace nuvra
