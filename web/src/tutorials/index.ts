// Tutorials and the curriculum.
export { TutorialsPage } from './TutorialsPage';
