/*
 * Writes blocks of float audio to a CAF file through libsndfile and reads back how long a
 * recording lasts. create checks the request, opens the file for its owner alone and hands the
 * open handle to the recorder, which closes it in finish or, failing that, in its destructor.
 * write fits each block to the file's channel count but does not resample, so a block at another
 * rate is refused. A refused block leaves the file open, and later blocks can still be written.
 */
#include "engine/AudioRecorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sndfile.h>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

namespace nuvra {

namespace {

// Reorders or mixes the block's channels into the file's: one channel becomes the mean of all, a mono
// block is copied to every channel, and otherwise the channels the file has are taken in order.
QList<float> toChannels(const AudioBuffer& buffer, int channels) {
    // Must be at least 1, which write checks before it calls this.
    const int from = buffer.channelCount;
    if (from == channels)
        return buffer.samples;
    const qsizetype frames = buffer.frameCount();
    QList<float> samples(frames * channels);
    for (qsizetype frame = 0; frame < frames; ++frame) {
        const float* in = buffer.samples.constData() + frame * from;
        float* out = samples.data() + frame * channels;
        if (channels == 1) {
            double sum = 0.0;
            for (int c = 0; c < from; ++c)
                sum += in[c];
            // The mean, unlike the sum, cannot exceed the loudest channel: 0.8 and 0.6 give 0.7,
            // not 1.4.
            out[0] = float(sum / from);
        } else {
            // When the file has more channels than the block, the last one is repeated: stereo
            // into four channels gives left, right, right, right. When it has fewer, the extra
            // ones are dropped.
            for (int c = 0; c < channels; ++c)
                out[c] = in[from == 1 ? 0 : std::min(c, from - 1)];
        }
    }
    return samples;
}

// The library's words for a failure, to go inside a sentence of ours: a refused write comes as
// "System error : No space left on device.", of which the system's own words are what the user needs.
QString libraryReason(const char* text) {
    QString reason = QString::fromLocal8Bit(text).trimmed();
    const QLatin1String systemPrefix("System error : ");
    if (reason.startsWith(systemPrefix))
        reason = reason.mid(systemPrefix.size());
    // The messages that take this text in end with a full stop of their own.
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    return reason;
}

QString displayPath(const QUrl& url) {
    return QDir::toNativeSeparators(url.toLocalFile());
}

} // namespace

QString AudioRecorder::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/nuvra/recordings");
}

// Only the last folder is made with owner-only rights: missing parents get the default ones, and a
// folder that is already there keeps what it has.
bool AudioRecorder::makeFolder(const QString& path) {
    if (QFileInfo(path).isDir())
        return true;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QDir().mkpath(QFileInfo(absolute).absolutePath());
    // The second look counts a folder that something else made in the meantime as success. A
    // failed mkpath shows up here too, as mkdir needs the parent.
    return QDir().mkdir(absolute, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ||
           QFileInfo(absolute).isDir();
}

std::optional<double> AudioRecorder::recordedSeconds(const QUrl& fileURL) {
    if (!fileURL.isLocalFile())
        return std::nullopt;
    // libsndfile wants the format zeroed before it opens a file for reading, except for raw audio.
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(fileURL.toLocalFile()).constData(), SFM_READ, &info);
    if (!file)
        return std::nullopt;
    sf_close(file);
    if (info.samplerate <= 0 || info.frames < 0)
        return std::nullopt;
    // The length comes from the frame count, which does not depend on the channels: 96000 frames
    // at 48000 Hz are 2 seconds.
    return double(info.frames) / info.samplerate;
}

Result<std::unique_ptr<AudioRecorder>> AudioRecorder::create(const QUrl& fileURL, AudioFormat format) {
    if (!fileURL.isLocalFile())
        return Error::message(
            QStringLiteral("The recording can only be saved to a file on this computer, not to %1.")
                .arg(fileURL.toDisplayString()));
    if (!format.isValid())
        return Error::message(QStringLiteral("The recording cannot be saved because the audio format "
                                             "(%1 Hz, %2 channels) is not valid.")
                                  .arg(format.sampleRate)
                                  .arg(format.channelCount));

    // Checked before the file is opened, because opening empties a recording already at that path;
    // a format that is refused leaves it untouched.
    SF_INFO info{};
    info.samplerate = format.sampleRate;
    info.channels = format.channelCount;
    info.format = SF_FORMAT_CAF | SF_FORMAT_FLOAT;
    if (!sf_format_check(&info))
        return Error::message(QStringLiteral("A recording file cannot hold audio at %1 Hz with %2 channels.")
                                  .arg(format.sampleRate)
                                  .arg(format.channelCount));

    // Opened by hand rather than by the library, so that the rights can be set; O_CLOEXEC keeps
    // the descriptor out of programs started later.
    const int fd = ::open(QFile::encodeName(fileURL.toLocalFile()).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return Error::message(QStringLiteral("The recording file %1 could not be created: %2.")
                                  .arg(displayPath(fileURL), qt_error_string(errno)));
    // A file that was there before keeps its rights through O_CREAT; the new recording does not.
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    // The file owns the descriptor from here: it closes it also when it fails to open.
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!file) {
        return Error::message(QStringLiteral("The recording file %1 could not be created: %2.")
                                  .arg(displayPath(fileURL), libraryReason(sf_strerror(nullptr))));
    }
    // Brings the header up to date after each write, so a recording cut short by a crash can still
    // be read up to there.
    sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    return std::unique_ptr<AudioRecorder>(new AudioRecorder(fileURL, format, file));
}

AudioRecorder::AudioRecorder(QUrl fileURL, AudioFormat format, SNDFILE* file)
    : m_fileURL(std::move(fileURL))
    , m_format(format)
    , m_file(file) {}

AudioRecorder::~AudioRecorder() {
    if (m_file)
        sf_close(m_file);
}

Result<void> AudioRecorder::write(const AudioBuffer& buffer) {
    // After finish there is no file, and late blocks are dropped without an error.
    if (!m_file)
        return {};
    if (buffer.sampleRate != m_format.sampleRate)
        return Error::message(
            QStringLiteral("A stretch of audio at %1 Hz was left out of the recording, which is "
                           "at %2 Hz.")
                .arg(buffer.sampleRate)
                .arg(m_format.sampleRate));
    // Samples must make whole frames: 5 samples in 2 channels are refused. Testing the count first
    // also keeps the remainder from dividing by zero.
    if (buffer.channelCount < 1 || buffer.samples.size() % buffer.channelCount != 0)
        return Error::message(QStringLiteral("A damaged stretch of audio was left out of the recording."));
    if (buffer.isEmpty())
        return {};

    const QList<float> samples = toChannels(buffer, m_format.channelCount);
    const sf_count_t frames = samples.size() / m_format.channelCount;
    const sf_count_t written = sf_writef_float(m_file, samples.constData(), frames);
    if (written != frames) {
        // On a full disk some frames may still have gone in, and these are counted although the
        // block as a whole fails.
        if (written > 0)
            m_framesWritten += written;
        const QString reason = libraryReason(sf_strerror(m_file));
        return Error::message(QStringLiteral("Part of the recording could not be written to %1: %2.")
                                  .arg(displayPath(m_fileURL), reason));
    }
    m_framesWritten += frames;
    m_hasWritten = true;
    return {};
}

std::optional<QUrl> AudioRecorder::finish() {
    if (m_file) {
        // Closed before the address is handed out, so whoever opens it finds a complete file.
        // Clearing the pointer keeps the destructor or a second call from closing it again.
        sf_close(m_file);
        m_file = nullptr;
    }
    // Without one fully written block there is no recording to offer; the file itself stays on
    // disk.
    if (!m_hasWritten)
        return std::nullopt;
    return m_fileURL;
}

} // namespace nuvra
