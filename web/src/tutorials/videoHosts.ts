// Where lesson videos come from: the thumbnail host and the privacy-enhanced player. Settings
// of the tutorials; nothing else is fetched for a video.
export const VIDEO_HOSTS = {
  thumbnails: 'https://i.ytimg.com',
  player: 'https://www.youtube-nocookie.com',
};

export function thumbnailUrl(id: string): string {
  return `${VIDEO_HOSTS.thumbnails}/vi/${encodeURIComponent(id)}/hqdefault.jpg`;
}

export function playerUrl(id: string, start: number): string {
  const query = new URLSearchParams({ autoplay: '1', rel: '0', modestbranding: '1', start: String(Math.max(0, Math.floor(start))) });
  return `${VIDEO_HOSTS.player}/embed/${encodeURIComponent(id)}?${query.toString()}`;
}
