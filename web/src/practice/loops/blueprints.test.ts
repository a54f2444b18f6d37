// @vitest-environment node
// The built-in loops: every role's rounds in order, the senior loop in full, seeds that fit the
// round they are asked in, and the durations shown.
import { describe, expect, it } from 'vitest';
import { SQL_SCHEMA_SUMMARY } from '../runners/fixture';
import { defaultCodingLanguage } from '../workbench/language';
import { LOOP_BLUEPRINTS, formatLoopDuration, getLoopBlueprint, loopBlueprintsByFamily, loopTotalMinutes } from './blueprints';

describe('the blueprints', () => {
  it('offer each role its rounds, in order', () => {
    expect(Object.fromEntries(LOOP_BLUEPRINTS.map((b) => [b.id, b.stages.map((s) => s.id).join(' ')]))).toEqual({
      'loop-swe-junior': 'recruiter_screen technical_screen coding take_home behavioral values_growth hiring_manager',
      'loop-swe-senior': 'recruiter_screen technical_screen coding system_design code_review behavioral values_growth hiring_manager team_matching',
      'loop-swe-startup': 'recruiter_screen pair_programming take_home code_review system_design values_growth',
      'loop-em': 'recruiter_screen people_management project_deep_dive em_technical system_design values_growth hiring_manager',
      'loop-eng-director': 'recruiter_screen people_management cross_functional tech_strategy presentation exec_panel',
      'loop-cto': 'ceo_conversation people_management tech_strategy_cto exec_panel',
      'loop-data-analyst': 'recruiter_screen sql_data analytical statistics behavioral hiring_manager',
      'loop-data-scientist': 'recruiter_screen sql_data statistics experimentation analytical behavioral values_growth hiring_manager',
      'loop-data-scientist-senior': 'recruiter_screen sql_data statistics experimentation ml_fundamentals take_home presentation behavioral hiring_manager',
      'loop-ml-engineer': 'recruiter_screen coding ml_fundamentals ml_design sql_data behavioral values_growth hiring_manager',
      'loop-data-engineer': 'recruiter_screen sql_data coding data_modeling system_design behavioral hiring_manager',
      'loop-data-science-manager': 'recruiter_screen people_management project_deep_dive statistics strategy hiring_manager',
      'loop-pm': 'recruiter_screen product_sense analytical pm_technical behavioral hiring_manager',
      'loop-pm-senior': 'recruiter_screen product_sense analytical take_home strategy behavioral values_growth hiring_manager',
      'loop-finance-analyst': 'recruiter_screen finance_technical modeling business_partner values_growth hiring_manager',
      'loop-finance-director': 'recruiter_screen finance_technical planning_process people_management hiring_manager',
      'loop-cfo': 'ceo_conversation_cfo people_management capital_strategy exec_panel',
    });
    expect(loopBlueprintsByFamily().map((f) => [f.label, f.blueprints.length])).toEqual([
      ['Engineering', 4],
      ['Data & analytics', 6],
      ['Product management', 2],
      ['Finance', 2],
      ['Leadership & executive', 3],
    ]);
    expect(getLoopBlueprint('loop-nope')).toBeNull();
  });

  it('sit the senior loop in nine rounds and 6 h 30 m', () => {
    const senior = getLoopBlueprint('loop-swe-senior')!;
    expect(senior.stages.map((s) => [s.id, s.minutes, s.questionCount, s.difficulty, s.answerMode])).toEqual([
      ['recruiter_screen', 30, 4, 'easy', 'spoken'],
      ['technical_screen', 45, 4, 'medium', 'spoken'],
      ['coding', 45, 2, 'hard', 'coding'],
      ['system_design', 60, 1, 'hard', 'system_design'],
      ['code_review', 45, 2, 'hard', 'coding'],
      ['behavioral', 45, 4, 'hard', 'spoken'],
      ['values_growth', 45, 4, 'medium', 'spoken'],
      ['hiring_manager', 45, 4, 'medium', 'spoken'],
      ['team_matching', 30, 3, 'easy', 'spoken'],
    ]);
    expect(formatLoopDuration(loopTotalMinutes(senior.stages))).toBe('6h 30m');
  });

  it('give every round four to eight seeds that open the right workbench', () => {
    for (const b of LOOP_BLUEPRINTS) {
      for (const s of b.stages) {
        const where = `${b.id}/${s.id}`;
        expect(s.seedQuestions.length, where).toBeGreaterThanOrEqual(4);
        expect(s.seedQuestions.length, where).toBeLessThanOrEqual(8);
        // The seeds carry the first bank category: a spoken round's must not open a workbench.
        const first = s.bankCategories[0];
        if (s.answerMode === 'spoken') expect(['coding', 'system_design'], where).not.toContain(first);
        else expect(first, where).toBe(s.answerMode);
        if (s.codingLanguage) for (const q of s.seedQuestions) expect(defaultCodingLanguage(q), `${where}: ${q}`).toBe(s.codingLanguage);
      }
    }
  });

  it('tell the SQL interviewer the sample tables', () => {
    const sql = getLoopBlueprint('loop-data-analyst')!.stages.find((s) => s.id === 'sql_data')!;
    expect(sql.interviewerNotes).toContain(`\n${SQL_SCHEMA_SUMMARY}\n`);
    expect(sql.interviewerNotes.split('\n').at(-1)).toMatch(/against these tables only/);
  });

  it.each([
    [30, '30m'],
    [59, '59m'],
    [60, '1h'],
    [105, '1h 45m'],
    [390, '6h 30m'],
  ])('shows %i minutes as %s', (minutes, text) => {
    expect(formatLoopDuration(minutes)).toBe(text);
  });
});
