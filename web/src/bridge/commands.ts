// Every command a page may call, with its arguments and its result: the program's own command
// table (src/startup and the subsystems register them) and the plugin commands the pages use. A
// name missing here cannot be invoked, so a new back-end command gets its row here too; the
// test beside this file holds the list against the back end's sources.

export interface VadConfig {
  enabled: boolean;
  hop_size: number;
  sensitivity_rms: number;
  peak_threshold: number;
  silence_chunks: number;
  min_speech_chunks: number;
  pre_speech_chunks: number;
  noise_gate_threshold: number;
  max_recording_duration_secs: number;
}

export interface AudioDevice {
  id: string;
  name: string;
  is_default: boolean;
}

export interface ShortcutBinding {
  action: string;
  key: string;
  enabled: boolean;
}

export interface ShortcutsConfig {
  bindings: Record<string, ShortcutBinding>;
  // Passed along; the back end reads only the bindings.
  customActions?: unknown[];
}

export interface SelectionCoords {
  x: number;
  y: number;
  width: number;
  height: number;
}

export type HitRegion = [x: number, y: number, width: number, height: number];

export interface AudioResponse {
  success: boolean;
  transcription: string | null;
  error: string | null;
}

export interface Model {
  provider: string;
  name: string;
  id: string;
  model: string;
  description: string;
  modality: string;
  isAvailable: boolean;
}

export interface TavelinPrompt {
  title: string;
  prompt: string;
  modelId: string;
  modelName: string;
}

export interface TavelinPromptsResponse {
  prompts: TavelinPrompt[];
  total: number;
  last_updated: string | null;
}

export interface SystemPromptResponse {
  prompt_name: string;
  system_prompt: string;
}

export interface BackendSettings {
  url: string;
  functionsUrl: string;
  publishableKey: string;
}

// Addresses of the outside services the pages call with the user's own keys, and the review
// sites research searches are narrowed to.
export interface ServiceSettings {
  openaiUrl: string;
  firecrawlUrl: string;
  rawFilesUrl: string;
  reviewSites: string[];
}

// Where the code runners load their runtimes from: a base address (absolute, or a path of the
// program's own origin) and the pinned version, whose folder is "<base>/<version>/".
export type ServiceOutcome = { timedOut: false; reply: unknown } | { timedOut: true };

export interface RuntimeSettings {
  pythonBaseUrl: string;
  pythonVersion: string;
  sqlBaseUrl: string;
  sqlVersion: string;
}

// Where lesson videos come from: the thumbnails' host and the embedded player's, each an http(s)
// origin, or empty when not set (the page's policy then allows none).
export interface VideoSettings {
  thumbnailsUrl: string;
  playerUrl: string;
}

// The http plugin's request and answer shapes (bodies travel as bytes both ways).
export type HttpHeader = [name: string, value: string];
export interface HttpHead {
  status: number;
  statusText: string;
  url: string;
  headers: HttpHeader[];
  body: Uint8Array; // the body bytes that came with the head
  done: boolean; // the body is complete: no read follows
}
export interface HttpBodyPiece {
  data: Uint8Array;
  done: boolean;
}

// A value the SQL plugin binds: whole numbers become integers, arrays and objects their JSON text,
// bytes a BLOB.
export type SqlValue = null | boolean | number | string | Uint8Array | unknown[] | { [key: string]: unknown };
export type SqlRow = Record<string, unknown>;

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  multiple?: boolean;
  directory?: boolean;
  filters?: DialogFilter[];
  title?: string;
  defaultPath?: string;
}

export interface MessageDialogOptions {
  title?: string;
  kind?: 'info' | 'warning' | 'error';
  okLabel?: string;
  cancelLabel?: string;
}

export interface PhysicalSize {
  width: number;
  height: number;
}

// What the updater found: a newer signed version than the running one.
export interface UpdateInfo {
  version: string;
  currentVersion: string;
  body: string | null; // release notes, Markdown
  date: string | null;
}

export interface PhysicalPosition {
  x: number;
  y: number;
}

// The edge or corner a window-manager resize starts from.
export type ResizeEdge = 'North' | 'South' | 'East' | 'West' | 'NorthEast' | 'NorthWest' | 'SouthEast' | 'SouthWest';

type None = Record<string, never>;

// name -> [arguments, result]
export interface CommandMap {
  // Application core
  read_file_text: [{ path: string }, string];
  write_file_bytes: [{ path: string; contents: number[] }, null];
  get_app_version: [None, string];
  exit_app: [None, null];
  log_page_error: [{ message: string; kind: 'error' | 'unhandledrejection'; source?: string }, null];
  get_backend_settings: [None, BackendSettings];
  get_service_settings: [None, ServiceSettings];
  get_runtime_settings: [None, RuntimeSettings];
  get_video_settings: [None, VideoSettings];
  // Windows and shortcuts
  set_always_on_top: [{ enabled: boolean }, null];
  set_app_icon_visibility: [{ visible: boolean }, null];
  center_overlay: [None, null];
  move_window: [{ direction: string; step: number }, null];
  set_window_size: [{ width: number; height: number }, null];
  set_window_height: [{ height: number; resetWidth?: boolean | null }, null];
  set_overlay_hit_regions: [{ regions: HitRegion[]; forceAll: boolean }, null];
  open_dashboard: [None, null];
  toggle_dashboard: [None, null];
  update_shortcuts: [{ config: ShortcutsConfig }, null];
  validate_shortcut_key: [{ key: string }, boolean];
  get_registered_shortcuts: [None, Record<string, string>];
  check_shortcuts_registered: [None, boolean];
  // Screen capture
  close_overlay_window: [None | { reason?: string }, null];
  set_window_content_protected: [{ protected: boolean }, null];
  start_screen_capture: [None, null];
  capture_selected_area: [{ coords: SelectionCoords; monitorIndex: number }, string];
  capture_to_base64: [None, string];
  capture_bug_report_screenshot: [{ restoreProtected: boolean }, string];
  // Audio
  get_vad_config: [None, VadConfig];
  update_vad_config: [{ config: VadConfig }, null];
  get_capture_status: [None, boolean];
  start_system_audio_capture: [{ vadConfig?: VadConfig | null; deviceId?: string | null }, null];
  stop_system_audio_capture: [None, null];
  start_mic_capture: [{ deviceId?: string | null }, null];
  stop_mic_capture: [None, null];
  manual_stop_continuous: [None, null];
  get_input_devices: [None, AudioDevice[]];
  get_output_devices: [None, AudioDevice[]];
  get_audio_sample_rate: [None, number];
  check_system_audio_access: [None, boolean];
  request_system_audio_access: [None, null];
  open_sound_settings: [None, null];
  // Tavelin service
  chat_stream_response: [{ userMessage: string; systemPrompt?: string | null; imageBase64?: string | string[] | null; history?: string | null }, string];
  transcribe_audio: [{ audioBase64: string }, AudioResponse];
  fetch_models: [None, Model[]];
  fetch_prompts: [None, TavelinPromptsResponse];
  create_system_prompt: [{ userPrompt: string }, SystemPromptResponse];
  get_activity: [None, unknown];

  // Plugins
  'plugin:app|version': [None, string];
  'plugin:app|name': [None, string];
  'plugin:app|identifier': [None, string];
  'plugin:sql|load': [{ db: string }, string];
  'plugin:sql|execute': [{ db: string; query: string; values?: SqlValue[] }, [rowsAffected: number, lastInsertId: number]];
  'plugin:sql|select': [{ db: string; query: string; values?: SqlValue[] }, SqlRow[]];
  'plugin:sql|close': [{ db?: string }, boolean];
  'plugin:http|fetch': [{ method: string; url: string; headers: HttpHeader[]; body: Uint8Array | null }, number];
  'plugin:http|fetch_send': [{ rid: number }, HttpHead];
  'plugin:http|fetch_read_body': [{ rid: number }, HttpBodyPiece];
  'plugin:http|fetch_cancel': [{ rid: number }, null];
  'plugin:opener|open_url': [{ url: string; with?: string }, null];
  'plugin:opener|reveal_item_in_dir': [{ path: string }, null];
  'plugin:dialog|open': [{ options: OpenDialogOptions }, string | string[] | null];
  'plugin:dialog|save': [{ options: { title?: string; defaultPath?: string; filters?: DialogFilter[] } }, string | null];
  'plugin:dialog|message': [{ message: string } & MessageDialogOptions, null];
  'plugin:dialog|ask': [{ message: string } & MessageDialogOptions, boolean];
  'plugin:dialog|confirm': [{ message: string } & MessageDialogOptions, boolean];
  'plugin:keychain|get_item': [{ key: string }, string | null];
  'plugin:keychain|save_item': [{ key: string; password: string }, null];
  'plugin:keychain|remove_item': [{ key: string }, null];
  'plugin:posthog|capture': [{ request: { event: string; properties?: Record<string, unknown> } }, null];
  'plugin:posthog|get_config': [None, unknown];
  'plugin:posthog|get_distinct_id': [None, string];
  'plugin:clipboard|write_text': [{ text: string }, null];
  'plugin:clipboard|read_text': [None, string | null];
  'plugin:clipboard|write_image': [{ pngBase64: string }, null];
  'plugin:clipboard|read_image': [None, string | null];
  'plugin:autostart|enable': [None, null];
  'plugin:autostart|disable': [None, null];
  'plugin:autostart|is_enabled': [None, boolean];
  // x, y: where the button went down (screen pixels), so the window keeps its offset from it.
  'plugin:window|start_dragging': [{ label?: string; x?: number; y?: number }, null];
  'plugin:window|start_resize_dragging': [{ label?: string; value: ResizeEdge }, null];
  'plugin:window|inner_size': [{ label?: string }, PhysicalSize];
  'plugin:window|outer_size': [{ label?: string }, PhysicalSize];
  'plugin:window|outer_position': [{ label?: string }, PhysicalPosition];
  'plugin:window|scale_factor': [{ label?: string }, number];
  'plugin:window|is_visible': [{ label?: string }, boolean];
  'plugin:window|is_focused': [{ label?: string }, boolean];
  'plugin:updater|check': [None, UpdateInfo | null];
  'plugin:updater|download_and_install': [None, null];
  'plugin:updater|restart': [None, null];
  // A request to one of the program's services (pages out of sight, each in a web process of its
  // own): its page's reply, or timedOut when it had none within limitMs (the service's process
  // is then ended, and the page starts again).
  'plugin:service|request': [{ name: string; message: unknown; limitMs: number }, ServiceOutcome];
}

export type CommandName = keyof CommandMap;
export type CommandArgs<K extends CommandName> = CommandMap[K][0];
export type CommandResult<K extends CommandName> = CommandMap[K][1];

// Commands without arguments may be called without the object; the others need it.
export type ArgsParam<K extends CommandName> = None extends CommandArgs<K> ? [args?: CommandArgs<K>] : [args: CommandArgs<K>];

// The names at run time; the compiler holds this list and the map above to the same keys.
export const COMMAND_NAMES: { readonly [K in CommandName]: true } = {
  read_file_text: true,
  write_file_bytes: true,
  get_app_version: true,
  exit_app: true,
  log_page_error: true,
  get_backend_settings: true,
  get_service_settings: true,
  get_runtime_settings: true,
  get_video_settings: true,
  set_always_on_top: true,
  set_app_icon_visibility: true,
  center_overlay: true,
  move_window: true,
  set_window_size: true,
  set_window_height: true,
  set_overlay_hit_regions: true,
  open_dashboard: true,
  toggle_dashboard: true,
  update_shortcuts: true,
  validate_shortcut_key: true,
  get_registered_shortcuts: true,
  check_shortcuts_registered: true,
  close_overlay_window: true,
  set_window_content_protected: true,
  start_screen_capture: true,
  capture_selected_area: true,
  capture_to_base64: true,
  capture_bug_report_screenshot: true,
  get_vad_config: true,
  update_vad_config: true,
  get_capture_status: true,
  start_system_audio_capture: true,
  stop_system_audio_capture: true,
  start_mic_capture: true,
  stop_mic_capture: true,
  manual_stop_continuous: true,
  get_input_devices: true,
  get_output_devices: true,
  get_audio_sample_rate: true,
  check_system_audio_access: true,
  request_system_audio_access: true,
  open_sound_settings: true,
  chat_stream_response: true,
  transcribe_audio: true,
  fetch_models: true,
  fetch_prompts: true,
  create_system_prompt: true,
  get_activity: true,
  'plugin:app|version': true,
  'plugin:app|name': true,
  'plugin:app|identifier': true,
  'plugin:sql|load': true,
  'plugin:sql|execute': true,
  'plugin:sql|select': true,
  'plugin:sql|close': true,
  'plugin:http|fetch': true,
  'plugin:http|fetch_send': true,
  'plugin:http|fetch_read_body': true,
  'plugin:http|fetch_cancel': true,
  'plugin:opener|open_url': true,
  'plugin:opener|reveal_item_in_dir': true,
  'plugin:dialog|open': true,
  'plugin:dialog|save': true,
  'plugin:dialog|message': true,
  'plugin:dialog|ask': true,
  'plugin:dialog|confirm': true,
  'plugin:keychain|get_item': true,
  'plugin:keychain|save_item': true,
  'plugin:keychain|remove_item': true,
  'plugin:posthog|capture': true,
  'plugin:posthog|get_config': true,
  'plugin:posthog|get_distinct_id': true,
  'plugin:clipboard|write_text': true,
  'plugin:clipboard|read_text': true,
  'plugin:clipboard|write_image': true,
  'plugin:clipboard|read_image': true,
  'plugin:autostart|enable': true,
  'plugin:autostart|disable': true,
  'plugin:autostart|is_enabled': true,
  'plugin:window|start_dragging': true,
  'plugin:window|start_resize_dragging': true,
  'plugin:window|inner_size': true,
  'plugin:window|outer_size': true,
  'plugin:window|outer_position': true,
  'plugin:window|scale_factor': true,
  'plugin:window|is_visible': true,
  'plugin:window|is_focused': true,
  'plugin:updater|check': true,
  'plugin:updater|download_and_install': true,
  'plugin:updater|restart': true,
  'plugin:service|request': true,
};

// Commands the page already names whose back end has not landed yet; a pending row is allowed
// to be missing from the back end's table, every other row must be there.
export const PENDING_COMMANDS: readonly CommandName[] = [];
