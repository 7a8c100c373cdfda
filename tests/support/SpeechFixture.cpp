/*
 * Makes and plays test audio by running command-line tools as child processes. The functions that
 * write audio files build an argument list and pass it to one blocking runner, which turns a
 * failed start, a timeout, a crash or a nonzero exit code into false; a path is returned only
 * after the tool has succeeded. Playback does not use that runner, because the caller may need the
 * process while it is still running. No state is kept between calls apart from the files written
 * and the environment variables read.
 */
#include "SpeechFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QtDebug>

namespace nuvra::test {

namespace {

// Only builds a path and creates no file. The random UUID keeps repeated calls with the same stem
// apart, as in speech-<uuid>.wav.
QString newFile(const QString& folder, const QString& stem) {
    return QDir(folder).filePath(stem + u'-' + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                 QStringLiteral(".wav"));
}

} // namespace

// Blocks the calling thread for up to 30 seconds to start and 120 more to finish. Arguments go to
// the program without a shell, so a sentence with spaces or quotes arrives as one argument.
bool SpeechFixture::run(const QString& program, const QStringList& arguments) {
    QProcess process;
    // Merging puts stderr into the output that readAll() returns, so the failure warning below
    // carries the tool's own message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Generous: encoding a long recording on a loaded machine takes a while.
    if (!process.waitForStarted(30000)) {
        qWarning().noquote() << "SpeechFixture:" << program
                             << "could not be started:" << process.errorString();
        return false;
    }
    // A timeout also ends here; the QProcess destructor then kills the child. The exit status is
    // tested before the code, which means something only after a normal exit.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning().noquote() << "SpeechFixture:" << program << arguments.join(u' ')
                             << "failed:" << QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

QString SpeechFixture::make(const QString& text, const QString& folder) {
    const QString path = newFile(folder, QStringLiteral("speech"));
    return run(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), path, text}) ? path : QString();
}

// Works in two passes per sentence, espeak-ng to a spoken file and sox to a shaped one, then joins
// the shaped files. The intermediate files stay in the folder, and their names derive from the
// given name, so two speeches in one folder need different names.
QString SpeechFixture::speak(const SpokenText& speech, const QString& folder, const QString& name) {
    const QDir dir(folder);
    QStringList parts;
    for (qsizetype i = 0; i < speech.sentences.size(); ++i) {
        const QString spoken = dir.filePath(QStringLiteral("%1-spoken-%2.wav").arg(name).arg(i));
        const QString shaped = dir.filePath(QStringLiteral("%1-shaped-%2.wav").arg(name).arg(i));
        if (!run(QStringLiteral("espeak-ng"),
                 {QStringLiteral("-v"), QStringLiteral("en-us+f3"), QStringLiteral("-s"),
                  QStringLiteral("130"), QStringLiteral("-w"), spoken, speech.sentences.at(i)}))
            return {};
        // Only the first sentence gets a lead. With the defaults, two sentences give 0.3 s of
        // silence, the first, 1 s, the second, 1 s.
        const double lead = i == 0 ? speech.leadSeconds : 0.0;
        // -D: no dither, so the same sentences make the same samples on every run.
        if (!run(QStringLiteral("sox"),
                 {QStringLiteral("-D"), spoken, QStringLiteral("-r"), QString::number(speech.sampleRate),
                  QStringLiteral("-c"), QString::number(speech.channelCount), shaped, QStringLiteral("pad"),
                  QString::number(lead), QString::number(speech.gapSeconds)}))
            return {};
        parts << shaped;
    }
    const QString output = dir.filePath(name + QStringLiteral(".wav"));
    if (parts.size() == 1) {
        // QFile::copy does not replace an existing file, so a single sentence needs an output name
        // that is still free.
        if (QFile::copy(parts.first(), output))
            return output;
        qWarning().noquote() << "SpeechFixture: could not copy" << parts.first() << "to" << output;
        return {};
    }
    // sox concatenates its inputs in list order, which needs them to share a rate and channel
    // count; the shaping pass has ensured that.
    if (!run(QStringLiteral("sox"), QStringList{QStringLiteral("-D")} + parts + QStringList{output}))
        return {};
    return output;
}

QString SpeechFixture::convert(const QString& file, int sampleRate, int channelCount) {
    const QFileInfo info(file);
    // For a.wav at 16000 Hz and one channel the name is a-16000hz-1ch-<uuid>.wav, so the source is
    // never overwritten.
    const QString path =
        newFile(info.absolutePath(),
                info.completeBaseName() + QStringLiteral("-%1hz-%2ch").arg(sampleRate).arg(channelCount));
    const QStringList arguments{file,
                                QStringLiteral("-r"),
                                QString::number(sampleRate),
                                QStringLiteral("-c"),
                                QString::number(channelCount),
                                path};
    return run(QStringLiteral("sox"), arguments) ? path : QString();
}

// The caller's arguments stand between input and target, where ffmpeg applies them to the output.
// An existing target is overwritten without a prompt.
bool SpeechFixture::encode(const QString& source, const QString& target, const QStringList& arguments) {
    return run(QStringLiteral("ffmpeg"),
               QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                           QStringLiteral("-y"), QStringLiteral("-i"), source} +
                   arguments + QStringList{target});
}

QString SpeechFixture::silence(double seconds, const QString& folder, int sampleRate) {
    const QString path = newFile(folder, QStringLiteral("silence"));
    // The null input -n is endless, so trim sets the length: 2 seconds at 48000 Hz gives 96000
    // samples.
    const QStringList arguments{
        QStringLiteral("-n"),   QStringLiteral("-r"), QString::number(sampleRate), QStringLiteral("-c"),
        QStringLiteral("1"),    QStringLiteral("-b"), QStringLiteral("16"),        path,
        QStringLiteral("trim"), QStringLiteral("0"),  QString::number(seconds)};
    return run(QStringLiteral("sox"), arguments) ? path : QString();
}

QString SpeechFixture::testSpeaker() {
    return qEnvironmentVariable("NUVRA_TEST_SPEAKER");
}

QString SpeechFixture::testMicrophone() {
    return qEnvironmentVariable("NUVRA_TEST_MIC");
}

std::unique_ptr<QProcess> SpeechFixture::play(const QString& file) {
    const QString speaker = testSpeaker();
    if (speaker.isEmpty()) {
        qWarning() << "SpeechFixture: no test speaker; run the tests inside tests/session/run";
        return nullptr;
    }
    auto process = std::make_unique<QProcess>();
    // paplay's errors go straight to the test's own stderr, since the caller holds the process and
    // nothing here reads its output.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QStringLiteral("paplay"), {QStringLiteral("--device=") + speaker, file});
    if (!process->waitForStarted(10000)) {
        qWarning().noquote() << "SpeechFixture: paplay could not be started:" << process->errorString();
        return nullptr;
    }
    return process;
}

bool SpeechFixture::playAndWait(const QString& file, int timeoutMs) {
    // On a timeout the result is false, and destroying the process on return stops the playback.
    const std::unique_ptr<QProcess> process = play(file);
    return process && process->waitForFinished(timeoutMs) && process->exitStatus() == QProcess::NormalExit &&
           process->exitCode() == 0;
}

} // namespace nuvra::test
