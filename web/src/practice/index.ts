// Interview practice.
export { InterviewPracticePage } from './InterviewPracticePage';
