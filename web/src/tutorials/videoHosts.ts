// Where lesson videos come from: the thumbnails' host and the privacy-enhanced player's, settings
// of the program (the page's content policy allows each only when it is set). Nothing else is
// fetched for a video; a host that is not set shows nothing of its kind.
import { invoke } from '../bridge';

export interface VideoHosts {
  // http(s) origins, or '' when not set.
  thumbnails: string;
  player: string;
}

export const NO_VIDEO_HOSTS: VideoHosts = { thumbnails: '', player: '' };

// Only an http(s) origin is used as a host.
function originOf(value: unknown): string {
  if (typeof value !== 'string' || value.trim() === '') return '';
  try {
    const url = new URL(value.trim());
    return (url.protocol === 'https:' || url.protocol === 'http:') && url.origin !== 'null' ? url.origin : '';
  } catch {
    return '';
  }
}

// The settings as the program gives them; a program that cannot say means no hosts.
export async function readVideoHosts(): Promise<VideoHosts> {
  try {
    const reply = await invoke('get_video_settings');
    return { thumbnails: originOf(reply?.thumbnailsUrl), player: originOf(reply?.playerUrl) };
  } catch {
    return NO_VIDEO_HOSTS;
  }
}

export function thumbnailUrl(hosts: VideoHosts, id: string): string | null {
  return hosts.thumbnails ? `${hosts.thumbnails}/vi/${encodeURIComponent(id)}/hqdefault.jpg` : null;
}

export function playerUrl(hosts: VideoHosts, id: string, start: number): string | null {
  if (!hosts.player) return null;
  const query = new URLSearchParams({ autoplay: '1', rel: '0', modestbranding: '1', start: String(Math.max(0, Math.floor(start))) });
  return `${hosts.player}/embed/${encodeURIComponent(id)}?${query.toString()}`;
}

// What the player's frame may do: run its own scripts at its own origin (the player and its
// storage need both) and show the video in full screen. It may not navigate the page, open
// windows, submit forms, download or show dialogs. A player at the page's own origin would get
// the page's rights with its origin, so it would get none.
export function playerSandbox(hosts: VideoHosts, pageOrigin: string): string {
  const tokens = ['allow-scripts', 'allow-presentation'];
  if (hosts.player !== '' && hosts.player !== pageOrigin) tokens.splice(1, 0, 'allow-same-origin');
  return tokens.join(' ');
}
