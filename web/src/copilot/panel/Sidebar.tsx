// The panel's left side bar: a new conversation, the quick actions and the quick settings'
// button above, the live signals and the quick settings below. The bar keeps its width whatever
// the columns beside it hold: narrow with icons only (each named in the overlay's tooltip), wide
// while it shows signals or settings, whose texts wrap to fit.
import { CheckSquare, Eye, GitBranch, MessageSquare, Plus, Search, SlidersHorizontal, Sparkles, Star, Wand2, type LucideIcon } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { OverlayTooltip } from '../../ui';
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
          <span key={item} className={styles.signalChip}>
            {item}
          </span>
        ))}
      </div>
    </div>
  );
}

function hasSignals(systemAudio: SystemAudio): boolean {
  const { topics = [], intents = [], sentiment = '' } = systemAudio.sttIntelligence;
  return topics.length > 0 || intents.length > 0 || sentiment !== '' || systemAudio.sttEntities.length > 0;
}

function LiveSignals({ systemAudio }: { systemAudio: SystemAudio }) {
  const topics = systemAudio.sttIntelligence.topics ?? [];
  const intents = systemAudio.sttIntelligence.intents ?? [];
  const sentiment = systemAudio.sttIntelligence.sentiment ?? '';
  const mentions = systemAudio.sttEntities.slice(-8).map((e) => e.value);
  return (
    <div className={styles.signals} data-testid="live-signals">
      <span className={styles.groupTitle}>Live signals</span>
      <SignalGroup label="Topics" items={topics} />
      <SignalGroup label="Intent" items={intents} />
      <SignalGroup label="Mentions" items={mentions} />
      {sentiment !== '' && (
        <div className={styles.signalGroup}>
          <span className={styles.groupTitle}>Sentiment</span>
          <span className={styles.signalText}>{sentiment}</span>
        </div>
      )}
    </div>
  );
}

// An icon button of the bar, named by the overlay's tooltip beside it.
function RailButton({ label, onClick, expanded, children }: { label: string; onClick(): void; expanded?: boolean; children: ReactNode }) {
  return (
    <OverlayTooltip label={label} align="start">
      <button type="button" className={styles.sideButton} aria-label={label} aria-expanded={expanded} onClick={onClick}>
        {children}
      </button>
    </OverlayTooltip>
  );
}

export function Sidebar({ systemAudio, onQuickAction }: { systemAudio: SystemAudio; onQuickAction(label: string): void }) {
  const [settingsOpen, setSettingsOpen] = useState(false);
  const signals = hasSignals(systemAudio);
  const wide = signals || settingsOpen;
  return (
    <nav className={`${styles.sidebar} ${wide ? styles.sidebarWide : ''}`} aria-label="Copilot" data-testid="copilot-rail">
      <div className={styles.sideHead}>
        <RailButton label="New conversation" onClick={systemAudio.startNewConversation}>
          <Plus size={14} aria-hidden="true" />
        </RailButton>
        <div className={styles.sideGroup} role="group" aria-label="Default questions">
          {systemAudio.quickActions.map((label) => {
            const Icon = INSIGHT_ICONS[insightIcon(label)];
            return (
              <RailButton key={label} label={label} onClick={() => onQuickAction(label)}>
                <Icon size={14} aria-hidden="true" />
              </RailButton>
            );
          })}
        </div>
        <RailButton label="Settings" expanded={settingsOpen} onClick={() => setSettingsOpen(!settingsOpen)}>
          <SlidersHorizontal size={14} aria-hidden="true" />
        </RailButton>
      </div>
      {wide && (
        <div className={styles.sideBody}>
          {signals && <LiveSignals systemAudio={systemAudio} />}
          {settingsOpen && <SettingsPanel vadConfig={systemAudio.vadConfig} onUpdateVadConfig={(c) => void systemAudio.updateVadConfiguration(c)} />}
        </div>
      )}
    </nav>
  );
}
