#pragma once

#include "core/MeetingSession.h"

#include <QPointer>
#include <QWidget>

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace nuvra {

class CelebrationEffect;

// The top of the review: the meeting's title with its short celebration, the export menu and "New
// Meeting" beside it, the figures (duration, segments, suggestions) and, while the meeting could not
// be written into the notes folder, why, with "Try Again" and "Save As…"; a divider closes it. It
// shows what the review hands it and forwards the buttons.
class ReviewHeader : public QWidget {
    Q_OBJECT

public:
    static constexpr int celebrationMs = 2500;
    static constexpr int celebrationFadeMs = 600;

    explicit ReviewHeader(QWidget* parent = nullptr);

    void showTitle(const MeetingSession& session);
    void showFigures(const MeetingSession& session);
    // Empty hides the row.
    void showMeetingFileError(const QString& error);

    // Where the export menu goes, beside "New Meeting". The header takes the widget.
    void setExportMenu(QWidget* menu);
    QWidget* exportMenu() const { return m_exportMenu; }

    // The landed effect over the title; each call plays a fresh one.
    void celebrate();

    // The review's thin separator line, in the theme's separator colour.
    static QFrame* divider(QWidget* parent);

Q_SIGNALS:
    void newMeetingClicked();
    void tryAgainClicked();
    void saveAsClicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* m_titleStack = nullptr;
    QLabel* m_titleLabel = nullptr;
    QPointer<CelebrationEffect> m_celebration;
    QHBoxLayout* m_exportMenuSlot = nullptr;
    QPointer<QWidget> m_exportMenu;
    QList<QLabel*> m_figures;
    QWidget* m_fileErrorRow = nullptr;
    QLabel* m_fileErrorLabel = nullptr;
};

} // namespace nuvra
