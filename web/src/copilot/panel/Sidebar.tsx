// The panel's left side bar: a new conversation, the quick actions, the live signals and the
// quick settings.
import { CheckSquare, Eye, GitBranch, MessageSquare, Plus, Search, Sparkles, Star, Wand2, type LucideIcon } from 'lucide-react';
import type { SystemAudio } from '../engine/useSystemAudio';
import { insightIcon, type InsightIcon } from './panelLogic';
import { SettingsPanel } from './SettingsPanel';
import styles from './panel.module.css';

const INSIGHT_ICONS: Record<InsightIcon, LucideIcon> = {
  diagram: GitBranch,
  wand: Wand2,
  bubble: MessageSquare,
  magnifier: Search,
  eye: Eye,
  star: Star,
  checklist: CheckSquare,
  sparkles: Sparkles,
};

export function SignalGroup({ label, items }: { label: string; items: readonly string[] }) {
  if (items.length === 0) return null;
  return (
    <div className={styles.signalGroup}>
      <span className={styles.groupTitle}>{label}</span>
      <div className={styles.chips}>
        {items.map((item) => (
          <span key={item} className={styles.chip} title={item}>
            {item}
          </span>
        ))}
      </div>
    </div>
  );
}

function LiveSignals({ systemAudio }: { systemAudio: SystemAudio }) {
  const topics = systemAudio.sttIntelligence.topics ?? [];
  const intents = systemAudio.sttIntelligence.intents ?? [];
  const sentiment = systemAudio.sttIntelligence.sentiment ?? '';
  const mentions = systemAudio.sttEntities.slice(-8).map((e) => e.value);
  if (topics.length === 0 && intents.length === 0 && sentiment === '' && mentions.length === 0) return null;
  return (
    <div className={styles.signals} data-testid="live-signals">
      <span className={styles.groupTitle}>Live signals</span>
      <SignalGroup label="Topics" items={topics} />
      <SignalGroup label="Intent" items={intents} />
      <SignalGroup label="Mentions" items={mentions} />
      {sentiment !== '' && (
        <div className={styles.signalGroup}>
          <span className={styles.groupTitle}>Sentiment</span>
          <span>{sentiment}</span>
        </div>
      )}
    </div>
  );
}

export function Sidebar({ systemAudio, onQuickAction }: { systemAudio: SystemAudio; onQuickAction(label: string): void }) {
  return (
    <nav className={styles.sidebar} aria-label="Copilot">
      <button type="button" className={styles.sideButton} title="New conversation" aria-label="New conversation" onClick={systemAudio.startNewConversation}>
        <Plus size={14} aria-hidden="true" />
      </button>
      <div className={styles.sideGroup} role="group" aria-label="Default questions">
        {systemAudio.quickActions.map((label) => {
          const Icon = INSIGHT_ICONS[insightIcon(label)];
          return (
            <button key={label} type="button" className={styles.sideButton} title={label} aria-label={label} onClick={() => onQuickAction(label)}>
              <Icon size={14} aria-hidden="true" />
            </button>
          );
        })}
      </div>
      <LiveSignals systemAudio={systemAudio} />
      <SettingsPanel vadConfig={systemAudio.vadConfig} onUpdateVadConfig={(c) => void systemAudio.updateVadConfiguration(c)} />
    </nav>
  );
}
