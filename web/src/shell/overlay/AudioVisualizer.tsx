import { useEffect, useRef } from 'react';
import { listenUntil } from '../../bridge';
import styles from './overlay.module.css';
import { barLayout, easeBars, mergeLevels, streamLevels, VIZ, type LevelSource } from './visualizer';

export interface AudioVisualizerProps {
  isRecording: boolean;
  // A microphone stream to analyse in the page; without one the back end's levels are drawn.
  stream?: MediaStream | null;
  compact?: boolean;
}

export const MIC_LEVEL_EVENT = 'mic-level';

function fitCanvas(canvas: HTMLCanvasElement) {
  const box = canvas.parentElement?.getBoundingClientRect();
  const ratio = window.devicePixelRatio || 1;
  const w = Math.max(0, (box?.width ?? 0) - 2);
  const h = Math.max(0, (box?.height ?? 0) - 2);
  canvas.style.width = `${w}px`;
  canvas.style.height = `${h}px`;
  canvas.width = Math.round(w * ratio);
  canvas.height = Math.round(h * ratio);
}

function roundedRect(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, r: number) {
  ctx.beginPath();
  ctx.moveTo(x + r, y);
  ctx.arcTo(x + w, y, x + w, y + h, r);
  ctx.arcTo(x + w, y + h, x, y + h, r);
  ctx.arcTo(x, y + h, x, y, r);
  ctx.arcTo(x, y, x + w, y, r);
  ctx.closePath();
  ctx.fill();
}

// Level bars of what is being heard, drawn on animation frames.
export function AudioVisualizer({ isRecording, stream = null, compact = false }: AudioVisualizerProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    fitCanvas(canvas);
    const onResize = () => fitCanvas(canvas);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);

  useEffect(() => {
    const canvas = canvasRef.current;
    const ctx = canvas?.getContext('2d') ?? null;
    if (!canvas || !ctx || !isRecording) return;
    const values: number[] = [];
    const stop = new AbortController();
    let frame = 0;
    let read: () => number[];
    let gain: number;
    let audio: AudioContext | null = null;

    if (stream) {
      audio = new AudioContext();
      const analyser = audio.createAnalyser();
      analyser.fftSize = VIZ.FFT_SIZE;
      analyser.smoothingTimeConstant = 0.8;
      audio.createMediaStreamSource(stream).connect(analyser);
      const bins = new Uint8Array(analyser.frequencyBinCount);
      read = () => {
        analyser.getByteFrequencyData(bins);
        return streamLevels(bins);
      };
      gain = 1;
    } else {
      let system: LevelSource | null = null;
      let mic: LevelSource | null = null;
      listenUntil('audio-level', (levels) => (system = { levels: Array.isArray(levels) ? levels : [], at: performance.now() }), stop.signal);
      const onMic = (e: Event) => {
        const detail = (e as CustomEvent<unknown>).detail;
        mic = { levels: Array.isArray(detail) ? (detail as number[]) : [], at: performance.now() };
      };
      window.addEventListener(MIC_LEVEL_EVENT, onMic, { signal: stop.signal });
      read = () => mergeLevels(system, mic, performance.now());
      gain = VIZ.GAIN;
    }

    const draw = () => {
      const bars = barLayout(easeBars(values, read(), gain), canvas.width, canvas.height, compact);
      ctx.clearRect(0, 0, canvas.width, canvas.height);
      if (compact) {
        ctx.fillStyle = `rgba(${VIZ.COLOR}, 0.22)`;
        ctx.fillRect(0, Math.floor(canvas.height / 2), canvas.width, 1);
      }
      for (const b of bars) {
        ctx.fillStyle = `rgba(${VIZ.COLOR}, ${b.alpha.toFixed(3)})`;
        roundedRect(ctx, b.x, b.y, b.width, b.height, b.radius);
      }
      frame = requestAnimationFrame(draw);
    };
    frame = requestAnimationFrame(draw);

    return () => {
      stop.abort();
      cancelAnimationFrame(frame);
      void audio?.close().catch(() => {});
      ctx.clearRect(0, 0, canvas.width, canvas.height);
    };
  }, [isRecording, stream, compact]);

  return (
    <div className={compact ? styles.visualizerCompact : styles.visualizer} data-testid="audio-visualizer">
      <canvas ref={canvasRef} />
    </div>
  );
}
