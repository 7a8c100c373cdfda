#pragma once

#include "core/Result.h"
#include "engine/AudioBuffer.h"
#include "engine/AudioFormat.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

typedef struct sf_private_tag SNDFILE;

namespace nuvra {

// Keeps the microphone audio of one recording as a Core Audio Format file (".caf") of 32-bit float
// samples, in the format the recorder was created with: blocks with another channel count are mixed
// to it; blocks at another sample rate are refused rather than written at the wrong speed.
//
// The file's header is brought up to date with every block, so a recording cut short by a crash
// still opens with everything written up to then. The recorder closes the file at finish() or,
// failing that, when it is destroyed; the file stays on disk either way.
//
// A recording is what was said in a meeting, so its file is readable by its owner only, wherever
// it is kept.
//
// Not thread-safe: one thread at a time (the session manager's), which writes and finishes in order.
class AudioRecorder {
public:
    // Where recordings go when the user chose no folder for them: "nuvra/recordings" in the user's
    // data folder ($XDG_DATA_HOME, else ~/.local/share). A recording runs to 660 MB an hour, so it
    // belongs on the disk: the runtime folder is memory that a long meeting fills, and is emptied at
    // logout. Never the temporary folder that every user of the machine shares.
    static QString defaultFolder();
    // Makes the folder when it is missing, readable by its owner only (the folders above it as
    // usual); true when it is there.
    static bool makeFolder(const QString& path);

    // The seconds of audio a recording file holds, read from its header (kept up to date as it
    // grows, so also for a file a crash cut short); none when it cannot be read.
    static std::optional<double> recordedSeconds(const QUrl& fileURL);

    // Creates (or truncates) the file, readable and writable by its owner only. Fails when the
    // folder is missing or not writable, or when the format is not one a file can hold.
    static Result<std::unique_ptr<AudioRecorder>> create(const QUrl& fileURL, AudioFormat format);

    ~AudioRecorder();
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    QUrl fileURL() const { return m_fileURL; }
    AudioFormat format() const { return m_format; }
    bool isOpen() const { return m_file != nullptr; }
    // True once a block has been written; never false again.
    bool hasWritten() const { return m_hasWritten; }
    qint64 framesWritten() const { return m_framesWritten; }

    // Appends the block. Does nothing after finish(). A failed write is reported and changes
    // nothing else: later writes are still tried.
    Result<void> write(const AudioBuffer& buffer);

    // Closes the file and returns where it is, or nothing when no block was ever written. Later
    // calls give the same answer.
    std::optional<QUrl> finish();

private:
    AudioRecorder(QUrl fileURL, AudioFormat format, SNDFILE* file);

    QUrl m_fileURL;
    AudioFormat m_format;
    SNDFILE* m_file;
    bool m_hasWritten = false;
    qint64 m_framesWritten = 0;
};

} // namespace nuvra
