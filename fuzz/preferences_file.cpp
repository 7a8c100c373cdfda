// The preferences file: the user may edit it by hand, and a crash or a full disk may leave it cut
// short. Whatever it holds, reading it must not crash, and what it reads as must be written and read
// back unchanged, or each start would drift the user's settings a little further.
#include "FuzzInput.h"

#include "core/UserDefaults.h"

#include <QBuffer>

using namespace nuvra;

namespace {

QSettings::SettingsMap read(const QByteArray& text, bool* readable) {
    QByteArray copy = text;
    QBuffer device(&copy);
    device.open(QIODevice::ReadOnly);
    QSettings::SettingsMap map;
    *readable = UserDefaults::readFile(device, map);
    return map;
}

QByteArray written(const QSettings::SettingsMap& map) {
    QByteArray text;
    QBuffer device(&text);
    device.open(QIODevice::WriteOnly);
    fuzz::require(UserDefaults::writeFile(device, map), "a read store can be written");
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bool readable = false;
    const QSettings::SettingsMap map = read(fuzz::bytes(data, size).toByteArray(), &readable);
    if (!readable) {
        fuzz::require(map.isEmpty(), "an unreadable file reads as an empty store");
        return 0;
    }
    const QByteArray text = written(map);
    bool readBack = false;
    const QSettings::SettingsMap again = read(text, &readBack);
    fuzz::require(readBack, "a written store reads back");
    fuzz::require(again == map, "a store reads back as it was written");
    fuzz::require(written(again) == text, "writing a read store is stable");
    return 0;
}
