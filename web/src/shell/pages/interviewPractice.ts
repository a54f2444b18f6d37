// The chunk of the interview practice page (see routeTable.tsx).
export { InterviewPracticePage } from '../../practice';
