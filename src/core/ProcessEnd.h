#pragma once

namespace nuvra {

// Ends the process with `status` once main() has let its application object go, without the
// static destructors that returning from main() would run.
//
// Qt Multimedia 6.4 closes its PulseAudio connection in one of those destructors: it disconnects
// the context while the connection's main-loop thread still runs, without that loop's lock. When
// that thread is handling a message in that moment (the server tells every client of each change
// to a device: a stream starting or stopping anywhere, a volume moved), the two threads tear down
// and read the same stream, and the process crashes after all its work is done. Nothing of ours is
// left to tidy by then: settings and logs are written as they change, and the application object
// has ended its threads.
//
// Standard output and error are flushed first. Under AddressSanitizer the leak check that exit()
// would have run still runs, and fails the process as it would have.
[[noreturn]] void endProcess(int status);

} // namespace nuvra
