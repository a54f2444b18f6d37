import { describe, expect, it, vi } from 'vitest';
import { BACKEND_VAD_DEFAULTS, DEFAULT_VAD_CONFIG, applyPreset, loadVadConfig, matchingPreset, resetToBackendDefaults } from './vadConfig';
import { cleanConversationLabel, inferScenarioFromPersona, resolveLiveScenario } from './scenario';
import { parseSuggestions } from './suggestions';

describe('stored voice-activity settings', () => {
  const custom = { ...DEFAULT_VAD_CONFIG, sensitivity_rms: 0.02, silence_chunks: 40 };

  it('uses a stored record of the current version', () => {
    localStorage.setItem('vad_config', JSON.stringify(custom));
    localStorage.setItem('vad_config_version', '3');
    expect(loadVadConfig()).toEqual(custom);
  });

  it.each([
    ['version 2', '2'],
    ['no version', null],
  ])('replaces a record of %s by the defaults and stores them', (_name, version) => {
    localStorage.setItem('vad_config', JSON.stringify(custom));
    if (version !== null) localStorage.setItem('vad_config_version', version);
    expect(loadVadConfig()).toEqual(DEFAULT_VAD_CONFIG);
    expect(JSON.parse(localStorage.getItem('vad_config')!)).toEqual(DEFAULT_VAD_CONFIG);
    expect(localStorage.getItem('vad_config_version')).toBe('3');
  });

  it('completes a stored record that lacks a newer key or has one of the wrong kind', () => {
    const { max_recording_duration_secs: _gone, ...old } = custom;
    localStorage.setItem('vad_config', JSON.stringify({ ...old, hop_size: '1024', enabled: 'yes', extra: 1 }));
    localStorage.setItem('vad_config_version', '3');
    const loaded = loadVadConfig();
    // All nine keys, each of its kind: the back end refuses a record without one.
    expect(Object.keys(loaded).sort()).toEqual(Object.keys(DEFAULT_VAD_CONFIG).sort());
    expect(loaded).toEqual({ ...custom, max_recording_duration_secs: 180, hop_size: 1024, enabled: true });
  });

  it('keeps the defaults when the stored record does not parse', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    localStorage.setItem('vad_config', '{broken');
    localStorage.setItem('vad_config_version', '3');
    expect(loadVadConfig()).toEqual(DEFAULT_VAD_CONFIG);
    expect(error).toHaveBeenCalled();
    error.mockRestore();
  });

  it.each<[number, number, string | null]>([
    [0.0125, 0.003, null],
    [0.0121, 0.0031, 'normal'],
    [0.015, 0.005, 'low'],
    [0.008, 0.002, 'high'],
    [0.0084, 0.0021, 'high'],
    [0.0085, 0.002, null],
    [0.015, 0.0045, null],
  ])('sensitivity %s with noise gate %s matches preset %s', (sensitivity_rms, noise_gate_threshold, preset) => {
    expect(matchingPreset({ sensitivity_rms, noise_gate_threshold })).toBe(preset);
  });

  it('applies a preset to its two values only, and resets to the back end defaults keeping enabled', () => {
    const start = { ...DEFAULT_VAD_CONFIG, enabled: false, silence_chunks: 99 };
    expect(applyPreset(start, 'low')).toEqual({ ...start, sensitivity_rms: 0.015, noise_gate_threshold: 0.005 });
    expect(resetToBackendDefaults(start)).toEqual({ ...BACKEND_VAD_DEFAULTS, enabled: false });
  });
});

describe('scenario of a persona', () => {
  const templates = [
    { id: 'job-interview', prompt: 'You coach me through interviews.' },
    { id: 'sales-call', prompt: 'You help me sell.' },
  ];

  it.each<[string, string | null]>([
    ['  You coach me through interviews. ', 'interview_candidate'],
    ['You help me sell.', null],
    ['I am in a Technical Interview for a backend role', 'interview_candidate'],
    ['Help me negotiate my salary', 'negotiation'],
    ['You are a support assistant', 'support'],
    ['Track action items for me', 'meeting'],
    ['I am at a lecture', 'lecture'],
    ['Be friendly', null],
    ['', null],
  ])('%j -> %s', (prompt, expected) => {
    expect(inferScenarioFromPersona(prompt, templates)).toBe(expected);
  });

  it.each<[string | null, string, boolean, string]>([
    ['meeting', 'Help me negotiate', true, 'meeting'],
    ['generic', 'Help me negotiate', true, 'negotiation'],
    [null, 'Help me negotiate', true, 'negotiation'],
    ['generic', 'Be friendly', true, 'generic'],
    [null, 'Help me negotiate', false, 'generic'],
  ])('detected %s with persona %j (persona used: %s) -> %s', (detected, personaPrompt, usePersona, expected) => {
    expect(resolveLiveScenario({ detected: detected as never, personaPrompt, usePersona })).toBe(expected);
  });
});

describe('model replies of the background jobs', () => {
  it.each<[string, string | null]>([
    ['  "Q3 Budget Review."  ', 'Q3 Budget Review'],
    ["“Client's Renewal Terms”", "Client's Renewal Terms"],
    ['# **Senior Backend Engineer Interview Loop Final Round**', 'Senior Backend Engineer Interview Loop Final…'],
    ['`Kitchen`', 'Kitchen'],
    ['Error in fetchAIResponse: offline', null],
    ['Failed to parse reply', null],
    ['   ', null],
    ['- ✓', null],
    ['Supercalifragilisticexpialidocious Antidisestablishmentarianism Pneumonoultramicroscopic', 'Supercalifragilisticexpialidocious Antidisestab…'],
    // An answer instead of a title: its first line, without the list and check marks.
    ['- ✓ About "time you handled a conflict", lead with the outcome\n- ✓ Then the steps', 'About time you handled a conflict…'],
    ['1. Hiring Plan Review\n2. Budget', 'Hiring Plan Review'],
  ])('title from %j -> %j', (reply, expected) => {
    expect(cleanConversationLabel(reply)).toBe(expected);
  });

  it('reads suggestions from a fenced reply with prose, keeping at most five usable items', () => {
    const items = Array.from({ length: 7 }, (_, i) => ({ label: ` Q${i}? `, prompt: ` Ask ${i} ` }));
    const reply = `Sure, here you go:\n\`\`\`json\n${JSON.stringify([{ label: 'no prompt' }, { label: 3, prompt: 'x' }, ...items])}\n\`\`\`\nEnjoy.`;
    expect(parseSuggestions(reply)).toEqual(items.slice(0, 5).map((_, i) => ({ label: `Q${i}?`, prompt: `Ask ${i}` })));
    expect(parseSuggestions('no list here')).toEqual([]);
    expect(parseSuggestions('[{"label": "cut')).toEqual([]);
  });
});
