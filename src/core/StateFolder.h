#pragma once

#include <QString>

// The one folder Nuvra keeps of its own runs: "nuvra" under $XDG_STATE_HOME, else under
// ~/.local/state. The debug log, the crash logs and the lock of the running Nuvra live there; what
// they hold says what the user recorded, so the folder is the user's alone.
namespace nuvra::StateFolder {

QString path();

// Makes `folder` and the folders above it, the last one readable by its owner only; a folder of the
// user's own that an older version left open to others is closed. False when it cannot be made.
bool make(const QString& folder = path());

} // namespace nuvra::StateFolder
