#pragma once

#include "core/Result.h"
#include "core/Utterance.h"
#include "engine/SpeechModel.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace nuvra {

// One recognised word of a file and where it starts, in seconds from the beginning of the file.
struct TranscribedSegment {
    QString text;
    double timestamp = 0;

    friend bool operator==(const TranscribedSegment&, const TranscribedSegment&) = default;
};

// Transcribes a whole audio file on this computer: decodes it, recognises it with the model of the
// chosen language and gives every recognised word with its start time, in order. Sentences come out
// as a reader expects them (capital first word, full stop at the end).
//
// The work runs on a pool thread; progressChanged() tells the caller's thread how far it got.
class AudioFileTranscriber : public QObject {
    Q_OBJECT
public:
    explicit AudioFileTranscriber(QStringList modelSearchFolders = SpeechModel::standardSearchFolders(),
                                  QObject* parent = nullptr);

    // The file extensions the meeting window accepts, lower case, without the dot.
    static QStringList supportedExtensions();

    // Fails with the model's error (no model at all, none for `locale`) or the file's
    // (AudioFileError: missing, not a supported kind, damaged, no audio).
    QCoro::Task<Result<QList<TranscribedSegment>>> transcribe(const QString& filePath, const QString& locale);

    // The same, blocking, on the calling thread; `progress` gets the fraction done (0 to 1).
    static Result<QList<TranscribedSegment>> transcribeNow(const QString& filePath, const QString& locale,
                                                           const QStringList& modelSearchFolders,
                                                           const std::function<void(double)>& progress = {});

    // Groups words into utterances of up to ten, each with the timestamp of its first word and the
    // speaker "You" (a file has no turns).
    static QList<Utterance> utterancesFromSegments(const QList<TranscribedSegment>& segments);

Q_SIGNALS:
    void progressChanged(double fractionDone);

private:
    QStringList m_modelSearchFolders;
};

} // namespace nuvra
