"""sfx/bgmusic.mp3: a 30-second loop (16 bars at 128 beats a minute, A minor – F – C – G)
with soft pads, a bass line, an arpeggio, a bell melody on the second and fourth pass and
light drums.

Everything is rendered on a circle: notes that ring past the end are folded onto the start
and the echo runs over three copies of the loop, so the end flows into the start. A 3 ms
fade at both ends keeps the join silent even for a player that pads MP3 frames with
silence. Depends on numpy and the `lame` encoder.
"""
import os
import subprocess
import tempfile
import wave

import numpy as np

RATE = 44100
BPM = 128
BARS = 16
BEAT = 60 / BPM
BAR = 4 * BEAT
LENGTH = int(round(BARS * BAR * RATE))          # 1 323 000 samples, 30.0 s
TAIL = int(2.0 * RATE)
FADE = int(0.003 * RATE)

# chords as MIDI notes (A minor, F, C, G), and the bass roots
CHORDS = [(57, 60, 64), (53, 57, 60), (55, 60, 64), (55, 59, 62)]
ROOTS = [45, 41, 48, 43]
# the bell melody: (beat within the 4-bar phrase, MIDI note, length in beats)
MELODY = [(0, 76, 1.5), (1.5, 74, 0.5), (2, 72, 1), (3, 71, 1), (4, 72, 1.5), (5.5, 74, 0.5),
          (6, 76, 2), (8, 79, 1.5), (9.5, 76, 0.5), (10, 74, 2), (12, 71, 1), (13, 74, 1),
          (14, 72, 2)]


def hz(m):
    return 440.0 * 2 ** ((m - 69) / 12)


class Mix:
    def __init__(self):
        self.buf = np.zeros((LENGTH + TAIL, 2))

    def add(self, t, sig, pan=0.0, gain=1.0):
        start = int(round(t * RATE))
        end = min(start + len(sig), len(self.buf))
        left, right = np.cos((pan + 1) * np.pi / 4), np.sin((pan + 1) * np.pi / 4)
        self.buf[start:end, 0] += sig[:end - start] * gain * left
        self.buf[start:end, 1] += sig[:end - start] * gain * right

    def folded(self):
        """The loop with everything that rang past its end laid over its start."""
        out = self.buf[:LENGTH].copy()
        out[:TAIL] += self.buf[LENGTH:]
        return out


def env(n, attack, release):
    """Linear attack, squared release, 1 in between."""
    a = min(n, max(1, int(attack * RATE)))
    r = min(n, max(1, int(release * RATE)))
    e = np.ones(n)
    e[:a] = np.linspace(0, 1, a)
    e[-r:] *= np.linspace(1, 0, r) ** 2
    return e


def pad_note(f, dur):
    n = int((dur + 0.6) * RATE)
    t = np.arange(n) / RATE
    sig = np.zeros(n)
    for detune in (-0.004, 0.0, 0.004):
        for k in range(1, 7):
            sig += np.sin(2 * np.pi * f * (1 + detune) * k * t + k * 1.3) / (k ** 1.4)
    sig *= env(n, 0.35, 0.6) * (1 + 0.06 * np.sin(2 * np.pi * 0.4 * t))
    return sig / 6


def bass_note(f, dur):
    n = int((dur + 0.05) * RATE)
    t = np.arange(n) / RATE
    sig = np.sin(2 * np.pi * f * t) + 0.35 * np.sin(4 * np.pi * f * t) + 0.12 * np.sin(6 * np.pi * f * t)
    return sig * env(n, 0.006, 0.06) * np.exp(-t * 1.6)


def pluck(f, dur=0.3):
    n = int(dur * RATE)
    t = np.arange(n) / RATE
    tri = 2 / np.pi * np.arcsin(np.sin(2 * np.pi * f * t))
    sig = tri + 0.3 * np.sin(4 * np.pi * f * t)
    return sig * np.exp(-t / 0.09) * env(n, 0.003, 0.02)


def bell(f, dur):
    n = int((dur + 0.8) * RATE)
    t = np.arange(n) / RATE
    sig = np.sin(2 * np.pi * f * t) + 0.4 * np.sin(2 * np.pi * f * 2.0 * t) * np.exp(-t * 3) \
        + 0.2 * np.sin(2 * np.pi * f * 3.01 * t) * np.exp(-t * 5)
    return sig * np.exp(-t / 0.7) * env(n, 0.004, 0.3)


def kick():
    n = int(0.32 * RATE)
    t = np.arange(n) / RATE
    freq = 45 + 85 * np.exp(-t * 28)
    phase = 2 * np.pi * np.cumsum(freq) / RATE
    return np.sin(phase) * np.exp(-t * 11) * env(n, 0.002, 0.02)


def noise_hit(rng, dur, decay, bright):
    n = int(dur * RATE)
    t = np.arange(n) / RATE
    x = rng.standard_normal(n)
    if bright:
        x = np.diff(x, prepend=0.0)          # a crude high-pass for the hats
    else:
        x = np.convolve(x, np.ones(6) / 6, mode="same")
    return x * np.exp(-t / decay) * env(n, 0.001, 0.01)


def echo(stereo, delay, feedback, mix):
    """A ping-pong echo, run over three copies so the loop's echo wraps round."""
    x = np.concatenate([stereo, stereo, stereo])
    d = int(delay * RATE)
    y = x.copy()
    for i in range(1, 6):
        g = mix * feedback ** (i - 1)
        sh = np.zeros_like(x)
        sh[d * i:] = x[:-d * i]
        if i % 2:
            sh = sh[:, ::-1]
        y += g * sh
    return y[LENGTH:2 * LENGTH]


def render():
    rng = np.random.default_rng(7)
    pads, bass, arp, lead, drums = Mix(), Mix(), Mix(), Mix(), Mix()
    hat = [noise_hit(rng, 0.06, 0.018, True) for _ in range(4)]
    snare = noise_hit(rng, 0.25, 0.07, False)
    k = kick()
    for bar in range(BARS):
        t0 = bar * BAR
        chord = CHORDS[bar % 4]
        for note in chord:
            pads.add(t0, pad_note(hz(note), BAR), pan=(note - 60) / 12)
        root = ROOTS[bar % 4]
        for i, (beat, octave) in enumerate(((0, 0), (1, 0), (1.5, 12), (2, 0), (3, 0), (3.5, 12))):
            bass.add(t0 + beat * BEAT, bass_note(hz(root + octave), BEAT * 0.5))
        tones = [chord[0] + 12, chord[1] + 12, chord[2] + 12, chord[1] + 24]
        for s in range(16):
            arp.add(t0 + s * BEAT / 4, pluck(hz(tones[s % 4])), pan=0.5 if s % 2 else -0.5,
                    gain=0.8 if s % 4 == 0 else 0.55)
        for b in range(4):
            drums.add(t0 + b * BEAT, k, gain=0.9 if b % 2 == 0 else 0.55)
            if b % 2:
                drums.add(t0 + b * BEAT, snare, gain=0.28)
            for h in range(2):
                drums.add(t0 + (b + h * 0.5) * BEAT, hat[(b * 2 + h) % 4], pan=0.3,
                          gain=0.08 if h else 0.05)
        if (bar // 4) % 2 == 1 and bar % 4 == 0:
            for beat, note, length in MELODY:
                lead.add(t0 + beat * BEAT, bell(hz(note), length * BEAT), pan=-0.15)
    mix = (0.3 * pads.folded() + 0.36 * bass.folded() + 0.16 * arp.folded()
           + 0.2 * lead.folded() + 0.45 * drums.folded())
    mix = mix + echo(0.11 * arp.folded() + 0.2 * lead.folded(), BEAT * 0.75, 0.45, 0.35)
    mix = np.tanh(mix * 1.1) / np.tanh(1.1)
    mix *= 0.89 / np.max(np.abs(mix))
    ramp = 0.5 - 0.5 * np.cos(np.linspace(0, np.pi, FADE))
    mix[:FADE] *= ramp[:, None]
    mix[-FADE:] *= ramp[::-1, None]
    return mix


def check_join(mix):
    """The loop must join without a step: the jump from the last sample to the first is no
    bigger than the usual step between neighbours, and both ends are silent."""
    steps = np.abs(np.diff(mix, axis=0))
    join = np.abs(mix[0] - mix[-1])
    typical = np.percentile(steps, 99)
    assert np.all(join <= typical), "loop join steps by %s (typical %s)" % (join, typical)
    assert np.all(np.abs(mix[0]) < 1e-3) and np.all(np.abs(mix[-1]) < 1e-3), "loop ends are not silent"


def write_wav(path, mix):
    pcm = np.clip(np.round(mix * 32767), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm.tobytes())


def read_wav(path):
    with wave.open(path, "rb") as w:
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").reshape(-1, w.getnchannels())
        return data.astype(np.float64) / 32768, w.getframerate()


def encode(mix, out_path):
    """Encode with lame at 128 kbit/s and check the decoded file: its length and quiet ends."""
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "loop.wav")
        write_wav(wav, mix)
        subprocess.run(["lame", "--silent", "-b", "128", "--cbr", "-q", "2", "--noreplaygain",
                        wav, out_path], check=True)
        dec = os.path.join(tmp, "dec.wav")
        subprocess.run(["lame", "--silent", "--decode", out_path, dec], check=True)
        pcm, rate = read_wav(dec)
    seconds = len(pcm) / rate
    assert abs(seconds - LENGTH / RATE) < 0.1, "decoded loop lasts %.3f s" % seconds
    # the decoder trims the encoder's delay and padding, so the ends are the faded ends
    assert np.max(np.abs(pcm[:4])) < 0.03 and np.max(np.abs(pcm[-4:])) < 0.03, \
        "decoded loop does not start and end quietly"


def make(out_path):
    mix = render()
    check_join(mix)
    encode(mix, out_path)
