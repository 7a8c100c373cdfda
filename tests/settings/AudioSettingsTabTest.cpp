// The Audio tab: the device list from the session's PulseAudio (its test microphone), stand-in audio
// systems only for no device and a slow listing, and the other controls over a store of the test's
// own.
#include "NamedChild.h"
#include "SettingsRig.h"
#include "SpeechFixture.h"
#include "TestRunner.h"
#include "Waiting.h"

#include "settings/AudioSettingsTab.h"
#include "settings/ElidedPathLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>

#include <mutex>

using namespace nuvra;
using namespace nuvra::test;

namespace {

// What the Microphone section shows: "loading", "picker" or "failed".
QString microphoneShows(const AudioSettingsTab& tab) {
    const QWidget* page = namedChild<QStackedWidget>(tab, "microphoneStates")->currentWidget();
    if (page == namedChild<QLabel>(tab, "loadingDevicesLabel"))
        return QStringLiteral("loading");
    if (page->isAncestorOf(namedChild<QComboBox>(tab, "inputDevicePicker")))
        return QStringLiteral("picker");
    if (page->isAncestorOf(namedChild<QLabel>(tab, "systemDefaultLabel")))
        return QStringLiteral("failed");
    return QStringLiteral("an unknown page");
}

AudioSystemDevice input(const QByteArray& uid, const QString& name) {
    AudioSystemDevice device;
    device.uid = uid;
    device.name = name;
    device.inputChannelCount = 1;
    return device;
}

// Answers each listing with the next of its scripted lists (the last one again once they run out);
// the first listing can be held until the test lets it go, as a slow audio system would.
class ScriptedAudioSystem final : public AudioSystem {
public:
    explicit ScriptedAudioSystem(QList<QList<AudioSystemDevice>> answers, bool holdFirst = false)
        : m_answers(std::move(answers))
        , m_holdFirst(holdFirst) {}

    ~ScriptedAudioSystem() override = default;

    QList<AudioSystemDevice> devices() const override {
        int call = 0;
        {
            const std::lock_guard lock(m_mutex);
            call = m_calls++;
        }
        if (call == 0 && m_holdFirst)
            m_gate.acquire();
        const std::lock_guard lock(m_mutex);
        return m_answers.value(call, m_answers.last());
    }
    std::unique_ptr<AudioSource> makeSource() override { return nullptr; }

    void releaseFirst() { m_gate.release(); }
    int calls() const {
        const std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    QList<QList<AudioSystemDevice>> m_answers;
    bool m_holdFirst;
    mutable std::mutex m_mutex;
    mutable int m_calls = 0;
    mutable QSemaphore m_gate;
};

bool showTab(QWidget& tab) {
    tab.resize(640, 520);
    tab.show();
    return QTest::qWaitForWindowExposed(&tab);
}

// On its box, where a click toggles it (the widget spans the row, its words do not).
void clickBox(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

QStringList itemTexts(const QComboBox* combo) {
    QStringList texts;
    for (int index = 0; index < combo->count(); ++index)
        texts << combo->itemText(index);
    return texts;
}

} // namespace

class AudioSettingsTabTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listsTheTestMicrophoneAndStoresThePick() {
        const QString microphone = SpeechFixture::testMicrophone();
        QVERIFY2(!microphone.isEmpty(), "No test microphone: run inside tests/session/run.");
        SettingsRig rig;
        AudioSettingsTab tab(rig.dependencies());
        QSignalSpy loaded(&tab, &AudioSettingsTab::devicesLoaded);
        tab.resize(640, 520);
        tab.show();
        // The listing answers through the event loop, so the first look finds it loading.
        QCOMPARE(microphoneShows(tab), QStringLiteral("loading"));
        QVERIFY(loaded.wait());
        QCOMPARE(microphoneShows(tab), QStringLiteral("picker"));

        QComboBox* picker = namedChild<QComboBox>(tab, "inputDevicePicker");
        QCOMPARE(picker->itemText(0), QStringLiteral("System Default"));
        QCOMPARE(picker->currentIndex(), 0);
        const int index = picker->findData(microphone);
        QVERIFY2(index > 0, qPrintable(itemTexts(picker).join(QStringLiteral(", "))));
        QCOMPARE(picker->itemText(index), QStringLiteral("Nuvra-Test-Microphone"));

        picker->setFocus();
        for (int step = 0; step < index; ++step)
            QTest::keyClick(picker, Qt::Key_Down);
        QCOMPARE(rig.settings->selectedMicID(), std::optional<QString>(microphone));
        QCOMPARE(rig.reopenedSettings()->selectedMicID(), std::optional<QString>(microphone));

        QTest::keyClick(picker, Qt::Key_Home);
        QCOMPARE(rig.settings->selectedMicID(), std::nullopt);
        QCOMPARE(rig.reopenedSettings()->selectedMicID(), std::nullopt);
    }

    void noDeviceShowsTheFailureRowAndRetryLoadsAgain() {
        auto system = std::make_shared<ScriptedAudioSystem>(QList<QList<AudioSystemDevice>>{{}});
        SettingsRig rig(std::make_shared<MemoryKeychain>(), system);
        rig.settings->setSelectedMicID(QStringLiteral("gone-device"));
        AudioSettingsTab tab(rig.dependencies());
        QSignalSpy loaded(&tab, &AudioSettingsTab::devicesLoaded);
        QVERIFY(showTab(tab));
        QTRY_COMPARE(loaded.size(), 1);
        QCOMPARE(microphoneShows(tab), QStringLiteral("failed"));
        QCOMPARE(tab.findChild<QLabel*>(QStringLiteral("systemDefaultLabel"))->text(),
                 QStringLiteral("Using system default microphone"));

        QTest::mouseClick(namedChild<QPushButton>(tab, "retryButton"), Qt::LeftButton);
        QCOMPARE(microphoneShows(tab), QStringLiteral("loading"));
        QTRY_COMPARE(loaded.size(), 2);
        QCOMPARE(microphoneShows(tab), QStringLiteral("failed"));
        QCOMPARE(system->calls(), 2);
        // A failed listing leaves the stored choice alone.
        QCOMPARE(rig.settings->selectedMicID(), std::optional<QString>(QStringLiteral("gone-device")));
    }

    void aSlowEarlierLoadDoesNotOverrideANewerOne() {
        // The first listing is held and will come back empty; the second finds a device at once.
        auto system = std::make_shared<ScriptedAudioSystem>(
            QList<QList<AudioSystemDevice>>{{}, {input("usb-1", QStringLiteral("USB Microphone"))}}, true);
        SettingsRig rig(std::make_shared<MemoryKeychain>(), system);
        AudioSettingsTab tab(rig.dependencies());
        QSignalSpy loaded(&tab, &AudioSettingsTab::devicesLoaded);
        QVERIFY(showTab(tab));
        QTRY_COMPARE(system->calls(), 1);
        // Shown again: a second listing, which answers first.
        tab.hide();
        tab.show();
        QTRY_COMPARE(loaded.size(), 1);
        QCOMPARE(microphoneShows(tab), QStringLiteral("picker"));
        QCOMPARE(itemTexts(namedChild<QComboBox>(tab, "inputDevicePicker")),
                 (QStringList{QStringLiteral("System Default"), QStringLiteral("USB Microphone")}));

        system->releaseFirst();
        // The first listing's late answer has come in, and changed nothing.
        QVERIFY(test::backgroundWorkDone());
        QCOMPARE(microphoneShows(tab), QStringLiteral("picker"));
        QCOMPARE(namedChild<QComboBox>(tab, "inputDevicePicker")->count(), 2);
    }

    void closingTheWindowDuringALoadIsClean() {
        auto system = std::make_shared<ScriptedAudioSystem>(
            QList<QList<AudioSystemDevice>>{{input("usb-1", QStringLiteral("USB Microphone"))}}, true);
        SettingsRig rig(std::make_shared<MemoryKeychain>(), system);
        QPointer<AudioSettingsTab> tab = new AudioSettingsTab(rig.dependencies());
        tab->setAttribute(Qt::WA_DeleteOnClose);
        QVERIFY(showTab(*tab));
        QTRY_COMPARE(system->calls(), 1);
        tab->close();
        QTRY_VERIFY(!tab);
        // The listing ends after the tab has gone and finds nothing to touch.
        system->releaseFirst();
        QVERIFY(test::backgroundWorkDone());
        QCOMPARE(rig.settings->selectedMicID(), std::nullopt);
    }

    void stepperStopsAtItsEnds() {
        SettingsRig rig(std::make_shared<MemoryKeychain>(),
                        std::make_shared<ScriptedAudioSystem>(QList<QList<AudioSystemDevice>>{{}}));
        AudioSettingsTab tab(rig.dependencies());
        QVERIFY(showTab(tab));
        QSpinBox* stepper = namedChild<QSpinBox>(tab, "silenceStepper");
        QCOMPARE(stepper->text(), QStringLiteral("120s"));
        stepper->setFocus();
        QTest::keyClick(stepper, Qt::Key_Up);
        QCOMPARE(rig.settings->silenceStopSeconds(), 150);
        for (int press = 0; press < 30; ++press)
            QTest::keyClick(stepper, Qt::Key_Down);
        QCOMPARE(stepper->text(), QStringLiteral("30s"));
        QCOMPARE(rig.settings->silenceStopSeconds(), 30);
        for (int press = 0; press < 30; ++press)
            QTest::keyClick(stepper, Qt::Key_Up);
        QCOMPARE(stepper->text(), QStringLiteral("600s"));
        QCOMPARE(rig.reopenedSettings()->silenceStopSeconds(), 600);
        // Typing is no way in: it is a stepper.
        QTest::keyClicks(stepper, QStringLiteral("45"));
        QCOMPARE(rig.settings->silenceStopSeconds(), 600);
    }

    void audioFolderRowFollowsTheRecordingSwitch() {
        SettingsRig rig(std::make_shared<MemoryKeychain>(),
                        std::make_shared<ScriptedAudioSystem>(QList<QList<AudioSystemDevice>>{{}}));
        AudioSettingsTab tab(rig.dependencies());
        QVERIFY(showTab(tab));
        QVERIFY(!namedChild<QWidget>(tab, "audioFolderRow")->isVisible());
        clickBox(namedChild<QCheckBox>(tab, "audioRecordingBox"));
        QVERIFY(rig.settings->audioRecordingEnabled());
        QVERIFY(namedChild<QWidget>(tab, "audioFolderRow")->isVisible());
        // The folder recordings really go to, in the data folder on the disk (under the tests' own
        // data folder here), the home folder written as "~".
        const QString folderText = namedChild<ElidedPathLabel>(tab, "audioFolderLabel")->text();
        QVERIFY2(folderText.startsWith(QStringLiteral("~/")) &&
                     folderText.endsWith(QStringLiteral("/share/nuvra/recordings (default)")),
                 qPrintable(folderText));
        rig.settings->setAudioStoragePath(QStringLiteral("/somewhere/audio"));
        QCOMPARE(namedChild<ElidedPathLabel>(tab, "audioFolderLabel")->text(),
                 QStringLiteral("/somewhere/audio"));
        clickBox(namedChild<QCheckBox>(tab, "audioRecordingBox"));
        QVERIFY(!rig.settings->audioRecordingEnabled());
        QVERIFY(!namedChild<QWidget>(tab, "audioFolderRow")->isVisible());

        QVERIFY(namedChild<QCheckBox>(tab, "suggestionSoundBox")->isChecked());
        clickBox(namedChild<QCheckBox>(tab, "suggestionSoundBox"));
        QVERIFY(!rig.reopenedSettings()->suggestionSoundEnabled());
        clickBox(namedChild<QCheckBox>(tab, "singleSpeakerBox"));
        QVERIFY(rig.reopenedSettings()->singleSpeakerMode());
    }

    void languagePickerStoresTheLocaleAndTellsOfAMissingModel() {
        SettingsRig rig(std::make_shared<MemoryKeychain>(),
                        std::make_shared<ScriptedAudioSystem>(QList<QList<AudioSystemDevice>>{{}}));
        AudioSettingsTab tab(rig.dependencies());
        QVERIFY(showTab(tab));
        QComboBox* picker = namedChild<QComboBox>(tab, "speechLanguagePicker");
        QCOMPARE(picker->count(), 18);
        QCOMPARE(picker->itemText(0), QStringLiteral("English (US)"));
        QCOMPARE(picker->itemText(17), QStringLiteral("Swedish"));
        QCOMPARE(picker->currentData().toString(), QStringLiteral("en-US"));
        // The US English model is installed with the test session's PocketSphinx: once the tab has
        // looked for it, no caption says it is missing.
        QVERIFY(test::backgroundWorkDone());
        QVERIFY(namedChild<QLabel>(tab, "noSpeechModelCaption")->isHidden());

        picker->setFocus();
        const int mandarin = picker->findText(QStringLiteral("Chinese (Mandarin)"));
        for (int step = 0; step < mandarin; ++step)
            QTest::keyClick(picker, Qt::Key_Down);
        QCOMPARE(rig.settings->speechLanguage(), QStringLiteral("zh-CN"));
        QCOMPARE(rig.reopenedSettings()->speechLanguage(), QStringLiteral("zh-CN"));
        QTRY_VERIFY(!namedChild<QLabel>(tab, "noSpeechModelCaption")->isHidden());
    }
};

NUVRA_TEST(AudioSettingsTabTest)
#include "AudioSettingsTabTest.moc"
