#pragma once

#include <QString>
#include <QTemporaryDir>

namespace nuvra::test {

// The clear sentences (RecognitionTestKit.h) spoken by espeak-ng into a WAV file in a temporary
// folder of its own: what the tests of audio files that go through the real recognizer start from.
// A test class makes it once in initTestCase; its tests put the files they derive from it in the
// same folder, which goes with the object.
class SpeechFile {
public:
    // `<name>.wav`, with `leadSeconds` of silence before the first sentence and `gapSeconds` after
    // each, at that rate and channel count. False, after saying why, when the folder or the speech
    // could not be made.
    bool make(const QString& name, double gapSeconds = 0.6, double leadSeconds = 0.5, int sampleRate = 16000,
              int channelCount = 1);

    QString path() const { return m_path; }
    QString folder() const { return m_folder.path(); }
    // A path beside the speech for a file the test makes.
    QString filePath(const QString& name) const;

private:
    QTemporaryDir m_folder;
    QString m_path;
};

} // namespace nuvra::test
