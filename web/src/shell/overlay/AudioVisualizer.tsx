import { useEffect, useRef } from 'react';
import { MIC_LEVEL_EVENT } from '../../app';
import { listenUntil } from '../../bridge';
import styles from './overlay.module.css';
import { barLayout, METER, MeterLoop, mergeLevels, sameLevels, streamLevels, VIZ, type LevelSource } from './visualizer';

export interface AudioVisualizerProps {
  isRecording: boolean;
  // A microphone stream to analyse in the page; without one the back end's levels are drawn.
  stream?: MediaStream | null;
  compact?: boolean;
}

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

// Level bars of what is being heard. Each drawn frame costs the page a composite of its window
// (a whole core under software rendering at 60 a second), so the bars are drawn only when a new
// level moves them, at most 20 times a second, and not at all while nothing changes.
export function AudioVisualizer({ isRecording, stream = null, compact = false }: AudioVisualizerProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const loopRef = useRef<MeterLoop | null>(null);

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    fitCanvas(canvas);
    const onResize = () => {
      fitCanvas(canvas);
      loopRef.current?.invalidate();
    };
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);

  useEffect(() => {
    const canvas = canvasRef.current;
    const ctx = canvas?.getContext('2d') ?? null;
    if (!canvas || !ctx || !isRecording) return;
    const stop = new AbortController();
    let audio: AudioContext | null = null;
    let poll: ReturnType<typeof setInterval> | null = null;
    let idle: ReturnType<typeof setTimeout> | null = null;

    const draw = (values: readonly number[]) => {
      const bars = barLayout(values, canvas.width, canvas.height, compact);
      ctx.clearRect(0, 0, canvas.width, canvas.height);
      if (compact) {
        ctx.fillStyle = `rgba(${VIZ.COLOR}, 0.22)`;
        ctx.fillRect(0, Math.floor(canvas.height / 2), canvas.width, 1);
      }
      for (const b of bars) {
        ctx.fillStyle = `rgba(${VIZ.COLOR}, ${b.alpha.toFixed(3)})`;
        roundedRect(ctx, b.x, b.y, b.width, b.height, b.radius);
      }
    };

    let loop: MeterLoop;
    if (stream) {
      audio = new AudioContext();
      const analyser = audio.createAnalyser();
      analyser.fftSize = VIZ.FFT_SIZE;
      analyser.smoothingTimeConstant = 0.8;
      audio.createMediaStreamSource(stream).connect(analyser);
      const bins = new Uint8Array(analyser.frequencyBinCount);
      let levels: number[] = [];
      loop = new MeterLoop({ read: () => levels, gain: 1, draw });
      // The analyser is read on a timer; the meter wakes only when what it gives changed.
      poll = setInterval(() => {
        analyser.getByteFrequencyData(bins);
        const next = streamLevels(bins);
        if (sameLevels(levels, next)) return;
        levels = next;
        loop.wake();
      }, METER.FRAME_MS);
    } else {
      let system: LevelSource | null = null;
      let mic: LevelSource | null = null;
      loop = new MeterLoop({ read: () => mergeLevels(system, mic, performance.now()), gain: VIZ.GAIN, draw });
      const arrived = (before: LevelSource | null, now: LevelSource) => {
        if (!sameLevels(before?.levels, now.levels)) loop.wake();
        // A source that stops sending counts as silent IDLE_MS later: the bars fall then.
        if (now.levels.some((v) => v > 0)) {
          if (idle !== null) clearTimeout(idle);
          idle = setTimeout(loop.wake, VIZ.IDLE_MS + 1);
        }
      };
      listenUntil(
        'audio-level',
        (levels) => {
          const before = system;
          system = { levels: Array.isArray(levels) ? levels : [], at: performance.now() };
          arrived(before, system);
        },
        stop.signal,
      );
      const onMic = (e: Event) => {
        const detail = (e as CustomEvent<unknown>).detail;
        const before = mic;
        mic = { levels: Array.isArray(detail) ? (detail as number[]) : [], at: performance.now() };
        arrived(before, mic);
      };
      window.addEventListener(MIC_LEVEL_EVENT, onMic, { signal: stop.signal });
    }
    loopRef.current = loop;
    loop.wake();

    return () => {
      stop.abort();
      loop.stop();
      loopRef.current = null;
      if (poll !== null) clearInterval(poll);
      if (idle !== null) clearTimeout(idle);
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
