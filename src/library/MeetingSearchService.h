#pragma once

#include "library/MeetingResult.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace nuvra {

class SerialWorker;

// The meeting library's only source: the meeting files of one folder, read into memory by a scan
// and listed or searched in full text from there. No index is kept on disk. The application keeps one
// for all its library views, so the vault is read and held once, and a change seen through one view
// (a scan, an archived or deleted meeting) reaches the others through indexChanged() and
// meetingRemoved().
//
// An actor: its cache is touched only by jobs on its own serial worker, one at a time and in the
// order the calls were made, never on the main thread. Views await buildIndex() and search() from
// the main thread. A scan is handed to the worker on the next turn of the event loop, or as soon as
// another call has to queue behind it; a scan of the same folder asked for until then joins it, so
// the views that reload on one event share one read of the folder. Searches are superseded rather
// than queued up, within one lane: a search that a newer one of its lane has overtaken before it runs
// is skipped, and only the newest one's result comes back (an older one comes back empty-handed, as
// std::nullopt). Each view searches in a lane of its own, so one view never overtakes another's
// search. When the service goes mid-scan, the scan ends on its own and nobody waits for it or hears
// of it.
//
// A meeting file is read when it is a regular file of the folder itself (no subfolder is entered,
// which is how "Archive" drops out), not hidden, with the extension "md" exactly, valid UTF-8, and no
// larger than MeetingFileName::maxReadBytes; a larger one is skipped unread, and the log names it.
class MeetingSearchService : public QObject {
    Q_OBJECT

public:
    // Listings and searches give at most this many results.
    static constexpr int resultLimit = 50;

    // The searches of one requester, where a newer one overtakes the older ones.
    class SearchLane {
    public:
        SearchLane();

    private:
        friend class MeetingSearchService;
        std::shared_ptr<std::atomic<quint64>> m_newest;
    };

    explicit MeetingSearchService(QObject* parent = nullptr);
    ~MeetingSearchService() override;

    // Reads the folder's meeting files into the cache, newest first and undated last. A folder that
    // cannot be read keeps the cache when the cache came from that same folder, and empties it
    // otherwise, so a list never shows another folder's meetings as this one's.
    QCoro::Task<> buildIndex(QUrl folderURL);
    // A whitespace-only query lists the newest files with their previews; any other query, lower-cased
    // and not trimmed, lists the files that contain it, most occurrences first, with a snippet each.
    // Nothing when a newer search of its lane has overtaken this one (or the service went meanwhile).
    // Without a lane, the search takes the service's own.
    QCoro::Task<std::optional<QList<MeetingResult>>> search(QString query, const SearchLane& lane);
    QCoro::Task<std::optional<QList<MeetingResult>>> search(QString query);
    // Drops the meeting of this file, which a view has archived or deleted, and tells every view.
    void removeMeeting(const QUrl& url);

    // The end of the last scan that could read its folder, as the main thread saw it come back.
    std::optional<QDateTime> lastScanDate() const { return m_lastScanDate; }
    // The clock that dates scans; tests hand in their own.
    void setClock(std::function<QDateTime()> clock);

    // How many files the cache holds and the bytes their texts take (the lower-cased text and what
    // gives back the text as written).
    struct CacheSize {
        qsizetype files = 0;
        qsizetype bytes = 0;
    };
    QCoro::Task<CacheSize> cacheSize();
    // Runs job on the service's worker in its turn, holding the calls made after it until it ends:
    // how tests and the benchmark keep the service busy.
    void runInTurn(std::function<void()> job);

    // A local file's address and back, keeping its path's bytes as they are on disk: a file name need
    // not be valid UTF-8.
    static QUrl fileURL(const QByteArray& path);
    static QByteArray filePath(const QUrl& url);

    // The text helpers, pure functions of their arguments.
    static std::optional<QDateTime> dateFromFilename(const QString& fileName);
    // The value of `key` in the file's front matter, taken as written; nothing without a block or
    // a line for the key.
    static std::optional<QString> frontMatterValue(const QString& key, const QString& content);
    // The first three lines of the body that are not blank, a heading or a "_" line, joined and cut
    // at 150 characters; "Empty transcript" when there are none.
    static QString preview(const QString& content);
    // The text around the first case-insensitive occurrence of the lower-cased query: 80 characters
    // before its start and 120 after it, on one line, with "..." where it is cut. The preview when
    // there is no occurrence.
    static QString snippet(const QString& content, const QString& query);
    // Horizontal white space only (tabs and space separators): line breaks are kept.
    static QString trimmedWhitespace(QStringView text);

    struct Index;

Q_SIGNALS:
    // A scan has ended: listings and searches may answer otherwise now.
    void indexChanged();
    // A view has archived or deleted this meeting's file; the cache no longer holds it.
    void meetingRemoved(const QUrl& url);

private:
    struct PendingScan;
    // Hands the scan asked for to the worker, ahead of whatever is asked for next.
    void startPendingScan();
    QCoro::Task<> finishScan(std::shared_ptr<PendingScan> scan, QFuture<bool> scanning);

    std::shared_ptr<Index> m_index;
    std::shared_ptr<SerialWorker> m_worker;
    std::shared_ptr<PendingScan> m_pendingScan;
    // Set when the service goes: what is still queued has nobody to answer.
    std::shared_ptr<std::atomic<bool>> m_closed;
    SearchLane m_lane;
    // Every meeting removed through removeMeeting(), in order: an answer worked out before a removal
    // leaves the removed ones out, so that it never brings back a row that a view has just dropped.
    // It grows by one per archive or delete the user makes, which stays small.
    QList<QUrl> m_removed;
    std::optional<QDateTime> m_lastScanDate;
    std::function<QDateTime()> m_clock;
};

} // namespace nuvra
