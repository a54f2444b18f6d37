// How answers are shaped: length, language and scrolling. Each control shows the stored value and
// stores every change at once.
import { useState } from 'react';
import { LANGUAGES, RESPONSE_LENGTHS } from '../../ai';
import { getResponseSettings, updateAutoScroll, updateLanguage, updateResponseLength, type ResponseLength } from '../../data';
import { PageLayout } from '../../ui';
import { SettingsSection, ToggleRow } from './SettingsSection';
import styles from './settings.module.css';

function ResponseLengthChoice() {
  const [selected, setSelected] = useState<ResponseLength>(() => getResponseSettings().responseLength);
  const choose = (id: ResponseLength) => {
    updateResponseLength(id);
    setSelected(id);
  };
  return (
    <SettingsSection
      title="Response Length"
      description="Control how detailed the AI responses should be. Changes apply to all new conversations and will influence how the AI structures responses"
    >
      <div className={styles.choices} role="radiogroup" aria-label="Response Length">
        {RESPONSE_LENGTHS.map((option) => (
          <label key={option.id} className={styles.choice} data-checked={selected === option.id}>
            <input type="radio" name="response-length" checked={selected === option.id} onChange={() => choose(option.id)} />
            <span>
              <span className={styles.rowLabel}>{option.title}</span>
              <span className={styles.muted}>{option.description}</span>
            </span>
          </label>
        ))}
      </div>
    </SettingsSection>
  );
}

function LanguageSelector() {
  const [language, setLanguage] = useState(() => getResponseSettings().language);
  const known = LANGUAGES.some((l) => l.id === language);
  return (
    <SettingsSection
      title="Response Language"
      description="Select the language for AI responses. Setting applies globally to all providers and conversations. Language support may vary depending on your selected LLM provider"
    >
      <select
        className={styles.select}
        aria-label="Response Language"
        value={known ? language : ''}
        onChange={(e) => {
          updateLanguage(e.target.value);
          setLanguage(e.target.value);
        }}
      >
        {!known && (
          <option value="" disabled>
            Select a language
          </option>
        )}
        {LANGUAGES.map((l) => (
          <option key={l.id} value={l.id}>
            {l.name}
          </option>
        ))}
      </select>
    </SettingsSection>
  );
}

function AutoScrollToggle() {
  const [on, setOn] = useState(() => getResponseSettings().autoScroll);
  return (
    <SettingsSection
      title="Auto-Scroll Behavior"
      description="Control whether responses automatically scroll to the bottom. This setting applies immediately and controls whether responses automatically scroll to the latest content as it streams"
    >
      <ToggleRow
        label={on ? 'Auto-Scroll Enabled' : 'Auto-Scroll Disabled'}
        detail={on ? 'Responses will automatically scroll to the bottom as they arrive' : 'Responses will stay at your current scroll position'}
        checked={on}
        switchLabel="Auto-Scroll"
        onChange={(next) => {
          updateAutoScroll(next);
          setOn(next);
        }}
      />
    </SettingsSection>
  );
}

export function ResponsesPage() {
  return (
    <PageLayout title="Response Settings" description="Customize how AI generates and displays responses">
      <div className={styles.stack}>
        <ResponseLengthChoice />
        <LanguageSelector />
        <AutoScrollToggle />
      </div>
    </PageLayout>
  );
}
