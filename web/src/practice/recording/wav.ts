// Mono 16-bit PCM WAV, the form the hosted transcription takes.

export const WAV_SAMPLE_RATE = 16_000;
const HEADER_BYTES = 44;

// One channel at `toRate`: each output sample is the mean of the input samples it covers, which
// also keeps the higher frequencies from folding back. A rate at or below `toRate` is kept.
export function downsample(samples: Float32Array, fromRate: number, toRate = WAV_SAMPLE_RATE): { samples: Float32Array; sampleRate: number } {
  if (!(fromRate > toRate) || samples.length === 0) return { samples, sampleRate: fromRate };
  const ratio = fromRate / toRate;
  const out = new Float32Array(Math.floor(samples.length / ratio));
  for (let i = 0; i < out.length; i++) {
    const from = Math.floor(i * ratio);
    const to = Math.min(samples.length, Math.floor((i + 1) * ratio));
    let sum = 0;
    for (let j = from; j < to; j++) sum += samples[j]!;
    out[i] = to > from ? sum / (to - from) : 0;
  }
  return { samples: out, sampleRate: toRate };
}

// The canonical 44-byte header and the samples as signed 16-bit values: trunc(clamp(x) × 32767),
// NaN as 0.
export function encodeWav(samples: Float32Array, sampleRate: number): Uint8Array<ArrayBuffer> {
  const rate = Math.round(sampleRate);
  const dataBytes = samples.length * 2;
  const bytes = new Uint8Array(HEADER_BYTES + dataBytes);
  const view = new DataView(bytes.buffer);
  const ascii = (at: number, text: string) => {
    for (let i = 0; i < text.length; i++) bytes[at + i] = text.charCodeAt(i);
  };
  ascii(0, 'RIFF');
  view.setUint32(4, 36 + dataBytes, true);
  ascii(8, 'WAVE');
  ascii(12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, rate, true);
  view.setUint32(28, rate * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  ascii(36, 'data');
  view.setUint32(40, dataBytes, true);
  for (let i = 0; i < samples.length; i++) {
    const x = samples[i]!;
    const clamped = Number.isNaN(x) ? 0 : Math.max(-1, Math.min(1, x));
    view.setInt16(HEADER_BYTES + i * 2, Math.trunc(clamped * 32767), true);
  }
  return bytes;
}

export function wavBlob(samples: Float32Array, sampleRate: number): Blob {
  const down = downsample(samples, sampleRate);
  return new Blob([encodeWav(down.samples, down.sampleRate)], { type: 'audio/wav' });
}
