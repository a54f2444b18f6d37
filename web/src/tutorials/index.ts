// Tutorials and the curriculum.
export { TutorialsPage } from './TutorialsPage';
export { provideCodeRunner } from './runner';
