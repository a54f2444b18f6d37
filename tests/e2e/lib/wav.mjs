// A mono 16-bit WAV of a sine tone: a stand-in for speech that the sound server can play.
export function toneWav(seconds, { hz = 440, rate = 22_050, amplitude = 8_000 } = {}) {
  const n = Math.round(seconds * rate);
  const buf = Buffer.alloc(44 + n * 2);
  buf.write('RIFF', 0);
  buf.writeUInt32LE(36 + n * 2, 4);
  buf.write('WAVEfmt ', 8);
  buf.writeUInt32LE(16, 16);
  buf.writeUInt16LE(1, 20);
  buf.writeUInt16LE(1, 22);
  buf.writeUInt32LE(rate, 24);
  buf.writeUInt32LE(rate * 2, 28);
  buf.writeUInt16LE(2, 32);
  buf.writeUInt16LE(16, 34);
  buf.write('data', 36);
  buf.writeUInt32LE(n * 2, 40);
  for (let i = 0; i < n; i++) buf.writeInt16LE(Math.round(Math.sin((2 * Math.PI * hz * i) / rate) * amplitude), 44 + i * 2);
  return buf;
}

// Reads a PCM WAV's format and samples (the 'fmt ' and 'data' chunks, wherever they stand).
function pcmOf(wav) {
  let fmt = null;
  let data = null;
  for (let at = 12; at + 8 <= wav.length;) {
    const id = wav.toString('ascii', at, at + 4);
    const size = wav.readUInt32LE(at + 4);
    const body = wav.subarray(at + 8, Math.min(wav.length, at + 8 + size));
    if (id === 'fmt ') fmt = { channels: body.readUInt16LE(2), rate: body.readUInt32LE(4), bits: body.readUInt16LE(14) };
    if (id === 'data') data = body;
    at += 8 + size + (size % 2);
  }
  if (!fmt || !data) throw new Error('not a PCM WAV');
  return { ...fmt, data };
}

// One mono 16-bit WAV of several (of one format), with `gapSeconds` of silence between them: two
// phrases spoken with a pause, as one file for the sound server to play.
export function joinWavs(wavs, gapSeconds) {
  const parts = wavs.map(pcmOf);
  const { rate, channels, bits } = parts[0];
  if (channels !== 1 || bits !== 16 || parts.some((p) => p.rate !== rate || p.channels !== 1 || p.bits !== 16)) {
    throw new Error('joinWavs takes mono 16-bit WAVs of one rate');
  }
  const gap = Buffer.alloc(Math.round(gapSeconds * rate) * 2);
  const pcm = Buffer.concat(parts.flatMap((p, i) => (i === 0 ? [p.data] : [gap, p.data])));
  const out = Buffer.alloc(44 + pcm.length);
  out.write('RIFF', 0);
  out.writeUInt32LE(36 + pcm.length, 4);
  out.write('WAVEfmt ', 8);
  out.writeUInt32LE(16, 16);
  out.writeUInt16LE(1, 20);
  out.writeUInt16LE(1, 22);
  out.writeUInt32LE(rate, 24);
  out.writeUInt32LE(rate * 2, 28);
  out.writeUInt16LE(2, 32);
  out.writeUInt16LE(16, 34);
  out.write('data', 36);
  out.writeUInt32LE(pcm.length, 40);
  pcm.copy(out, 44);
  return out;
}
