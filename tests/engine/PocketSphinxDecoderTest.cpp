// PocketSphinx ends the whole process on a damaged model, so the decoder first loads a model in a
// forked child. That child holds what the application holds open (its X connection is the global hot
// key's grab), so it must not outlive the application when its load never ends.
#include "RecognitionTestKit.h"
#include "SpeechFixture.h"
#include "TestRunner.h"

#include "engine/PocketSphinxDecoder.h"
#include "engine/SampleConverter.h"
#include "engine/SpeechModel.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace pocketsphinx_decoder_test {

// The process's state letter from /proc ('S', 'R', 'Z', ...); 0 when there is no such process.
char stateOf(qint64 process) {
    QFile stat(u"/proc/%1/stat"_s.arg(process));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end >= 0 && end + 2 < line.size() ? line.at(end + 2) : 0;
}

bool isRunning(qint64 process) {
    const char state = stateOf(process);
    return state != 0 && state != 'Z' && state != 'X';
}

// A running child of `parent`; 0 while it has none.
qint64 childOf(qint64 parent) {
    const QStringList processes = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : processes) {
        bool isNumber = false;
        const qint64 process = name.toLongLong(&isNumber);
        if (!isNumber || !isRunning(process))
            continue;
        QFile stat(u"/proc/%1/stat"_s.arg(process));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == parent)
            return process;
    }
    return 0;
}

} // namespace pocketsphinx_decoder_test

using namespace pocketsphinx_decoder_test;

class PocketSphinxDecoderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The model's files are named pipes that nobody writes: the trial load blocks on the first one it
    // opens, as a child that found a lock taken at the fork waits on it.
    void aTrialLoadThatNeverEndsEndsWithTheApplication() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString acoustic = folder.filePath(u"acoustic"_s);
        QVERIFY(QDir().mkpath(acoustic));
        for (const QString& name :
             {u"feat.params"_s, u"mdef"_s, u"means"_s, u"variances"_s, u"transition_matrices"_s,
              u"mixture_weights"_s, u"noisedict"_s, u"sendump"_s})
            QCOMPARE(::mkfifo(QFile::encodeName(acoustic + u'/' + name).constData(), 0600), 0);
        const QString language = folder.filePath(u"language.lm"_s);
        const QString dictionary = folder.filePath(u"words.dict"_s);
        for (const QString& path : {language, dictionary})
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

        QProcess application;
        application.start(QStringLiteral(MODEL_LOAD_PROBE), {acoustic, language, dictionary});
        QVERIFY(application.waitForReadyRead(30000));
        QCOMPARE(application.readAllStandardOutput().trimmed(), QByteArray("loading"));
        qint64 child = 0;
        QTRY_VERIFY_WITH_TIMEOUT((child = childOf(application.processId())) != 0, 10000);
        // A child that outlived a failed check is ended here, with any later trial of the load.
        const auto end = qScopeGuard([&application, &child] {
            const qint64 later =
                application.state() == QProcess::NotRunning ? 0 : childOf(application.processId());
            for (const qint64 process : {child, later}) {
                if (process != 0 && isRunning(process))
                    ::kill(static_cast<pid_t>(process), SIGKILL);
            }
        });

        // Blocked on the first pipe it opened.
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(child), 'S', 2000);

        application.kill();
        QVERIFY(application.waitForFinished(10000));
        QTRY_VERIFY_WITH_TIMEOUT(!isRunning(child), 5000);
    }

    // A sentence's words are final only once the decoder has heard the pause after it, and live words
    // wait for that pause: it must be short enough to keep the transcript close behind the speaker,
    // yet every sentence of a steady voice is still heard whole.
    void aSentenceIsFinishedSoonAfterItsSpeech() {
        QTemporaryDir folder;
        const QString wav = nuvra::test::SpeechFixture::speak(
            {nuvra::test::clearSentences(), 1.5, 0.3, nuvra::PocketSphinxDecoder::sampleRate, 1},
            folder.path(), u"pauses"_s);
        QVERIFY(!wav.isEmpty());
        const auto model = nuvra::SpeechModel::find(u"en-US"_s);
        QVERIFY(model);
        auto decoder = nuvra::PocketSphinxDecoder::load(*model);
        QVERIFY(decoder);
        QVERIFY((*decoder)->beginStream());

        const QList<qint16> samples = nuvra::SampleConverter::toInt16(nuvra::test::readAudioFile(wav));
        // What a 1024-frame block of a 48 kHz microphone gives at 16 kHz.
        constexpr qsizetype block = 341;
        QList<double> pauses;
        QStringList heard;
        for (qsizetype offset = 0; offset < samples.size(); offset += block) {
            QList<nuvra::PocketSphinxDecoder::Hypothesis> made;
            QVERIFY((*decoder)->process(samples.constData() + offset,
                                        std::min(block, samples.size() - offset), made));
            for (const auto& hypothesis : std::as_const(made)) {
                if (!hypothesis.isFinal || hypothesis.words.isEmpty())
                    continue;
                // The audio heard after the last word, on the audio's clock.
                pauses << hypothesis.position - hypothesis.words.last().end;
                heard << hypothesis.text;
            }
        }
        // Every sentence ended in its pause, none inside itself.
        QCOMPARE(pauses.size(), nuvra::test::clearSentences().size());
        for (const double pause : std::as_const(pauses))
            QVERIFY2(
                pause < 0.47,
                qPrintable(u"%1 s of the pause heard before the words of \"%2\" were final"_s.arg(pause).arg(
                    heard.join(u", "_s))));
    }
};

NUVRA_TEST(PocketSphinxDecoderTest)
#include "PocketSphinxDecoderTest.moc"
