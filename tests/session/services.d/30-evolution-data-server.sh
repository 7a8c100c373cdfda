# Evolution Data Server, the desktop's calendar store: its source registry and calendar factory,
# which the bus would start on demand from their .service files, keeping their data under the
# session's temporary HOME. Both are started here and waited for, so the first calendar test does
# not pay for their start-up within its own D-Bus time-outs (and a missing installation shows at
# once). The waits are generous: on a loaded machine a first start can take longer than the bus
# call's default 25 seconds.
#
# The cleanup stops them, with the backend processes of the factories, and waits until they are
# gone: one still running when tests/session/run removes the session's folder can write into it (a
# calendar backend saves its file as it closes) and make the removal, and so the whole run, fail
# after every test has passed.
eds_names=(org.gnome.evolution.dataserver.Calendar8 org.gnome.evolution.dataserver.AddressBook10
    org.gnome.evolution.dataserver.Sources5
    # Activated by the source registry for its settings, which it keeps under HOME.
    ca.desrt.dconf)
eds_bus_pid() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.GetConnectionUnixProcessID "string:$1" 2>/dev/null |
        awk '/uint32/ { print $2 }'
}
eds_start() {
    dbus-send --session --print-reply --reply-timeout=120000 --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.StartServiceByName "string:$1" uint32:0 >/dev/null
}
# Whether any of the processes still runs; one that has ended but is not yet reaped does not.
eds_running() {
    local IFS=,
    ps -o stat= -p "$*" 2>/dev/null | awk '$1 !~ /^Z/ { running = 1 } END { exit !running }'
}
eds_stop() {
    local name pid pids=() tries
    for name in "${eds_names[@]}"; do
        pid=$(eds_bus_pid "$name")
        [[ -n "$pid" ]] || continue
        # The factories run their backends in child processes, which write the calendars' files.
        # shellcheck disable=SC2207
        pids+=("$pid" $(ps -o pid= --ppid "$pid" 2>/dev/null))
    done
    ((${#pids[@]})) || return 0
    kill "${pids[@]}" 2>/dev/null
    for ((tries = 0; tries < 100; tries++)); do
        eds_running "${pids[@]}" || return 0
        sleep 0.1
    done
    echo "test session: Evolution Data Server did not stop in time; killing it" >&2
    kill -KILL "${pids[@]}" 2>/dev/null
    return 0
}
cleanups+=(eds_stop)
# A factory quits a few seconds after its last client leaves, or when none comes soon after its
# start. Under valgrind a test takes longer than that to reach the calendar, and a client that asks
# the registry then meets the name of a factory that is gone. The session's own copies of the
# factories' .service files, found before the system's, keep them running until the cleanup.
eds_services="$XDG_DATA_HOME/dbus-1/services"
mkdir -p "$eds_services"
for name in org.gnome.evolution.dataserver.Calendar8 org.gnome.evolution.dataserver.AddressBook10; do
    awk '/^Exec=/ { print $0 " --keep-running"; next } !/^SystemdService=/' \
        "/usr/share/dbus-1/services/$name.service" > "$eds_services/$name.service"
done
dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.ReloadConfig >/dev/null
eds_start org.gnome.evolution.dataserver.Sources5
eds_start org.gnome.evolution.dataserver.Calendar8
wait_for_bus_name org.gnome.evolution.dataserver.Sources5
wait_for_bus_name org.gnome.evolution.dataserver.Calendar8
