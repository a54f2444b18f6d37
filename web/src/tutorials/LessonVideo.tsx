// A lesson's video card: the thumbnail until the reader plays it, then the embedded player, in a
// sandboxed frame of its own origin; chapters restart the player at their time. Without a
// thumbnails host the card shows the title alone; without a player host it does not play.
import { Play } from 'lucide-react';
import { useState } from 'react';
import type { VideoBlock } from './pipeline/types';
import { formatTime } from './pipeline/video';
import styles from './tutorials.module.css';
import { useVideoHosts } from './useVideoHosts';
import { playerSandbox, playerUrl, thumbnailUrl } from './videoHosts';

export function LessonVideo({ block }: { block: VideoBlock }) {
  const hosts = useVideoHosts();
  const [start, setStart] = useState<number | null>(null);
  // A new key per start restarts the player at the chosen time.
  const [plays, setPlays] = useState(0);
  const [thumbFailed, setThumbFailed] = useState(false);
  const play = (at: number) => {
    setStart(at);
    setPlays((n) => n + 1);
  };
  const current = start === null ? -1 : block.chapters.reduce((best, c, k) => (c.at <= start ? k : best), -1);
  const meta = [block.channel, block.length].filter(Boolean).join(' · ');
  const thumbnail = thumbnailUrl(hosts, block.id);
  const player = start === null ? null : playerUrl(hosts, block.id, start);
  const canPlay = hosts.player !== '';
  return (
    <section className={styles.video} aria-label={block.title}>
      <div className={styles.videoHead}>
        <span className={styles.videoWatch}>Watch</span>
        {meta && <span className={styles.muted}>{meta}</span>}
      </div>
      {block.note && <p className={styles.videoNote}>{block.note}</p>}
      {player === null ? (
        <button type="button" className={styles.thumb} onClick={() => play(0)} aria-label={`Play ${block.title}`} disabled={!canPlay}>
          {thumbnail && !thumbFailed && <img src={thumbnail} alt="" loading="lazy" onError={() => setThumbFailed(true)} />}
          <span className={styles.thumbTitle}>
            {canPlay && <Play size={18} aria-hidden />} {block.title}
          </span>
        </button>
      ) : (
        <iframe
          key={plays}
          className={styles.player}
          src={player}
          title={block.title}
          sandbox={playerSandbox(hosts, window.location.origin)}
          allow="autoplay; encrypted-media; picture-in-picture"
          referrerPolicy="strict-origin-when-cross-origin"
          allowFullScreen
        />
      )}
      {block.chapters.length > 0 && (
        <div className={styles.chapters}>
          <span className={styles.chaptersTitle}>Jump to the part you need</span>
          <ul>
            {block.chapters.map((c, k) => (
              <li key={c.at}>
                <button
                  type="button"
                  className={k === current ? styles.chapterActive : styles.chapter}
                  aria-current={k === current || undefined}
                  disabled={!canPlay}
                  onClick={() => play(c.at)}
                >
                  <span className={styles.chapterTime}>{formatTime(c.at)}</span> {c.label}
                </button>
              </li>
            ))}
          </ul>
        </div>
      )}
    </section>
  );
}
