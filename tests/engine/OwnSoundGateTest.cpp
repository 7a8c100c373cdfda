// When the gate keeps the microphone's audio from recognition: from a cue's request to an echo after
// its end, judged by when a block was captured rather than when it is fed.
#include "TestRunner.h"

#include "engine/OwnSoundGate.h"

#include <QTest>

using namespace nuvra;
using namespace std::chrono_literals;

namespace {

using Clock = OwnSoundGate::Clock;

const Clock::time_point start = Clock::time_point(1000s);

// 480 frames of mono 48 kHz audio at a level a voice would have: 10 ms.
AudioBuffer block() {
    return AudioBuffer{48000, 1, QList<float>(480, 0.5f)};
}

bool isSilent(const AudioBuffer& buffer) {
    return std::all_of(buffer.samples.cbegin(), buffer.samples.cend(),
                       [](float sample) { return sample == 0; });
}

} // namespace

class OwnSoundGateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void closedFromTheRequestToAnEchoAfterTheEnd_data() {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("atMs");
        QTest::addColumn<bool>("closed");
        // The cue is asked for at 0 and, when it plays, ends at 1000 ms.
        QTest::newRow("before the request") << QStringLiteral("ended") << -1 << false;
        QTest::newRow("at the request") << QStringLiteral("ended") << 0 << true;
        QTest::newRow("while it plays") << QStringLiteral("ended") << 500 << true;
        QTest::newRow("within the echo") << QStringLiteral("ended") << 1099 << true;
        QTest::newRow("after the echo") << QStringLiteral("ended") << 1100 << false;
        QTest::newRow("a cue that never sounded") << QStringLiteral("failed") << 1 << false;
        QTest::newRow("no end reported yet") << QStringLiteral("unreported") << 9999 << true;
        QTest::newRow("no end reported for too long") << QStringLiteral("unreported") << 10000 << false;
    }
    void closedFromTheRequestToAnEchoAfterTheEnd() {
        QFETCH(QString, outcome);
        QFETCH(int, atMs);
        QFETCH(bool, closed);
        OwnSoundGate gate;
        const OwnSoundGate::Cue cue = gate.cueStarted(start);
        if (outcome == QLatin1String("ended"))
            gate.cueEnded(cue, start + 1000ms);
        else if (outcome == QLatin1String("failed"))
            gate.cueFailed(cue);
        QCOMPARE(gate.isClosed(start + std::chrono::milliseconds(atMs)), closed);
    }

    void overlappingCuesKeepItClosedUntilTheLastHasEnded() {
        OwnSoundGate gate;
        const OwnSoundGate::Cue first = gate.cueStarted(start);
        const OwnSoundGate::Cue second = gate.cueStarted(start + 500ms);
        gate.cueEnded(first, start + 1000ms);
        QVERIFY(gate.isClosed(start + 1200ms));
        gate.cueEnded(second, start + 1500ms);
        QVERIFY(gate.isClosed(start + 1599ms));
        QVERIFY(!gate.isClosed(start + 1600ms));
        // An end reported twice, or for a cue it never knew, changes nothing.
        gate.cueEnded(second, start + 5000ms);
        gate.cueEnded(99, start + 5000ms);
        QVERIFY(!gate.isClosed(start + 1600ms));
    }

    void admitsSilenceForBlocksCapturedWhileACuePlayed_data() {
        QTest::addColumn<int>("fedAtMs");
        QTest::addColumn<int>("queuedBehind");
        QTest::addColumn<bool>("silenced");
        // The cue is asked for at 0 and ends at 1000 ms; blocks are 10 ms long.
        QTest::newRow("fed before the cue") << -20 << 0 << false;
        QTest::newRow("reaching into the cue's start") << 5 << 0 << true;
        QTest::newRow("fed during the cue") << 500 << 0 << true;
        QTest::newRow("fed after the echo") << 1200 << 0 << false;
        // Blocks that waited in the capture's queue while the recording set up.
        QTest::newRow("fed late, captured during the cue") << 3000 << 250 << true;
        QTest::newRow("fed late, captured after the echo") << 3000 << 150 << false;
        QTest::newRow("fed late, captured before the cue") << 3000 << 302 << false;
    }
    void admitsSilenceForBlocksCapturedWhileACuePlayed() {
        QFETCH(int, fedAtMs);
        QFETCH(int, queuedBehind);
        QFETCH(bool, silenced);
        OwnSoundGate gate;
        gate.cueEnded(gate.cueStarted(start), start + 1000ms);
        const AudioBuffer heard = block();
        const AudioBuffer admitted =
            gate.admit(heard, queuedBehind, start + std::chrono::milliseconds(fedAtMs));
        QCOMPARE(admitted.sampleRate, heard.sampleRate);
        QCOMPARE(admitted.channelCount, heard.channelCount);
        QCOMPARE(admitted.samples.size(), heard.samples.size());
        QCOMPARE(isSilent(admitted), silenced);
        if (!silenced)
            QCOMPARE(admitted, heard);
    }
};

NUVRA_TEST(OwnSoundGateTest)
#include "OwnSoundGateTest.moc"
