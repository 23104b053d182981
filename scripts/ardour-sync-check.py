#!/usr/bin/env python3
"""Measures where the built LV2 and VST3 plug-ins dip in headless Ardour.

For each session below it builds an Ardour session (a constant level into the plug-in at its
defaults, whose low band dips on every quarter), renders it once per format with ardour7-export,
and compares the half-way-down edge of every dip with the beat and with the other format. Where a
session names a quarter, the LV2 dips from there on must keep one offset from the beats and the
beats' own periods (within 1.5 ms), wherever they fall.

    scripts/ardour-sync-check.py [build dir [session index ...]]

Needs Debian's ardour package (apt-get install ardour). The bundles are copied into a private
home under a temporary folder, so nothing of the user's is read or written.
"""

import array
import os
import shutil
import subprocess
import sys
import tempfile
import wave

RATE = 48000
BLOCK = 1024
SUPERCLOCK = 282240000  # Ardour's superclock ticks per second

# name, [(quarter, (beats per bar, note value))], [(quarter, pulses per minute[, pulse note value])],
# export start in quarters, export length in seconds, whether the LV2 build can be on the beat there,
# and the quarter from which the LV2 dips must at least keep one offset from the beats (or None)
SESSIONS = [
    ("6/8 at 120, from 0", [(0, (6, 8))], [(0, 120)], 0.0, 8.0, True, None),
    ("120, 140 from q8, 96 from q20, from 0", [(0, (4, 4))], [(0, 120), (8, 140), (20, 96)], 0.0, 16.0, True, None),
    ("same map, from q13.5", [(0, (4, 4))], [(0, 120), (8, 140), (20, 96)], 13.5, 8.0, True, None),
    ("same map, from q22.5", [(0, (4, 4))], [(0, 120), (8, 140), (20, 96)], 22.5, 8.0, True, None),
    ("3/4 at 100, from q7.25", [(0, (3, 4))], [(0, 100)], 7.25, 6.0, True, None),
    ("7/8, 120 then 100 from q7, from q12.25", [(0, (7, 8))], [(0, 120), (7, 100)], 12.25, 6.0, True, None),
    ("5/4, 90 then 150 from q10, from q11.5", [(0, (5, 4))], [(0, 90), (10, 150)], 11.5, 6.0, True, None),
    # The LV2 position from bar and beat in bar counts every bar in the current time signature:
    # here that is a whole quarter off, which quarter-note dips cannot show; half a quarter below.
    ("4/4, 7/8 from q8, from q9.75", [(0, (4, 4)), (8, (7, 8))], [(0, 120)], 9.75, 6.0, True, None),
    ("7/8, 4/4 from q3.5, from q5.25", [(0, (7, 8)), (3.5, (4, 4))], [(0, 120)], 5.25, 6.0, False, None),
    # LV2 names no pulse: it shows in how far the host's position moves.
    ("6/8, tempo 120 on an eighth pulse, from 0", [(0, (6, 8))], [(0, 120, 8)], 0.0, 6.0, True, None),
    # One bar of 7/8: the LV2 position jumps back a quarter at its start and on by one and a half
    # at its end, which must move a dip but not the tempo.
    ("4/4, 7/8 from q8, 4/4 from q11.5, from 0", [(0, (4, 4)), (8, (7, 8)), (11.5, (4, 4))], [(0, 120)], 0.0, 14.0,
     False, 15.5),
    ("same meters, from q9.75", [(0, (4, 4)), (8, (7, 8)), (11.5, (4, 4))], [(0, 120)], 9.75, 10.0, False, 15.5),
    ("same meters, from q13.25", [(0, (4, 4)), (8, (7, 8)), (11.5, (4, 4))], [(0, 120)], 13.25, 6.0, False, 15.5),
]

DC_SCRIPT = """ardour { ["type"] = "dsp", name = "Sync check level", category = "Utility", license = "MIT",
          author = "check", description = [[A constant level on every channel]] }
function dsp_ioconfig () return { { audio_in = 2, audio_out = 2 } } end
function dsp_run (ins, outs, n_samples)
	for c = 1, #outs do
		local a = outs[c]:array ()
		for i = 1, n_samples do a[i] = 0.5 end
	end
end
"""

SESSION_SCRIPT = """local be = AudioEngine:set_backend ("None (Dummy)", "", "")
be:set_device_name ("Silence")
be:set_sample_rate ({rate})
be:set_buffer_size ({block})
AudioEngine:start (false)
create_session ("{dir}", "{name}", {rate})
local tm = Temporal.TempoMap.fetch_writable ()
{meters}
{tempos}
Temporal.TempoMap.update (tm)
local t = Session:new_audio_track (2, 2, nil, 1, "probe", -1, ARDOUR.TrackMode.Normal, true):front ()
local level = ARDOUR.LuaAPI.new_luaproc (Session, "Sync check level")
assert (not level:isnil ())
t:add_processor_by_index (level, 0, nil, true)
local plugin = ARDOUR.LuaAPI.new_plugin (Session, "Ravquin", ARDOUR.PluginType.{format}, "")
assert (not plugin:isnil ())
t:add_processor_by_index (plugin, 1, nil, true)
Session:save_state ("", false, false, false, false, false)
close_session ()
"""


def quarter_tempos(tempos):
    return [(t[0], t[1] * 4.0 / (t[2] if len(t) > 2 else 4)) for t in tempos]


def seconds_at(tempos, quarters):
    tempos = quarter_tempos(tempos)
    seconds = 0.0
    for i, (q, bpm) in enumerate(tempos):
        if q >= quarters:
            break
        end = min(quarters, tempos[i + 1][0]) if i + 1 < len(tempos) else quarters
        seconds += (end - q) * 60.0 / bpm
    return seconds


def make_session(work, home, name, meters, tempos, start, length, plugin_format):
    folder = os.path.join(work, name)
    meter_lines = "\n".join(
        "tm:set_meter (Temporal.Meter ({1}, {2}), Temporal.timepos_t.from_ticks (Temporal.ticks_per_beat * {0}))".format(q, n, d)
        for q, (n, d) in meters)
    tempo_lines = "\n".join(
        "tm:set_tempo (Temporal.Tempo ({1}, {1}, {2}), Temporal.timepos_t.from_ticks (Temporal.ticks_per_beat * {0}))".format(
            t[0], t[1], t[2] if len(t) > 2 else 4)
        for t in tempos)
    script = os.path.join(work, name + ".lua")
    with open(script, "w") as f:
        f.write(SESSION_SCRIPT.format(rate=RATE, block=BLOCK, dir=folder, name=name, meters=meter_lines,
                                      tempos=tempo_lines, format=plugin_format))
    env = dict(os.environ, HOME=home)
    subprocess.run(["ardour7-lua", script], env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=300)
    # An empty session has no range to export; give it one.
    session_file = os.path.join(folder, name + ".ardour")
    with open(session_file) as f:
        xml = f.read()
    first = round(seconds_at(tempos, start) * RATE)
    last = first + round(length * RATE)
    location = ('<Locations><Location id="990001" name="session" start="a{0}" end="a{1}" flags="IsSessionRange" '
                'locked="0" timestamp="0" cue="0" section="0"/></Locations>').format(first * SUPERCLOCK // RATE, last * SUPERCLOCK // RATE)
    assert "<Locations/>" in xml, "unexpected session file"
    with open(session_file, "w") as f:
        f.write(xml.replace("<Locations/>", location))
    out = os.path.join(work, name + ".wav")
    # The exporter now and then hangs or aborts before it starts; a second try goes through.
    for attempt in range(3):
        try:
            subprocess.run(["ardour7-export", "-b", "32", "-o", out, folder, name], env=env, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
            return out, first
        except (subprocess.TimeoutExpired, subprocess.CalledProcessError) as failure:
            print("(export of {} failed: {}; trying again)".format(name, failure), file=sys.stderr)
    raise RuntimeError("ardour7-export did not finish for " + name)


def read_left(path):
    with wave.open(path) as w:
        assert w.getsampwidth() == 4
        channels = w.getnchannels()
        data = array.array("i")
        data.frombytes(w.readframes(w.getnframes()))
    return [data[i] / 2147483648.0 for i in range(0, len(data), channels)]


def falling_edges(samples):
    """Times (in samples, interpolated) where the level crosses half-way down into a dip."""
    top, bottom = max(samples), min(samples)
    half = 0.5 * (top + bottom)
    edges = []
    for i in range(1, len(samples)):
        if samples[i - 1] > half >= samples[i]:
            edges.append(i - 1 + (samples[i - 1] - half) / (samples[i - 1] - samples[i]))
    return edges


def beat_times(tempos, start, length):
    """Seconds from the export start of every quarter within the export."""
    origin = seconds_at(tempos, start)
    times = []
    q = float(int(start)) if start == int(start) else float(int(start) + 1)
    while True:
        t = seconds_at(tempos, q) - origin
        if t > length:
            return times
        times.append(t)
        q += 1.0


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    chosen = [int(a) for a in sys.argv[2:]] or range(len(SESSIONS))
    products = os.path.join(build, "Ravquin_artefacts", "Release")
    work = tempfile.mkdtemp(prefix="ravquin-ardour-")
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, ".config", "ardour7", "scripts"))
    with open(os.path.join(home, ".config", "ardour7", "scripts", "sync_check_level.lua"), "w") as f:
        f.write(DC_SCRIPT)
    shutil.copytree(os.path.join(products, "LV2", "Ravquin.lv2"), os.path.join(home, ".lv2", "Ravquin.lv2"))
    shutil.copytree(os.path.join(products, "VST3", "Ravquin.vst3"), os.path.join(home, ".vst3", "Ravquin.vst3"))
    # Ardour finds a VST3 only through its scanner's cache.
    scanner_env = dict(os.environ, HOME=home, LD_LIBRARY_PATH="/usr/lib/ardour7")
    subprocess.run(["/usr/lib/ardour7/ardour-vst3-scanner", "-q", os.path.join(home, ".vst3", "Ravquin.vst3")],
                   env=scanner_env, check=True, timeout=300)

    print("| session | beats | LV2 − VST3, ms (mean, worst) | LV2 after beat, ms (min..max) | VST3 after beat, ms (min..max) "
          "| LV2 steady: offset spread, worst period error, ms |")
    print("|---|---|---|---|---|---|")
    failed = False
    for index in chosen:
        label, meters, tempos, start, length, on_beat, steady_from = SESSIONS[index]
        edges = {}
        for plugin_format in ("LV2", "VST3"):
            wav, _ = make_session(work, home, "s{}{}".format(index, plugin_format.lower()), meters, tempos, start, length,
                                  plugin_format)
            edges[plugin_format] = [e / RATE for e in falling_edges(read_left(wav))]
        beats = [b for b in beat_times(tempos, start, length) if 0.05 < b < length - 0.05]

        def nearest(times, t):
            return min(times, key=lambda x: abs(x - t)) if times else float("nan")

        lv2 = [nearest(edges["LV2"], b) - b for b in beats]
        vst3 = [nearest(edges["VST3"], b) - b for b in beats]
        diffs = [abs(a - b) for a, b in zip(lv2, vst3)]
        found = (len(edges["LV2"]), len(edges["VST3"]))
        worst = max(diffs) if diffs else float("nan")
        if on_beat:
            failed = failed or not worst <= 0.001
        steady = "-"
        if steady_from is not None:
            # One offset from the beats, whichever it is, and every period the beats' own.
            origin = seconds_at(tempos, start)
            later = [(b, nearest(edges["LV2"], b)) for b in beats if b >= seconds_at(tempos, steady_from) - origin - 0.05]
            offsets = [e - b for b, e in later]
            periods = [abs((e1 - e0) - (b1 - b0)) for (b0, e0), (b1, e1) in zip(later, later[1:])]
            spread, period_error = max(offsets) - min(offsets), max(periods)
            failed = failed or not (spread <= 0.0015 and period_error <= 0.0015)
            steady = "{:.3f}, {:.3f} ({} beats from q{})".format(1000 * spread, 1000 * period_error, len(later), steady_from)
        print("| {} | {} (dips {}/{}) | {:+.3f}, {:.3f} | {:+.2f}..{:+.2f} | {:+.2f}..{:+.2f} | {} |".format(
            label, len(beats), found[0], found[1], 1000 * sum(a - b for a, b in zip(lv2, vst3)) / len(beats), 1000 * worst,
            1000 * min(lv2), 1000 * max(lv2), 1000 * min(vst3), 1000 * max(vst3), steady))
        sys.stdout.flush()
    shutil.rmtree(work)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
