#pragma once

#include "library/MeetingHistoryModel.h"
#include "library/MeetingResult.h"
#include "library/MeetingSearchService.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QTimeZone>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QStackedWidget;

namespace nuvra {

class AppSettings;
class MeetingList;
class MeetingRow;
class SessionManager;

// The past meetings of the vault: the content of the meeting-history window and the left pane of
// the idle screen. Lists the 50 newest meeting files in day groups, reveals them in the file manager,
// archives them into the "Archive" folder beside them and deletes them for good after asking.
//
// It lists from the application's one library service, which every library view shares: a view shown
// within 60 seconds of the service's last scan lists what that scan read, and a scan asked for by any
// view, or a meeting archived or deleted in one, shows in all of them. It scans when shown (unless the
// last scan is at most 60 seconds old), whenever the session manager returns to idle, when the notes
// folder or its meetings subfolder changes, and on Refresh; a load that a newer one overtakes writes
// nothing. It takes the width its host gives it.
class MeetingHistoryView : public QWidget {
    Q_OBJECT

public:
    using MeetingGroup = nuvra::MeetingGroup;

    MeetingHistoryView(SessionManager& sessionManager, AppSettings& settings, MeetingSearchService& library,
                       QWidget* parent = nullptr);
    ~MeetingHistoryView() override;

    QCoro::Task<> loadMeetings(bool force);

    // The day groups of `meetings` at the moment `now` in `zone`, in the order "Today", "Yesterday",
    // "This Week" (seven days back to the same clock time, and anything later than today),
    // "Earlier" (and undated); empty groups left out, meetings in their order.
    static QList<MeetingGroup> groupedMeetings(const QList<MeetingResult>& meetings, const QDateTime& now,
                                               const QTimeZone& zone);

    void archiveMeeting(const MeetingResult& meeting);
    void deleteMeeting(const MeetingResult& meeting);
    // Asks "Delete Meeting?" before deleting.
    void requestDelete(const MeetingResult& meeting);
    void showInFileManager(const MeetingResult& meeting);

    // The clock of the 60-second rule and the day groups; tests hand in their own.
    void setClock(std::function<QDateTime()> clock);

Q_SIGNALS:
    void isLoadingChanged();
    void meetingsChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<MeetingGroup> groupedMeetings() const;
    // Lists the cache as it stands, without a scan.
    QCoro::Task<> relist();
    void setLoading(bool loading);
    void setMeetings(QList<MeetingResult> meetings);
    void removeMeeting(const QUrl& id);
    void updateContent();
    // The colours drawn from the palette, anew when it changes between light and dark.
    void applyColors();
    void setHovered(const std::optional<QUrl>& id);
    void showContextMenu(const QPoint& position);
    // An archive or delete that left the file where it was.
    void showFileError(const QString& title, const MeetingResult& meeting, const QString& error);

    SessionManager& m_sessionManager;
    AppSettings& m_settings;
    MeetingSearchService& m_library;
    MeetingSearchService::SearchLane m_lane;
    QList<MeetingResult> m_meetings;
    bool m_isLoading = false;
    // Whether a listing has come: until then there is nothing of the cache's to keep up to date.
    bool m_listed = false;
    std::optional<MeetingResult> m_meetingToDelete;
    // Loads that got past the 60-second rule; only the newest may write.
    quint64 m_loadGeneration = 0;
    std::function<QDateTime()> m_clock;

    MeetingHistoryModel* m_model = nullptr;
    MeetingRow* m_row = nullptr;
    QAbstractButton* m_refreshButton = nullptr;
    QStackedWidget* m_content = nullptr;
    QLabel* m_scanningLabel = nullptr;
    QLabel* m_emptyLabel = nullptr;
    MeetingList* m_list = nullptr;
};

} // namespace nuvra
