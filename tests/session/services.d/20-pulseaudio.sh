# A private PulseAudio server with a test microphone that tests feed with speech in real time.
#
# Nuvra lists no monitor sources, so the microphone is the monitor of a null sink remapped as a source
# of its own: whatever a test plays into NUVRA_TEST_SPEAKER with paplay arrives at NUVRA_TEST_MIC at
# the speed of the sink's clock. The microphone is the default source, so "the system default input"
# is the test microphone too. Tests that play into it take turns (RESOURCE_LOCK audio).
#
# The daemon runs as whoever runs the tests (root on CI), never autospawns, keeps its socket and state
# under the session's runtime folder and never exits by itself; the session's cleanup stops it.
export NUVRA_TEST_SPEAKER=nuvra_test_speaker
export NUVRA_TEST_MIC=nuvra_test_mic
export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
export PULSE_STATE_PATH="$XDG_RUNTIME_DIR/pulse-state"
export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native"
export PULSE_CLIENTCONFIG="$XDG_RUNTIME_DIR/pulse-client.conf"
mkdir -p -m 700 "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH"
printf 'autospawn = no\n' >"$PULSE_CLIENTCONFIG"

pulseaudio -n --daemonize=no --system=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no --log-target="file:$XDG_RUNTIME_DIR/pulseaudio.log" \
    -L "module-native-protocol-unix socket=$PULSE_RUNTIME_PATH/native auth-anonymous=1" \
    -L "module-null-sink sink_name=$NUVRA_TEST_SPEAKER rate=48000 channels=1 channel_map=mono sink_properties=device.description=Nuvra-Test-Speaker" \
    -L "module-remap-source source_name=$NUVRA_TEST_MIC master=$NUVRA_TEST_SPEAKER.monitor source_properties=device.description=Nuvra-Test-Microphone" \
    </dev/null &
pulseaudio_pid=$!
cleanups+=("kill $pulseaudio_pid 2>/dev/null; wait $pulseaudio_pid 2>/dev/null")

pulseaudio_tries=0
until pactl info >/dev/null 2>&1; do
    pulseaudio_tries=$((pulseaudio_tries + 1))
    if ((pulseaudio_tries > 100)) || ! kill -0 "$pulseaudio_pid" 2>/dev/null; then
        echo "test session: PulseAudio did not start; its log follows" >&2
        cat "$XDG_RUNTIME_DIR/pulseaudio.log" >&2 || true
        return 1
    fi
    sleep 0.1
done
pactl set-default-sink "$NUVRA_TEST_SPEAKER"
pactl set-default-source "$NUVRA_TEST_MIC"
